// Sanitizer settings for a test process that hosts a JVM, built into the
// binary so they hold under ctest and when it is run by hand.

// The JVM installs its own SIGSEGV handler (null checks, safepoints).
extern "C" const char* __asan_default_options() { return "allow_user_segv_handler=1"; }

// The JVM keeps native memory for its whole life (code cache, method data,
// open jars) and holds it from places LeakSanitizer cannot scan.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjvm.so\n"
           "leak:libjava.so\n"
           "leak:libzip.so\n"
           "leak:libz.so\n";
}

# The host bridge: how the game reaches static methods of the host activity,
# through JNI on a real JVM or through a native table on a desktop without
# one. Settings: docs/host.md.

include(${CMAKE_CURRENT_LIST_DIR}/HostSettings.cmake)

melkey_check_host_class_path(MELKEY_HOST_ACTIVITY_CLASS "${MELKEY_HOST_ACTIVITY_CLASS}")
melkey_check_host_text(MELKEY_SUPPORT_EMAIL "${MELKEY_SUPPORT_EMAIL}")

# The library SDL's Android port loads needs jni.h only (the NDK's, or a
# JDK's here); on the desktop only the JVM-backed tests need a JDK (javac
# for the host classes, libjvm to load them).
if(MELKEY_ANDROID_LIBRARY)
    # jni.h alone: the app's process has its VM already, nothing links libjvm.
    include(cmake/JniHeaders.cmake)
elseif(MELKEY_JVM_TESTS)
    # javac and libjvm from one JDK, so the classes built run on the JVM the
    # tests load. JAVA_HOME (variable or environment) picks another.
    find_package(Java 11 REQUIRED COMPONENTS Development)
    include(UseJava)
    if(NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME})
        get_filename_component(_melkey_javac "${Java_JAVAC_EXECUTABLE}" REALPATH)
        get_filename_component(_melkey_jdk_bin "${_melkey_javac}" DIRECTORY)
        get_filename_component(JAVA_HOME "${_melkey_jdk_bin}" DIRECTORY)
    endif()
    find_package(JNI REQUIRED COMPONENTS JVM)
    add_library(melkey_jni INTERFACE)
    target_link_libraries(melkey_jni INTERFACE JNI::JNI)
endif()

# --- engine/host: the service, its JNI and native-table implementations ------
add_library(melkey_host STATIC engine/host/StaticMethodService.cpp)
melkey_target_defaults(melkey_host)
target_link_libraries(melkey_host PUBLIC melkey_base Threads::Threads)
if(NOT MELKEY_ANDROID_LIBRARY)
    # The desktop's own host: a table of native functions and the URL launcher.
    target_sources(melkey_host PRIVATE engine/host/NativeMethodTable.cpp engine/host/UrlLauncher.cpp)
endif()
if(MELKEY_ANDROID_LIBRARY OR MELKEY_JVM_TESTS)
    target_sources(melkey_host PRIVATE engine/host/JniStaticMethodService.cpp)
    # Headers only: on Android the VM is the app's, on the desktop only tests load one.
    target_link_libraries(melkey_host PUBLIC melkey_jni)
    target_compile_definitions(melkey_host PUBLIC MELKEY_HOST_HAS_JNI=1)
endif()

# --- game/host: adverts, the menu's host calls, the desktop host -------------
melkey_cxx_string_literal(MELKEY_HOST_ACTIVITY_CLASS_LITERAL "${MELKEY_HOST_ACTIVITY_CLASS}")
melkey_cxx_string_literal(MELKEY_SUPPORT_EMAIL_LITERAL "${MELKEY_SUPPORT_EMAIL}")
set(MELKEY_HOST_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file(game/host/HostSettings.h.in "${MELKEY_HOST_GENERATED_DIR}/game/host/HostSettings.h" @ONLY)

add_library(melkey_game_host STATIC
    game/host/AdmobHelper.cpp
    game/host/MenuHostCalls.cpp
)
if(NOT MELKEY_ANDROID_LIBRARY)
    target_sources(melkey_game_host PRIVATE game/host/DesktopHost.cpp)
endif()
if(EMSCRIPTEN)
    target_sources(melkey_game_host PRIVATE game/host/WebHost.cpp)
endif()
melkey_target_defaults(melkey_game_host)
target_include_directories(melkey_game_host PUBLIC "${MELKEY_HOST_GENERATED_DIR}")
# The SDL backend opens the URLs (engine::openUrlWithSystem, engine/base/System.h).
target_link_libraries(melkey_game_host PUBLIC melkey_host PRIVATE melkey_backend_sdl)

if(MELKEY_BUILD_TESTS AND NOT MELKEY_ANDROID_LIBRARY)
    # The build-time check of the settings, one case per row:
    # name | check | value as byte numbers | expected output.
    set(_melkey_settings_cases
        "ascii_email|text|115,64,109,46,101,120|accepted"
        "latin1_email|text|99,97,102,195,169|accepted"
        "bmp_email|text|230,151,165,64,120|accepted"
        "empty_email|text||is empty"
        "supplementary_email|text|240,159,142,185|not a text the JVM reads the same"
        "invalid_utf8_email|text|97,255,98|not a text the JVM reads the same"
        "overlong_nul_email|text|192,128|not a text the JVM reads the same"
        "encoded_surrogate_email|text|237,160,128|not a text the JVM reads the same"
        "control_email|text|97,10,98|not a text the JVM reads the same"
        "truncated_email|text|97,195|not a text the JVM reads the same"
        "default_class|class|111,114,103,47,109,47,65|accepted"
        "nested_class|class|65,36,66|accepted"
        "dotted_class|class|111,114,103,46,65|not a JNI class path"
        "leading_slash_class|class|47,65|not a JNI class path"
        "double_slash_class|class|65,47,47,66|not a JNI class path"
        "digit_start_class|class|65,47,49,66|not a JNI class path"
        "non_ascii_class|class|195,169|not a JNI class path"
    )
    foreach(_case IN LISTS _melkey_settings_cases)
        string(REPLACE "|" ";" _fields "${_case}")
        list(GET _fields 0 _name)
        list(GET _fields 1 _check)
        list(GET _fields 2 _bytes)
        list(GET _fields 3 _expected)
        string(REPLACE " " "[ \t\r\n]+" _expected "${_expected}")  # CMake wraps error text
        add_test(NAME melkey_host_settings_check.${_name}
            COMMAND ${CMAKE_COMMAND} -DCHECK=${_check} -DBYTES=${_bytes}
                    -P ${CMAKE_SOURCE_DIR}/tests/host/settings_check.cmake)
        set_tests_properties(melkey_host_settings_check.${_name} PROPERTIES
            LABELS host PASS_REGULAR_EXPRESSION "${_expected}")
    endforeach()
endif()

if(MELKEY_ANDROID_LIBRARY OR NOT MELKEY_JVM_TESTS)
    return()
endif()

# --- The desktop host class in Java, at MELKEY_HOST_ACTIVITY_CLASS -----------
function(_melkey_generate_host_java out)
    string(REPLACE "/" ";" parts "${MELKEY_HOST_ACTIVITY_CLASS}")
    list(POP_BACK parts simple_name)
    list(JOIN parts "." package)
    list(JOIN parts "/" package_dir)
    set(HOST_JAVA_PACKAGE_LINE "")
    if(package)
        set(HOST_JAVA_PACKAGE_LINE "package ${package};\n")
    endif()
    # Outer$Inner is a nested class; a '$' that cannot be one stays in the name.
    string(REPLACE "$" ";" nesting "${simple_name}")
    set(nested_ok TRUE)
    foreach(name IN LISTS nesting)
        if(NOT name MATCHES "^[A-Za-z_]")
            set(nested_ok FALSE)
        endif()
    endforeach()
    if(NOT nested_ok)
        set(nesting "${simple_name}")
    endif()
    set(inner ${nesting})
    list(POP_FRONT inner outer)
    set(HOST_JAVA_CLASS_OPEN "public class ${outer} {")
    set(HOST_JAVA_CLASS_CLOSE "}")
    foreach(name IN LISTS inner)
        string(APPEND HOST_JAVA_CLASS_OPEN "\npublic static class ${name} {")
        string(APPEND HOST_JAVA_CLASS_CLOSE "\n}")
    endforeach()
    set(file "${MELKEY_HOST_GENERATED_DIR}/java/${package_dir}/${outer}.java")
    configure_file("${CMAKE_SOURCE_DIR}/game/host/java/HostActivity.java.in" "${file}" @ONLY)
    set(${out} "${file}" PARENT_SCOPE)
endfunction()

function(_melkey_add_host_jars)
    set(CMAKE_JAVA_COMPILE_FLAGS -Xlint:all -Werror --release 11)
    _melkey_generate_host_java(host_activity_source)
    add_jar(melkey_host_java
        SOURCES game/host/java/org/melkey/desktophost/CallRecorder.java "${host_activity_source}"
        OUTPUT_NAME melkey-host
        OUTPUT_DIR "${CMAKE_BINARY_DIR}/java")
    # Test-only hosts that lack a method or have other signatures.
    add_jar(melkey_host_test_java
        SOURCES
            tests/host/java/org/melkey/hosttest/EmptyHost.java
            tests/host/java/org/melkey/hosttest/InstanceHost.java
            tests/host/java/org/melkey/hosttest/WrongSignatureHost.java
        INCLUDE_JARS melkey_host_java
        OUTPUT_NAME melkey-host-test
        OUTPUT_DIR "${CMAKE_BINARY_DIR}/java")
endfunction()
_melkey_add_host_jars()

# --- Tests --------------------------------------------------------------------
get_target_property(_melkey_host_jar melkey_host_java JAR_FILE)
get_target_property(_melkey_host_test_jar melkey_host_test_java JAR_FILE)
get_filename_component(_melkey_jvm_dir "${JAVA_JVM_LIBRARY}" DIRECTORY)

# A JVM with the desktop host class, for any test that checks host calls.
add_library(melkey_host_test_support STATIC
    tests/host/HostTestSupport.cpp
    tests/host/JvmTestSupport.cpp
    tests/host/NativeHostRecorder.cpp
)
melkey_target_defaults(melkey_host_test_support)
target_link_libraries(melkey_host_test_support PUBLIC melkey_game_host JNI::JVM)
target_compile_definitions(melkey_host_test_support PRIVATE
    MELKEY_HOST_TEST_CLASSPATH="${_melkey_host_jar}:${_melkey_host_test_jar}")
add_dependencies(melkey_host_test_support melkey_host_java melkey_host_test_java)
if(MELKEY_SANITIZE)
    # Compiled into every test binary that links the support library.
    target_sources(melkey_host_test_support INTERFACE "${CMAKE_SOURCE_DIR}/tests/host/SanitizerOptions.cpp")
endif()

add_executable(melkey_host_tests
    tests/host/AdvertAndMenuCallsTest.cpp
    tests/host/DesktopHostTest.cpp
    tests/host/JniServiceTest.cpp
    tests/host/NativeMethodTableTest.cpp
    tests/host/TextChecksTest.cpp
)
melkey_target_defaults(melkey_host_tests)
target_link_libraries(melkey_host_tests PRIVATE melkey_host_test_support GTest::gtest GTest::gtest_main)
# libjvm is found through RPATH when ctest runs the tests.
set_target_properties(melkey_host_tests PROPERTIES BUILD_RPATH "${_melkey_jvm_dir}")

gtest_discover_tests(melkey_host_tests PROPERTIES LABELS host TIMEOUT 120)

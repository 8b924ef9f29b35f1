# Build-time checks of the host settings. Texts handed to the JVM must mean
# the same in UTF-8 (the C++ side, the desktop) and in modified UTF-8
# (NewStringUTF); the class path must be one FindClass can take.

# Refuses a value that is not a JNI class path such as org/melkey/piano/AppActivity.
function(melkey_check_host_class_path name value)
    set(identifier "[A-Za-z_$][A-Za-z0-9_$]*")
    if(NOT value MATCHES "^${identifier}(/${identifier})*$")
        message(FATAL_ERROR
            "${name} is \"${value}\", which is not a JNI class path: use identifiers of ASCII letters, "
            "digits, '_' and '$' joined by '/', e.g. org/melkey/piano/AppActivity")
    endif()
endfunction()

# Refuses an empty value, invalid UTF-8, control characters, and
# supplementary characters (above U+FFFF), whose bytes differ in modified UTF-8.
function(melkey_check_host_text name value)
    if(value STREQUAL "")
        message(FATAL_ERROR "${name} is empty")
    endif()
    string(HEX "${value}" hex)
    # One character per alternative, as hex byte pairs: printable ASCII,
    # U+00A0..U+07FF, then U+0800..U+FFFF without the surrogates.
    set(character "(2[0-9a-f]|[3-6][0-9a-f]|7[0-9a-e]|c2[ab][0-9a-f]|(c[3-9a-f]|d[0-9a-f])[89ab][0-9a-f]")
    string(APPEND character "|e0[ab][0-9a-f][89ab][0-9a-f]|e[1-9a-cef][89ab][0-9a-f][89ab][0-9a-f]")
    string(APPEND character "|ed[89][0-9a-f][89ab][0-9a-f])")
    if(NOT hex MATCHES "^${character}*$")
        message(FATAL_ERROR
            "${name} (bytes ${hex}) is not a text the JVM reads the same: it must be UTF-8 without control "
            "characters and without characters above U+FFFF (NewStringUTF takes modified UTF-8)")
    endif()
endfunction()

# Escapes a checked value for a C++ string literal.
function(melkey_cxx_string_literal out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

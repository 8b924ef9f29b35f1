# Runs one build-time settings check on a value given as byte numbers
# (-DCHECK=text|class -DBYTES=99,97,...), so tests can feed it bytes a
# command line could not carry. Prints "accepted" when the check passes.
include(${CMAKE_CURRENT_LIST_DIR}/../../engine/host/HostSettings.cmake)

set(value "")
if(NOT BYTES STREQUAL "")
    string(REPLACE "," ";" codes "${BYTES}")
    string(ASCII ${codes} value)
endif()
if(CHECK STREQUAL "text")
    melkey_check_host_text(MELKEY_SUPPORT_EMAIL "${value}")
elseif(CHECK STREQUAL "class")
    melkey_check_host_class_path(MELKEY_HOST_ACTIVITY_CLASS "${value}")
else()
    message(FATAL_ERROR "CHECK must be text or class")
endif()
message(STATUS "accepted")

# The web build's parts that run off the browser: the worklet mixer in node
# beside the desktop's mixer, and the browser test's note finder.
add_executable(melkey_mixer_reference tests/web/MixerReference.cpp)
melkey_target_defaults(melkey_mixer_reference)
target_link_libraries(melkey_mixer_reference PRIVATE melkey_mixer)

# Node comes with emscripten (scripts/setup.sh test); the web's tests need it.
find_program(MELKEY_NODE NAMES node nodejs)
if(MELKEY_NODE)
    add_test(NAME web.WorkletMixer
             COMMAND ${MELKEY_NODE} ${CMAKE_SOURCE_DIR}/tests/web/worklet_test.js $<TARGET_FILE:melkey_mixer_reference>)
    set_tests_properties(web.WorkletMixer PROPERTIES LABELS web TIMEOUT 120)
else()
    message(STATUS "node not found: the worklet mixer's tests are left out")
endif()

# The browser test's analysis: where a recorded tune's notes start.
if(MELKEY_PULSE_SIMPLE_FOUND)
    add_executable(melkey_find_notes tests/web/FindNotes.cpp)
    melkey_target_defaults(melkey_find_notes)
    target_link_libraries(melkey_find_notes PRIVATE melkey_backend_common PkgConfig::MELKEY_PULSE_SIMPLE)
endif()

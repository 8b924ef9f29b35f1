# Fuzzing of what the game reads from outside: layout files, pictures,
# sounds and scripts. The entry functions and the replay of saved findings build
# everywhere; the libFuzzer targets only with MELKEY_FUZZ=ON (clang, the
# "fuzz" preset; run them with scripts/fuzz.sh).

add_library(melkey_fuzz_entries STATIC fuzz/FuzzEntries.cpp)
melkey_target_defaults(melkey_fuzz_entries)
target_compile_definitions(melkey_fuzz_entries PRIVATE
    MELKEY_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    MELKEY_ASSET_ROOT="${MELKEY_ASSET_ROOT}")
target_link_libraries(melkey_fuzz_entries PUBLIC melkey_run melkey_script)

add_executable(melkey_fuzz_regressions fuzz/FuzzRegressionsTest.cpp)
melkey_target_defaults(melkey_fuzz_regressions)
target_compile_definitions(melkey_fuzz_regressions PRIVATE
    MELKEY_FUZZ_REGRESSIONS="${CMAKE_SOURCE_DIR}/fuzz/regressions")
target_link_libraries(melkey_fuzz_regressions PRIVATE melkey_fuzz_entries GTest::gtest_main)
# A finding that hangs again fails in minutes, not at the default 25.
gtest_discover_tests(melkey_fuzz_regressions DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

if(MELKEY_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "MELKEY_FUZZ needs clang (libFuzzer); use the \"fuzz\" preset")
    endif()
    # clang's -Wall warns where an init() overload hides Node::init(), which
    # the engine does on purpose (makeRef picks the overload); gcc does not.
    foreach(lib melkey_base melkey_engine melkey_backend_common melkey_backend_headless melkey_backend_sdl
                melkey_run melkey_script melkey_fuzz_entries
                melkey_fuzz_regressions)
        if(TARGET ${lib})
            target_compile_options(${lib} PRIVATE -Wno-overloaded-virtual)
        endif()
    endforeach()
    foreach(target Layout Picture Sound Script)
        string(TOLOWER ${target} name)
        add_executable(melkey_fuzz_${name} fuzz/${target}Fuzzer.cpp)
        melkey_target_defaults(melkey_fuzz_${name})
        target_compile_options(melkey_fuzz_${name} PRIVATE -Wno-overloaded-virtual)
        target_link_libraries(melkey_fuzz_${name} PRIVATE melkey_fuzz_entries)
        # The libraries are built with -fsanitize=fuzzer-no-link (the preset);
        # only the targets bring in libFuzzer's main.
        target_link_options(melkey_fuzz_${name} PRIVATE -fsanitize=fuzzer)
    endforeach()
endif()

add_executable(melkey_engine_tests
    tests/engine/AssetsTest.cpp
    tests/engine/DirectorTest.cpp
    tests/engine/InputStageTest.cpp
    tests/engine/LifetimeTest.cpp
    tests/engine/MasterVolumeTest.cpp
    tests/engine/MenuTest.cpp
    tests/engine/MixerTest.cpp
    tests/engine/MixBackTest.cpp
    tests/engine/NodeTest.cpp
    tests/engine/PlayedNotesTest.cpp
    tests/engine/RefTest.cpp
    tests/engine/RunLoopTest.cpp
    tests/engine/SchedulerTest.cpp
    tests/engine/SettingsTest.cpp
    tests/engine/SoundStartTest.cpp
)
melkey_target_defaults(melkey_engine_tests)
target_compile_definitions(melkey_engine_tests PRIVATE MELKEY_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
                                                      MELKEY_ASSET_ROOT="${MELKEY_ASSET_ROOT}")
target_link_libraries(melkey_engine_tests PRIVATE melkey_run melkey_mixer melkey_test_support GTest::gtest_main)
gtest_discover_tests(melkey_engine_tests DISCOVERY_TIMEOUT 60)

# The microphone's detector, on buffers.
if(TARGET melkey_heard)
    add_executable(melkey_heard_notes_tests tests/engine/HeardNotesTest.cpp)
    melkey_target_defaults(melkey_heard_notes_tests)
    target_link_libraries(melkey_heard_notes_tests PRIVATE melkey_heard GTest::gtest_main)
    gtest_discover_tests(melkey_heard_notes_tests DISCOVERY_TIMEOUT 60)
endif()

include(tests/game/game_tests.cmake)
include(tests/robust/robust_tests.cmake)
include(tests/desktop/desktop_tests.cmake)
include(tests/web/web_tests.cmake)

# The set-up and build scripts: which installed copy of a package counts,
# and a failed configure showing CMake's own lines.
add_test(NAME build.SetupPackageState COMMAND ${CMAKE_SOURCE_DIR}/tests/build/setup_check.sh ${CMAKE_SOURCE_DIR})
add_test(NAME build.BuildScriptShowsMissing
         COMMAND ${CMAKE_SOURCE_DIR}/tests/build/build_script_check.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(build.SetupPackageState build.BuildScriptShowsMissing PROPERTIES LABELS build TIMEOUT 60)

# The players' build, configured and built on its own, then installed into
# a temporary prefix and packed into a .deb; each installed program plays
# its tour. Once is enough: the sanitizer build would only build it again
# with the same options.
if(NOT MELKEY_SANITIZE)
    set(MELKEY_GAME_ALONE_DIR "${CMAKE_BINARY_DIR}/game-alone")
    add_test(NAME build.GameAlone
             COMMAND ${CMAKE_SOURCE_DIR}/tests/build/game_alone.sh ${CMAKE_SOURCE_DIR} ${MELKEY_GAME_ALONE_DIR})
    set_tests_properties(build.GameAlone PROPERTIES LABELS build TIMEOUT 900 FIXTURES_SETUP game_alone)
    add_test(NAME build.InstallAndPlay COMMAND ${CMAKE_SOURCE_DIR}/tests/build/install_tour.sh ${MELKEY_GAME_ALONE_DIR})
    add_test(NAME build.DebianPackage COMMAND ${CMAKE_SOURCE_DIR}/tests/build/deb_check.sh ${MELKEY_GAME_ALONE_DIR})
    # A player's game without MIDI keyboards: no RtMidi or JACK at all.
    add_test(NAME build.GameWithoutMidi
             COMMAND ${CMAKE_SOURCE_DIR}/tests/build/game_alone.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/game-no-midi
                     -DMELKEY_MIDI=OFF)
    set_tests_properties(build.GameWithoutMidi PROPERTIES LABELS build TIMEOUT 900)
    set_tests_properties(build.InstallAndPlay build.DebianPackage PROPERTIES
        LABELS build TIMEOUT 300 FIXTURES_REQUIRED game_alone)
endif()

add_executable(melkey_engine_tests
    tests/engine/AssetsTest.cpp
    tests/engine/DirectorTest.cpp
    tests/engine/LifetimeTest.cpp
    tests/engine/MenuTest.cpp
    tests/engine/NodeTest.cpp
    tests/engine/PlayedNotesTest.cpp
    tests/engine/RefTest.cpp
    tests/engine/SchedulerTest.cpp
)
melkey_target_defaults(melkey_engine_tests)
target_compile_definitions(melkey_engine_tests PRIVATE MELKEY_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
target_link_libraries(melkey_engine_tests PRIVATE melkey_run GTest::gtest_main)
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
    set_tests_properties(build.InstallAndPlay build.DebianPackage PROPERTIES
        LABELS build TIMEOUT 300 FIXTURES_REQUIRED game_alone)
endif()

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

include(tests/game/game_tests.cmake OPTIONAL)
include(tests/robust/robust_tests.cmake)
include(tests/desktop/desktop_tests.cmake OPTIONAL)

add_executable(melkey_game_tests
    tests/game/StartAndNavigationTest.cpp
    tests/game/KeyboardTest.cpp
)
melkey_target_defaults(melkey_game_tests)
target_compile_definitions(melkey_game_tests PRIVATE
    MELKEY_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    MELKEY_ASSET_ROOT="${CMAKE_SOURCE_DIR}/assets")
target_link_libraries(melkey_game_tests PRIVATE melkey_game melkey_run melkey_test_support GTest::gtest_main)
gtest_discover_tests(melkey_game_tests DISCOVERY_TIMEOUT 60)

# The menu's host calls, checked on a JVM with the desktop host class.
if(MELKEY_JVM_TESTS)
    add_executable(melkey_menu_host_tests tests/game/MenuHostTest.cpp)
    melkey_target_defaults(melkey_menu_host_tests)
    target_compile_definitions(melkey_menu_host_tests PRIVATE
        MELKEY_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
        MELKEY_ASSET_ROOT="${CMAKE_SOURCE_DIR}/assets")
    target_link_libraries(melkey_menu_host_tests PRIVATE melkey_game melkey_run melkey_test_support melkey_host_test_support
        GTest::gtest_main)
    gtest_discover_tests(melkey_menu_host_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS host)
endif()
include(tests/game/song_tests.cmake)

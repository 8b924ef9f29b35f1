add_executable(melkey_song_tests
    tests/game/SongBook.cpp
    tests/game/SongGuidedTest.cpp
    tests/game/SongDemoTest.cpp
    tests/game/SongOwnRulesTest.cpp
    tests/game/SongListTest.cpp
    tests/game/LessonOpeningTest.cpp
    tests/game/LessonPagePlacementTest.cpp
    tests/game/RestingLoopTest.cpp
)
melkey_target_defaults(melkey_song_tests)
target_compile_definitions(melkey_song_tests PRIVATE
    MELKEY_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    MELKEY_ASSET_ROOT="${CMAKE_SOURCE_DIR}/assets")
target_link_libraries(melkey_song_tests PRIVATE melkey_game melkey_run melkey_test_support GTest::gtest_main)
gtest_discover_tests(melkey_song_tests DISCOVERY_TIMEOUT 60)

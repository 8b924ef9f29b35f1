add_library(melkey_monkey_driver STATIC tests/robust/Monkey.cpp)
melkey_target_defaults(melkey_monkey_driver)
target_link_libraries(melkey_monkey_driver PUBLIC melkey_game melkey_run)

add_executable(melkey_robust_tests
    tests/robust/DamagedAssetsTest.cpp
    tests/robust/MemoryTest.cpp
    tests/robust/MonkeyTest.cpp
)
melkey_target_defaults(melkey_robust_tests)
target_compile_definitions(melkey_robust_tests PRIVATE
    MELKEY_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    MELKEY_ASSET_ROOT="${CMAKE_SOURCE_DIR}/assets")
target_link_libraries(melkey_robust_tests PRIVATE melkey_monkey_driver GTest::gtest_main)
gtest_discover_tests(melkey_robust_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)

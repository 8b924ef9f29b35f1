add_executable(melkey_robust_tests
    tests/robust/DamagedAssetsTest.cpp
    tests/robust/HostileInputTest.cpp
    tests/robust/MemoryTest.cpp
    tests/robust/MonkeyTest.cpp
)
melkey_target_defaults(melkey_robust_tests)
target_compile_definitions(melkey_robust_tests PRIVATE
    MELKEY_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    MELKEY_ASSET_ROOT="${CMAKE_SOURCE_DIR}/assets"
    MELKEY_GAME_BINARY="$<TARGET_FILE:melkey>"
    MELKEY_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/lsan.supp")
target_link_libraries(melkey_robust_tests PRIVATE melkey_monkey_driver melkey_script GTest::gtest_main)
# Some cases run the game's executable.
add_dependencies(melkey_robust_tests melkey)
gtest_discover_tests(melkey_robust_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)

# Programs that measure or soak the game; none of them runs in the test suite.
add_executable(melkey_monkey bench/monkey_main.cpp)
melkey_target_defaults(melkey_monkey)
target_compile_definitions(melkey_monkey PRIVATE MELKEY_ASSET_ROOT="${CMAKE_SOURCE_DIR}/assets")
target_link_libraries(melkey_monkey PRIVATE melkey_monkey_driver)

# Random taps, key presses and waits on the real game, headless.
add_library(melkey_monkey_driver STATIC tests/robust/Monkey.cpp)
melkey_target_defaults(melkey_monkey_driver)
target_link_libraries(melkey_monkey_driver PUBLIC melkey_game melkey_run melkey_test_support)

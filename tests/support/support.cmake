# What tests and benchmarks share: scene queries, SDL input, hand-written
# sound logs, a JACK server of their own and a PulseAudio recorder (the last
# header-only, linked with libpulse-simple by whoever uses it).
add_library(melkey_test_support STATIC tests/support/SceneQueries.cpp)
melkey_target_defaults(melkey_test_support)
target_link_libraries(melkey_test_support PUBLIC melkey_engine)

if(TARGET PkgConfig::MIDI)
    add_library(melkey_jack_support STATIC tests/support/JackServer.cpp)
    melkey_target_defaults(melkey_jack_support)
    target_link_libraries(melkey_jack_support PUBLIC PkgConfig::MIDI Threads::Threads)
endif()

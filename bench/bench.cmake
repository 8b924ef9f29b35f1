# Programs that measure or soak the game; none of them runs in the test suite.
add_executable(melkey_monkey bench/monkey_main.cpp)
melkey_target_defaults(melkey_monkey)
target_compile_definitions(melkey_monkey PRIVATE MELKEY_ASSET_ROOT="${CMAKE_SOURCE_DIR}/assets")
target_link_libraries(melkey_monkey PRIVATE melkey_monkey_driver)

# Benchmarks: build them with the "bench" preset (Release); scripts/bench.sh
# runs them all and BENCHMARKS.md has the figures.
add_library(melkey_bench_support INTERFACE)
target_compile_definitions(melkey_bench_support INTERFACE MELKEY_ASSET_ROOT="${MELKEY_ASSET_ROOT}")
target_link_libraries(melkey_bench_support INTERFACE melkey_game melkey_run melkey_test_support)

add_executable(melkey_bench_tour_script bench/tour_script_main.cpp)
melkey_target_defaults(melkey_bench_tour_script)
target_link_libraries(melkey_bench_tour_script PRIVATE melkey_bench_support)

find_package(benchmark REQUIRED)
add_executable(melkey_bench_game bench/game_bench.cpp)
melkey_target_defaults(melkey_bench_game)
target_link_libraries(melkey_bench_game PRIVATE melkey_bench_support benchmark::benchmark PkgConfig::SDL2)

add_executable(melkey_bench_first_build bench/first_build_main.cpp)
melkey_target_defaults(melkey_bench_first_build)
target_link_libraries(melkey_bench_first_build PRIVATE melkey_bench_support melkey_backend_sdl)

add_executable(melkey_bench_window bench/window_bench_main.cpp bench/window/latency.cpp bench/window/demo.cpp
                                   bench/window/frames.cpp bench/window/items.cpp)
melkey_target_defaults(melkey_bench_window)
target_link_libraries(melkey_bench_window PRIVATE melkey_bench_support melkey_backend_sdl PkgConfig::SDL2 Threads::Threads)

# Whole-process start-up, timed from outside through the X server.
pkg_check_modules(X11 IMPORTED_TARGET x11)
if(X11_FOUND)
    add_executable(melkey_bench_first_window bench/first_window_main.cpp)
    melkey_target_defaults(melkey_bench_first_window)
    target_link_libraries(melkey_bench_first_window PRIVATE PkgConfig::X11)
endif()

add_executable(melkey_bench_tour bench/tour_main.cpp)
melkey_target_defaults(melkey_bench_tour)
target_link_libraries(melkey_bench_tour PRIVATE melkey_bench_support melkey_script)

add_executable(melkey_bench_rest bench/rest_main.cpp)
melkey_target_defaults(melkey_bench_rest)
target_link_libraries(melkey_bench_rest PRIVATE melkey_bench_support melkey_backend_sdl)

# The computer keyboard and MIDI keyboards, into the window (JACK for MIDI).
if(TARGET melkey_midi)
    add_executable(melkey_bench_midi bench/midi_bench_main.cpp)
    melkey_target_defaults(melkey_bench_midi)
    target_link_libraries(melkey_bench_midi PRIVATE melkey_bench_support melkey_jack_support melkey_backend_sdl melkey_midi PkgConfig::SDL2
                                                    PkgConfig::MIDI Threads::Threads)
    # What the MIDI input costs per port, in a flood, and after a server's return.
    add_executable(melkey_bench_midi_ports bench/midi_ports_bench_main.cpp)
    melkey_target_defaults(melkey_bench_midi_ports)
    target_link_libraries(melkey_bench_midi_ports PRIVATE melkey_bench_support melkey_jack_support melkey_midi PkgConfig::MIDI
                                                          Threads::Threads)
endif()

# Through a real sound server, recorded in real time (run it under
# scripts/with_pulse_null_sink.sh and Xvfb).
pkg_check_modules(PULSE_SIMPLE IMPORTED_TARGET libpulse-simple)
if(PULSE_SIMPLE_FOUND)
    add_executable(melkey_bench_pulse bench/pulse_bench_main.cpp)
    melkey_target_defaults(melkey_bench_pulse)
    target_link_libraries(melkey_bench_pulse PRIVATE melkey_bench_support melkey_backend_sdl PkgConfig::SDL2
                                                     PkgConfig::PULSE_SIMPLE Threads::Threads)
    # A MIDI note to its sound heard, the game's and fluidsynth's.
    if(TARGET melkey_midi)
        add_executable(melkey_bench_midi_heard bench/midi_heard_main.cpp)
        melkey_target_defaults(melkey_bench_midi_heard)
        target_link_libraries(melkey_bench_midi_heard PRIVATE melkey_bench_support melkey_jack_support melkey_backend_sdl
                                                              melkey_midi PkgConfig::SDL2 PkgConfig::MIDI
                                                              PkgConfig::PULSE_SIMPLE Threads::Threads)
    endif()
endif()

# A new stream held by a freshly started server's null sink, and the
# restart of the sink's clock that ends the wait (bench/pulse_held.sh).
if(TARGET PkgConfig::PULSE)
    add_executable(melkey_bench_pulse_held bench/pulse_held_main.cpp)
    melkey_target_defaults(melkey_bench_pulse_held)
    target_link_libraries(melkey_bench_pulse_held PRIVATE melkey_backend_sdl PkgConfig::PULSE)
endif()

# The mixer's cost per audio callback at 32 voices, and its allocations.
add_executable(melkey_bench_mixer bench/mixer_bench_main.cpp)
melkey_target_defaults(melkey_bench_mixer)
target_link_libraries(melkey_bench_mixer PRIVATE melkey_bench_support melkey_mixer)

# The microphone's detector alone on the piano's recordings.
if(TARGET melkey_heard)
    add_executable(melkey_bench_listen_detector bench/listen_detector_main.cpp)
    melkey_target_defaults(melkey_bench_listen_detector)
    target_link_libraries(melkey_bench_listen_detector PRIVATE melkey_heard PkgConfig::SDL2)
endif()
# The game's demonstrations into the microphone, in a window with a sound
# server of its own (bench/listen_echo.sh).
if(TARGET melkey_capture)
    add_executable(melkey_bench_listen_echo bench/listen_echo_main.cpp)
    melkey_target_defaults(melkey_bench_listen_echo)
    target_compile_definitions(melkey_bench_listen_echo PRIVATE MELKEY_ASSET_ROOT="${MELKEY_ASSET_ROOT}")
    target_link_libraries(melkey_bench_listen_echo PRIVATE melkey_script melkey_game melkey_backend_sdl melkey_capture melkey_test_support
                                                   PkgConfig::SDL2)
    # The sound entering the sink to the key pressed (bench/listen_sink.sh).
    pkg_check_modules(PULSE_SIMPLE IMPORTED_TARGET libpulse-simple)
    if(PULSE_SIMPLE_FOUND)
        add_executable(melkey_bench_listen_sink bench/listen_sink_main.cpp)
        melkey_target_defaults(melkey_bench_listen_sink)
        target_link_libraries(melkey_bench_listen_sink PRIVATE melkey_capture PkgConfig::PULSE_SIMPLE PkgConfig::SDL2)
    endif()
    # Every song's demonstration as a test: none of the game's own notes may
    # be taken for a played one, and guided play must not move. Each has a
    # sound server of its own, and runs alone: it times the game's sound
    # against what the monitor hears. The one sound that got through in
    # full runs was the hear button's click: the test's sink, recorded from
    # its monitor, holds a new stream for a second or so, and the click was
    # placed by a clock that ran on meanwhile, so it came out that much late,
    # over the song's second note (it now goes straight after what is queued).
    if(MELKEY_BUILD_TESTS AND MELKEY_XVFB)
        foreach(song RANGE 0 9)
            add_test(NAME desktop.GameDemonstrationNotHeardAsPlayed.${song}
                     COMMAND ${CMAKE_SOURCE_DIR}/tests/desktop/run_with_pulse.sh $<TARGET_FILE:melkey_bench_listen_echo> ${song})
            set_tests_properties(desktop.GameDemonstrationNotHeardAsPlayed.${song} PROPERTIES
                                 ENVIRONMENT "XVFB=${MELKEY_XVFB};SDL_AUDIO_INCLUDE_MONITORS=1;SDL_AUDIODRIVER=pulseaudio;ASAN_OPTIONS=detect_leaks=0"
                                 PASS_REGULAR_EXPRESSION "song ${song}: 0 notes taken for played ones[^\n]*did not move"
                                 TIMEOUT 180 RUN_SERIAL TRUE)
        endforeach()
    endif()
endif()

# The engine: our own small 2-D framework, and its two backends.
add_library(melkey_base STATIC
    engine/base/FileRead.cpp
    engine/base/FileWrite.cpp
    engine/base/Settings.cpp
    engine/base/Log.cpp
    engine/base/StopRequest.cpp
    engine/base/Ref.cpp
)
melkey_target_defaults(melkey_base)

# Played notes from the computer keyboard's table and MIDI keyboards.
add_library(melkey_input STATIC
    engine/input/InputStage.cpp
    engine/input/KeyNames.cpp
    engine/input/MidiReader.cpp
    engine/input/NoteQueue.cpp
    engine/input/PlayedNotes.cpp
)
melkey_target_defaults(melkey_input)
target_link_libraries(melkey_input PUBLIC melkey_base Threads::Threads)

# The MIDI ports themselves, through RtMidi: the desktop's only.
if(TARGET PkgConfig::MIDI)
    add_library(melkey_midi STATIC engine/backend/midi/MidiInput.cpp)
    melkey_target_defaults(melkey_midi)
    target_link_libraries(melkey_midi PUBLIC melkey_input PRIVATE PkgConfig::MIDI)
endif()

# Notes heard through a microphone: the detector is plain code on buffers,
# the capture is SDL's; the desktop's only.
if(TARGET PkgConfig::AUBIO)
    # aubio's headers only: the library is opened when listening starts
    # (AubioLibrary.h), so its many dependencies cost the start nothing.
    add_library(melkey_heard STATIC engine/input/HeardNotes.cpp engine/input/AubioLibrary.cpp)
    melkey_target_defaults(melkey_heard)
    target_include_directories(melkey_heard PRIVATE $<TARGET_PROPERTY:PkgConfig::AUBIO,INTERFACE_INCLUDE_DIRECTORIES>)
    target_link_libraries(melkey_heard PUBLIC melkey_input melkey_base PRIVATE ${CMAKE_DL_LIBS})
    add_library(melkey_capture STATIC engine/backend/sdl/SdlCapture.cpp)
    melkey_target_defaults(melkey_capture)
    target_link_libraries(melkey_capture PUBLIC melkey_heard melkey_input melkey_mixer PRIVATE PkgConfig::SDL2)
    # Where a PulseAudio server listens, a record stream of our own.
    if(TARGET PkgConfig::PULSE)
        target_sources(melkey_capture PRIVATE engine/backend/pulse/PulseCapture.cpp)
        target_compile_definitions(melkey_capture PRIVATE MELKEY_HAVE_PULSE=1)
        target_link_libraries(melkey_capture PRIVATE PkgConfig::PULSE)
    endif()
endif()

add_library(melkey_engine STATIC
    engine/audio/MasterVolume.cpp
    engine/audio/SoundEffectPlayer.cpp
    engine/io/AssetStore.cpp
    engine/io/TextureCache.cpp
    engine/runtime/Application.cpp
    engine/runtime/RunLoop.cpp
    engine/runtime/Director.cpp
    engine/runtime/EventDispatcher.cpp
    engine/runtime/Scheduler.cpp
    engine/runtime/Transition.cpp
    engine/scene/Label.cpp
    engine/scene/Menu.cpp
    engine/scene/Node.cpp
    engine/scene/Scene.cpp
    engine/scene/Sprite.cpp
    engine/ui/LayoutReader.cpp
    engine/ui/Widget.cpp
)
melkey_target_defaults(melkey_engine)
target_link_libraries(melkey_engine PUBLIC melkey_base melkey_input melkey_backend_common PRIVATE nlohmann_json::nlohmann_json)

# The mixer: plain code (no SDL) that both the window's audio callback and
# the headless recording mix with.
add_library(melkey_mixer STATIC
    engine/mix/Mixer.cpp
)
melkey_target_defaults(melkey_mixer)

# Backends are the only code that sees SDL. Each links only what it uses:
# the base layer and the drawing and decoding they share.
add_library(melkey_backend_common STATIC
    engine/backend/common/DrawHelpers.cpp
    engine/backend/common/DrawList.cpp
    engine/backend/common/ExactFit.cpp
    engine/backend/common/WindowSize.cpp
    engine/backend/common/FrameImage.cpp
    engine/backend/common/PictureDecoder.cpp
    engine/backend/common/SoundChecks.cpp
    engine/backend/common/SoundDecoder.cpp
    engine/backend/common/SoftRaster.cpp
)
melkey_target_defaults(melkey_backend_common)
target_link_libraries(melkey_backend_common PUBLIC melkey_base Threads::Threads PRIVATE PkgConfig::SDL2)

add_library(melkey_backend_headless STATIC
    engine/backend/headless/HeadlessBackend.cpp
)
melkey_target_defaults(melkey_backend_headless)
target_link_libraries(melkey_backend_headless PUBLIC melkey_base melkey_input melkey_backend_common PRIVATE PkgConfig::SDL2)

add_library(melkey_backend_sdl STATIC
    engine/backend/sdl/SdlAudio.cpp
    engine/backend/sdl/SdlAudioWatch.cpp
    engine/backend/sdl/RendererChoice.cpp
    engine/backend/sdl/SdlBackend.cpp
    engine/backend/sdl/SdlInput.cpp
    engine/backend/sdl/SdlLog.cpp
    engine/backend/sdl/SdlSystem.cpp
    engine/backend/sdl/StopSignalWake.cpp
    engine/backend/sdl/WindowManager.cpp
)
melkey_target_defaults(melkey_backend_sdl)
# The browser's own sound path beside SDL's web audio.
if(EMSCRIPTEN)
    target_sources(melkey_backend_sdl PRIVATE engine/backend/web/WebAudio.cpp)
endif()
target_link_libraries(melkey_backend_sdl PUBLIC melkey_base melkey_input melkey_backend_common melkey_mixer PRIVATE PkgConfig::SDL2)
# The desktop's sound server gets a stream of our own (libpulse); a device's
# library and the browser go through SDL alone.
if(TARGET PkgConfig::PULSE)
    target_sources(melkey_backend_sdl PRIVATE engine/backend/pulse/PulseOutput.cpp engine/backend/pulse/ServerCheck.cpp)
    target_compile_definitions(melkey_backend_sdl PRIVATE MELKEY_HAVE_PULSE=1)
    target_link_libraries(melkey_backend_sdl PRIVATE PkgConfig::PULSE)
endif()
# Xlib tells whether a window manager will fill the screen for the window
# (the desktop's only: the device's library and the browser link no X).
if(NOT MELKEY_ANDROID_LIBRARY AND NOT EMSCRIPTEN AND NOT TARGET PkgConfig::X11)
    pkg_check_modules(X11 IMPORTED_TARGET x11)
endif()
if(NOT MELKEY_ANDROID_LIBRARY AND TARGET PkgConfig::X11)
    target_compile_definitions(melkey_backend_sdl PRIVATE MELKEY_HAVE_X11)
    target_link_libraries(melkey_backend_sdl PRIVATE PkgConfig::X11)
endif()

# Running the engine on the headless backend (the runner tests drive), and
# what a run leaves behind: screenshots and the mixdown of its sound log.
add_library(melkey_run STATIC
    engine/run/HeadlessRunner.cpp
    engine/run/Screenshot.cpp
    engine/run/SoundMixdown.cpp
)
melkey_target_defaults(melkey_run)
target_link_libraries(melkey_run PUBLIC melkey_engine melkey_backend_headless melkey_backend_common melkey_mixer)

# Scripted runs, headless or on the window, and the desktop start.
add_library(melkey_script STATIC
    engine/start/DesktopRun.cpp
    engine/script/Script.cpp
    engine/script/ScriptRunner.cpp
)
melkey_target_defaults(melkey_script)
target_link_libraries(melkey_script PUBLIC melkey_run melkey_backend_sdl)
if(TARGET melkey_midi)
    target_link_libraries(melkey_script PRIVATE melkey_midi)
    target_compile_definitions(melkey_script PRIVATE MELKEY_WITH_MIDI=1)
endif()
if(TARGET melkey_capture)
    target_sources(melkey_script PRIVATE engine/start/Listening.cpp)
    target_link_libraries(melkey_script PRIVATE melkey_capture)
    target_compile_definitions(melkey_script PRIVATE MELKEY_LISTEN=1)
endif()

if(MELKEY_ANDROID_LIBRARY OR EMSCRIPTEN)
    # Desktop-only: the device's library and the page are never linked with them.
    set_target_properties(melkey_backend_headless melkey_run melkey_script PROPERTIES EXCLUDE_FROM_ALL ON)
endif()

# The start on a device: the SDL window alone, no headless fallback, no scripts.
add_library(melkey_device STATIC engine/start/DeviceRun.cpp)
melkey_target_defaults(melkey_device)
target_link_libraries(melkey_device PUBLIC melkey_engine PRIVATE melkey_backend_sdl)

# The page's start: the SDL window on the browser's canvas, stepped once per
# animation frame.
if(EMSCRIPTEN)
    add_library(melkey_web_run STATIC engine/start/WebRun.cpp)
    melkey_target_defaults(melkey_web_run)
    target_link_libraries(melkey_web_run PUBLIC melkey_engine PRIVATE melkey_backend_sdl)
endif()

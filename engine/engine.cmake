# The engine: our own small 2-D framework, and its two backends.
add_library(melkey_base STATIC
    engine/base/Log.cpp
    engine/base/Ref.cpp
)
melkey_target_defaults(melkey_base)

add_library(melkey_engine STATIC
    engine/audio/SoundEffectPlayer.cpp
    engine/io/AssetStore.cpp
    engine/io/TextureCache.cpp
    engine/runtime/Application.cpp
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
target_link_libraries(melkey_engine PUBLIC melkey_base PRIVATE nlohmann_json::nlohmann_json)

# Backends are the only code that sees SDL.
add_library(melkey_backend_headless STATIC
    engine/backend/headless/HeadlessBackend.cpp
    engine/backend/headless/HeadlessRunner.cpp
)
melkey_target_defaults(melkey_backend_headless)
target_link_libraries(melkey_backend_headless PUBLIC melkey_engine PRIVATE PkgConfig::SDL2)

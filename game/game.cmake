# The piano game, written only against the engine.
add_library(melkey_game STATIC
    game/app/AppLifecycle.cpp
    game/app/Navigation.cpp
    game/keyboard/Keyboard.cpp
    game/keyboard/PlayingKeysHelp.cpp
    game/lesson/LessonLayer.cpp
    game/screens/CAnotherLayer.cpp
    game/screens/CFreePlay.cpp
    game/screens/CMenuLayer.cpp
    game/screens/CSelectLayer.cpp
    game/songs/AlphabetSong.cpp
    game/songs/BellsSong.cpp
    game/songs/DownSong.cpp
    game/songs/FarmSong.cpp
    game/songs/LambSong.cpp
    game/songs/ManSong.cpp
    game/songs/SheepSong.cpp
    game/songs/SpiderSong.cpp
    game/songs/StarSong.cpp
    game/songs/YouSong.cpp
)
melkey_target_defaults(melkey_game)
target_link_libraries(melkey_game PUBLIC melkey_engine melkey_game_host)

add_executable(melkey game/app/main.cpp)
melkey_target_defaults(melkey)
target_compile_definitions(melkey PRIVATE
    MELKEY_ASSET_ROOT="${MELKEY_ASSET_ROOT}"
    MELKEY_TOUR_SCRIPT="${CMAKE_SOURCE_DIR}/game/app/tour.script")
target_link_libraries(melkey PRIVATE melkey_game melkey_script)

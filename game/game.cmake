# The piano game, written only against the engine.
add_library(melkey_game STATIC
    game/app/AppLifecycle.cpp
    game/app/Navigation.cpp
    game/keyboard/Keyboard.cpp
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

# The shape Android builds: the game's library, and no desktop program.
if(MELKEY_ANDROID_LIBRARY)
    # libmain.so, the name SDL's Android activity loads by default.
    add_library(melkey_android SHARED game/app/AndroidMain.cpp)
    melkey_target_defaults(melkey_android)
    set_target_properties(melkey_android PROPERTIES OUTPUT_NAME main)
    target_link_libraries(melkey_android PRIVATE melkey_game melkey_device)
    # Every call must land in the library or in a library it names, so one
    # that reaches desktop-only code (not built here) fails the link.
    target_link_options(melkey_android PRIVATE -Wl,--no-undefined)
    add_custom_command(TARGET melkey_android POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:melkey_android> -DREADELF=${CMAKE_READELF}
                -DNM=${CMAKE_NM} -P ${CMAKE_SOURCE_DIR}/cmake/CheckAndroidLibrary.cmake
        VERBATIM)
    return()
endif()

add_executable(melkey game/app/main.cpp)
melkey_target_defaults(melkey)
target_compile_definitions(melkey PRIVATE
    MELKEY_ASSET_ROOT="${MELKEY_ASSET_ROOT}"
    MELKEY_TOUR_SCRIPT="${CMAKE_SOURCE_DIR}/game/app/tour.script")
target_link_libraries(melkey PRIVATE melkey_game melkey_script)

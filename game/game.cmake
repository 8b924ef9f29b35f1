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

# The tour played without a display, built into the program so an
# installed or moved binary carries it.
file(READ game/app/tour.script MELKEY_TOUR_SCRIPT_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS game/app/tour.script)
configure_file(game/app/TourScript.h.in "${CMAKE_BINARY_DIR}/generated/game/app/TourScript.h" @ONLY)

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

# The page: the game as WebAssembly (melkey.js and melkey.wasm) with its
# assets preloaded; scripts/web.sh puts them into the page.
if(EMSCRIPTEN)
    include(web/web.cmake)
    return()
endif()

add_executable(melkey game/app/main.cpp)
melkey_target_defaults(melkey)
target_include_directories(melkey PRIVATE "${CMAKE_BINARY_DIR}/generated")
target_compile_definitions(melkey PRIVATE MELKEY_VERSION="${PROJECT_VERSION}")
target_link_libraries(melkey PRIVATE melkey_game melkey_script)

# The game finds its files beside itself (assets/ in a build folder,
# ../share/melkey/ when installed), so a copy goes next to the program: the
# build folder then works wherever it is moved.
file(GLOB_RECURSE MELKEY_ASSET_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*")
set(MELKEY_WINDOW_ICON "${CMAKE_SOURCE_DIR}/packaging/linux/icons/hicolor/128x128/apps/org.melkey.Melkey.png")
set(MELKEY_ASSET_STAMP "${CMAKE_CURRENT_BINARY_DIR}/assets.stamp")
add_custom_command(OUTPUT "${MELKEY_ASSET_STAMP}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "$<TARGET_FILE_DIR:melkey>/assets"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_SOURCE_DIR}/assets" "$<TARGET_FILE_DIR:melkey>/assets"
    # The window's icon, where an installed game finds it too (share/icons).
    COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:melkey>/icons/hicolor/128x128/apps"
    COMMAND ${CMAKE_COMMAND} -E copy "${MELKEY_WINDOW_ICON}" "$<TARGET_FILE_DIR:melkey>/icons/hicolor/128x128/apps/"
    COMMAND ${CMAKE_COMMAND} -E touch "${MELKEY_ASSET_STAMP}"
    DEPENDS ${MELKEY_ASSET_FILES} "${MELKEY_WINDOW_ICON}"
    COMMENT "Copying the assets beside the game"
    VERBATIM)
add_custom_target(melkey_assets ALL DEPENDS "${MELKEY_ASSET_STAMP}")
add_dependencies(melkey melkey_assets)

include(packaging/linux/install.cmake)

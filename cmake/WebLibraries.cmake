# The libraries of the web build, built for WebAssembly by scripts/web_libs.sh
# into MELKEY_WEB_LIBS and linked by their file paths: emscripten's -l flags
# for SDL turn into its own ports, and the static SDL_image, SDL_mixer and
# SDL_ttf builds install no pkg-config files. The targets carry the names
# the desktop's pkg-config and find_package calls give, so the rest of the
# build is the same on both.
set(MELKEY_WEB_LIBS "" CACHE PATH "Prefix of SDL2 and friends built for the web (scripts/web_libs.sh)")
if(NOT MELKEY_WEB_LIBS OR NOT EXISTS "${MELKEY_WEB_LIBS}/include/SDL2/SDL.h")
    message(FATAL_ERROR "MELKEY_WEB_LIBS must name the prefix scripts/web_libs.sh printed")
endif()

set(_melkey_web_archives)
# In link order: each after the ones that use it.
foreach(_name IN ITEMS SDL2_ttf SDL2_mixer SDL2_image freetype SDL2)
    set(_archive "${MELKEY_WEB_LIBS}/lib/lib${_name}.a")
    if(NOT EXISTS "${_archive}")
        message(FATAL_ERROR "${_archive} is missing: run scripts/web_libs.sh again")
    endif()
    list(APPEND _melkey_web_archives "${_archive}")
endforeach()

add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
set_target_properties(PkgConfig::SDL2 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${MELKEY_WEB_LIBS}/include/SDL2;${MELKEY_WEB_LIBS}/include"
    INTERFACE_LINK_LIBRARIES "${_melkey_web_archives}"
    # Searched before emscripten's own SDL headers in its system folders.
    IMPORTED_NO_SYSTEM TRUE)

# Header-only; web_libs.sh copies Debian's headers beside the libraries,
# since the system's include folder is not the web's.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${MELKEY_WEB_LIBS}/include")

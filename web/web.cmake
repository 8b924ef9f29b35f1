# The game built for the browser: melkey.js and melkey.wasm, with the
# assets packed into melkey.data and mounted at /assets before main runs.
add_executable(melkey_web game/app/WebMain.cpp)
melkey_target_defaults(melkey_web)
set_target_properties(melkey_web PROPERTIES OUTPUT_NAME melkey SUFFIX ".js")
target_link_libraries(melkey_web PRIVATE melkey_game melkey_web_run)
file(GLOB_RECURSE MELKEY_ASSET_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*")
set_property(TARGET melkey_web APPEND PROPERTY LINK_DEPENDS ${MELKEY_ASSET_FILES})
target_link_options(melkey_web PRIVATE
    "--preload-file=${CMAKE_SOURCE_DIR}/assets@/assets"
    # A page of its own (web/index.html) loads the program; emscripten's
    # HTML output is not used.
    -sMODULARIZE=0
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=64MB
    -sEXIT_RUNTIME=0
    -sENVIRONMENT=web
    # SDL's web audio calls these from its JavaScript. From a file: CMake
    # doubles a '$' on the link line.
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/sdl-audio-funcs.json"
    -sEXPORTED_FUNCTIONS=_main,_melkey_step,_melkey_midi,_malloc,_free
    -sEXPORTED_RUNTIME_METHODS=ccall)

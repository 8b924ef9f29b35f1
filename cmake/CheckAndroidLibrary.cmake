# Run after linking the game's library (cmake -DLIBRARY=... -DREADELF=...
# -DNM=... -P): fails the build unless the library has the two entry points
# SDL's Android port and the VM look for, needs no library Android lacks
# (a Java VM's, X11's, a desktop sound server's) and holds none of the
# desktop's own code: its host, the helper programs it starts, the scripted
# and headless runs.
execute_process(COMMAND "${READELF}" --wide --dynamic --dyn-syms "${LIBRARY}"
    OUTPUT_VARIABLE elf RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${READELF} could not read ${LIBRARY}")
endif()
set(problems "")
foreach(symbol IN ITEMS SDL_main JNI_OnLoad)
    # Defined (a section index, not UND), global, visible.
    if(NOT elf MATCHES "FUNC +GLOBAL +DEFAULT +[0-9]+ ${symbol}\n")
        string(APPEND problems "\n  does not export ${symbol}")
    endif()
endforeach()

# What an Android app's native library may name: SDL's libraries (shipped
# in the package), the C and C++ runtimes and the NDK's system libraries.
set(allowed "^(libSDL2(_image|_mixer|_ttf)?(-2\\.0)?\\.so|libc\\.so|libm\\.so|libdl\\.so|libpthread\\.so|libstdc\\+\\+\\.so|libc\\+\\+_shared\\.so|libgcc_s\\.so|liblog\\.so|libandroid\\.so|libEGL\\.so|libGLESv[123]_?C?M?\\.so|libOpenSLES\\.so|libaaudio\\.so|ld-linux[-a-z0-9_]*\\.so)")
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${elf}")
foreach(entry IN LISTS needed)
    string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" name "${entry}")
    if(NOT name MATCHES "${allowed}")
        string(APPEND problems "\n  needs ${name}, which an Android app does not have")
    endif()
endforeach()

# Every symbol, defined or not, of the static libraries' desktop-only code.
execute_process(COMMAND "${NM}" --demangle "${LIBRARY}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()
foreach(desktop IN ITEMS installDesktopHost uninstallHost "engine::host::NativeMethodTable"
                         "engine::host::UrlLauncher" "engine::host::percentEncode" "engine::runDesktop"
                         "engine::HeadlessRunner" "engine::HeadlessBackend"
                         "engine::runScript" "engine::parseScript" "engine::loadScriptFile")
    string(REGEX MATCHALL "\n[0-9a-f ]* [A-Za-z] [^\n]*${desktop}[^\n]*" found "${symbols}")
    list(LENGTH found count)
    if(count)
        list(GET found 0 first)
        string(STRIP "${first}" first)
        string(APPEND problems "\n  holds desktop-only code, ${count} symbol(s) of ${desktop}, e.g. ${first}")
    endif()
endforeach()

if(problems)
    message(FATAL_ERROR "${LIBRARY}:${problems}")
endif()

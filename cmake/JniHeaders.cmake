# jni.h and nothing else of a Java VM, for a library loaded into a process
# that has its VM already (Android): the NDK's sysroot has the header; off
# Android a JDK's include folder does (JAVA_HOME, variable or environment,
# or the JDK of the javac on PATH). Defines the target melkey_jni.
find_program(MELKEY_JAVAC javac)
set(_melkey_jdk_hints "${JAVA_HOME}" "$ENV{JAVA_HOME}")
if(MELKEY_JAVAC)
    get_filename_component(_melkey_javac "${MELKEY_JAVAC}" REALPATH)
    get_filename_component(_melkey_jdk_bin "${_melkey_javac}" DIRECTORY)
    get_filename_component(_melkey_jdk "${_melkey_jdk_bin}" DIRECTORY)
    list(APPEND _melkey_jdk_hints "${_melkey_jdk}")
endif()
find_path(MELKEY_JNI_INCLUDE_DIR jni.h HINTS ${_melkey_jdk_hints} PATH_SUFFIXES include
    DOC "Folder of jni.h (the NDK's, or a JDK's include folder)")
if(NOT MELKEY_JNI_INCLUDE_DIR)
    message(FATAL_ERROR "jni.h not found: set JAVA_HOME to a JDK, or MELKEY_JNI_INCLUDE_DIR to the folder of jni.h")
endif()
# A JDK's jni.h includes jni_md.h from a folder per system; the NDK's stands alone.
find_path(MELKEY_JNI_MD_INCLUDE_DIR jni_md.h HINTS "${MELKEY_JNI_INCLUDE_DIR}" PATH_SUFFIXES linux
    NO_DEFAULT_PATH DOC "Folder of jni_md.h, when jni.h needs one")

add_library(melkey_jni INTERFACE)
target_include_directories(melkey_jni SYSTEM INTERFACE "${MELKEY_JNI_INCLUDE_DIR}")
if(MELKEY_JNI_MD_INCLUDE_DIR)
    target_include_directories(melkey_jni SYSTEM INTERFACE "${MELKEY_JNI_MD_INCLUDE_DIR}")
endif()

// The JNI handle types the static-method service speaks in. With a JVM or
// the NDK they are jni.h's own; a desktop build without a JDK (the players'
// build) gets opaque types of the same names, which only the native method
// table hands out and nothing dereferences.
#pragma once

#if MELKEY_HOST_HAS_JNI
#include <jni.h>
#else
namespace engine::host::opaque {
struct Object {};
struct Class : Object {};
struct String : Object {};
struct Method;
struct Environment;
}  // namespace engine::host::opaque

using jobject = engine::host::opaque::Object*;
using jclass = engine::host::opaque::Class*;
using jstring = engine::host::opaque::String*;
using jmethodID = engine::host::opaque::Method*;
using JNIEnv = engine::host::opaque::Environment;
#endif

# The engine: our own small 2-D framework, and its two backends.
add_library(melkey_base STATIC
    engine/base/Log.cpp
    engine/base/Ref.cpp
)
melkey_target_defaults(melkey_base)

// libFuzzer target: outside bytes as a script (see FuzzEntries.h).
#include <cstddef>
#include <cstdint>

#include "engine/base/Log.h"
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every refused input logs a line; printing millions of them is most of
    // the run time and hides the sanitizer reports.
    engine::setLogSink([](const engine::LogLine&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    melkeyfuzz::fuzzScript(data, size);
    return 0;
}

// Test helper: the JVM-free counterpart of HostJvm. A native method table
// with recording stand-ins for the host class at hostActivityClass (and the
// test-only hosts of HostTestSupport.h), installed as the current service
// while the recorder lives.
#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host/NativeMethodTable.h"
#include "tests/host/HostTestSupport.h"

namespace hosttest {

class NativeHostRecorder {
public:
    NativeHostRecorder();
    // Puts back the service that was current before.
    ~NativeHostRecorder();
    NativeHostRecorder(const NativeHostRecorder&) = delete;
    NativeHostRecorder& operator=(const NativeHostRecorder&) = delete;

    engine::host::NativeMethodTable& table() { return table_; }
    void install();

    std::vector<RecordedCall> recordedCalls() const;
    std::size_t countCalls(std::string_view method) const;
    void clearRecordedCalls();
    // Makes a method throw std::runtime_error (after recording the call).
    void setThrowing(const std::string& method, bool shouldThrow);

private:
    void registerRecording(const char* classPath, const std::string& method, const std::string& signature,
                           const std::string& recordAs);

    engine::host::NativeMethodTable table_;
    engine::host::StaticMethodService* previous_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<RecordedCall> calls_;
    std::set<std::string, std::less<>> throwing_;
};

}  // namespace hosttest

/*
 * Records host calls without a JVM. The constructor fills a method table with lambdas and makes
 * that table the current service; a call through it appends to a list, and the query methods read
 * that list under the same mutex. Since the lambdas hold a pointer to the recorder, its table must
 * not be called once the recorder is gone.
 */
#include "tests/host/NativeHostRecorder.h"

#include <stdexcept>

#include "game/host/HostSettings.h"

namespace hosttest {
namespace {

constexpr char kNoArguments[] = "()V";
constexpr char kThreeStrings[] = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";

}  // namespace

NativeHostRecorder::NativeHostRecorder() {
    for (const char* method : {"showAd", "hideAd", "displayInterstitial", "openPlayStroreUrl"}) {
        registerRecording(hostActivityClass, method, kNoArguments, method);
    }
    registerRecording(hostActivityClass, "sendMail", kThreeStrings, "sendMail");
    // Mirrors of the test-only Java hosts.
    registerRecording(kEmptyHostClass, "unrelated", kNoArguments, "unrelated");
    // The label carries the parameter types, so countCalls("showAd") does not count a call that
    // landed on this host.
    registerRecording(kWrongSignatureHostClass, "showAd", "(I)V", "showAd(I)");
    registerRecording(kWrongSignatureHostClass, "hideAd", "(Ljava/lang/String;)V", "hideAd(String)");
    registerRecording(kWrongSignatureHostClass, "displayInterstitial", "()I", "displayInterstitial()I");
    registerRecording(kWrongSignatureHostClass, "openPlayStroreUrl", "(Z)V", "openPlayStroreUrl(Z)");
    registerRecording(kWrongSignatureHostClass, "sendMail", "(Ljava/lang/String;Ljava/lang/String;)V",
                      "sendMail(String,String)");
    previous_ = engine::host::installService(&table_);
}

// Overlapping recorders must end in reverse order of creation, as each puts back the service it
// found.
NativeHostRecorder::~NativeHostRecorder() { engine::host::installService(previous_); }

void NativeHostRecorder::install() { engine::host::installService(&table_); }

void NativeHostRecorder::registerRecording(const char* classPath, const std::string& method,
                                           const std::string& signature, const std::string& recordAs) {
    table_.registerStaticMethod(classPath, method, signature, [this, recordAs](std::span<const std::string> arguments) {
        bool shouldThrow = false;
        {
            const std::lock_guard lock(mutex_);
            // The arguments are copied, because the span only borrows them for the duration of the
            // call.
            calls_.push_back(RecordedCall{recordAs, {arguments.begin(), arguments.end()}});
            shouldThrow = throwing_.contains(recordAs);
        }
        if (shouldThrow) throw std::runtime_error("host method " + recordAs + " was told to throw");
    });
}

std::vector<RecordedCall> NativeHostRecorder::recordedCalls() const {
    const std::lock_guard lock(mutex_);
    // A copy, so the caller can walk it without the lock.
    return calls_;
}

std::size_t NativeHostRecorder::countCalls(std::string_view method) const {
    const std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const RecordedCall& call : calls_) count += call.method == method ? 1 : 0;
    return count;
}

void NativeHostRecorder::clearRecordedCalls() {
    const std::lock_guard lock(mutex_);
    calls_.clear();
}

void NativeHostRecorder::setThrowing(const std::string& method, bool shouldThrow) {
    const std::lock_guard lock(mutex_);
    // The key is the recorded label: "showAd(I)" for the wrong-signature host, not "showAd".
    if (shouldThrow) {
        throwing_.insert(method);
    } else {
        throwing_.erase(method);
    }
}

}  // namespace hosttest

/*
 * Serves static-method lookups and calls from a table of C++ functions, with handles that behave
 * like JNI's. Methods sit in one map under class path, name and signature; class and string
 * references sit in another under a number, and the handles given out are those numbers cast to
 * pointer types. A call checks its handles against both maps before it runs the function.
 * References stay until releaseLocalRef erases them. One mutex guards the maps and the id
 * counters, and is released before a registered function runs.
 */
#include "engine/host/NativeMethodTable.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/base/Log.h"

namespace engine::host {
namespace {

constexpr const char* kTag = "host";

// Handles here are numbers dressed as JNI pointers; nothing dereferences them.
template <typename Handle>
Handle toHandle(std::uintptr_t id) {
    return reinterpret_cast<Handle>(id);
}

template <typename Handle>
std::uintptr_t fromHandle(Handle handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace

void NativeMethodTable::registerStaticMethod(std::string classPath, std::string methodName, std::string signature,
                                             Function function) {
    // If a method is registered with id 1 and then again under the same key, the entry holds id 2;
    // a StaticMethodInfo still carrying 1 is refused by invokeStaticVoid and must be looked up
    // again.
    const std::lock_guard lock(mutex_);
    // A fresh id makes handles from before a replacement stale.
    methods_[Key{std::move(classPath), std::move(methodName), std::move(signature)}] =
        Entry{nextMethodId_++, std::move(function)};
}

void NativeMethodTable::unregisterStaticMethod(const std::string& classPath, const std::string& methodName,
                                               const std::string& signature) {
    const std::lock_guard lock(mutex_);
    // An absent key is ignored. A call already past its checks runs its own copy of the function
    // and is not stopped by this.
    methods_.erase(Key{classPath, methodName, signature});
}

void NativeMethodTable::clear() {
    const std::lock_guard lock(mutex_);
    // Only methods go: references already handed out stay live and still need releasing.
    // nextMethodId_ keeps counting, so old handles do not match methods registered later.
    methods_.clear();
}

std::size_t NativeMethodTable::liveLocalRefCount() const {
    const std::lock_guard lock(mutex_);
    return localRefs_.size();
}

// The caller must hold mutex_; locking it again here would deadlock, since std::mutex is not
// recursive. Ids count up from 1 instead of being recycled, which keeps zero free for the null
// handle.
std::uintptr_t NativeMethodTable::newLocalRef(LocalObject object) {
    const std::uintptr_t id = nextRefId_++;
    localRefs_.emplace(id, std::move(object));
    return id;
}

std::optional<StaticMethodInfo> NativeMethodTable::findStaticMethod(const std::string& classPath,
                                                                    const std::string& methodName,
                                                                    const std::string& signature) {
    const std::lock_guard lock(mutex_);
    // As with FindClass, a class exists when something is registered under it.
    const bool classExists = std::any_of(methods_.begin(), methods_.end(),
                                         [&](const auto& method) { return std::get<0>(method.first) == classPath; });
    if (!classExists) return std::nullopt;
    const auto found = methods_.find(Key{classPath, methodName, signature});
    if (found == methods_.end()) return std::nullopt;
    // Created only after the method is found, so a failed lookup leaves no reference to release.
    // The caller owns this one.
    const auto classID = toHandle<jclass>(newLocalRef(ClassRef{classPath}));
    return StaticMethodInfo{nullptr, classID, toHandle<jmethodID>(found->second.id), classPath, methodName, signature};
}

bool NativeMethodTable::invokeStaticVoid(const StaticMethodInfo& method, std::span<const jstring> arguments) {
    const std::string where = method.classPath + "." + method.methodName;
    // The function and the texts are copied under the lock, so the call stays valid even if the
    // function unregisters itself or the strings are released meanwhile.
    Function function;
    std::vector<std::string> texts;
    const char* refusal = nullptr;
    {
        const std::lock_guard lock(mutex_);
        const auto classRef = localRefs_.find(fromHandle(method.classID));
        const auto found = methods_.find(Key{method.classPath, method.methodName, method.signature});
        // The id comparison catches a method replaced since the lookup; the missing entry catches
        // one that was unregistered.
        if (classRef == localRefs_.end() || !std::holds_alternative<ClassRef>(classRef->second) ||
            found == methods_.end() || found->second.id != fromHandle(method.methodID)) {
            refusal = "stale or deleted handle";
        } else {
            for (jstring argument : arguments) {
                const auto text = localRefs_.find(fromHandle(argument));
                // Classes and strings share one id sequence and one map, so a class handle passed
                // as a string is found here and only the type test rejects it.
                if (text == localRefs_.end() || !std::holds_alternative<std::string>(text->second)) {
                    refusal = "an argument is not a live string";
                    break;
                }
                texts.push_back(std::get<std::string>(text->second));
            }
            function = found->second.function;
        }
    }
    if (refusal != nullptr) {
        logError(kTag, "refused to call " + where + ": " + refusal);
        return false;
    }
    // Called unlocked so the function may use the table itself.
    try {
        // An entry registered with an empty function does nothing and still counts as a successful
        // call.
        if (function) function(texts);
        return true;
    } catch (const std::exception& error) {
        logWarn(kTag, "host method " + where + " threw: " + error.what());
    } catch (...) {
        logWarn(kTag, "host method " + where + " threw");
    }
    return false;
}

jstring NativeMethodTable::makeString(const std::string& modifiedUtf8) {
    const std::lock_guard lock(mutex_);
    return toHandle<jstring>(newLocalRef(modifiedUtf8));
}

void NativeMethodTable::releaseLocalRef(jobject ref) {
    std::size_t erased = 0;
    {
        const std::lock_guard lock(mutex_);
        // Gives 0 for an id already released or never issued. The count is carried out of the
        // block so that logging happens without the mutex.
        erased = localRefs_.erase(fromHandle(ref));
    }
    if (erased == 0) logError(kTag, "deleteLocalRef of a reference that is not live");
}

}  // namespace engine::host

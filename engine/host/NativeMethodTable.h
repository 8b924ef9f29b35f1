// The static-method service for a game started without a JVM: C++
// functions registered under the class path, name and signature the JVM
// would use. Lookups fail as JNI's do for a missing class, a missing
// method or a wrong signature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <tuple>
#include <variant>

#include "engine/host/StaticMethodService.h"

namespace engine::host {

class NativeMethodTable final : public StaticMethodService {
public:
    // String arguments arrive as the modified UTF-8 bytes the game gave.
    using Function = std::function<void(std::span<const std::string> arguments)>;

    // Registers `function`, replacing one under the same class, name and
    // signature. Only "(Ljava/lang/String;...)V" signatures can be called.
    void registerStaticMethod(std::string classPath, std::string methodName, std::string signature, Function function);
    void unregisterStaticMethod(const std::string& classPath, const std::string& methodName,
                                const std::string& signature);
    // Drops every method (and so every class).
    void clear();

    // Local references (classes, strings) handed out and not deleted yet.
    std::size_t liveLocalRefCount() const;

protected:
    std::optional<StaticMethodInfo> findStaticMethod(const std::string& classPath, const std::string& methodName,
                                                     const std::string& signature) override;
    bool invokeStaticVoid(const StaticMethodInfo& method, std::span<const jstring> arguments) override;
    jstring makeString(const std::string& modifiedUtf8) override;
    void releaseLocalRef(jobject ref) override;

private:
    using Key = std::tuple<std::string, std::string, std::string>;
    struct Entry {
        std::uintptr_t id;
        Function function;
    };
    struct ClassRef {
        std::string classPath;
    };
    using LocalObject = std::variant<ClassRef, std::string>;

    std::uintptr_t newLocalRef(LocalObject object);

    mutable std::mutex mutex_;
    std::map<Key, Entry> methods_;
    std::map<std::uintptr_t, LocalObject> localRefs_;
    std::uintptr_t nextMethodId_ = 1;
    std::uintptr_t nextRefId_ = 1;
};

}  // namespace engine::host

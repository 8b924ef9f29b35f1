// Intrusive reference counting with an autorelease pool.
//
// create() functions hand out objects owned by the pool; whoever keeps one
// retains it (a parent retains its children). The pool is drained at the end
// of every frame, so an object nobody retained dies there, never inside its
// own code.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    void release();
    // Hands one reference to the current pool; returns this for chaining.
    Ref* autorelease();
    unsigned referenceCount() const { return refs_; }

    // Objects alive right now, across the engine: tests use it to prove that
    // nothing leaks and caches come back to their baseline.
    static std::size_t liveCount();

protected:
    Ref();
    virtual ~Ref();

private:
    unsigned refs_ = 1;
};

class AutoreleasePool {
public:
    static AutoreleasePool& current();
    void add(Ref* object);
    // Releases everything added so far (objects added while draining wait
    // for the next drain).
    void drain();
    std::size_t size() const { return objects_.size(); }

private:
    std::vector<Ref*> objects_;
};

// Builds T with its constructor arguments, runs init(args...) and hands the
// object to the pool; a failed init destroys it and yields nullptr.
template <typename T, typename... Args>
T* makeRef(Args&&... args) {
    T* object = new (std::nothrow) T();
    if (!object) return nullptr;
    if (!object->init(static_cast<Args&&>(args)...)) {
        object->release();
        return nullptr;
    }
    object->autorelease();
    return object;
}

// A retaining pointer for the few places that own a Ref outside the tree.
template <typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p) {  // NOLINT(google-explicit-constructor)
        if (p_) p_->retain();
    }
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    RefPtr(RefPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~RefPtr() { reset(); }
    RefPtr& operator=(RefPtr o) noexcept {
        T* t = p_;
        p_ = o.p_;
        o.p_ = t;
        return *this;
    }
    void reset() {
        if (p_) {
            T* p = p_;
            p_ = nullptr;
            p->release();
        }
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace engine

/*
 * Keeps one process-wide count of live objects, and a list of objects that drain() must each
 * release once.
 */
#include "engine/base/Ref.h"

#include <cassert>
#include <utility>

namespace engine {
namespace {
std::size_t gLive = 0;
}

Ref::Ref() { ++gLive; }

Ref::~Ref() { --gLive; }

void Ref::retain() { ++refs_; }

void Ref::release() {
    assert(refs_ > 0);
    if (--refs_ == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::current().add(this);
    return this;
}

std::size_t Ref::liveCount() { return gLive; }

AutoreleasePool& AutoreleasePool::current() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::add(Ref* object) { objects_.push_back(object); }

void AutoreleasePool::drain() {
    std::vector<Ref*> batch;
    // Emptied before the loop, so an autorelease from a destructor appends to objects_ and not to
    // the vector being walked.
    batch.swap(objects_);
    for (Ref* object : batch) object->release();
}

}  // namespace engine

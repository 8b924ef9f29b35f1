/*
 * Checks when reference-counted nodes die, by comparing Ref::liveCount() at points around a drain
 * of the autorelease pool. Each test drains the pool first, so that objects left pending by
 * earlier work cannot lower the count midway. Nodes that must outlive a drain are retained by the
 * test and released later.
 */
#include <gtest/gtest.h>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using engine::AutoreleasePool;
using engine::Node;
using engine::Ref;

struct Failing : Node {
    bool init() override { return false; }
};

class RefTest : public enginetest::EngineTest {};

TEST_F(RefTest, PoolReleasesWhatNobodyKept) {
    AutoreleasePool::current().drain();
    std::size_t before = Ref::liveCount();
    Node* loose = Node::create();
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(Ref::liveCount(), before + 1);
    AutoreleasePool::current().drain();
    EXPECT_EQ(Ref::liveCount(), before);
}

TEST_F(RefTest, ParentKeepsItsChildrenAndReleasesThemWithItself) {
    AutoreleasePool::current().drain();
    std::size_t before = Ref::liveCount();
    Node* parent = Node::create();
    parent->retain();
    Node* child = Node::create();
    parent->addChild(child);
    AutoreleasePool::current().drain();
    // The drain took the creation reference, so the one left is the parent's.
    EXPECT_EQ(child->referenceCount(), 1u);
    EXPECT_EQ(Ref::liveCount(), before + 2);
    parent->release();
    EXPECT_EQ(Ref::liveCount(), before);
}

TEST_F(RefTest, FailedInitialiserYieldsNothingAndLeaksNothing) {
    AutoreleasePool::current().drain();
    std::size_t before = Ref::liveCount();
    EXPECT_EQ(engine::makeRef<Failing>(), nullptr);
    EXPECT_EQ(Ref::liveCount(), before);
    // A failed object left in the pool would stay counted until the next drain.
    EXPECT_EQ(AutoreleasePool::current().size(), 0u);
}

TEST_F(RefTest, RemovedChildLivesUntilTheEndOfTheFrame) {
    AutoreleasePool::current().drain();
    Node* parent = Node::create();
    parent->retain();
    Node* child = Node::create();
    parent->addChild(child);
    AutoreleasePool::current().drain();
    // Taken with parent and child both alive, so before - 1 below means that one node has gone.
    std::size_t before = Ref::liveCount();
    child->removeFromParent();
    EXPECT_EQ(Ref::liveCount(), before);  // still alive: its own code may be running
    AutoreleasePool::current().drain();
    EXPECT_EQ(Ref::liveCount(), before - 1);
    parent->release();
}

}  // namespace

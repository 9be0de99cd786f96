// Render node values, render groups and the drawing walk through the foundation's matrix stack.
#include "engine/scene/PuxRenderNode.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxMatrix.h"
#include "tests/support/scene/PuxRecordingNode.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace {

// A tree owned by the test: the root keeps every node added below it.
class RenderNodeTest : public ::testing::Test {
protected:
    // Resetting the matrix stack first keeps each test from starting with transform entries left
    // by an earlier test; root records its draws into the shared log.
    void SetUp() override {
        PuxMatrixStackReset();
        root = PuxNewRecordingNode("root", &log);
    }
    // Releasing root also ends every node that add() attached below it, because add() leaves the
    // parent holding the only reference.
    void TearDown() override { PuxRelease(root); }

    // Creates a recording node, hands it to the parent, then drops the test's own reference, so
    // the returned pointer stays valid only while the parent keeps the node.
    PuxRecordingNode* add(PuxRenderNode* parent, const char* name) {
        PuxRecordingNode* node = PuxNewRecordingNode(name, &log);
        PuxAddTestChild(parent, node);
        PuxRelease(node);
        return node;
    }

    // Each draw appends one entry in draw order, carrying the node name and the transform it was
    // drawn with.
    std::vector<PuxRecordedDraw> log;
    PuxRecordingNode* root = nullptr;
};

TEST_F(RenderNodeTest, StartsWithItsConstructionValues) {
    // Holds the scope around create(), whose result the test never releases itself.
    PuxAutoreleaseScope pool;
    PuxRenderNode* node = PuxRenderNode::create();
    EXPECT_EQ(node->type, 0x100u);
    EXPECT_STREQ(node->className(), "PuxRenderNode");
    EXPECT_EQ(node->retainCount(), 1u);
    EXPECT_EQ(node->children, nullptr);
    EXPECT_EQ(node->parent(), nullptr);
    EXPECT_EQ(node->drawable, nullptr);
    EXPECT_EQ(node->shader(), nullptr);
    EXPECT_EQ(node->position().x, 0);
    EXPECT_EQ(node->position().y, 0);
    const PuxColor colour = node->color();
    // The channels are checked only through their sum of 4.
    EXPECT_EQ(colour.r + colour.g + colour.b + colour.a, 4);
    // Bounds are compared as raw bit patterns so the exact stored values are checked rather than a
    // float comparison.
    EXPECT_EQ(std::bit_cast<uint32_t>(node->bounds().origin.x), 0x7f7fffffu);
    EXPECT_EQ(std::bit_cast<uint32_t>(node->bounds().origin.y), 0x7f7fffffu);
    EXPECT_EQ(std::bit_cast<uint32_t>(node->bounds().corner.x), 0x00800000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(node->bounds().corner.y), 0x00800000u);
    EXPECT_EQ(node->renderFlags, 0u);
    EXPECT_EQ(node->scaleX(), 1);
    EXPECT_EQ(node->scaleY(), 1);
    EXPECT_EQ(node->rotation(), 0);
    EXPECT_FALSE(node->isHidden());
    EXPECT_FALSE(node->premultipliedAlpha());
    EXPECT_FALSE(node->flipX());
    EXPECT_FALSE(node->flipY());
    EXPECT_EQ(node->userValue, 0u);
    EXPECT_EQ(node->userValue2, 0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(PuxNoPointMarker), 0xce932c06u);
}

TEST_F(RenderNodeTest, RenderFlagsKeepGroupAndFlagHalvesApart) {
    // Traced: 0x10002 with group 3 becomes 0x10003, so the group replaces the low 16 bits and
    // keeps the upper half. Removing 0x10000 leaves 3. Adding 0x20005 gives 0x20003, so only the
    // argument's upper half is applied and the group stays 3.
    root->setRenderFlags(0x10002);
    root->setRenderGroup(3);
    EXPECT_EQ(root->renderFlags, 0x10003u);
    root->removeRenderFlags(0x10000);
    EXPECT_EQ(root->renderFlags, 3u);
    root->addRenderFlags(0x20005);
    EXPECT_EQ(root->renderFlags, 0x20003u);
}

TEST_F(RenderNodeTest, RenderGroupsFollowTheirCounters) {
    const uint32_t groupZero = 0;
    const uint32_t groupZeroEverywhere = 0x10000;
    const uint32_t groupFive = 5;
    // With no group enabled, only group 0 is drawn.
    EXPECT_TRUE(PuxRenderGroupIsVisible(groupZero));
    EXPECT_FALSE(PuxRenderGroupIsVisible(groupFive));

    // Once group 5 is enabled, group 0 stops being drawn, while a value with 0x10000 set stays
    // visible alongside the enabled group.
    PuxRenderGroupEnable(5);
    EXPECT_TRUE(PuxRenderGroupIsVisible(groupFive));
    EXPECT_FALSE(PuxRenderGroupIsVisible(groupZero));
    EXPECT_TRUE(PuxRenderGroupIsVisible(groupZeroEverywhere));

    // Disabling group 5 returns to the state where only group 0 shows.
    PuxRenderGroupDisable(5);
    EXPECT_TRUE(PuxRenderGroupIsVisible(groupZero));
    EXPECT_FALSE(PuxRenderGroupIsVisible(groupFive));

    // Groups without a counter: ignored by enable, drawn only in every group.
    PuxRenderGroupEnable(9);
    // Enabling 9 leaves nothing to count, while enabling 0 raises its counter to 1; 9 and 0xffff
    // then stay hidden, and 0x10009 shows through its upper flag.
    PuxRenderGroupEnable(0);
    EXPECT_EQ(PuxRenderGroupCounters[0], 1);
    EXPECT_FALSE(PuxRenderGroupIsVisible(9));
    EXPECT_FALSE(PuxRenderGroupIsVisible(0xffff));
    EXPECT_TRUE(PuxRenderGroupIsVisible(0x10009));
}

TEST_F(RenderNodeTest, WorldValuesAddParentsWithoutTheirRotation) {
    // Traced: rotation adds 15 + 30 = 45, and position adds 100 + 10 and 50 + 20 without the
    // parent's scale or rotation. Scale multiplies 2 × 0.5 = 1 and 3 × 0.5 = 1.5.
    root->setPosition(PuxPoint(100, 50));
    root->setRotation(15);
    root->setScaleXY(2, 3);
    PuxRecordingNode* child = add(root, "child");
    child->setPosition(PuxPoint(10, 20));
    child->setRotation(30);
    child->setScale(0.5f);
    EXPECT_FLOAT_EQ(child->worldRotation(), 45);
    EXPECT_FLOAT_EQ(child->worldPosition().x, 110);
    EXPECT_FLOAT_EQ(child->worldPosition().y, 70);
    EXPECT_FLOAT_EQ(child->worldScale().x, 1);
    EXPECT_FLOAT_EQ(child->worldScale().y, 1.5f);
}

TEST_F(RenderNodeTest, AlphaReachesTheSubtreeAndColourOnlyDirectChildren) {
    PuxRecordingNode* child = add(root, "child");
    PuxRecordingNode* grandchild = add(child, "grandchild");
    // Alpha set on root reaches the grandchild two levels down.
    root->setAlpha(0.25f);
    EXPECT_EQ(grandchild->alpha(), 0.25f);

    // The colour reaches root and its direct child only. The child's alpha becomes the colour's 1,
    // while the grandchild keeps r = 1 and alpha 0.25.
    root->setColorWithChildren(PuxColor{0.5f, 0.5f, 0.5f, 1});
    EXPECT_EQ(root->color().r, 0.5f);
    EXPECT_EQ(child->color().r, 0.5f);
    EXPECT_EQ(child->alpha(), 1);
    EXPECT_EQ(grandchild->color().r, 1);
    EXPECT_EQ(grandchild->alpha(), 0.25f);

    // Flips, unlike colour, reach the grandchild.
    root->setFlipX(true);
    root->setFlipY(true);
    EXPECT_TRUE(grandchild->flipX());
    EXPECT_TRUE(grandchild->flipY());
}

TEST_F(RenderNodeTest, BoundingBoxAlwaysHoldsTheOrigin) {
    // A node with no children gives a box of zero size at the origin.
    PuxRect box = root->boundingBox();
    EXPECT_EQ(box.origin.x, 0);
    EXPECT_EQ(box.origin.y, 0);
    EXPECT_EQ(box.corner.x, 0);
    EXPECT_EQ(box.corner.y, 0);

    // PuxNewKept returns a node the test holds; it is released once root also keeps it.
    PuxRenderRect* rect = PuxNewKept<PuxRenderRect>();
    rect->rect = PuxRect{{5, 6}, {15, 26}};
    rect->setPosition(PuxPoint(100, 200));
    PuxAddTestChild(root, rect);
    PuxRelease(rect);
    // Traced: the rect {5,6}-{15,26} at position (100,200) reaches (115,226), and the box origin
    // stays at (0,0) because the origin is always included. The content size is 15 − 5 = 10 by 26
    // − 6 = 20.
    box = root->boundingBox();
    EXPECT_EQ(box.origin.x, 0);
    EXPECT_EQ(box.origin.y, 0);
    EXPECT_EQ(box.corner.x, 115);
    EXPECT_EQ(box.corner.y, 226);
    EXPECT_EQ(rect->contentSize().x, 10);
    EXPECT_EQ(rect->contentSize().y, 20);
}

TEST_F(RenderNodeTest, VisibilityTestsTransformTheBoundsAndCountTouchingEdges) {
    root->setBounds(PuxRect{{0, 0}, {10, 10}});
    // The matrix is laid out column by column with its translation in entry 12, so it moves the
    // bounds 0..10 to 5..15 in x.
    float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    struct Case {
        PuxRect rect;
        bool overlaps;
    };
    // Traced against x 5..15 and y 0..10: x starting at 15 touches and counts, 15.5 misses, y
    // 10..12 touches, y −3..−0.5 misses, and −5..5.5 by −5..0 touches at y 0.
    const Case cases[] = {
        {{{15, 0}, {20, 10}}, true},    {{{15.5f, 0}, {20, 10}}, false}, {{{0, 10}, {5, 12}}, true},
        {{{0, -3}, {4, -0.5f}}, false}, {{{-5, -5}, {5.5f, 0}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(root->intersectsRect(c.rect, moved), c.overlaps) << c.rect.origin.x;

    // Scaling by 0.1 maps the bounds to 0..1. Shifting by 1.5 gives 1.5..2.5 (off screen), −2
    // gives −2..−1 (touching, so on screen), and −2.5 gives −2.5..−1.5 (off screen). These cases
    // fit a visible x range of −1 to 1 with touching edges counted.
    float scaled[16] = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(root->isOnScreen(scaled));
    scaled[12] = 1.5f;
    EXPECT_FALSE(root->isOnScreen(scaled));
    scaled[12] = -2.0f;
    EXPECT_TRUE(root->isOnScreen(scaled));
    scaled[12] = -2.5f;
    EXPECT_FALSE(root->isOnScreen(scaled));
}

TEST_F(RenderNodeTest, SlideTargetMirrorsBeyondTheDesignEdges) {
    PuxRecordingScreenMetrics metrics;
    // Traced with design 1280×720 at scale 2 and position (100,40): direction 1 mirrors x about 0
    // to −100, and 2 mirrors it about 2560 to 2460. Direction 4 mirrors y about 1440 to 1400, and
    // 5 mirrors it about 0 to −40. Directions 3 and 0 give the marker point.
    metrics.design = PuxPoint(1280, 720);
    metrics.scale = 2;
    PuxSetScreenMetrics(&metrics);
    root->setPosition(PuxPoint(100, 40));
    struct Case {
        int32_t direction;
        PuxPoint target;
    };
    const Case cases[] = {
        {1, PuxPoint(-100, 40)},
        {2, PuxPoint(2 * 1280 - 100, 40)},
        {4, PuxPoint(100, 2 * 720 - 40)},
        {5, PuxPoint(100, -40)},
        {3, PuxPoint(PuxNoPointMarker, PuxNoPointMarker)},
        {0, PuxPoint(PuxNoPointMarker, PuxNoPointMarker)},
    };
    for (const Case& c : cases) {
        const PuxPoint target = root->slideTarget(c.direction);
        EXPECT_EQ(target.x, c.target.x) << c.direction;
        EXPECT_EQ(target.y, c.target.y) << c.direction;
    }
    // Clears the metrics so no later test reads this local object after it goes out of scope.
    PuxSetScreenMetrics(nullptr);
}

TEST_F(RenderNodeTest, RemoveAllChildrenReleasesThemAndKeepsTheList) {
    PuxRecordingNode* child = PuxNewRecordingNode("child", &log);
    PuxAddTestChild(root, child);
    // The count of 2 is the test's reference plus root's.
    EXPECT_EQ(child->retainCount(), 2u);
    // Removing all children drops root's reference and the child's parent link. The children list
    // itself stays, now empty.
    root->removeAllChildren();
    EXPECT_EQ(child->retainCount(), 1u);
    EXPECT_EQ(child->parent(), nullptr);
    ASSERT_NE(root->children, nullptr);
    EXPECT_EQ(root->children->count(), 0);

    // A child held elsewhere forgets a parent that ends.
    PuxRecordingNode* parent = PuxNewRecordingNode("parent", &log);
    // The child is still held by the test, so it outlives this second parent.
    PuxAddTestChild(parent, child);
    parent->setPosition(PuxPoint(50, 0));
    EXPECT_EQ(child->worldPosition().x, 50);
    // Ending the parent clears the child's link, so world position falls back to the child's own
    // 0.
    PuxRelease(parent);
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(child->worldPosition().x, 0);
    // Drops the reference taken at creation.
    PuxRelease(child);
}

TEST_F(RenderNodeTest, WalkDrawsParentsFirstInListOrderAndSkipsHiddenSubtrees) {
    PuxRecordingNode* a = add(root, "a");
    add(a, "a1");
    add(a, "a2");
    PuxRecordingNode* b = add(root, "b");
    add(b, "b1");
    add(root, "c");
    // Hiding b skips both b and b1; the draw order shows each parent drawn before its children, in
    // the order the children were added.
    b->setHidden(true);
    root->render();
    EXPECT_EQ(PuxRecordedNames(log), "root a a1 a2 c");
    // A top of 0 after the walk means every push during it was popped.
    EXPECT_EQ(PuxGetTransformState()->top, 0);
}

TEST_F(RenderNodeTest, WalkTranslatesScalesThenRotatesByMinusTheAngle) {
    // Traced: (1,0) rotated by −90 is (0,−1), scaled by 2 to (0,−2), then translated to (10,18). A
    // rotation of +90 would give y = 22.
    root->setPosition(PuxPoint(10, 20));
    root->setScale(2);
    root->setRotation(90);
    root->render();
    ASSERT_EQ(log.size(), 1u);
    const PuxPoint drawn = log[0].apply(PuxPoint(1, 0));
    EXPECT_NEAR(drawn.x, 10, 1e-5);
    EXPECT_NEAR(drawn.y, 18, 1e-5);

    log.clear();
    root->setRotation(0);
    // The child's (1,1) passes through the parent's scale 2,3 and translation 10,20, giving
    // (12,23).
    root->setScaleXY(2, 3);
    PuxRecordingNode* child = add(root, "child");
    child->setPosition(PuxPoint(1, 1));
    root->render();
    ASSERT_EQ(log.size(), 2u);
    const PuxPoint childOrigin = log[1].apply(PuxPoint(0, 0));
    EXPECT_FLOAT_EQ(childOrigin.x, 12);
    EXPECT_FLOAT_EQ(childOrigin.y, 23);
    EXPECT_EQ(PuxGetTransformState()->top, 0);
}

// The stack has 25 entries; a chain deeper than that draws every node with its own transform,
// and the nodes drawn after the chain are not disturbed by it.
TEST_F(RenderNodeTest, ChainsDeeperThanTheStackDrawWithTheirOwnTransforms) {
    // Each of the 30 chained nodes sits 1 to the right of its parent, so node k should draw at x =
    // 100 + k even past the 25 stack entries.
    root->setPosition(PuxPoint(100, 0));
    PuxRenderNode* parent = root;
    for (int k = 1; k <= 30; k++) {
        PuxRecordingNode* node = add(parent, std::to_string(k).c_str());
        node->setPosition(PuxPoint(1, 0));
        parent = node;
    }
    PuxRecordingNode* sibling = add(root, "sibling");
    sibling->setPosition(PuxPoint(5, 7));
    // This node has no parent, so it is drawn in a separate walk after root's.
    PuxRecordingNode* afterRoot = PuxNewRecordingNode("after", &log);
    afterRoot->setPosition(PuxPoint(-3, 4));

    // A second frame checks that the first frame's deep walk left no state that shifts the next
    // one.
    for (int frame = 0; frame < 2; frame++) {
        log.clear();
        PuxMatrixStackReset();
        root->render();
        afterRoot->render();
        // 33 draws: root, 30 chain nodes, the sibling and the separate node.
        ASSERT_EQ(log.size(), 33u);
        for (int k = 0; k <= 30; k++) {
            const PuxPoint origin = log[k].apply(PuxPoint(0, 0));
            EXPECT_FLOAT_EQ(origin.x, 100 + k) << log[k].name;
            EXPECT_FLOAT_EQ(origin.y, 0) << log[k].name;
        }
        EXPECT_EQ(log[31].name, "sibling");
        // The sibling at (5,7) under root at (100,0) must land at (105,7), so the chain below root
        // did not leave its translation behind.
        EXPECT_FLOAT_EQ(log[31].apply(PuxPoint(0, 0)).x, 105);
        EXPECT_FLOAT_EQ(log[31].apply(PuxPoint(0, 0)).y, 7);
        EXPECT_FLOAT_EQ(log[32].apply(PuxPoint(0, 0)).x, -3);
        EXPECT_FLOAT_EQ(log[32].apply(PuxPoint(0, 0)).y, 4);
        EXPECT_EQ(PuxGetTransformState()->top, 0);
    }
    PuxRelease(afterRoot);
}

// A node drawn at the last entry whose own draw pushes and pops (as lines and nested walks do)
// leaves the entries of its ancestors alone.
TEST_F(RenderNodeTest, APushAndPopInsideADrawAtTheLastEntryLeaveTheAncestorsAlone) {
    class PushingNode : public PuxRecordingNode {
    public:
        using PuxRecordingNode::PuxRecordingNode;
        // Pushes, translates by 1000 and pops before recording, so the recorded transform shows
        // whether the pop restored node 25's own entry.
        void draw() override {
            PuxMatrixStackPush();
            PuxMatrixTranslate(1000, 0);
            PuxMatrixStackPop();
            PuxRecordingNode::draw();
        }
    };
    root->setPosition(PuxPoint(100, 0));
    PuxRenderNode* parent = root;
    for (int k = 1; k <= 26; k++) {
        // Only node 25 uses the pushing draw; every other node is a plain recording node.
        PuxRecordingNode* node = k == 25 ? PuxNewKept<PushingNode>(std::to_string(k), &log)
                                         : PuxNewRecordingNode(std::to_string(k).c_str(), &log);
        node->setPosition(PuxPoint(1, 0));
        PuxAddTestChild(parent, node);
        PuxRelease(node);
        parent = node;
    }
    PuxRecordingNode* sibling = add(root, "sibling");
    sibling->setPosition(PuxPoint(5, 0));
    root->render();
    // 28 draws: root, 26 chain nodes and the sibling. Every x of 100 + k shows the 1000 never
    // reached any of them.
    ASSERT_EQ(log.size(), 28u);
    for (int k = 0; k <= 26; k++)
        EXPECT_FLOAT_EQ(log[k].apply(PuxPoint(0, 0)).x, 100 + k) << log[k].name;
    EXPECT_FLOAT_EQ(log[27].apply(PuxPoint(0, 0)).x, 105);
    EXPECT_EQ(PuxGetTransformState()->top, 0);
    // The walk passes only when no push was refused, in addition to ending with the stack back at
    // 0.
    EXPECT_EQ(PuxGetTransformState()->refusedPushes, 0);
}

} // namespace

// Render node values, render groups and the drawing walk.
#include "engine/scene/PuxRenderNode.h"

#include <gtest/gtest.h>

TEST(RenderNodeTest, StartsWithItsConstructionValues) {
    PuxRenderNode* node = PuxNewKept<PuxRenderNode>();
    EXPECT_EQ(node->type, 0x100u);
    EXPECT_STREQ(node->className(), "PuxRenderNode");
    PuxRelease(node);
}

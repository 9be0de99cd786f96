// The engine device on lavapipe.
#include "engine/graphics/PuxGraphics.h"

#include <gtest/gtest.h>

TEST(PuxGraphicsDeviceVulkanTest, WithoutADeviceTheLargestTextureIs4096) {
    EXPECT_EQ(PuxGetMaxTextureSize(), 4096);
}

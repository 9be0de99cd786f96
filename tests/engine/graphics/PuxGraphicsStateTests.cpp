// The graphics state without a device.
#include "engine/graphics/PuxGraphics.h"

#include <gtest/gtest.h>

TEST(PuxGraphicsStateTest, WithoutADeviceTheLargestTextureIs4096) {
    EXPECT_EQ(PuxGetMaxTextureSize(), 4096);
}

// The environment of the assetgen suite: the process start that every graphics suite shares, for
// the read-back tests, which load the tool's outputs on the recording device.
#include "tests/engine/graphics/GraphicsTestLog.h"

#include <gtest/gtest.h>

namespace {

class AssetgenTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartGraphicsTestProcess(); }
    void TearDown() override { EndGraphicsTestProcess(); }
};

[[maybe_unused]] ::testing::Environment* const assetgenEnvironment =
    ::testing::AddGlobalTestEnvironment(new AssetgenTestEnvironment);

} // namespace

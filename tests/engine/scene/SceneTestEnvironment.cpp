// The environment of the scene graph suite without pixels: the process start that every graphics
// suite shares; each test installs the recording device it draws on.
#include "tests/engine/graphics/GraphicsTestLog.h"

#include <gtest/gtest.h>

namespace {

class SceneTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartGraphicsTestProcess(); }
    void TearDown() override { EndGraphicsTestProcess(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new SceneTestEnvironment);

} // namespace

// The application suite on lavapipe starts the process as every graphics suite does; the shared
// Vulkan test environment (lavapipe alone, the validation log) comes with the engine graphics'
// Vulkan test support.
#include "tests/engine/graphics/GraphicsTestLog.h"

#include <gtest/gtest.h>

namespace {

class AppVulkanTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartGraphicsTestProcess(); }
    void TearDown() override { EndGraphicsTestProcess(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new AppVulkanTestEnvironment);

} // namespace

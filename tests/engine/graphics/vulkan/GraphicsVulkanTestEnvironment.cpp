// The environment of the engine graphics suite on lavapipe: the shared Vulkan test environment,
// then the process start of every graphics suite.
#include "tests/engine/graphics/GraphicsTestLog.h"
#include "tests/support/vulkan/VulkanTestEnvironment.h"

namespace {

class GraphicsVulkanTestEnvironment : public VulkanTestEnvironment {
public:
    void SetUp() override {
        VulkanTestEnvironment::SetUp();
        StartGraphicsTestProcess();
    }
    void TearDown() override {
        EndGraphicsTestProcess();
        VulkanTestEnvironment::TearDown();
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new GraphicsVulkanTestEnvironment);

} // namespace

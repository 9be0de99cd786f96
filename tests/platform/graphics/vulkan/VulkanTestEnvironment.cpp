// The Vulkan back end's suite runs in the shared Vulkan test environment, with the runtime started
// and the platform layer's recording report callback installed, so that tests read what the back
// end reported and a level-3 report returns to the test.
#include "tests/support/vulkan/VulkanTestEnvironment.h"
#include "platform/QYReportRecorder.h"
#include "runtime/KZRuntime.h"

namespace {

class BackEndTestEnvironment : public VulkanTestEnvironment {
public:
    void SetUp() override {
        VulkanTestEnvironment::SetUp();
        KZRuntimeInit(1);
        QYInstallReportRecorder(false);
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new BackEndTestEnvironment);

} // namespace

// Every program of engine graphics tests on lavapipe runs in the shared Vulkan test environment.
// The engine starts the runtime and installs its own report callback (PuxInitPlatformLayer), so
// nothing else is started here.
#include "tests/support/vulkan/VulkanTestEnvironment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new VulkanTestEnvironment);

} // namespace

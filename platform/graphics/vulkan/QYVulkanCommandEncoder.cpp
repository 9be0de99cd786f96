// The command encoder classes, their init, recording and submission.
#include "platform/graphics/vulkan/QYVulkanCommandEncoder.h"

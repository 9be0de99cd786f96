// A hidden stand-in window on a started SDL back end, the window whose surface a Vulkan device is
// made for, and a device created for it with the default configuration.
#pragma once

#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"

class VulkanTestWindow {
public:
    // Starts the SDL back end on the named video driver ("x11", "offscreen") and opens the window;
    // a failure fails the running test and leaves window null.
    explicit VulkanTestWindow(const char* videoDriver);
    ~VulkanTestWindow();
    VulkanTestWindow(const VulkanTestWindow&) = delete;
    VulkanTestWindow& operator=(const VulkanTestWindow&) = delete;

    // The default configuration for this window.
    QYVulkanGraphicsDeviceConfig config() const;

    void* window = nullptr;
};

// Starts the Win32 stand-in's SDL back end on the named video driver, retrying for a moment: a
// display that many programs open at once may refuse a connection. False after every try failed.
bool startVulkanTestBackEnd(const char* videoDriver);

// A new device (+1) for the configuration, or null.
QYVulkanGraphicsDevice* newVulkanDevice(const QYVulkanGraphicsDeviceConfig& config);

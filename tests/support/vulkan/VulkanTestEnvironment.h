// The environment every Vulkan test program runs in, inside its own X server (with-xvfb): SDL's
// X11 driver, lavapipe alone, and the validation layer logging to a file that must be empty when
// the program ends. A suite registers it (or a subclass that adds its own start-up) once.
#pragma once

#include <gtest/gtest.h>

#include <string>

class VulkanTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    // What the validation layer has logged so far (empty before SetUp): programs started as
    // children share the log file, which each opens afresh, so a test checks it before the next.
    static std::string loggedMessages();

private:
    std::string folder_;
    std::string log_;
    void* driver_ = nullptr;
};

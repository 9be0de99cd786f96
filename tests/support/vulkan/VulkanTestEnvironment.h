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

private:
    std::string folder_;
    std::string log_;
    void* driver_ = nullptr;
};

// Starts the runtime before the first test and installs the recording report callback, as every
// harness of the platform layer does: a level-3 report then returns instead of ending the process.
// Tests that read the printed lines remove the callback for their own duration.
#include "platform/QYReportRecorder.h"
#include "runtime/KZRuntime.h"

#include <gtest/gtest.h>

namespace {

class PlatformTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        KZRuntimeInit(1);
        QYInstallReportRecorder(false);
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new PlatformTestEnvironment);

} // namespace

// Starts the object runtime before the first test of the suite, whichever test runs first, and
// installs the platform layer's recording report callback, so that a level-3 report returns to
// the test instead of ending the process.
#include "platform/QYReportRecorder.h"
#include "runtime/KZRuntime.h"

#include <gtest/gtest.h>

namespace {

class EngineGraphicsTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        KZRuntimeInit(1);
        QYInstallReportRecorder(false);
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new EngineGraphicsTestEnvironment);

} // namespace

// Starts the runtime before the first test and installs the platform layer's recording report
// callback, as the engine will install its own: a level-3 or level-4 report then returns to the
// test instead of ending the process, and tests read what was reported.
#include "platform/QYReportRecorder.h"
#include "runtime/KZRuntime.h"

#include <gtest/gtest.h>

namespace {

class GraphicsTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        KZRuntimeInit(1);
        QYInstallReportRecorder(false);
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new GraphicsTestEnvironment);

} // namespace

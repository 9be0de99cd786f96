// Starts the object runtime before the first test, as the engine does (pools on, zombies off): the
// save-data service runs its jobs on the runtime's thread pool.
#include "runtime/KZRuntime.h"

#include <gtest/gtest.h>

namespace {

class AppServicesTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!KZRuntimeIsInitialized()) KZRuntimeInit(1);
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new AppServicesTestEnvironment);

} // namespace

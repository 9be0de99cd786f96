// Starts the runtime before the first test, as the engine does: pools on, zombies off. Every
// test of this executable, and every death test's child, runs on a started runtime.
#include "runtime/KZRuntime.h"

#include <gtest/gtest.h>

namespace {

class RuntimeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { KZRuntimeInit(1); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment);

} // namespace

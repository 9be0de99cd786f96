// The environment of the engine graphics suite without pixels: the process start of every graphics
// suite; devices are the recording one or the Direct3D 12 stand-in's.
#include "tests/engine/graphics/GraphicsTestLog.h"

#include <gtest/gtest.h>

namespace {

class GraphicsTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartGraphicsTestProcess(); }
    void TearDown() override { EndGraphicsTestProcess(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new GraphicsTestEnvironment);

} // namespace

// Images drawn on lavapipe into a texture pass.
#include "engine/scene/PuxImage.h"

#include <gtest/gtest.h>

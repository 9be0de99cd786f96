// The one text screen-scaling factor of the process (see the header).
#include "engine/scene/PuxTextScreenScaling.h"

float PuxTextScreenScaling = 1.0f;

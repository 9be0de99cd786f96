// The text screen-scaling factor that text sizes are multiplied by: 1.0 until the application's
// launch sets it from the preference "textScreenScaling".
#pragma once

extern float PuxTextScreenScaling;

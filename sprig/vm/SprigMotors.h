// The script motors: ten process-wide slots, each empty or holding one engine tween that the
// native "motor" started. The host steps them once per frame before it resumes script threads.
#pragma once

#include <cstdint>

namespace Sprig {

// Advances each busy slot's motor, in slot order, by the time step in seconds.
void stepScriptMotors(float seconds);
// Releases the slot's motor and empties the slot; -1 empties every busy slot; other indices
// outside 0..9 are ignored.
void releaseMotorSlot(int32_t slot);

} // namespace Sprig

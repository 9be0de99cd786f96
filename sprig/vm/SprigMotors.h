// The script motors: ten process-wide slots, each empty or holding one engine tween that the
// native "motor" started. The host steps them once per frame before it resumes script threads.
#pragma once

#include <cstdint>

namespace Sprig {

class Motor;

constexpr int32_t MotorSlotCount = 10;

// Puts a new motor (newMotor) into the first empty slot, which holds its one reference, and
// returns it with the slot's index in *slot; null when every slot is busy or no motor could be
// made.
Motor* acquireMotorSlot(int32_t* slot);
// Advances each busy slot's motor, in slot order, by the time step in seconds.
void stepScriptMotors(float seconds);
// Releases the slot's motor and empties the slot; -1 empties every busy slot; other indices
// outside 0..9 are ignored. A motor released before it finished gives back the references it
// held on its script functions, so the host releases every slot before it stops a VM.
void releaseMotorSlot(int32_t slot);

} // namespace Sprig

// Named events that wake script threads. A thread waiting in "breakuntilevent" sleeps on an event
// name; the "triggerevent" native and the frame events of animated sprites wake it by that name.
#pragma once

#include <cstdint>

class PuxString;

// Wakes the scheduled threads (paused ones included) that wait for the event name: their break
// time becomes -1, which the scheduler turns into a wake without a timeout warning. One leading
// "front/", "back/", "right/" or "left/" is removed from the name first. A thread whose wait names
// a source is woken only by a trigger from that source; waits without one take any trigger. The
// source is only compared, never used. Answers how many threads were woken; 0 for a null name.
int32_t GameTriggerEvent(const void* source, PuxString* name);

// The frame-event handler of animated sprites: each event wakes the threads waiting for its
// name, with the sprite's bound value as the source. The game scene installs it at its start.
void GameInstallAnimationEvents();

// The test interface of the GameInput stand-in: fake devices that exist while the headless back
// end of the Win32 stand-in runs (every call does nothing otherwise, and a new start forgets them),
// a factory that can be made to fail, and a record of every rumble sent.
#pragma once

#include "sys/gameinput/GameInput.h"

#include <SDL_gamecontroller.h>

#include <vector>

// A device's state in SDL's terms: axes indexed by SDL_GameControllerAxis (y grows downwards,
// triggers 0..32767) and a bit per SDL_GameControllerButton.
struct GameInputFakeSdlState {
    Sint16 axes[SDL_CONTROLLER_AXIS_MAX];
    Uint32 buttons;
};

// One rumble as the stand-in sent it to SDL: the device's parameters and the duration in
// milliseconds (0 stops).
struct GameInputFakeRumble {
    int device;
    GameInputRumbleParams params;
    Uint32 durationMs;
};

// A device is plugged in with this display name (null for none) and a first reading at rest.
// Answers its number, never 0; 0 when the headless back end does not run.
int GameInputFakeConnect(const char* displayName);
void GameInputFakeDisconnect(int device);
// Appends a reading with this state, changed or not.
void GameInputFakePushReading(int device, const GameInputGamepadState& state);
// The state as SDL holds it: a reading is appended, through the stand-in's conversion, only when
// it changes the device's state.
void GameInputFakeSetSdlState(int device, const GameInputFakeSdlState& state);
// GameInputCreate answers this result from now on when it is negative; S_OK lets it succeed again.
void GameInputFakeFailCreate(HRESULT result);
// The rumbles sent since the last take, oldest first (the newest 4096 of them).
std::vector<GameInputFakeRumble> GameInputFakeTakeRumbles();

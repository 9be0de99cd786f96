// The test interface of the XInput stand-in: fake controllers that exist while the headless back
// end of the Win32 stand-in runs (every call does nothing otherwise, and a new start forgets them).
// They take user slots as SDL controllers do, and record every rumble sent to them.
#pragma once

#include "sys/xinput/XInput.h"

#include <SDL_gamecontroller.h>

#include <vector>

// A controller's state in SDL's terms: axes indexed by SDL_GameControllerAxis (y grows downwards,
// triggers 0..32767) and a bit per SDL_GameControllerButton.
struct XInputFakeSdlState {
    Sint16 axes[SDL_CONTROLLER_AXIS_MAX];
    Uint32 buttons;
};

// One rumble as the stand-in sent it to SDL: speeds and the duration in milliseconds (0 stops).
struct XInputFakeRumble {
    int controller;
    Uint16 low;
    Uint16 high;
    Uint32 durationMs;
};

// A controller is plugged in and takes the first free user slot, or waits for one after four.
// Answers its number, never 0; 0 when the headless back end does not run.
int XInputFakeConnect();
// Unplugging frees the slot for the oldest waiting controller.
void XInputFakeDisconnect(int controller);
// The state as XInput reports it, or as SDL holds it (through the stand-in's conversion).
void XInputFakeSetGamepad(int controller, const XINPUT_GAMEPAD& gamepad);
void XInputFakeSetSdlState(int controller, const XInputFakeSdlState& state);
// While set, XInputGetCapabilities fails for this controller with ERROR_DEVICE_NOT_CONNECTED.
void XInputFakeFailCapabilities(int controller, bool fail);
// The rumbles sent since the last take, oldest first (the newest 4096 of them).
std::vector<XInputFakeRumble> XInputFakeTakeRumbles();

// The XInput stand-in: the three controller calls the platform layer makes (state, vibration and
// capabilities), declared in our own words with XInput's values. Four user slots take SDL game
// controllers in connection order, or the fakes of XInputHeadless.h under the headless back end.
#pragma once

#include "sys/win32/base/Win32Errors.h"
#include "sys/win32/base/Win32Types.h"

constexpr DWORD XUSER_MAX_COUNT = 4;

// Answers besides ERROR_SUCCESS: a user index of 4 or more, or a null record, and an empty slot.
constexpr DWORD ERROR_BAD_ARGUMENTS = 160;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

// The button bits of XINPUT_GAMEPAD::wButtons.
constexpr WORD XINPUT_GAMEPAD_DPAD_UP = 0x0001;
constexpr WORD XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
constexpr WORD XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
constexpr WORD XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr WORD XINPUT_GAMEPAD_START = 0x0010;
constexpr WORD XINPUT_GAMEPAD_BACK = 0x0020;
constexpr WORD XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
constexpr WORD XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr WORD XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr WORD XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr WORD XINPUT_GAMEPAD_A = 0x1000;
constexpr WORD XINPUT_GAMEPAD_B = 0x2000;
constexpr WORD XINPUT_GAMEPAD_X = 0x4000;
constexpr WORD XINPUT_GAMEPAD_Y = 0x8000;

// The capabilities query's flag that asks for gamepads only, and the type and subtype it answers.
constexpr DWORD XINPUT_FLAG_GAMEPAD = 0x1;
constexpr BYTE XINPUT_DEVTYPE_GAMEPAD = 1;
constexpr BYTE XINPUT_DEVSUBTYPE_GAMEPAD = 1;

// Sticks run from -32768 to 32767 with y upwards; triggers from 0 to 255.
struct XINPUT_GAMEPAD {
    WORD wButtons;
    BYTE bLeftTrigger;
    BYTE bRightTrigger;
    SHORT sThumbLX;
    SHORT sThumbLY;
    SHORT sThumbRX;
    SHORT sThumbRY;
};

// The packet number grows whenever the gamepad's state has changed since the last query.
struct XINPUT_STATE {
    DWORD dwPacketNumber;
    XINPUT_GAMEPAD Gamepad;
};

// Motor speeds 0-65535: left is the low-frequency motor, right the high-frequency one.
struct XINPUT_VIBRATION {
    WORD wLeftMotorSpeed;
    WORD wRightMotorSpeed;
};

struct XINPUT_CAPABILITIES {
    BYTE Type;
    BYTE SubType;
    WORD Flags;
    XINPUT_GAMEPAD Gamepad;
    XINPUT_VIBRATION Vibration;
};

// The user's controller as SDL last saw it: ERROR_DEVICE_NOT_CONNECTED for an empty slot.
DWORD XInputGetState(DWORD dwUserIndex, XINPUT_STATE* pState);
// Sets the motors until the next call: a vibration that stays on is renewed before SDL's limit of
// about 65 seconds runs out (on the next call of any of the three), and (0, 0) stops at once.
DWORD XInputSetState(DWORD dwUserIndex, XINPUT_VIBRATION* pVibration);
// Every controller is a gamepad: type and subtype 1, the rest zero. ERROR_DEVICE_NOT_CONNECTED for
// an empty slot.
DWORD XInputGetCapabilities(DWORD dwUserIndex, DWORD dwFlags, XINPUT_CAPABILITIES* pCapabilities);

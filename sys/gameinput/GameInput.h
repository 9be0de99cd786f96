// The GameInput stand-in: the factory and the three reference-counted interfaces the platform
// layer calls (readings of gamepads, their devices, rumble), in our own words with GameInput's
// values. Devices are SDL game controllers, or the fakes of GameInputHeadless.h under the headless
// back end; each device keeps a ring of readings, one appended whenever its state changes.
#pragma once

#include "sys/win32/base/Win32Types.h"

#include <cstdint>

constexpr HRESULT GAMEINPUT_E_DEVICE_DISCONNECTED = static_cast<HRESULT>(0x838A0001u);
constexpr HRESULT GAMEINPUT_E_DEVICE_NOT_FOUND = static_cast<HRESULT>(0x838A0002u);
constexpr HRESULT GAMEINPUT_E_READING_NOT_FOUND = static_cast<HRESULT>(0x838A0003u);

enum GameInputKind : uint32_t {
    GameInputKindUnknown = 0x00000000,
    GameInputKindGamepad = 0x00040000,
};

enum GameInputGamepadButtons : uint32_t {
    GameInputGamepadNone = 0x00000000,
    GameInputGamepadMenu = 0x00000001,
    GameInputGamepadView = 0x00000002,
    GameInputGamepadA = 0x00000004,
    GameInputGamepadB = 0x00000008,
    GameInputGamepadX = 0x00000010,
    GameInputGamepadY = 0x00000020,
    GameInputGamepadDPadUp = 0x00000040,
    GameInputGamepadDPadDown = 0x00000080,
    GameInputGamepadDPadLeft = 0x00000100,
    GameInputGamepadDPadRight = 0x00000200,
    GameInputGamepadLeftShoulder = 0x00000400,
    GameInputGamepadRightShoulder = 0x00000800,
    GameInputGamepadLeftThumbstick = 0x00001000,
    GameInputGamepadRightThumbstick = 0x00002000,
};

// Triggers run from 0 to 1, sticks from -1 to 1 with y upwards.
struct GameInputGamepadState {
    uint32_t buttons;
    float leftTrigger;
    float rightTrigger;
    float leftThumbstickX;
    float leftThumbstickY;
    float rightThumbstickX;
    float rightThumbstickY;
};

// Motor strengths from 0 to 1.
struct GameInputRumbleParams {
    float lowFrequency;
    float highFrequency;
    float leftTrigger;
    float rightTrigger;
};

// UTF-8 text with its length in bytes and in code points, followed by a NUL.
struct GameInputString {
    uint32_t sizeInBytes;
    uint32_t codePointCount;
    const char* data;
};

// Null displayName when the device has no name.
struct GameInputDeviceInfo {
    const GameInputString* displayName;
};

class IGameInputDevice {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Owned by the device; valid while the caller holds a reference.
    virtual const GameInputDeviceInfo* GetDeviceInfo() = 0;
    // Stays on until changed (renewed before SDL's limit of about 65 seconds); all zeros stop at
    // once. Does nothing once the device is disconnected.
    virtual void SetRumbleState(const GameInputRumbleParams* params) = 0;

protected:
    virtual ~IGameInputDevice() = default;
};

class IGameInputReading {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Every reading is a gamepad's: true, with the state filled in.
    virtual bool GetGamepadState(GameInputGamepadState* state) = 0;
    // The device that made the reading, with a reference the caller releases.
    virtual void GetDevice(IGameInputDevice** device) = 0;

protected:
    virtual ~IGameInputReading() = default;
};

class IGameInput {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // The newest reading of the device, or of any device when it is null, with a reference the
    // caller releases. GAMEINPUT_E_READING_NOT_FOUND when there is none (kind without gamepad, no
    // device), GAMEINPUT_E_DEVICE_DISCONNECTED for a device that went away.
    virtual HRESULT GetCurrentReading(uint32_t inputKind, IGameInputDevice* device,
                                      IGameInputReading** reading) = 0;
    // The reading that follows the reference in its device's ring (the oldest one held when the
    // reference fell out of the ring): GAMEINPUT_E_READING_NOT_FOUND when there is nothing newer,
    // GAMEINPUT_E_DEVICE_DISCONNECTED when the device went away. A device other than the
    // reference's, when given, finds nothing.
    virtual HRESULT GetNextReading(IGameInputReading* referenceReading, uint32_t inputKind,
                                   IGameInputDevice* device, IGameInputReading** reading) = 0;

protected:
    virtual ~IGameInput() = default;
};

// A new interface with one reference; E_INVALIDARG for a null pointer, or the failure a test
// asked for (GameInputHeadless.h).
HRESULT GameInputCreate(IGameInput** gameInput);

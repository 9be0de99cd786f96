// The XInput stand-in over SDL's game controllers, under SDL's dummy video driver: a virtual
// joystick of the game-controller type arrives through the Win32 stand-in's pump, its axes and
// buttons read back with XInput's conversions, rumble reaches its callback, and its removal
// empties the slot.
#include "sys/win32/Win32.h"
#include "sys/xinput/XInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Collects what the virtual joystick's Rumble callback receives: calls counts every request, while
// low and high keep only the latest pair.
struct RumbleLog {
    int calls = 0;
    Uint16 low = 0;
    Uint16 high = 0;
};

// SDL passes back the descriptor's userdata, which SetUp points at the fixture's rumble member, so
// that member must live as long as the joystick does; returning 0 reports the rumble as accepted.
int recordRumble(void* userdata, Uint16 low, Uint16 high) {
    auto* log = static_cast<RumbleLog*>(userdata);
    ++log->calls;
    log->low = low;
    log->high = high;
    return 0;
}

class SdlXInput : public ::testing::Test {
protected:
    // Runs once, before any test starts the back end, so SDL brings up video on the dummy driver
    // without needing a display; the final 1 overwrites any value already in the environment.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override {
        ASSERT_TRUE(Win32StartSdlBackEnd()) << SDL_GetError();
        // Each mask sets one bit per axis or button through (1u << N) - 1, so every SDL controller
        // input exists on the virtual pad; six axes, for example, give 0b111111, which is 63.
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.name = "Virtual Pad";
        desc.userdata = &rumble;
        desc.Rumble = recordRumble;
        deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
        // SDL_JoystickAttachVirtualEx gives -1 when it fails, so a negative index ends the test
        // before the open.
        ASSERT_GE(deviceIndex, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(deviceIndex);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        // Every test assumes slot 0 is already connected, and without this pass the XInput side
        // would not yet have seen the pad.
        pump();
    }

    void TearDown() override {
        // joystick is null when a test has closed it itself, as the removal test does, so it is
        // not closed twice.
        if (joystick != nullptr) SDL_JoystickClose(joystick);
        Win32StopBackEnd();
    }

    // The main loop's pass: the pump updates SDL's controllers and hands their events over.
    static void pump() {
        MSG message{};
        // Loops until PeekMessageW finds nothing, so every change made before the call is handled
        // before the test reads any state.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

    RumbleLog rumble;
    int deviceIndex = -1;
    SDL_Joystick* joystick = nullptr;
};

TEST_F(SdlXInput, AxesAndButtonsArriveWithXInputsConversions) {
    XINPUT_STATE state{};
    ASSERT_EQ(XInputGetState(0, &state), ERROR_SUCCESS);
    // Kept so that after the changes below the test can show the packet number moved on.
    const DWORD atRest = state.dwPacketNumber;
    EXPECT_EQ(XInputGetState(1, &state), ERROR_DEVICE_NOT_CONNECTED);

    // Virtual axes and buttons set here become visible to XInputGetState only after the next pump.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -12000);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, 20000);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_PRESSED);
    pump();

    ASSERT_EQ(XInputGetState(0, &state), ERROR_SUCCESS);
    EXPECT_GT(state.dwPacketNumber, atRest);
    // LEFTX passes through unchanged but the Y axes are negated: 20000 reads as -20000, and -32768
    // ends at 32767 because 32768 does not fit an int16. The right trigger at its top value 32767
    // becomes 255, the largest byte.
    EXPECT_EQ(state.Gamepad.sThumbLX, -12000);
    EXPECT_EQ(state.Gamepad.sThumbLY, -20000);
    EXPECT_EQ(state.Gamepad.sThumbRY, 32767);
    EXPECT_EQ(state.Gamepad.bRightTrigger, 255);
    EXPECT_EQ(state.Gamepad.wButtons, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_LEFT);

    XINPUT_CAPABILITIES capabilities{};
    ASSERT_EQ(XInputGetCapabilities(0, XINPUT_FLAG_GAMEPAD, &capabilities), ERROR_SUCCESS);
    EXPECT_EQ(capabilities.Type, XINPUT_DEVTYPE_GAMEPAD);
    EXPECT_EQ(capabilities.SubType, XINPUT_DEVSUBTYPE_GAMEPAD);
}

TEST_F(SdlXInput, RumbleReachesTheController) {
    // The left motor's 1000 should arrive as the low-frequency value and the right motor's 50000
    // as the high one, unchanged.
    XINPUT_VIBRATION vibration{1000, 50000};
    ASSERT_EQ(XInputSetState(0, &vibration), ERROR_SUCCESS);
    pump();
    // At least one call is required, not exactly one, and the log keeps whichever values came
    // last.
    EXPECT_GE(rumble.calls, 1);
    EXPECT_EQ(rumble.low, 1000);
    EXPECT_EQ(rumble.high, 50000);

    // A request of zero must also reach the callback, overwriting the earlier values.
    vibration = XINPUT_VIBRATION{0, 0};
    ASSERT_EQ(XInputSetState(0, &vibration), ERROR_SUCCESS);
    pump();
    EXPECT_EQ(rumble.low, 0);
    EXPECT_EQ(rumble.high, 0);
}

TEST_F(SdlXInput, AControllerAddedLaterTakesTheNextSlotThroughThePump) {
    XINPUT_STATE state{};
    ASSERT_EQ(XInputGetState(0, &state), ERROR_SUCCESS);
    // This second pad has no name and no rumble callback; only its type and its inputs matter for
    // taking a slot.
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    const int second = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(second, 0) << SDL_GetError();
    // Attaching alone leaves slot 1 empty until a pump runs, while slot 0 stays with the fixture's
    // pad.
    EXPECT_EQ(XInputGetState(1, &state), ERROR_DEVICE_NOT_CONNECTED) << "not before the pump";
    pump();
    EXPECT_EQ(XInputGetState(1, &state), ERROR_SUCCESS);
    EXPECT_EQ(XInputGetState(0, &state), ERROR_SUCCESS);
    ASSERT_EQ(SDL_JoystickDetachVirtual(second), 0) << SDL_GetError();
    pump();
    // After the detach and another pump, slot 1 is free again.
    EXPECT_EQ(XInputGetState(1, &state), ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(SdlXInput, ARemovedControllerLeavesItsSlot) {
    // The test's handle is closed and nulled before the detach, so TearDown skips it.
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(deviceIndex), 0) << SDL_GetError();
    pump();
    XINPUT_STATE state{};
    EXPECT_EQ(XInputGetState(0, &state), ERROR_DEVICE_NOT_CONNECTED);
}

} // namespace

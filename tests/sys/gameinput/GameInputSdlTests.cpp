// The GameInput stand-in over SDL's game controllers, under SDL's dummy video driver: a virtual
// joystick of the game-controller type arrives through the Win32 stand-in's pump with SDL's name,
// its axes and buttons become readings with GameInput's conversions, rumble and trigger rumble
// reach its callbacks, and its removal disconnects the device.
#include "sys/gameinput/GameInput.h"
#include "sys/win32/Win32.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Counts and last values of the virtual joystick's rumble callbacks, with plain and trigger rumble
// logged apart.
struct RumbleLog {
    int calls = 0;
    Uint16 low = 0;
    Uint16 high = 0;
    int triggerCalls = 0;
    Uint16 left = 0;
    Uint16 right = 0;
};

// Returning 0 reports success to SDL.
int recordRumble(void* userdata, Uint16 low, Uint16 high) {
    auto* log = static_cast<RumbleLog*>(userdata);
    ++log->calls;
    log->low = low;
    log->high = high;
    return 0;
}

int recordTriggerRumble(void* userdata, Uint16 left, Uint16 right) {
    auto* log = static_cast<RumbleLog*>(userdata);
    ++log->triggerCalls;
    log->left = left;
    log->right = right;
    return 0;
}

class SdlGameInput : public ::testing::Test {
protected:
    // Set once for the suite, before any back end starts, overwriting any value from the
    // environment.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override {
        ASSERT_TRUE(Win32StartSdlBackEnd()) << SDL_GetError();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        // (1 << N) - 1 sets the low N bits, marking every axis and button below the MAX count as
        // present; for N = 6 that is 0x3F.
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.name = "Virtual Pad";
        // The callbacks receive this fixture's log, which lives as long as the joystick, closed in
        // TearDown.
        desc.userdata = &rumble;
        desc.Rumble = recordRumble;
        desc.RumbleTriggers = recordTriggerRumble;
        deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(deviceIndex, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(deviceIndex);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        // The pump must run before the factory and the reading below, so the controller's arrival
        // has been handed over and the device already has its reading at rest.
        pump();
        ASSERT_EQ(GameInputCreate(&input), S_OK);
        IGameInputReading* reading = nullptr;
        ASSERT_EQ(input->GetCurrentReading(GameInputKindGamepad, nullptr, &reading), S_OK);
        // Only the device is kept, with the reference GetDevice adds; the reading is released at
        // once.
        reading->GetDevice(&device);
        reading->Release();
    }

    void TearDown() override {
        // Members may still be null when SetUp stopped at a failed ASSERT, hence each check.
        if (device != nullptr) device->Release();
        if (input != nullptr) input->Release();
        if (joystick != nullptr) SDL_JoystickClose(joystick);
        Win32StopBackEnd();
    }

    // The main loop's pass: the pump updates SDL's controllers and hands their events over.
    static void pump() {
        MSG message{};
        // Drains every queued message, so all changes made before the call arrive in one pass.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

    GameInputGamepadState current() {
        GameInputGamepadState state{};
        IGameInputReading* reading = nullptr;
        EXPECT_EQ(input->GetCurrentReading(GameInputKindGamepad, device, &reading), S_OK);
        // After a failed expectation the zeroed state is returned, so the caller's checks fail
        // instead of reading through null.
        if (reading == nullptr) return state;
        EXPECT_TRUE(reading->GetGamepadState(&state));
        reading->Release();
        return state;
    }

    RumbleLog rumble;
    int deviceIndex = -1;
    SDL_Joystick* joystick = nullptr;
    IGameInput* input = nullptr;
    IGameInputDevice* device = nullptr;
};

TEST_F(SdlGameInput, TheDeviceIsNamedAsSdlNamesTheController) {
    const GameInputString* name = device->GetDeviceInfo()->displayName;
    ASSERT_NE(name, nullptr);
    const char* sdlName = SDL_GameControllerNameForIndex(deviceIndex);
    ASSERT_NE(sdlName, nullptr);
    EXPECT_EQ(std::string(name->data, name->sizeInBytes), sdlName);
}

TEST_F(SdlGameInput, AxesAndButtonsBecomeReadingsWithGameInputsConversions) {
    IGameInputReading* rest = nullptr;
    ASSERT_EQ(input->GetCurrentReading(GameInputKindGamepad, device, &rest), S_OK);

    // LEFTY 20000 must read -20000 / 32767 (Y is inverted), RIGHTX -32768 exactly -1, and
    // TRIGGERLEFT 32767 gives 1.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, 20000);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    // START becomes the menu bit and RIGHTSTICK the right-thumbstick bit, with no other bits set.
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_PRESSED);
    pump();

    const GameInputGamepadState state = current();
    EXPECT_FLOAT_EQ(state.leftThumbstickY, -20000.0f / 32767.0f);
    EXPECT_FLOAT_EQ(state.rightThumbstickX, -1.0f);
    EXPECT_FLOAT_EQ(state.leftTrigger, 1.0f);
    EXPECT_EQ(state.buttons, static_cast<uint32_t>(GameInputGamepadMenu | GameInputGamepadRightThumbstick));

    IGameInputReading* next = nullptr;
    // rest was taken before the pump, so its next is the single reading made for all five changes
    // together.
    ASSERT_EQ(input->GetNextReading(rest, GameInputKindGamepad, device, &next), S_OK);
    GameInputGamepadState nextState{};
    next->GetGamepadState(&nextState);
    EXPECT_EQ(nextState.buttons, state.buttons) << "one reading for the pass's change";
    IGameInputReading* none = nullptr;
    EXPECT_EQ(input->GetNextReading(next, GameInputKindGamepad, device, &none), GAMEINPUT_E_READING_NOT_FOUND);
    next->Release();
    rest->Release();
}

TEST_F(SdlGameInput, RumbleAndTriggerRumbleReachTheController) {
    const GameInputRumbleParams params{0.5f, 1.0f, 0.25f, 0.0f};
    device->SetRumbleState(&params);
    pump();
    EXPECT_GE(rumble.calls, 1);
    // Amplitudes scale to 0..65535 and round: 0.5 gives 32767.5, sent as 32768; 1 gives 65535; the
    // left trigger's 0.25 gives 16383.75, sent as 16384.
    EXPECT_EQ(rumble.low, 32768);
    EXPECT_EQ(rumble.high, 65535);
    EXPECT_GE(rumble.triggerCalls, 1);
    EXPECT_EQ(rumble.left, 16384);
    EXPECT_EQ(rumble.right, 0);

    const GameInputRumbleParams off{};
    // All zeros must reach both callbacks as zeros.
    device->SetRumbleState(&off);
    pump();
    EXPECT_EQ(rumble.low, 0);
    EXPECT_EQ(rumble.high, 0);
    EXPECT_EQ(rumble.left, 0);
}

TEST_F(SdlGameInput, ARemovedControllerDisconnectsItsDevice) {
    SDL_JoystickClose(joystick);
    // Cleared so TearDown does not close the joystick a second time.
    joystick = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(deviceIndex), 0) << SDL_GetError();
    // The pump hands over the removal; only after it is the device disconnected.
    pump();
    IGameInputReading* none = nullptr;
    EXPECT_EQ(input->GetCurrentReading(GameInputKindGamepad, device, &none), GAMEINPUT_E_DEVICE_DISCONNECTED);
    EXPECT_EQ(input->GetCurrentReading(GameInputKindGamepad, nullptr, &none), GAMEINPUT_E_READING_NOT_FOUND);
}

} // namespace

// The XInput stand-in under the headless back end: user slots in connection order, the state
// composed from SDL's terms, packet numbers that grow only on change, capabilities, and the
// vibration sent, stopped and renewed on the virtual clock.
#include "sys/win32/Win32BackEnd.h"
#include "sys/win32/Win32Headless.h"
#include "sys/win32/base/Win32Time.h"
#include "sys/xinput/XInput.h"
#include "sys/xinput/XInputHeadless.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Nanoseconds in a second, matching the counter's frequency of 10^9.
constexpr LONGLONG second = 1000LL * 1000 * 1000;

// Each test starts a fresh headless back end and stops it afterwards, which the last test shows
// clears connected fakes and recorded rumbles.
class FakeXInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Win32StartHeadlessBackEnd()); }
    void TearDown() override { Win32StopBackEnd(); }

    // Checks that the query succeeds and returns the state, so tests can read fields inline.
    static XINPUT_STATE state(DWORD user) {
        XINPUT_STATE result{};
        EXPECT_EQ(XInputGetState(user, &result), ERROR_SUCCESS);
        return result;
    }

    // A gamepad with only the buttons and the left stick's X set; everything else stays zero.
    static XINPUT_GAMEPAD gamepad(WORD buttons, SHORT leftX = 0) {
        XINPUT_GAMEPAD result{};
        result.wButtons = buttons;
        result.sThumbLX = leftX;
        return result;
    }

    // SDL-side input with only the button mask set, so all axes read zero.
    static XInputFakeSdlState sdlState(Uint32 buttons = 0) {
        XInputFakeSdlState result{};
        result.buttons = buttons;
        return result;
    }
};

// All four slots start empty; the argument checks run after a connect, so bad arguments are
// refused even when a controller is present.
TEST_F(FakeXInput, EmptySlotsAndBadArgumentsAreRefused) {
    XINPUT_STATE state{};
    XINPUT_VIBRATION vibration{100, 200};
    XINPUT_CAPABILITIES capabilities{};
    for (DWORD user = 0; user < XUSER_MAX_COUNT; ++user) {
        EXPECT_EQ(XInputGetState(user, &state), ERROR_DEVICE_NOT_CONNECTED);
        EXPECT_EQ(XInputSetState(user, &vibration), ERROR_DEVICE_NOT_CONNECTED);
        EXPECT_EQ(XInputGetCapabilities(user, XINPUT_FLAG_GAMEPAD, &capabilities),
                  ERROR_DEVICE_NOT_CONNECTED);
    }
    ASSERT_NE(XInputFakeConnect(), 0);
    EXPECT_EQ(XInputGetState(XUSER_MAX_COUNT, &state), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(XInputGetState(0, nullptr), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(XInputSetState(0, nullptr), ERROR_BAD_ARGUMENTS);
    // A flags value of 2 is refused, unlike 0 and XINPUT_FLAG_GAMEPAD.
    EXPECT_EQ(XInputGetCapabilities(0, 2, &capabilities), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(XInputGetCapabilities(0, 0, nullptr), ERROR_BAD_ARGUMENTS);
    // None of the refused calls records a rumble.
    EXPECT_TRUE(XInputFakeTakeRumbles().empty());
}

TEST_F(FakeXInput, ControllersTakeTheFirstFreeSlotAndAFifthWaitsForOne) {
    int controllers[5];
    // Slots are given in connection order; the fifth controller finds all four taken and waits.
    for (int& controller : controllers)
        controller = XInputFakeConnect();
    // Each controller shows its own buttons, so the slot it took can be read back.
    for (int index = 0; index < 5; ++index)
        XInputFakeSetGamepad(controllers[index], gamepad(static_cast<WORD>(1u << index)));
    // Controller u pressed bit 1 << u, so reading that bit in slot u shows it took slot u.
    for (DWORD user = 0; user < XUSER_MAX_COUNT; ++user)
        EXPECT_EQ(state(user).Gamepad.wButtons, 1u << user);

    // A freed slot reports the disconnection to one query before the waiting controller takes it,
    // so a caller polling the slot never mistakes the newcomer for the controller it had.
    XInputFakeDisconnect(controllers[1]);
    XINPUT_STATE empty{};
    EXPECT_EQ(XInputGetState(1, &empty), ERROR_DEVICE_NOT_CONNECTED);
    const XINPUT_STATE newcomer = state(1);
    EXPECT_EQ(newcomer.Gamepad.wButtons, 1u << 4) << "the waiting controller takes the freed slot";
    // The newcomer's packet number must exceed the one just read from slot 3.
    EXPECT_GT(newcomer.dwPacketNumber, state(3).dwPacketNumber) << "packet numbers never repeat in a slot";
    XInputFakeDisconnect(controllers[0]);
    // With no controller left waiting, the freed slot 0 stays empty.
    EXPECT_EQ(XInputGetState(0, &empty), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(state(2).Gamepad.wButtons, 1u << 2) << "the others keep their slots";

    // The next controller takes slot 0, the lowest free one.
    const int late = XInputFakeConnect();
    XInputFakeSetGamepad(late, gamepad(0x0800));
    EXPECT_EQ(state(0).Gamepad.wButtons, 0x0800u);
}

// Maps an SDL axis to the matching XINPUT_GAMEPAD field, and returns -1 for any other value.
int composedAxis(const XINPUT_GAMEPAD& gamepad, SDL_GameControllerAxis axis) {
    switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
        return gamepad.sThumbLX;
    case SDL_CONTROLLER_AXIS_LEFTY:
        return gamepad.sThumbLY;
    case SDL_CONTROLLER_AXIS_RIGHTX:
        return gamepad.sThumbRX;
    case SDL_CONTROLLER_AXIS_RIGHTY:
        return gamepad.sThumbRY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        return gamepad.bLeftTrigger;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
        return gamepad.bRightTrigger;
    default:
        return -1;
    }
}

// X axes pass through and Y axes are negated, with -32768 turning into 32767 since +32768 does not
// fit; triggers map 0..32767 onto 0..255 and negatives become 0. The samples fit rounding value *
// 255 / 32767: 16384 gives 127.5, so 128; 64 gives 0.498, so 0; 65 gives 0.506, so 1.
TEST_F(FakeXInput, SdlAxesBecomeXInputSticksWithYUpwardsAndTriggersOfOneByte) {
    struct Case {
        SDL_GameControllerAxis axis;
        Sint16 sdl;
        int expected;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 20000, 20000},      {SDL_CONTROLLER_AXIS_LEFTX, -32768, -32768},
        {SDL_CONTROLLER_AXIS_LEFTY, 20000, -20000},     {SDL_CONTROLLER_AXIS_LEFTY, -32768, 32767},
        {SDL_CONTROLLER_AXIS_LEFTY, 32767, -32767},     {SDL_CONTROLLER_AXIS_RIGHTX, -1234, -1234},
        {SDL_CONTROLLER_AXIS_RIGHTY, -16000, 16000},    {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 255},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0, 0},        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, -500, 0},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16384, 128}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 64, 0},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 65, 1},
    };
    const int controller = XInputFakeConnect();
    for (const Case& entry : cases) {
        XInputFakeSdlState sdl = sdlState();
        sdl.axes[entry.axis] = entry.sdl;
        XInputFakeSetSdlState(controller, sdl);
        const XINPUT_GAMEPAD composed = state(0).Gamepad;
        EXPECT_EQ(composedAxis(composed, entry.axis), entry.expected)
            << "axis " << entry.axis << " at " << entry.sdl;
        // Each new SDL state replaces the previous one whole, so every other axis must read 0.
        for (int other = 0; other < SDL_CONTROLLER_AXIS_MAX; ++other) {
            if (other == entry.axis) continue;
            EXPECT_EQ(composedAxis(composed, static_cast<SDL_GameControllerAxis>(other)), 0)
                << "axis " << other;
        }
    }
}

// Each SDL button maps to one XInput bit, guide and paddle to none; with all pressed at once the
// bits are the OR of the single results.
TEST_F(FakeXInput, SdlButtonsBecomeXInputButtonBits) {
    struct Case {
        SDL_GameControllerButton button;
        WORD bit;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_A, 0x1000},
        {SDL_CONTROLLER_BUTTON_B, 0x2000},
        {SDL_CONTROLLER_BUTTON_X, 0x4000},
        {SDL_CONTROLLER_BUTTON_Y, 0x8000},
        {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
        {SDL_CONTROLLER_BUTTON_START, 0x0010},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0x0000},
        {SDL_CONTROLLER_BUTTON_PADDLE1, 0x0000},
    };
    const int controller = XInputFakeConnect();
    Uint32 all = 0;
    WORD allBits = 0;
    for (const Case& entry : cases) {
        // Bit n of the SDL button mask stands for SDL button n.
        XInputFakeSetSdlState(controller, sdlState(1u << entry.button));
        EXPECT_EQ(state(0).Gamepad.wButtons, entry.bit) << "SDL button " << entry.button;
        all |= 1u << entry.button;
        allBits |= entry.bit;
    }
    XInputFakeSetSdlState(controller, sdlState(all));
    EXPECT_EQ(state(0).Gamepad.wButtons, allBits);
}

TEST_F(FakeXInput, ThePacketNumberGrowsOnlyWhenTheStateChanges) {
    const int controller = XInputFakeConnect();
    const DWORD first = state(0).dwPacketNumber;
    // A first packet number of 0 would look unchanged to a caller that starts from packet 0.
    EXPECT_NE(first, 0u) << "a first state is news to a caller that starts from packet 0";
    EXPECT_EQ(state(0).dwPacketNumber, first);

    XInputFakeSetGamepad(controller, gamepad(XINPUT_GAMEPAD_A, 100));
    const DWORD pressed = state(0).dwPacketNumber;
    EXPECT_GT(pressed, first);
    // Setting the identical gamepad again leaves the packet number unchanged.
    XInputFakeSetGamepad(controller, gamepad(XINPUT_GAMEPAD_A, 100));
    EXPECT_EQ(state(0).dwPacketNumber, pressed) << "the same state again is no change";

    XInputFakeSetGamepad(controller, gamepad(0));
    const DWORD released = state(0).dwPacketNumber;
    EXPECT_GT(released, pressed);
    EXPECT_EQ(state(0).Gamepad.wButtons, 0u);
}

// Both flag values, 0 and XINPUT_FLAG_GAMEPAD, give the same gamepad answer.
TEST_F(FakeXInput, EveryControllerIsAGamepadUnlessTheQueryIsMadeToFail) {
    const int controller = XInputFakeConnect();
    for (const DWORD flags : {DWORD{0}, XINPUT_FLAG_GAMEPAD}) {
        XINPUT_CAPABILITIES capabilities;
        // Filling with 0xAB makes any field the call leaves unwritten show up as nonzero.
        std::memset(&capabilities, 0xAB, sizeof capabilities);
        ASSERT_EQ(XInputGetCapabilities(0, flags, &capabilities), ERROR_SUCCESS);
        EXPECT_EQ(capabilities.Type, XINPUT_DEVTYPE_GAMEPAD);
        EXPECT_EQ(capabilities.SubType, XINPUT_DEVSUBTYPE_GAMEPAD);
        EXPECT_EQ(capabilities.Flags, 0);
        EXPECT_EQ(capabilities.Vibration.wLeftMotorSpeed, 0);
    }
    // The switch affects only the capabilities query of this controller; state queries keep
    // working.
    XInputFakeFailCapabilities(controller, true);
    XINPUT_CAPABILITIES capabilities{};
    EXPECT_EQ(XInputGetCapabilities(0, XINPUT_FLAG_GAMEPAD, &capabilities), ERROR_DEVICE_NOT_CONNECTED);
    XINPUT_STATE state{};
    EXPECT_EQ(XInputGetState(0, &state), ERROR_SUCCESS) << "only the capabilities query fails";
    XInputFakeFailCapabilities(controller, false);
    EXPECT_EQ(XInputGetCapabilities(0, XINPUT_FLAG_GAMEPAD, &capabilities), ERROR_SUCCESS);
}

// The second controller sits in slot 1 and the first in slot 0; rumbles are recorded in call order
// with the controller, both motor speeds, and a duration of 0xFFFF ms while vibrating but 0 for a
// stop.
TEST_F(FakeXInput, VibrationIsSentAsLowAndHighAndZeroStopsAtOnce) {
    const int first = XInputFakeConnect();
    const int second = XInputFakeConnect();
    XINPUT_VIBRATION vibration{1000, 65535};
    ASSERT_EQ(XInputSetState(1, &vibration), ERROR_SUCCESS);
    vibration = XINPUT_VIBRATION{32767, 0};
    ASSERT_EQ(XInputSetState(0, &vibration), ERROR_SUCCESS);
    vibration = XINPUT_VIBRATION{0, 0};
    ASSERT_EQ(XInputSetState(0, &vibration), ERROR_SUCCESS);

    const std::vector<XInputFakeRumble> rumbles = XInputFakeTakeRumbles();
    ASSERT_EQ(rumbles.size(), 3u);
    EXPECT_EQ(rumbles[0].controller, second);
    EXPECT_EQ(rumbles[0].low, 1000);
    EXPECT_EQ(rumbles[0].high, 65535);
    EXPECT_EQ(rumbles[0].durationMs, 0xFFFFu);
    EXPECT_EQ(rumbles[1].controller, first);
    EXPECT_EQ(rumbles[1].low, 32767);
    EXPECT_EQ(rumbles[1].high, 0);
    EXPECT_EQ(rumbles[2].controller, first);
    EXPECT_EQ(rumbles[2].low, 0);
    EXPECT_EQ(rumbles[2].high, 0);
    EXPECT_EQ(rumbles[2].durationMs, 0u);
    // Taking the rumbles empties the record.
    EXPECT_TRUE(XInputFakeTakeRumbles().empty());
}

// The record keeps at most 4096 entries, dropping the oldest: of 5000 sends the first 904 go, so
// the front has 5000 - 4095 = 905.
TEST_F(FakeXInput, TheRumbleRecordKeepsTheNewestWhenNeverTaken) {
    XInputFakeConnect();
    for (int index = 1; index <= 5000; ++index) {
        XINPUT_VIBRATION vibration{static_cast<WORD>(index), 0};
        XInputSetState(0, &vibration);
    }
    const std::vector<XInputFakeRumble> rumbles = XInputFakeTakeRumbles();
    ASSERT_EQ(rumbles.size(), 4096u);
    EXPECT_EQ(rumbles.front().low, 5000 - 4095);
    EXPECT_EQ(rumbles.back().low, 5000);
}

// A standing vibration is sent for 0xFFFF ms, that is 65.535 s; on the counter it is resent when a
// call comes 60 s after the last send, but not at 59 s.
TEST_F(FakeXInput, AStandingVibrationIsRenewedBeforeSdlsLimitAndAStoppedOneIsNot) {
    const int controller = XInputFakeConnect();
    XINPUT_VIBRATION vibration{4000, 8000};
    ASSERT_EQ(XInputSetState(0, &vibration), ERROR_SUCCESS);
    // The first send is taken away so only renewals remain to be counted.
    XInputFakeTakeRumbles();

    XINPUT_STATE state{};
    Win32AdvanceVirtualPerformanceCounter(59 * second);
    XInputGetState(0, &state);
    EXPECT_TRUE(XInputFakeTakeRumbles().empty());
    Win32AdvanceVirtualPerformanceCounter(1 * second);
    XInputGetState(0, &state);
    std::vector<XInputFakeRumble> rumbles = XInputFakeTakeRumbles();
    ASSERT_EQ(rumbles.size(), 1u) << "renewed well before 65.535 s";
    EXPECT_EQ(rumbles[0].controller, controller);
    EXPECT_EQ(rumbles[0].low, 4000);
    EXPECT_EQ(rumbles[0].high, 8000);
    EXPECT_EQ(rumbles[0].durationMs, 0xFFFFu);

    // Any of the calls renews, and the next renewal counts from the last send.
    XINPUT_CAPABILITIES capabilities{};
    // At 30 s after the renewal nothing is sent; at 60 s a capabilities query resends too.
    Win32AdvanceVirtualPerformanceCounter(30 * second);
    XInputGetCapabilities(0, XINPUT_FLAG_GAMEPAD, &capabilities);
    EXPECT_TRUE(XInputFakeTakeRumbles().empty());
    Win32AdvanceVirtualPerformanceCounter(30 * second);
    XInputGetCapabilities(0, XINPUT_FLAG_GAMEPAD, &capabilities);
    EXPECT_EQ(XInputFakeTakeRumbles().size(), 1u);

    // After a stop, even 120 s brings no renewal.
    vibration = XINPUT_VIBRATION{0, 0};
    XInputSetState(0, &vibration);
    XInputFakeTakeRumbles();
    Win32AdvanceVirtualPerformanceCounter(120 * second);
    XInputGetState(0, &state);
    EXPECT_TRUE(XInputFakeTakeRumbles().empty());
}

// Once the back end stops, fakes cannot connect and slots are empty; a restart begins with empty
// slots and no rumbles from before.
TEST_F(FakeXInput, ANewStartOfTheBackEndForgetsTheFakes) {
    XInputFakeConnect();
    XINPUT_VIBRATION vibration{1, 2};
    XInputSetState(0, &vibration);
    Win32StopBackEnd();
    EXPECT_EQ(XInputFakeConnect(), 0) << "no fakes without the headless back end";
    XINPUT_STATE state{};
    EXPECT_EQ(XInputGetState(0, &state), ERROR_DEVICE_NOT_CONNECTED);
    ASSERT_TRUE(Win32StartHeadlessBackEnd());
    EXPECT_EQ(XInputGetState(0, &state), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(XInputFakeTakeRumbles().empty());
}

} // namespace

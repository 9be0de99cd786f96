// The controller input over the fake XInput and GameInput stand-ins of the headless back end:
// attaching only on an attach button, stick and trigger shaping, the events and their gating,
// packet numbers, the reading chain, rumble mixes, disconnection, and the window controller's
// poll under the focus and its switch between the two interfaces.
#include "platform/QYEvent.h"
#include "platform/QYGamepad.h"
#include "platform/QYKeys.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYWindowController.h"
#include "platform/QYXBoxInput.h"
#include "runtime/KZClass.h"
#include "runtime/KZInterface.h"
#include "runtime/KZNumber.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZTime.h"
#include "sys/gameinput/GameInputHeadless.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32BackEnd.h"
#include "sys/xinput/XInputHeadless.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// What a test keeps of one gamepad event: its type, its button or stick number, and the two
// locations that the stick and trigger tests read.
struct XBoxSeen {
    int32_t type;
    int32_t number; // button or stick
    Vector2 location;
    Vector2 previous;
};

// Equality ignores the locations, so expected lists write {} for them and tests check locations
// separately where they matter.
bool operator==(const XBoxSeen& a, const XBoxSeen& b) {
    return a.type == b.type && a.number == b.number;
}

// Lets gtest print mismatches, with the type in hex.
void PrintTo(const XBoxSeen& xboxSeen, std::ostream* out) {
    *out << "{0x" << std::hex << xboxSeen.type << std::dec << ", " << xboxSeen.number << "}";
}

XBoxSeen xboxSeen(const QYEvent* event) {
    const int32_t type = QYEventGetType(event);
    // Stick events carry a stick number. Every other event, including a trigger's button-moved
    // event, is read for its button number.
    const int32_t number =
        type == QYEventGamepadStickMoved ? QYEventGetStick(event) : QYEventGetGamepadButton(event);
    return XBoxSeen{type, number, QYEventGetLocation(event), QYEventGetPreviousLocation(event)};
}

// Callback for QYGamepadEventTarget; the context is the fixture's event vector.
void xboxRecordEvent(void* context, QYEvent* event) {
    static_cast<std::vector<XBoxSeen>*>(context)->push_back(xboxSeen(event));
}

std::string nameOf(QYGamepad* gamepad) {
    KZString* name = QYGamepadGetName(gamepad);
    // A slot without a name prints as "(null)" instead of a null pointer being passed on.
    return name != nullptr ? KZStringGetCStringPtr(name) : "(null)";
}

// GameInput fakes hold their readings until the back end starts again, so every test unplugs the
// devices it plugged in before it stops the back end.
std::vector<int>& pluggedDevices() {
    // A function-local static, so the list outlives each fixture and unplugGameInput can find
    // every device plugged since the last unplug.
    static std::vector<int> devices;
    return devices;
}

int plugGameInput(const char* displayName) {
    const int device = GameInputFakeConnect(displayName);
    pluggedDevices().push_back(device);
    return device;
}

void unplugGameInput() {
    for (int device : pluggedDevices())
        GameInputFakeDisconnect(device);
    pluggedDevices().clear();
}

// The headless back end with eight fresh slots, an event record and an autorelease pool.
class XBoxTest : public ::testing::Test {
protected:
    // Each slot gets a fresh XBox gamepad; the autorelease pool pushed here is popped in TearDown.
    void SetUp() override {
        ASSERT_TRUE(Win32StartHeadlessBackEnd());
        KZPushAutoreleasePool();
        QYReportRecorderClear();
        for (QYGamepad*& slot : slots)
            slot = static_cast<QYGamepad*>(KZInit(KZAlloc(QYXBoxGamepadClass(), 0)));
    }

    // Slots and input are released inside the pool pushed in SetUp, and the GameInput fakes are
    // unplugged before the back end stops.
    void TearDown() override {
        for (QYGamepad*& slot : slots)
            slot = static_cast<QYGamepad*>(KZRelease(slot));
        input = static_cast<QYXBoxInput*>(KZRelease(input));
        KZPopAutoreleasePool();
        unplugGameInput();
        Win32StopBackEnd();
    }

    // Replaces the input with a new one for the given interface. An invalid value still yields an
    // input, which then polls nothing.
    void useAPI(int32_t api) {
        KZRelease(input);
        input = QYXBoxInputInitWithAPI(KZAlloc(QYXBoxInputClass(), 0), api);
    }

    // Creates an XInput input on first use. count limits the poll to the first count slots, as in
    // the one-slot tests.
    void poll(int32_t count = QY_MAX_GAMEPADS) {
        if (input == nullptr) useAPI(QYXBoxInputAPIXInput);
        QYXBoxInputPoll(input, slots, count, &target);
    }

    // Hands back the events since the last take and leaves the record empty.
    std::vector<XBoxSeen> takeEvents() {
        std::vector<XBoxSeen> taken;
        taken.swap(events);
        return taken;
    }

    // Views a slot as the XBox gamepad it was made as, to read the fields that track the attached
    // device.
    QYXBoxGamepad* xbox(int32_t i) const { return reinterpret_cast<QYXBoxGamepad*>(slots[i]); }

    // A fake XInput controller attached to slot 0 by a press of A, with the events of that taken.
    int attachXInput() {
        // Holding A is what attaches the controller. The ButtonA down event from that poll is
        // dropped, so each test starts with an empty record. Tests that keep A in later states
        // keep it held, so no ButtonA up appears.
        const int controller = XInputFakeConnect();
        XInputFakeSetGamepad(controller, XINPUT_GAMEPAD{XINPUT_GAMEPAD_A, 0, 0, 0, 0, 0, 0});
        poll();
        EXPECT_EQ(QYGamepadGetPlayerIndex(slots[0]), 0);
        takeEvents();
        return controller;
    }

    void setXInput(int controller, WORD buttons, BYTE leftTrigger = 0, SHORT lx = 0, SHORT ly = 0,
                   SHORT rx = 0, SHORT ry = 0) {
        // Fields are in XINPUT_GAMEPAD order: buttons, left trigger, right trigger, then left and
        // right stick x and y. The right trigger is always 0 here.
        XInputFakeSetGamepad(controller, XINPUT_GAMEPAD{buttons, leftTrigger, 0, lx, ly, rx, ry});
    }

    QYGamepad* slots[QY_MAX_GAMEPADS] = {};
    QYXBoxInput* input = nullptr;
    std::vector<XBoxSeen> events;
    // Option 0x80 lets button events through and 0x40 lets stick events through, as the gating
    // test shows, so 0xC0 passes both.
    QYGamepadEventTarget target{&events, xboxRecordEvent, 0xC0};
};

// A one-sample envelope of strength s for the motors of the mask, long enough to outlast a test.
void rumble(QYGamepad* gamepad, uint32_t mask, float strength) {
    KZNumber* envelope = KZNewNumberWithFloat(strength);
    QYGamepadStartRumble(gamepad, mask, 1000.0, envelope);
    KZRelease(envelope);
}

TEST_F(XBoxTest, ControllerAttachesToTheFirstFreeSlotOnlyWhenAnAttachButtonIsHeld) {
    // The second fake stays at XInput user 1 after the first is removed, so slot 0 can take a
    // controller from a user other than 0.
    const int first = XInputFakeConnect();
    const int second = XInputFakeConnect();
    XInputFakeDisconnect(first); // the second stays at user 1, user 0 is empty
    poll();
    EXPECT_EQ(QYGamepadGetPlayerIndex(slots[0]), -1) << "merely plugged in";
    // A left shoulder, a full left trigger and a full left stick x are none of them attach inputs.
    setXInput(second, XINPUT_GAMEPAD_LEFT_SHOULDER, 255, 32767);
    poll();
    EXPECT_EQ(QYGamepadGetPlayerIndex(slots[0]), -1) << "shoulders, triggers and sticks do not attach";

    // This state drops the shoulder, trigger and stick, and presses A.
    setXInput(second, XINPUT_GAMEPAD_A);
    poll();
    EXPECT_EQ(QYGamepadGetPlayerIndex(slots[0]), 0);
    // The name uses the XInput user number, 1, not the slot number, 0.
    EXPECT_EQ(nameOf(slots[0]), "XInput Gamepad 1");
    EXPECT_TRUE(xbox(0)->xinputAttached);
    EXPECT_EQ(xbox(0)->xinputUser, 1u);
    for (int32_t i = 1; i < QY_MAX_GAMEPADS; ++i)
        EXPECT_EQ(QYGamepadGetPlayerIndex(slots[i]), -1);
    // Only the A press is reported; the shoulder, trigger and stick inputs from before the attach
    // never reach the target.
    EXPECT_EQ(takeEvents(), (std::vector<XBoxSeen>{{QYEventGamepadButtonDown, ButtonA, {}, {}}}));
}

TEST_F(XBoxTest, EveryAttachButtonAttachesAndACapabilitiesFailureDoesNot) {
    // The d-pad directions, Start, Back and the four face buttons attach; shoulders, triggers and
    // sticks do not.
    const WORD attachButtons[] = {
        XINPUT_GAMEPAD_DPAD_UP, XINPUT_GAMEPAD_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_RIGHT,
        XINPUT_GAMEPAD_START,   XINPUT_GAMEPAD_BACK,      XINPUT_GAMEPAD_A,         XINPUT_GAMEPAD_B,
        XINPUT_GAMEPAD_X,       XINPUT_GAMEPAD_Y};
    // Each attach button gets its own fake, and disconnecting it frees slot 0 again for the next.
    for (WORD button : attachButtons) {
        const int controller = XInputFakeConnect();
        setXInput(controller, button);
        poll(1);
        EXPECT_EQ(QYGamepadGetPlayerIndex(slots[0]), 0) << std::hex << button;
        XInputFakeDisconnect(controller);
        poll(1);
        EXPECT_EQ(QYGamepadGetPlayerIndex(slots[0]), -1);
    }
    const int refused = XInputFakeConnect();
    // A failed capabilities query blocks the attach even while A is held.
    XInputFakeFailCapabilities(refused, true);
    setXInput(refused, XINPUT_GAMEPAD_A);
    poll();
    EXPECT_EQ(QYGamepadGetPlayerIndex(slots[0]), -1);
}

TEST_F(XBoxTest, SingleSlotNeverTakesASecondControllerButEightSlotsDo) {
    const int first = XInputFakeConnect();
    const int second = XInputFakeConnect();
    setXInput(first, XINPUT_GAMEPAD_A);
    setXInput(second, XINPUT_GAMEPAD_A);
    // Only one slot is polled. The first controller takes slot 0, and the second, though it holds
    // A, is not taken on this poll or the next.
    poll(1);
    poll(1);
    EXPECT_EQ(xbox(0)->xinputUser, 0u);
    EXPECT_EQ(QYGamepadGetPlayerIndex(slots[1]), -1);
    // Pressing B on the second controller does not move slot 0 to it.
    setXInput(second, XINPUT_GAMEPAD_B);
    poll(1);
    EXPECT_EQ(xbox(0)->xinputUser, 0u);

    // Polling all slots lets slot 1 take the second controller, named by its user number 1.
    poll();
    EXPECT_EQ(QYGamepadGetPlayerIndex(slots[1]), 1);
    EXPECT_EQ(xbox(1)->xinputUser, 1u);
    EXPECT_EQ(nameOf(slots[1]), "XInput Gamepad 1");
}

// Raw stick axes, the expected shaped values, and whether the left stick's live state has the Down
// bit. In the table below, only the full push to positive x sets it.
struct StickCase {
    SHORT x, y;
    float valueX, valueY;
    bool rightPressed;
};

TEST_F(XBoxTest, LeftStickHasARadialDeadZoneAndReachesOneAtFullScale) {
    // The values fit a radial dead zone of 7849 scaled to a unit range. 20308 gives (20308 − 7849)
    // / (32767 − 7849) = 12459 / 24918 = 0.5. (16000, 16000) has length about 22627, which scales
    // to about 0.593 along the diagonal, or 0.41937 per axis. (7000, 3000) has length about 7616,
    // inside the dead zone. −32768 reaches −1.
    const StickCase cases[] = {
        {7849, 0, 0.0f, 0.0f, false},    {32767, 0, 1.0f, 0.0f, true},
        {20308, 0, 0.5f, 0.0f, false},   {16000, 16000, 0.41937f, 0.41937f, false},
        {0, -32768, 0.0f, -1.0f, false}, {7000, 3000, 0.0f, 0.0f, false},
        {-32767, 0, -1.0f, 0.0f, false},
    };
    const int controller = attachXInput();
    for (const StickCase& c : cases) {
        setXInput(controller, XINPUT_GAMEPAD_A, 0, c.x, c.y);
        poll();
        const Vector2 value = QYGamepadGetLiveStickValue(slots[0], LeftStick);
        EXPECT_NEAR(value.x, c.valueX, 1e-5) << c.x << ", " << c.y;
        EXPECT_NEAR(value.y, c.valueY, 1e-5) << c.x << ", " << c.y;
        EXPECT_EQ((QYGamepadGetLiveStickState(slots[0], LeftStick) & QYButtonStateDown) != 0, c.rightPressed)
            << c.x << ", " << c.y;
    }

    // A length of about 35355 is past full scale, so the value is limited to length one with both
    // axes equal.
    setXInput(controller, XINPUT_GAMEPAD_A, 0, 25000, 25000);
    poll();
    const Vector2 diagonal = QYGamepadGetLiveStickValue(slots[0], LeftStick);
    EXPECT_NEAR(std::hypot(diagonal.x, diagonal.y), 1.0, 1e-5);
    EXPECT_NEAR(diagonal.x, diagonal.y, 1e-6);
}

TEST_F(XBoxTest, RightStickUsesItsOwnDeadZoneAndRaisesStickEvents) {
    const int controller = attachXInput();
    // 8689 on the right stick is inside its dead zone and changes nothing, though it would be
    // outside the left stick's 7849.
    setXInput(controller, XINPUT_GAMEPAD_A, 0, 0, 0, 8689, 0);
    poll();
    EXPECT_TRUE(takeEvents().empty()) << "inside the dead zone nothing changes";
    setXInput(controller, XINPUT_GAMEPAD_A, 0, 0, 0, 0, 32767);
    poll();
    const std::vector<XBoxSeen> moved = takeEvents();
    // A full push up raises one stick-moved event whose location y is 1 and whose previous
    // location y is 0.
    ASSERT_EQ(moved, (std::vector<XBoxSeen>{{QYEventGamepadStickMoved, RightStick, {}, {}}}));
    EXPECT_FLOAT_EQ(moved[0].location.y, 1.0f);
    EXPECT_FLOAT_EQ(moved[0].previous.y, 0.0f);
}

TEST_F(XBoxTest, TriggerAboveItsThresholdPostsMovedThenDown) {
    const int controller = attachXInput();
    // 30 is at the threshold and reads as 0 with no event. 31 reads as (31 − 30) / (255 − 30) =
    // 1/225 and raises moved, then down.
    setXInput(controller, XINPUT_GAMEPAD_A, 30);
    poll();
    EXPECT_FLOAT_EQ(QYGamepadGetLiveButtonValue(slots[0], ButtonLeftTrigger), 0.0f);
    EXPECT_TRUE(takeEvents().empty());

    setXInput(controller, XINPUT_GAMEPAD_A, 31);
    poll();
    EXPECT_NEAR(QYGamepadGetLiveButtonValue(slots[0], ButtonLeftTrigger), 1.0f / 225.0f, 1e-7);
    const std::vector<XBoxSeen> pressed = takeEvents();
    ASSERT_EQ(pressed, (std::vector<XBoxSeen>{{QYEventGamepadButtonMoved, ButtonLeftTrigger, {}, {}},
                                              {QYEventGamepadButtonDown, ButtonLeftTrigger, {}, {}}}));
    EXPECT_NEAR(pressed[0].location.x, 1.0f / 225.0f, 1e-7);

    // A full pull gives 1 and only a moved event, since the trigger is already down; releasing it
    // gives moved, then up.
    setXInput(controller, XINPUT_GAMEPAD_A, 255);
    poll();
    EXPECT_FLOAT_EQ(QYGamepadGetLiveButtonValue(slots[0], ButtonLeftTrigger), 1.0f);
    EXPECT_EQ(takeEvents(), (std::vector<XBoxSeen>{{QYEventGamepadButtonMoved, ButtonLeftTrigger, {}, {}}}));

    setXInput(controller, XINPUT_GAMEPAD_A, 0);
    poll();
    EXPECT_EQ(takeEvents(), (std::vector<XBoxSeen>{{QYEventGamepadButtonMoved, ButtonLeftTrigger, {}, {}},
                                                   {QYEventGamepadButtonUp, ButtonLeftTrigger, {}, {}}}));
}

TEST_F(XBoxTest, ButtonsMapToGamepadNumbersInUpdateOrder) {
    const int controller = attachXInput();
    // A is not in this state, so its up comes first. The expected list is the order in which the
    // poll raises the rest, with Back as ButtonSelect and the thumb presses as the stick buttons.
    setXInput(controller, XINPUT_GAMEPAD_B | XINPUT_GAMEPAD_Y | XINPUT_GAMEPAD_START | XINPUT_GAMEPAD_BACK |
                              XINPUT_GAMEPAD_LEFT_THUMB | XINPUT_GAMEPAD_RIGHT_THUMB |
                              XINPUT_GAMEPAD_LEFT_SHOULDER | XINPUT_GAMEPAD_RIGHT_SHOULDER |
                              XINPUT_GAMEPAD_X);
    poll();
    EXPECT_EQ(takeEvents(), (std::vector<XBoxSeen>{{QYEventGamepadButtonUp, ButtonA, {}, {}},
                                                   {QYEventGamepadButtonDown, ButtonB, {}, {}},
                                                   {QYEventGamepadButtonDown, ButtonX, {}, {}},
                                                   {QYEventGamepadButtonDown, ButtonY, {}, {}},
                                                   {QYEventGamepadButtonDown, ButtonStart, {}, {}},
                                                   {QYEventGamepadButtonDown, ButtonSelect, {}, {}},
                                                   {QYEventGamepadButtonDown, ButtonLeftStick, {}, {}},
                                                   {QYEventGamepadButtonDown, ButtonRightStick, {}, {}},
                                                   {QYEventGamepadButtonDown, ButtonLeftShoulder, {}, {}},
                                                   {QYEventGamepadButtonDown, ButtonRightShoulder, {}, {}}}));
}

TEST_F(XBoxTest, DirectionPadPrefersLeftAndUp) {
    const int controller = attachXInput();
    // Left with right gives x −1, so left wins. The change from centre raises one stick-moved
    // event.
    setXInput(controller, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_LEFT | XINPUT_GAMEPAD_DPAD_RIGHT);
    poll();
    EXPECT_FLOAT_EQ(QYGamepadGetLiveStickValue(slots[0], DirectionPad).x, -1.0f);
    EXPECT_FLOAT_EQ(QYGamepadGetLiveStickValue(slots[0], DirectionPad).y, 0.0f);
    EXPECT_EQ(takeEvents(), (std::vector<XBoxSeen>{{QYEventGamepadStickMoved, DirectionPad, {}, {}}}));

    // Up with down gives y 1, so up wins.
    setXInput(controller, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_LEFT | XINPUT_GAMEPAD_DPAD_UP |
                              XINPUT_GAMEPAD_DPAD_DOWN);
    poll();
    EXPECT_FLOAT_EQ(QYGamepadGetLiveStickValue(slots[0], DirectionPad).x, -1.0f);
    EXPECT_FLOAT_EQ(QYGamepadGetLiveStickValue(slots[0], DirectionPad).y, 1.0f);
    EXPECT_EQ(takeEvents().size(), 1u);

    // Dropping down leaves left and up, the same value as before, so nothing is raised.
    setXInput(controller, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_LEFT | XINPUT_GAMEPAD_DPAD_UP);
    poll();
    EXPECT_TRUE(takeEvents().empty()) << "the directions did not change";
}

TEST_F(XBoxTest, SamePacketNumberAppliesNothing) {
    const int controller = attachXInput();
    setXInput(controller, XINPUT_GAMEPAD_B);
    poll();
    takeEvents();
    // The slot's own record is changed behind the poll's back; an unchanged packet leaves it so.
    QYGamepadSetButton(slots[0], ButtonB, 0);
    // Nothing is set on the fake since the last poll, so its packet number is unchanged, and the
    // poll neither reapplies B nor raises events.
    poll();
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(QYGamepadGetLiveButtonState(slots[0], ButtonB) & QYButtonStateDown, 0);
}

TEST_F(XBoxTest, OptionBitsGateEventsButNotValues) {
    const int controller = attachXInput();
    // With 0x80 only, the button changes are reported but the left stick's move is not, though its
    // value is still applied.
    target.options = 0x80;
    setXInput(controller, XINPUT_GAMEPAD_B, 0, 32767);
    poll();
    EXPECT_EQ(takeEvents(), (std::vector<XBoxSeen>{{QYEventGamepadButtonUp, ButtonA, {}, {}},
                                                   {QYEventGamepadButtonDown, ButtonB, {}, {}}}));
    EXPECT_FLOAT_EQ(QYGamepadGetLiveStickValue(slots[0], LeftStick).x, 1.0f);

    // With 0x40 only, the stick's return to 0 is reported but the B release and X press are not,
    // though X's live state is updated.
    target.options = 0x40;
    setXInput(controller, XINPUT_GAMEPAD_X, 0, 0);
    poll();
    EXPECT_EQ(takeEvents(), (std::vector<XBoxSeen>{{QYEventGamepadStickMoved, LeftStick, {}, {}}}));
    EXPECT_NE(QYGamepadGetLiveButtonState(slots[0], ButtonX) & QYButtonStateDown, 0);
}

struct RumbleCase {
    uint32_t mask;
    float strength;
    WORD left, right;
};

// Motors 0 and 3 weigh a quarter on both sides.
TEST_F(XBoxTest, XInputRumbleMixesTheFourMotors) {
    // 0xF at 1 gives 65535 on both sides, and at 0.5 gives 65535 × 0.5 = 32767.5, kept as 32767.
    // 0x9 and 0x6 give 65535 × 0.25 = 16383.75, kept as 16383, on each side. 0x5 drives only the
    // low value and 0xA only the high. 2 is limited to 65535, and −1 to 0.
    const RumbleCase cases[] = {
        {0x5, 1.0f, 32767, 0},     {0xA, 1.0f, 0, 32767},     {0x9, 1.0f, 16383, 16383},
        {0x6, 1.0f, 16383, 16383}, {0xF, 1.0f, 65535, 65535}, {0xF, 0.5f, 32767, 32767},
        {0xF, 2.0f, 65535, 65535}, {0xF, -1.0f, 0, 0},
    };
    attachXInput();
    for (const RumbleCase& c : cases) {
        // Stops every motor first, so the previous case's rumble does not add to this one.
        QYGamepadStopRumble(slots[0], QYGamepadMotorAll);
        rumble(slots[0], c.mask, c.strength);
        // Drains what earlier calls sent, so the next take holds only what the apply sends.
        XInputFakeTakeRumbles();
        // Applied directly at the current time rather than through a poll, so exactly one send is
        // expected.
        QYXBoxGamepadApplyXInputRumble(xbox(0), KZGetElapsedTime());
        const std::vector<XInputFakeRumble> sent = XInputFakeTakeRumbles();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].low, c.left) << std::hex << c.mask << " " << c.strength;
        EXPECT_EQ(sent[0].high, c.right) << std::hex << c.mask << " " << c.strength;
    }
}

TEST_F(XBoxTest, StoppingRumbleSilencesTheControllerAtOnce) {
    attachXInput();
    rumble(slots[0], QYGamepadMotorAll, 1.0f);
    // The poll sends the running rumble, full on the low side.
    poll();
    std::vector<XInputFakeRumble> sent = XInputFakeTakeRumbles();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().low, 65535);

    auto* slotsOf = reinterpret_cast<QYGamepadInterface*>(KZGetInterface(slots[0], KZSelector_QYGamepad()));
    // The class's stopRumble slot is called directly. It must send one zero rumble with zero
    // duration at once, without waiting for the next poll.
    slotsOf->stopRumble(slots[0], QYGamepadMotorAll);
    sent = XInputFakeTakeRumbles();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].low, 0);
    EXPECT_EQ(sent[0].high, 0);
    EXPECT_EQ(sent[0].durationMs, 0u);
}

TEST_F(XBoxTest, FailingStateQueryDisconnectsTheSlot) {
    const int controller = attachXInput();
    setXInput(controller, XINPUT_GAMEPAD_B, 0, 32767);
    poll();
    // A disconnected fake makes the state query fail. This must clear the slot entirely: player
    // index, name, attachment, last packet, stick value and held button.
    XInputFakeDisconnect(controller);
    poll();
    EXPECT_EQ(QYGamepadGetPlayerIndex(slots[0]), -1);
    EXPECT_EQ(QYGamepadGetName(slots[0]), nullptr);
    EXPECT_FALSE(xbox(0)->xinputAttached);
    EXPECT_EQ(xbox(0)->lastPacket, 0u);
    EXPECT_FLOAT_EQ(QYGamepadGetLiveStickValue(slots[0], LeftStick).x, 0.0f);
    EXPECT_EQ(QYGamepadGetLiveButtonState(slots[0], ButtonB) & QYButtonStateDown, 0);

    // The slot is free again for the next controller.
    const int next = XInputFakeConnect();
    // Start is an attach button, so the freed slot 0 takes the new controller.
    setXInput(next, XINPUT_GAMEPAD_START);
    poll();
    EXPECT_EQ(QYGamepadGetPlayerIndex(slots[0]), 0);
}

TEST_F(XBoxTest, InvalidAPIIsFatalAndPollsNothing) {
    // 3 is not a valid interface. The input is still made, with one fatal report giving its code
    // and text.
    useAPI(3);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelFatal);
    EXPECT_EQ(reports[0].code, 1006u);
    EXPECT_EQ(reports[0].text, "Invalid XBox Input API 3");
    const int controller = XInputFakeConnect();
    setXInput(controller, XINPUT_GAMEPAD_A);
    // poll keeps the invalid input, since input is no longer null, so nothing attaches.
    poll();
    EXPECT_EQ(QYGamepadGetPlayerIndex(slots[0]), -1);
    // A null input reports interface 0.
    EXPECT_EQ(QYXBoxInputGetAPI(nullptr), 0);
}

// GameInput.

GameInputGamepadState padState(uint32_t buttons, float leftX = 0.0f) {
    // A GameInput reading with only the buttons and left stick x set; its stick values are
    // fractions rather than raw counts.
    GameInputGamepadState state{};
    state.buttons = buttons;
    state.leftThumbstickX = leftX;
    return state;
}

class GameInputTest : public XBoxTest {
protected:
    void SetUp() override {
        XBoxTest::SetUp();
        // Every GameInput test starts from an input made for GameInput.
        useAPI(QYXBoxInputAPIGameInput);
    }
};

TEST_F(GameInputTest, DeviceAttachesWithItsDisplayNameOrTheDefault) {
    const int named = plugGameInput("Pad One");
    const int unnamed = plugGameInput(nullptr);
    // The unnamed device's shoulder reading does not attach it.
    GameInputFakePushReading(unnamed, padState(GameInputGamepadLeftShoulder));
    poll();
    EXPECT_EQ(QYGamepadGetPlayerIndex(slots[0]), -1) << "a shoulder does not attach";

    GameInputFakePushReading(named, padState(GameInputGamepadA));
    poll();
    EXPECT_EQ(QYGamepadGetPlayerIndex(slots[0]), 0);
    // The device's display name becomes the slot's name.
    EXPECT_EQ(nameOf(slots[0]), "Pad One");
    EXPECT_EQ(takeEvents(), (std::vector<XBoxSeen>{{QYEventGamepadButtonDown, ButtonA, {}, {}}}));

    // No new reading arrives, so the held reading is not applied again, and the unnamed device,
    // still holding a shoulder, stays unattached.
    poll();
    EXPECT_EQ(QYGamepadGetPlayerIndex(slots[1]), -1);
    EXPECT_TRUE(takeEvents().empty()) << "the held reading is not applied twice";

    // Menu attaches and reports as ButtonStart; a device without a display name gets the default
    // name.
    GameInputFakePushReading(unnamed, padState(GameInputGamepadMenu));
    poll();
    EXPECT_EQ(QYGamepadGetPlayerIndex(slots[1]), 1);
    EXPECT_EQ(nameOf(slots[1]), "GameInput Gamepad");
    EXPECT_EQ(takeEvents(), (std::vector<XBoxSeen>{{QYEventGamepadButtonDown, ButtonStart, {}, {}}}));
}

TEST_F(GameInputTest, ChainOfReadingsIsAppliedInOrder) {
    const int device = plugGameInput("Pad");
    GameInputFakePushReading(device, padState(GameInputGamepadA));
    poll();
    takeEvents();
    // Three readings queued between two polls are all applied, in order. X replaces A, then the
    // stick moves with no buttons held, then B comes with the stick unchanged, so only one stick
    // event is raised.
    GameInputFakePushReading(device, padState(GameInputGamepadX));
    GameInputFakePushReading(device, padState(0, 1.0f));
    GameInputFakePushReading(device, padState(GameInputGamepadB, 1.0f));
    poll();
    EXPECT_EQ(takeEvents(), (std::vector<XBoxSeen>{{QYEventGamepadButtonUp, ButtonA, {}, {}},
                                                   {QYEventGamepadButtonDown, ButtonX, {}, {}},
                                                   {QYEventGamepadStickMoved, LeftStick, {}, {}},
                                                   {QYEventGamepadButtonUp, ButtonX, {}, {}},
                                                   {QYEventGamepadButtonDown, ButtonB, {}, {}}}));
}

TEST_F(GameInputTest, SticksAndTriggersUseTheSameShapingAsFractions) {
    const int device = plugGameInput("Pad");
    GameInputFakePushReading(device, padState(GameInputGamepadA));
    poll();
    // Fractions are scaled like raw counts. 20308/32767 gives 0.5, as 20308 does on XInput. 0.26 ×
    // 32767 ≈ 8519 is inside the right stick's 8689 dead zone. 31/255 gives the same 1/225 as a
    // raw 31.
    GameInputGamepadState state = padState(GameInputGamepadA, 20308.0f / 32767.0f);
    state.rightThumbstickY = 0.26f;
    state.leftTrigger = 31.0f / 255.0f;
    state.rightTrigger = 1.0f;
    GameInputFakePushReading(device, state);
    poll();
    EXPECT_NEAR(QYGamepadGetLiveStickValue(slots[0], LeftStick).x, 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(QYGamepadGetLiveStickValue(slots[0], RightStick).y, 0.0f);
    EXPECT_NEAR(QYGamepadGetLiveButtonValue(slots[0], ButtonLeftTrigger), 1.0f / 225.0f, 1e-5);
    EXPECT_FLOAT_EQ(QYGamepadGetLiveButtonValue(slots[0], ButtonRightTrigger), 1.0f);
}

TEST_F(GameInputTest, NoNewerReadingSendsTheRumbleMix) {
    const int device = plugGameInput("Pad");
    GameInputFakePushReading(device, padState(GameInputGamepadA));
    poll();
    // Four rumbles are started on different masks, each at its own strength.
    rumble(slots[0], 0x9, 0.2f); // motor 0
    rumble(slots[0], 0x5, 0.4f); // motor 1
    rumble(slots[0], 0xA, 0.6f); // motor 2
    rumble(slots[0], 0x6, 0.3f); // motor 3
    // Drains earlier sends, so the take after the poll holds only what the poll sent.
    GameInputFakeTakeRumbles();
    poll();
    const std::vector<GameInputFakeRumble> sent = GameInputFakeTakeRumbles();
    ASSERT_FALSE(sent.empty());
    // The poll finds no reading newer than the held one and sends the mix: 0.4 low frequency, 0.6
    // high frequency, and nothing on either trigger.
    EXPECT_FLOAT_EQ(sent.front().params.lowFrequency, 0.4f);
    EXPECT_FLOAT_EQ(sent.front().params.highFrequency, 0.6f);
    EXPECT_FLOAT_EQ(sent.front().params.leftTrigger, 0.0f);
    EXPECT_FLOAT_EQ(sent.front().params.rightTrigger, 0.0f);
}

TEST_F(GameInputTest, FailingCurrentReadingDisconnectsTheSlot) {
    const int device = plugGameInput("Pad");
    GameInputFakePushReading(device, padState(GameInputGamepadA));
    poll();
    ASSERT_NE(xbox(0)->gameInputDevice, nullptr);
    // Disconnecting makes the current reading fail, which frees the slot, drops the device and
    // clears the held A.
    GameInputFakeDisconnect(device);
    poll();
    EXPECT_EQ(QYGamepadGetPlayerIndex(slots[0]), -1);
    EXPECT_EQ(QYGamepadGetName(slots[0]), nullptr);
    EXPECT_EQ(xbox(0)->gameInputDevice, nullptr);
    EXPECT_EQ(QYGamepadGetLiveButtonState(slots[0], ButtonA) & QYButtonStateDown, 0);
}

TEST_F(GameInputTest, FailingFactoryWarnsAndAttachesNothing) {
    // Device creation fails with E_FAIL while the input is made, and S_OK is set again straight
    // after.
    GameInputFakeFailCreate(E_FAIL);
    QYReportRecorderClear();
    useAPI(QYXBoxInputAPIGameInput);
    GameInputFakeFailCreate(S_OK);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelWarning);
    EXPECT_EQ(reports[0].code, 12111u);
    // The warning gives the failing HRESULT in hex. The input keeps the GameInput interface but
    // attaches no device, not even one holding A.
    EXPECT_EQ(reports[0].text, "Failed to create a GameInput device. (error 80004005)");
    EXPECT_EQ(QYXBoxInputGetAPI(input), QYXBoxInputAPIGameInput);

    const int device = plugGameInput("Pad");
    GameInputFakePushReading(device, padState(GameInputGamepadA));
    poll();
    EXPECT_EQ(QYGamepadGetPlayerIndex(slots[0]), -1);
}

// The window controller.

std::vector<XBoxSeen>& controllerEvents() {
    // Static, so the hook, which receives only the controller and the event, can reach it; SetUp
    // clears it.
    static std::vector<XBoxSeen> events;
    return events;
}

void recordControllerEvent(QYWindowController*, QYEvent* event) {
    controllerEvents().push_back(xboxSeen(event));
}

void installRecording(KZClass* cls) {
    // Only the event handler is replaced, so the window's gamepad events land in controllerEvents.
    KZInterface* interface = KZNewInterface(KZSelector_QYWindowController());
    reinterpret_cast<QYWindowControllerInterface*>(interface)->handleEvent = recordControllerEvent;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

KZClass* recordingControllerClass() {
    static KZLazyClass lazy;
    static const KZClassDefinition definition{
        "QYXBoxTestWindowController", QYWindowControllerClass, 0, 0, nullptr, nullptr, installRecording};
    return KZGetLazyClass(&lazy, definition);
}

class WindowPollTest : public ::testing::Test {
protected:
    // The config stays zeroed. The class is registered with it before the window is made directly
    // from a controller.
    void SetUp() override {
        ASSERT_TRUE(Win32StartHeadlessBackEnd());
        KZPushAutoreleasePool();
        QYReportRecorderClear();
        controllerEvents().clear();
        QYWindowControllerRegisterWindowClass(&config);
        controller = newWindow();
    }

    void TearDown() override {
        // other is null unless a test made a second window.
        KZRelease(other);
        KZRelease(controller);
        KZPopAutoreleasePool();
        unplugGameInput();
        Win32StopBackEnd();
    }

    QYWindowController* newWindow() {
        auto* made = static_cast<QYWindowController*>(KZInit(KZAlloc(recordingControllerClass(), 0)));
        EXPECT_NE(QYWindowControllerCreateWindow(made, &config), nullptr);
        return made;
    }

    // The controller's input object, read as the XBox input it is expected to be.
    QYXBoxInput* inputOf() const { return static_cast<QYXBoxInput*>(controller->controllerInput); }

    QYWindowConfig config{};
    QYWindowController* controller = nullptr;
    QYWindowController* other = nullptr;
};

TEST_F(WindowPollTest, SlotsAreXBoxGamepadsAndTheInputFollowsTheOption) {
    for (QYGamepad* gamepad : controller->gamepads)
        EXPECT_EQ(reinterpret_cast<KZObject*>(gamepad)->cls, QYXBoxGamepadClass());
    ASSERT_NE(inputOf(), nullptr);
    EXPECT_EQ(QYXBoxInputGetAPI(inputOf()), QYXBoxInputAPIXInput);
}

TEST_F(WindowPollTest, PollRunsOnlyWhileTheWindowHasTheFocus) {
    other = newWindow();
    // Focus moves to the other window before the poll, so polling this window's gamepads does
    // nothing.
    QYWindowControllerMakeFocused(controller);
    const int pad = XInputFakeConnect();
    XInputFakeSetGamepad(pad, XINPUT_GAMEPAD{XINPUT_GAMEPAD_A, 0, 0, 0, 0, 0, 0});
    QYWindowControllerMakeFocused(other);
    QYWindowControllerPollGamepads(controller);
    EXPECT_EQ(QYGamepadGetPlayerIndex(controller->gamepads[0]), -1);

    // Back in focus, the same held A attaches slot 0, and its press reaches handleEvent.
    QYWindowControllerMakeFocused(controller);
    controllerEvents().clear();
    QYWindowControllerPollGamepads(controller);
    EXPECT_EQ(QYGamepadGetPlayerIndex(controller->gamepads[0]), 0);
    EXPECT_EQ(controllerEvents(), (std::vector<XBoxSeen>{{QYEventGamepadButtonDown, ButtonA, {}, {}}}));

    // Only slot 0 is polled without option 0x100000.
    const int second = XInputFakeConnect();
    XInputFakeSetGamepad(second, XINPUT_GAMEPAD{XINPUT_GAMEPAD_A, 0, 0, 0, 0, 0, 0});
    // Without QYWindowOptionPollAllGamepads the second controller stays unattached; with it, slot
    // 1 takes the controller.
    QYWindowControllerPollGamepads(controller);
    EXPECT_EQ(QYGamepadGetPlayerIndex(controller->gamepads[1]), -1);
    QYWindowControllerSetOptions(controller, controller->options | QYWindowOptionPollAllGamepads);
    QYWindowControllerPollGamepads(controller);
    EXPECT_EQ(QYGamepadGetPlayerIndex(controller->gamepads[1]), 1);
}

TEST_F(WindowPollTest, SwitchingTheOptionRecreatesTheInputAndResetsTheGamepads) {
    QYWindowControllerMakeFocused(controller);
    const int pad = XInputFakeConnect();
    XInputFakeSetGamepad(pad, XINPUT_GAMEPAD{XINPUT_GAMEPAD_A, 0, 0, 0, 0, 0, 0});
    // A attaches slot 0 and stays held in its live state.
    QYWindowControllerPollGamepads(controller);
    QYGamepad* primary = controller->gamepads[0];
    ASSERT_NE(QYGamepadGetLiveButtonState(primary, ButtonA) & QYButtonStateDown, 0);
    // Drains earlier rumble sends, so only the ones the switch makes can be seen.
    XInputFakeTakeRumbles();

    // Turning on QYWindowOptionGameInput replaces the input with a GameInput one and resets the
    // gamepads: the held A is released and a zero rumble goes out through XInput.
    QYWindowControllerSetOptions(controller, controller->options | QYWindowOptionGameInput);
    EXPECT_EQ(QYXBoxInputGetAPI(inputOf()), QYXBoxInputAPIGameInput);
    EXPECT_EQ(QYGamepadGetLiveButtonState(primary, ButtonA) & QYButtonStateDown, 0);
    const std::vector<XInputFakeRumble> silenced = XInputFakeTakeRumbles();
    ASSERT_FALSE(silenced.empty());
    EXPECT_EQ(silenced.back().low, 0);

    // The same option again keeps the input and leaves the gamepads alone.
    QYXBoxInput* gameInput = inputOf();
    // Setting the same options again keeps the same input object and sends nothing.
    QYWindowControllerSetOptions(controller, controller->options);
    EXPECT_EQ(inputOf(), gameInput);
    EXPECT_TRUE(XInputFakeTakeRumbles().empty());

    // Clearing the option brings back XInput.
    QYWindowControllerSetOptions(controller, controller->options & ~QYWindowOptionGameInput);
    EXPECT_EQ(QYXBoxInputGetAPI(inputOf()), QYXBoxInputAPIXInput);
}

TEST_F(WindowPollTest, GameInputControllersAttachThroughTheWindow) {
    // The options are set first, so the window polls through GameInput; focus is required for the
    // poll to run.
    QYWindowControllerSetOptions(controller, controller->options | QYWindowOptionGameInput);
    QYWindowControllerMakeFocused(controller);
    controllerEvents().clear();
    const int device = plugGameInput("Window Pad");
    // B attaches the device, and its display name becomes the slot's name.
    GameInputFakePushReading(device, padState(GameInputGamepadB));
    QYWindowControllerPollGamepads(controller);
    EXPECT_EQ(nameOf(controller->gamepads[0]), "Window Pad");
    EXPECT_EQ(controllerEvents(), (std::vector<XBoxSeen>{{QYEventGamepadButtonDown, ButtonB, {}, {}}}));
}

} // namespace

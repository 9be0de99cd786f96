// The GameInput stand-in under the headless back end: the factory and its failure, the reading
// chain of a device (current, next, nothing newer, a ring that drops its oldest), readings of any
// device, disconnection, device names, states composed from SDL's terms, rumble sent, stopped
// and renewed on the virtual clock, and the reference counts of all three interfaces.
#include "sys/gameinput/GameInput.h"
#include "sys/gameinput/GameInputHeadless.h"
#include "sys/win32/Win32BackEnd.h"
#include "sys/win32/base/Win32Time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Ten to the ninth ticks, the step by which these tests advance the virtual performance counter
// for one second; the rumble test below counts its 59 s and 60 s marks in it.
constexpr LONGLONG second = 1000LL * 1000 * 1000;

// Holds one counted reference and releases it at the end of the scope.
template <typename Interface>
class Held {
public:
    Held() = default;
    // Copying is deleted because two holders of one pointer would each call Release on it.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { reset(); }

    // Releases any held reference before handing out the slot, so an out-parameter call writes
    // into an empty holder and the reference it returns is then owned here; calling put() again on
    // the same holder replaces that reference instead of leaking it.
    Interface** put() {
        reset();
        return &pointer;
    }
    // The pointer is cleared after the release, so a second reset or the destructor does not
    // release it again.
    void reset() {
        if (pointer != nullptr) pointer->Release();
        pointer = nullptr;
    }
    Interface* get() const { return pointer; }
    Interface* operator->() const { return pointer; }

private:
    Interface* pointer = nullptr;
};

// All other fields stay zero; leftX lets a test tell readings apart by something other than the
// buttons, as the ring test does.
GameInputGamepadState withButtons(uint32_t buttons, float leftX = 0.0f) {
    GameInputGamepadState state{};
    state.buttons = buttons;
    state.leftThumbstickX = leftX;
    return state;
}

// EXPECT rather than ASSERT, so a failed read returns the zeroed state and the calling test goes
// on to report its own mismatches.
GameInputGamepadState stateOf(IGameInputReading* reading) {
    GameInputGamepadState state{};
    EXPECT_TRUE(reading->GetGamepadState(&state));
    return state;
}

class FakeGameInput : public ::testing::Test {
protected:
    void SetUp() override {
        // The headless back end must run before the factory, since without it there are no fakes
        // (GameInputFakeConnect returns 0, as the last test checks).
        ASSERT_TRUE(Win32StartHeadlessBackEnd());
        ASSERT_EQ(GameInputCreate(input.put()), S_OK);
        ASSERT_NE(input.get(), nullptr);
    }

    void TearDown() override {
        // The interface is released before the back end stops, the reverse of the order in SetUp.
        input.reset();
        Win32StopBackEnd();
    }

    // The device of the newest reading of any device.
    void newestDevice(Held<IGameInputDevice>& device) {
        Held<IGameInputReading> reading;
        // A null device asks for any device, so right after a connect the newest reading is the
        // reading at rest the new device arrives with, and its device is the one just connected.
        ASSERT_EQ(input->GetCurrentReading(GameInputKindGamepad, nullptr, reading.put()), S_OK);
        // GetDevice hands back a counted reference, which the holder releases.
        reading->GetDevice(device.put());
        ASSERT_NE(device.get(), nullptr);
    }

    Held<IGameInput> input;
};

TEST_F(FakeGameInput, TheFactoryFailsWhenAskedAndRecovers) {
    // Setting the knob back to S_OK below lets the next create succeed; a null out pointer is
    // refused with E_INVALIDARG either way.
    GameInputFakeFailCreate(E_FAIL);
    // A non-null sentinel, never dereferenced, so the check below proves the failed call writes
    // null instead of leaving the pointer as it was.
    IGameInput* failed = reinterpret_cast<IGameInput*>(0x1);
    EXPECT_EQ(GameInputCreate(&failed), E_FAIL);
    EXPECT_EQ(failed, nullptr);
    GameInputFakeFailCreate(S_OK);
    Held<IGameInput> second;
    EXPECT_EQ(GameInputCreate(second.put()), S_OK);
    EXPECT_NE(second.get(), nullptr);
    EXPECT_EQ(GameInputCreate(nullptr), E_INVALIDARG);
}

TEST_F(FakeGameInput, WithoutDevicesThereIsNoReading) {
    // Same sentinel check: with no device connected there is no reading of any device, and the out
    // pointer is set to null.
    IGameInputReading* reading = reinterpret_cast<IGameInputReading*>(0x1);
    EXPECT_EQ(input->GetCurrentReading(GameInputKindGamepad, nullptr, &reading),
              GAMEINPUT_E_READING_NOT_FOUND);
    EXPECT_EQ(reading, nullptr);
    EXPECT_EQ(input->GetCurrentReading(GameInputKindGamepad, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(FakeGameInput, ReadingsChainInOrderUntilNothingIsNewer) {
    const int pad = GameInputFakeConnect("Pad");
    // Connect gives a nonzero handle for the fake, used to push readings to it; 0 would mean no
    // fake was made.
    ASSERT_NE(pad, 0);
    Held<IGameInputDevice> device;
    newestDevice(device);

    Held<IGameInputReading> held;
    // held starts at the device's reading at rest, the first link of the chain walked below.
    ASSERT_EQ(input->GetCurrentReading(GameInputKindGamepad, device.get(), held.put()), S_OK);
    EXPECT_EQ(stateOf(held.get()).buttons, 0u) << "a device arrives with a reading at rest";
    const uint32_t pushed[] = {GameInputGamepadA, GameInputGamepadB,
                               GameInputGamepadA | GameInputGamepadMenu};
    // Three readings pushed in order; GetNextReading must return them one by one in that same
    // order.
    for (const uint32_t buttons : pushed)
        GameInputFakePushReading(pad, withButtons(buttons));

    for (const uint32_t buttons : pushed) {
        Held<IGameInputReading> next;
        ASSERT_EQ(input->GetNextReading(held.get(), GameInputKindGamepad, device.get(), next.put()), S_OK);
        EXPECT_EQ(stateOf(next.get()).buttons, buttons);
        // next carries one reference from GetNextReading; AddRef gives held its own, since put()
        // first releases the previous held reading and next releases its copy when the loop body
        // ends.
        next->AddRef();
        *held.put() = next.get();
    }
    // Past the last pushed reading nothing is newer: not-found, and the sentinel is overwritten
    // with null.
    IGameInputReading* none = reinterpret_cast<IGameInputReading*>(0x1);
    EXPECT_EQ(input->GetNextReading(held.get(), GameInputKindGamepad, device.get(), &none),
              GAMEINPUT_E_READING_NOT_FOUND);
    EXPECT_EQ(none, nullptr);
    // Without a device filter the answer is the same, as no other device is connected.
    EXPECT_EQ(input->GetNextReading(held.get(), GameInputKindGamepad, nullptr, &none),
              GAMEINPUT_E_READING_NOT_FOUND);

    Held<IGameInputReading> current;
    // Pointer identity: the current reading is the very object the chain ended on.
    ASSERT_EQ(input->GetCurrentReading(GameInputKindGamepad, device.get(), current.put()), S_OK);
    EXPECT_EQ(current.get(), held.get()) << "the newest reading is the end of the chain";
    // GameInputKindUnknown finds no reading even though the device has several.
    EXPECT_EQ(input->GetCurrentReading(GameInputKindUnknown, device.get(), &none),
              GAMEINPUT_E_READING_NOT_FOUND);
    // A null reference reading is refused outright.
    EXPECT_EQ(input->GetNextReading(nullptr, GameInputKindGamepad, nullptr, &none), E_INVALIDARG);
}

TEST_F(FakeGameInput, AReferenceThatFellOutOfTheRingLeadsToTheOldestReadingHeld) {
    const int pad = GameInputFakeConnect("Pad");
    Held<IGameInputReading> first;
    ASSERT_EQ(input->GetCurrentReading(GameInputKindGamepad, nullptr, first.put()), S_OK);
    // Forty readings marked by leftThumbstickX = index / 100; with the reading at rest that makes
    // 41, so a ring of 32 drops the 9 oldest (the rest reading and indices 1 to 8) and keeps 9 to
    // 40.
    for (int index = 1; index <= 40; ++index)
        GameInputFakePushReading(pad, withButtons(0, static_cast<float>(index) / 100.0f));
    Held<IGameInputReading> next;
    // first has fallen out of the ring, so its next is the oldest reading still kept, index 9,
    // hence 0.09 below.
    ASSERT_EQ(input->GetNextReading(first.get(), GameInputKindGamepad, nullptr, next.put()), S_OK);
    EXPECT_FLOAT_EQ(stateOf(next.get()).leftThumbstickX, 0.09f) << "the ring holds the last 32 readings";
    EXPECT_EQ(stateOf(first.get()).buttons, 0u) << "a dropped reading stays valid while held";
}

TEST_F(FakeGameInput, AnyDeviceGivesTheNewestReadingAndAnotherDeviceFindsNoNext) {
    const int first = GameInputFakeConnect("First");
    const int second = GameInputFakeConnect("Second");
    // The first device gets X, then the second gets Y below, so the any-device current reading
    // moves to the second.
    GameInputFakePushReading(first, withButtons(GameInputGamepadX));
    Held<IGameInputReading> reading;
    ASSERT_EQ(input->GetCurrentReading(GameInputKindGamepad, nullptr, reading.put()), S_OK);
    EXPECT_EQ(stateOf(reading.get()).buttons, static_cast<uint32_t>(GameInputGamepadX));
    Held<IGameInputDevice> firstDevice;
    reading->GetDevice(firstDevice.put());

    GameInputFakePushReading(second, withButtons(GameInputGamepadY));
    // put() releases the earlier reading, while firstDevice keeps its own reference from
    // GetDevice.
    ASSERT_EQ(input->GetCurrentReading(GameInputKindGamepad, nullptr, reading.put()), S_OK);
    EXPECT_EQ(stateOf(reading.get()).buttons, static_cast<uint32_t>(GameInputGamepadY));
    Held<IGameInputDevice> secondDevice;
    reading->GetDevice(secondDevice.put());
    EXPECT_NE(firstDevice.get(), secondDevice.get());

    Held<IGameInputReading> older;
    // Filtering by the first device still finds its own newest reading, X, though Y is newer
    // overall.
    ASSERT_EQ(input->GetCurrentReading(GameInputKindGamepad, firstDevice.get(), older.put()), S_OK);
    EXPECT_EQ(stateOf(older.get()).buttons, static_cast<uint32_t>(GameInputGamepadX));
    // The first device now has a newer reading (B), yet the next of its reading filtered by the
    // second device is not found: the chain is not followed across devices.
    GameInputFakePushReading(first, withButtons(GameInputGamepadB));
    IGameInputReading* none = nullptr;
    EXPECT_EQ(input->GetNextReading(older.get(), GameInputKindGamepad, secondDevice.get(), &none),
              GAMEINPUT_E_READING_NOT_FOUND);
}

TEST_F(FakeGameInput, ADisconnectedDeviceFailsItsReadingsButHeldObjectsStayValid) {
    const int pad = GameInputFakeConnect("Pad");
    Held<IGameInputDevice> device;
    newestDevice(device);
    Held<IGameInputReading> held;
    ASSERT_EQ(input->GetCurrentReading(GameInputKindGamepad, device.get(), held.put()), S_OK);
    // From here the device's reading calls fail, but the held reading, the device object and its
    // info stay usable.
    GameInputFakeDisconnect(pad);

    IGameInputReading* none = nullptr;
    EXPECT_EQ(input->GetNextReading(held.get(), GameInputKindGamepad, device.get(), &none),
              GAMEINPUT_E_DEVICE_DISCONNECTED);
    EXPECT_EQ(input->GetCurrentReading(GameInputKindGamepad, device.get(), &none),
              GAMEINPUT_E_DEVICE_DISCONNECTED);
    // Without a filter no other device remains, so the answer is not-found rather than a
    // disconnection error.
    EXPECT_EQ(input->GetCurrentReading(GameInputKindGamepad, nullptr, &none), GAMEINPUT_E_READING_NOT_FOUND);
    EXPECT_EQ(stateOf(held.get()).buttons, 0u);
    Held<IGameInputDevice> again;
    // The reading still reports its disconnected device as the same object.
    held->GetDevice(again.put());
    EXPECT_EQ(again.get(), device.get());
    ASSERT_NE(device->GetDeviceInfo()->displayName, nullptr);
    EXPECT_STREQ(device->GetDeviceInfo()->displayName->data, "Pad");
    const GameInputRumbleParams rumble{1.0f, 1.0f, 0.0f, 0.0f};
    // Rumble to a disconnected device is dropped: nothing reaches the rumble log.
    device->SetRumbleState(&rumble);
    EXPECT_TRUE(GameInputFakeTakeRumbles().empty());
}

TEST_F(FakeGameInput, TheDisplayNameIsUtf8WithItsLengthOrAbsent) {
    struct Case {
        const char* name;
        uint32_t bytes;
        uint32_t codePoints;
    };
    // The second name holds one two-byte and one three-byte UTF-8 sequence, so 9 bytes but 6 code
    // points (3 + 1 + 1 + 1); the empty name still gives a string, of length 0.
    const Case cases[] = {{"Pad One", 7, 7}, {"Caf\xC3\xA9 \xE2\x98\x85", 9, 6}, {"", 0, 0}};
    for (const Case& entry : cases) {
        const int pad = GameInputFakeConnect(entry.name);
        Held<IGameInputDevice> device;
        newestDevice(device);
        const GameInputString* name = device->GetDeviceInfo()->displayName;
        ASSERT_NE(name, nullptr) << entry.name;
        EXPECT_EQ(name->sizeInBytes, entry.bytes);
        EXPECT_EQ(name->codePointCount, entry.codePoints);
        EXPECT_EQ(std::string(name->data, name->sizeInBytes), entry.name);
        // The data is NUL-terminated one past sizeInBytes, a byte the length does not count.
        EXPECT_EQ(name->data[name->sizeInBytes], '\0');
        // Disconnected so the next case's newestDevice, which asks for any device, finds the newly
        // connected fake and not this one.
        GameInputFakeDisconnect(pad);
    }
    // A null name gives no display name at all, unlike the empty name above.
    GameInputFakeConnect(nullptr);
    Held<IGameInputDevice> nameless;
    newestDevice(nameless);
    EXPECT_EQ(nameless->GetDeviceInfo()->displayName, nullptr);
}

TEST_F(FakeGameInput, SdlStatesBecomeReadingsOnlyWhenTheyChange) {
    const int pad = GameInputFakeConnect("Pad");
    Held<IGameInputReading> rest;
    ASSERT_EQ(input->GetCurrentReading(GameInputKindGamepad, nullptr, rest.put()), S_OK);

    GameInputFakeSdlState sdl{};
    // -32768 must come out as exactly -1, not -32768 / 32767, and Y axes are inverted: LEFTY 16384
    // gives -16384 / 32767 and RIGHTY -32767 gives +1.
    sdl.axes[SDL_CONTROLLER_AXIS_LEFTX] = -32768;
    sdl.axes[SDL_CONTROLLER_AXIS_LEFTY] = 16384;
    sdl.axes[SDL_CONTROLLER_AXIS_RIGHTX] = 32767;
    sdl.axes[SDL_CONTROLLER_AXIS_RIGHTY] = -32767;
    // Triggers run from 0 to 1: 32767 gives 1, and the negative -100 gives 0.
    sdl.axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT] = 32767;
    sdl.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = -100;
    struct Button {
        SDL_GameControllerButton sdl;
        uint32_t bit;
    };
    // The expected GameInput bits are written as numbers, one per SDL button; each pass presses
    // only that button, so any extra bit fails the check.
    const Button buttons[] = {
        {SDL_CONTROLLER_BUTTON_START, 0x1},
        {SDL_CONTROLLER_BUTTON_BACK, 0x2},
        {SDL_CONTROLLER_BUTTON_A, 0x4},
        {SDL_CONTROLLER_BUTTON_B, 0x8},
        {SDL_CONTROLLER_BUTTON_X, 0x10},
        {SDL_CONTROLLER_BUTTON_Y, 0x20},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x40},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x80},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x100},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x200},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x400},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x800},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x1000},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x2000},
    };
    // The axes stay the same across passes, so each state differs from the last only in its
    // buttons, which is enough to append one reading.
    for (const Button& button : buttons) {
        sdl.buttons = 1u << button.sdl;
        GameInputFakeSetSdlState(pad, sdl);
        Held<IGameInputReading> reading;
        ASSERT_EQ(input->GetCurrentReading(GameInputKindGamepad, nullptr, reading.put()), S_OK);
        const GameInputGamepadState state = stateOf(reading.get());
        EXPECT_EQ(state.buttons, button.bit) << "SDL button " << button.sdl;
        EXPECT_FLOAT_EQ(state.leftThumbstickX, -1.0f);
        EXPECT_FLOAT_EQ(state.leftThumbstickY, -16384.0f / 32767.0f);
        EXPECT_FLOAT_EQ(state.rightThumbstickX, 1.0f);
        EXPECT_FLOAT_EQ(state.rightThumbstickY, 1.0f);
        EXPECT_FLOAT_EQ(state.leftTrigger, 1.0f);
        EXPECT_FLOAT_EQ(state.rightTrigger, 0.0f);
    }
    // The guide button maps to no bit, yet the state still differs from the previous pass, so a
    // reading with buttons 0 is appended.
    sdl.buttons = 1u << SDL_CONTROLLER_BUTTON_GUIDE;
    GameInputFakeSetSdlState(pad, sdl);
    Held<IGameInputReading> last;
    ASSERT_EQ(input->GetCurrentReading(GameInputKindGamepad, nullptr, last.put()), S_OK);
    EXPECT_EQ(stateOf(last.get()).buttons, 0u) << "the guide button has no bit";
    // Setting the identical state again must not add a reading after last.
    GameInputFakeSetSdlState(pad, sdl);
    IGameInputReading* none = nullptr;
    EXPECT_EQ(input->GetNextReading(last.get(), GameInputKindGamepad, nullptr, &none),
              GAMEINPUT_E_READING_NOT_FOUND)
        << "the same state again appends nothing";
}

TEST_F(FakeGameInput, RumbleIsSentClampedStoppedByZerosAndRenewedBeforeSdlsLimit) {
    const int pad = GameInputFakeConnect("Pad");
    Held<IGameInputDevice> device;
    newestDevice(device);
    // highFrequency 1.5 is clamped to 1 and the NaN right trigger becomes 0; lowFrequency and
    // leftTrigger pass unchanged.
    const GameInputRumbleParams strong{0.25f, 1.5f, 0.75f, std::nanf("")};
    device->SetRumbleState(&strong);
    std::vector<GameInputFakeRumble> rumbles = GameInputFakeTakeRumbles();
    ASSERT_EQ(rumbles.size(), 1u);
    EXPECT_EQ(rumbles[0].device, pad);
    EXPECT_FLOAT_EQ(rumbles[0].params.lowFrequency, 0.25f);
    EXPECT_FLOAT_EQ(rumbles[0].params.highFrequency, 1.0f);
    EXPECT_FLOAT_EQ(rumbles[0].params.leftTrigger, 0.75f);
    EXPECT_FLOAT_EQ(rumbles[0].params.rightTrigger, 0.0f);
    // 0xFFFF ms (65.535 s) is the longest duration sent, so a rumble with no end has to be sent
    // again before it runs out.
    EXPECT_EQ(rumbles[0].durationMs, 0xFFFFu);

    IGameInputReading* reading = nullptr;
    // 59 s in, no resend yet; each clock step is followed by a reading request, after which the
    // rumble log is checked.
    Win32AdvanceVirtualPerformanceCounter(59 * second);
    input->GetCurrentReading(GameInputKindGamepad, device.get(), &reading);
    reading->Release();
    EXPECT_TRUE(GameInputFakeTakeRumbles().empty());
    // At 60 s in total the same parameters are sent again, with 5.535 s to spare before the 65.535
    // s limit.
    Win32AdvanceVirtualPerformanceCounter(1 * second);
    input->GetCurrentReading(GameInputKindGamepad, device.get(), &reading);
    reading->Release();
    rumbles = GameInputFakeTakeRumbles();
    ASSERT_EQ(rumbles.size(), 1u) << "renewed well before 65.535 s";
    EXPECT_FLOAT_EQ(rumbles[0].params.lowFrequency, 0.25f);
    EXPECT_EQ(rumbles[0].durationMs, 0xFFFFu);

    const GameInputRumbleParams off{};
    // All zeros stop the rumble: one message with duration 0, and after 120 s more no renewal
    // follows.
    device->SetRumbleState(&off);
    rumbles = GameInputFakeTakeRumbles();
    ASSERT_EQ(rumbles.size(), 1u);
    EXPECT_EQ(rumbles[0].durationMs, 0u);
    Win32AdvanceVirtualPerformanceCounter(120 * second);
    input->GetCurrentReading(GameInputKindGamepad, device.get(), &reading);
    reading->Release();
    EXPECT_TRUE(GameInputFakeTakeRumbles().empty());
}

TEST_F(FakeGameInput, ReferenceCountsFollowAddRefReleaseAndGetDevice) {
    // The fixture's holder owns the only reference, so AddRef gives 2 and Release brings it back
    // to 1.
    EXPECT_EQ(input->AddRef(), 2u);
    EXPECT_EQ(input->Release(), 1u);

    GameInputFakeConnect("Pad");
    IGameInputReading* reading = nullptr;
    ASSERT_EQ(input->GetCurrentReading(GameInputKindGamepad, nullptr, &reading), S_OK);
    // The reading's absolute count is not assumed, only that Release undoes AddRef.
    const ULONG readingCount = reading->AddRef();
    EXPECT_EQ(reading->Release(), readingCount - 1);

    IGameInputDevice* device = nullptr;
    reading->GetDevice(&device);
    // withOne is the count with the first GetDevice reference plus this AddRef, which the next
    // line undoes.
    const ULONG withOne = device->AddRef();
    device->Release();
    IGameInputDevice* again = nullptr;
    reading->GetDevice(&again);
    EXPECT_EQ(again, device);
    // The second GetDevice added one, so AddRef now yields withOne + 1; the releases below drop
    // this AddRef, then again's and the first GetDevice's references, and last the reading.
    EXPECT_EQ(device->AddRef(), withOne + 1) << "GetDevice adds a reference";
    device->Release();
    again->Release();
    device->Release();
    reading->Release();
}

TEST_F(FakeGameInput, ANewStartOfTheBackEndForgetsTheFakesAndTheFailure) {
    GameInputFakeConnect("Pad");
    GameInputFakeFailCreate(E_FAIL);
    // The back end is stopped inside the test; TearDown stops it again after releasing input.
    Win32StopBackEnd();
    EXPECT_EQ(GameInputFakeConnect("Late"), 0) << "no fakes without the headless back end";
    // After the restart the input made in SetUp no longer sees the old fake pad, and the create
    // failure set before the stop no longer applies.
    ASSERT_TRUE(Win32StartHeadlessBackEnd());
    IGameInputReading* none = nullptr;
    EXPECT_EQ(input->GetCurrentReading(GameInputKindGamepad, nullptr, &none), GAMEINPUT_E_READING_NOT_FOUND);
    Held<IGameInput> created;
    EXPECT_EQ(GameInputCreate(created.put()), S_OK);
}

} // namespace

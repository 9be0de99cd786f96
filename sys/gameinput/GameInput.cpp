// The GameInput stand-in's devices, readings and interface. Devices arrive from SDL's controller
// events (handed over by the Win32 stand-in's pump) or from the test fakes. Each call of the
// interface first samples every SDL device and appends a reading to its ring when the state
// changed, so the readings follow what SDL holds; a standing rumble is sent again before SDL's
// rumble limit ends it. The rings live in the device table, not in the devices, so that a reading
// may hold its device without a cycle of references.
#include "sys/gameinput/GameInput.h"

#include "sys/gameinput/GameInputHeadless.h"
#include "sys/win32/Win32BackEnd.h"
#include "sys/win32/Win32Headless.h"
#include "sys/win32/base/Win32Time.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {

// SDL ends a rumble after at most this long (SDL_MAX_RUMBLE_DURATION_MS).
constexpr Uint32 rumbleLimitMs = 0xFFFF;
// A standing rumble is sent again once this much of the limit has passed.
constexpr LONGLONG renewAfterTicks = 60LL * 1000 * 1000 * 1000;
// Readings each device keeps for GetNextReading.
constexpr size_t ringSize = 32;

// readSdl packs SDL buttons as 1 << SDL button number, and compose turns those bits into GameInput
// bits; both use this pairing.
struct ButtonBit {
    SDL_GameControllerButton button;
    uint32_t bit;
};

// Only these fourteen buttons are read. Any SDL button missing here, such as the guide button,
// never shows up in a reading.
constexpr ButtonBit buttonBits[] = {
    {SDL_CONTROLLER_BUTTON_START, GameInputGamepadMenu},
    {SDL_CONTROLLER_BUTTON_BACK, GameInputGamepadView},
    {SDL_CONTROLLER_BUTTON_A, GameInputGamepadA},
    {SDL_CONTROLLER_BUTTON_B, GameInputGamepadB},
    {SDL_CONTROLLER_BUTTON_X, GameInputGamepadX},
    {SDL_CONTROLLER_BUTTON_Y, GameInputGamepadY},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, GameInputGamepadDPadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, GameInputGamepadDPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, GameInputGamepadDPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GameInputGamepadDPadRight},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, GameInputGamepadLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GameInputGamepadRightShoulder},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, GameInputGamepadLeftThumbstick},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, GameInputGamepadRightThumbstick},
};

// 16384 gives about 0.5. -32768 gives slightly below -1 and is clamped to -1.
float stickValue(Sint16 value) {
    return std::clamp(static_cast<float>(value) / 32767.0f, -1.0f, 1.0f);
}

// Negative raw values clamp to 0, and 32767 gives exactly 1.
float triggerValue(Sint16 value) {
    return std::clamp(static_cast<float>(value) / 32767.0f, 0.0f, 1.0f);
}

// SDL's y grows downwards.
GameInputGamepadState compose(const GameInputFakeSdlState& sdl) {
    // Raw Y values are negated, so pushing a stick fully up (raw -32767) reads +1.
    GameInputGamepadState state{};
    for (const ButtonBit& entry : buttonBits)
        if ((sdl.buttons & (1u << entry.button)) != 0) state.buttons |= entry.bit;
    state.leftTrigger = triggerValue(sdl.axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT]);
    state.rightTrigger = triggerValue(sdl.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT]);
    state.leftThumbstickX = stickValue(sdl.axes[SDL_CONTROLLER_AXIS_LEFTX]);
    state.leftThumbstickY = -stickValue(sdl.axes[SDL_CONTROLLER_AXIS_LEFTY]);
    state.rightThumbstickX = stickValue(sdl.axes[SDL_CONTROLLER_AXIS_RIGHTX]);
    state.rightThumbstickY = -stickValue(sdl.axes[SDL_CONTROLLER_AXIS_RIGHTY]);
    return state;
}

// Floats are compared exactly, so even the smallest axis movement counts as a change and produces
// a new reading.
bool sameState(const GameInputGamepadState& a, const GameInputGamepadState& b) {
    return a.buttons == b.buttons && a.leftTrigger == b.leftTrigger && a.rightTrigger == b.rightTrigger &&
           a.leftThumbstickX == b.leftThumbstickX && a.leftThumbstickY == b.leftThumbstickY &&
           a.rightThumbstickX == b.rightThumbstickX && a.rightThumbstickY == b.rightThumbstickY;
}

// Produces the same raw layout the fakes pass in, so SDL devices and GameInputFakeSetSdlState go
// through one compose.
GameInputFakeSdlState readSdl(SDL_GameController* controller) {
    GameInputFakeSdlState sdl{};
    for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis)
        sdl.axes[axis] = SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(axis));
    for (const ButtonBit& entry : buttonBits)
        if (SDL_GameControllerGetButton(controller, entry.button) != 0) sdl.buttons |= 1u << entry.button;
    return sdl;
}

// A test that never takes the rumbles, or a long headless run, keeps only the newest.
void recordFakeRumble(std::vector<GameInputFakeRumble>& rumbles, const GameInputFakeRumble& rumble) {
    // Once 4096 are held, the oldest is erased before the push, so the count never goes past 4096.
    constexpr size_t kept = 4096;
    if (rumbles.size() == kept) rumbles.erase(rumbles.begin());
    rumbles.push_back(rumble);
}

// Returns the raw performance-counter count; sentAt and renewAfterTicks are both in these units.
LONGLONG now() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

// A strength is held to 0..1; one that is not a number is 0.
float unitStrength(float strength) {
    // A NaN fails the > 0 test and becomes 0, as do negatives; 1.5 becomes 1.
    return strength > 0.0f ? std::fmin(strength, 1.0f) : 0.0f;
}

// 0.5 maps to lround(32767.5), which is 32768, and 1 maps to 65535.
Uint16 motorSpeed(float strength) {
    return static_cast<Uint16>(std::lround(unitStrength(strength) * 65535.0f));
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "Pad é" is 6 bytes but 5 code
// points.
uint32_t codePoints(const std::string& utf8) {
    return static_cast<uint32_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char byte) { return (byte & 0xC0) != 0x80; }));
}

// A counted reference; the last Release deletes the object.
class Counted {
public:
    // The count starts at 1, so whoever calls new holds the first reference.
    ULONG addReference() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }
    bool dropReference(ULONG& left) {
        // acq_rel on the decrement lets the thread that reaches 0 see every write other holders
        // made before their releases. Only that one call returns true.
        left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        return left == 0;
    }

private:
    std::atomic<ULONG> references{1};
};

class Device final : public IGameInputDevice {
public:
    // fake is 0 for SDL devices. nameString points into nameText, so nameText must not change
    // afterwards. With no name, displayName stays null because info is zeroed.
    Device(SDL_GameController* sdl, SDL_JoystickID instance, int fake, const char* name)
        : sdl(sdl), instance(instance), fake(fake) {
        if (name == nullptr) return;
        nameText = name;
        nameString =
            GameInputString{static_cast<uint32_t>(nameText.size()), codePoints(nameText), nameText.c_str()};
        info.displayName = &nameString;
    }

    ULONG AddRef() override { return counted.addReference(); }
    ULONG Release() override {
        ULONG left = 0;
        // After delete this, only the local left is read.
        if (counted.dropReference(left)) delete this;
        return left;
    }
    const GameInputDeviceInfo* GetDeviceInfo() override { return &info; }
    void SetRumbleState(const GameInputRumbleParams* params) override;

    // Written under the table's lock: an SDL device loses its controller when it goes away.
    SDL_GameController* sdl;
    const SDL_JoystickID instance;
    const int fake;
    // Cleared by removeEntry. A device a caller keeps after it leaves the table then ignores
    // SetRumbleState.
    bool connected = true;
    // Holds the last clamped strengths; refresh resends them while they are not silent.
    GameInputRumbleParams rumble{};
    LONGLONG sentAt = 0;

private:
    // The private destructor means deletion only happens through Release.
    ~Device() override = default;

    Counted counted;
    std::string nameText;
    GameInputString nameString{};
    GameInputDeviceInfo info{};
};

class Reading final : public IGameInputReading {
public:
    // The reading holds a device reference, dropped in its destructor, so GetDevice still works
    // after the device has left the table.
    Reading(Device* device, uint64_t sequence, const GameInputGamepadState& state)
        : device(device), sequence(sequence), state(state) {
        device->AddRef();
    }

    ULONG AddRef() override { return counted.addReference(); }
    ULONG Release() override {
        ULONG left = 0;
        if (counted.dropReference(left)) delete this;
        return left;
    }
    bool GetGamepadState(GameInputGamepadState* out) override {
        if (out == nullptr) return false;
        *out = state;
        return true;
    }
    void GetDevice(IGameInputDevice** out) override {
        if (out == nullptr) return;
        device->AddRef();
        *out = device;
    }

    Device* const device;
    // Grows across all devices, so that the newest reading of any device is the largest.
    const uint64_t sequence;
    const GameInputGamepadState state;

private:
    ~Reading() override { device->Release(); }

    Counted counted;
};

// A connected device with its ring, oldest reading first; the entry holds a reference to each.
struct Entry {
    Device* device;
    std::deque<Reading*> ring;
};

// A single process-wide table; every member is read and written only under lock.
struct Table {
    std::mutex lock;
    // The back end's start count while one runs, 0 while none does.
    UINT startCount = 0;
    std::vector<Entry> entries;
    // Starts at 1 and is shared by all devices. It is not reset when the back end restarts, so
    // sequences only grow.
    uint64_t nextSequence = 1;
    // Fake numbers start at 1, so GameInputFakeConnect returning 0 always means no device. follow
    // does not reset this either.
    int nextFake = 1;
    HRESULT createFailure = S_OK;
    std::vector<GameInputFakeRumble> rumbles;
};

Table& table() {
    // A function-local static, constructed on first use.
    static Table state;
    return state;
}

void append(Table& state, Entry& entry, const GameInputGamepadState& gamepad) {
    // The new reading's initial reference belongs to the ring. The 33rd push releases the front
    // reading, which lives on only if a caller still holds it.
    entry.ring.push_back(new Reading(entry.device, state.nextSequence++, gamepad));
    if (entry.ring.size() > ringSize) {
        entry.ring.front()->Release();
        entry.ring.pop_front();
    }
}

void appendChange(Table& state, Entry& entry, const GameInputGamepadState& gamepad) {
    // An empty ring always takes the reading; otherwise a state equal to the newest is skipped, so
    // an idle controller adds nothing per call.
    if (!entry.ring.empty() && sameState(gamepad, entry.ring.back()->state)) return;
    append(state, entry, gamepad);
}

void removeEntry(Table& state, std::vector<Entry>::iterator entry) {
    // Clearing sdl takes the device out of openSdlDevice's duplicate check and out of sampling.
    entry->device->connected = false;
    entry->device->sdl = nullptr;
    for (Reading* reading : entry->ring)
        reading->Release();
    // Drops the entry's reference to the device, which may outlive this through readings or
    // callers. erase invalidates the iterator, so every caller returns right after.
    entry->device->Release();
    state.entries.erase(entry);
}

void addEntry(Table& state, Device* device, const GameInputGamepadState& first) {
    // Every device starts with one reading, so GetCurrentReading finds something at once; fakes
    // start from a zeroed state.
    state.entries.push_back(Entry{device, {}});
    append(state, state.entries.back(), first);
}

// Skips joysticks that are not game controllers, and instances that are already open, since
// follow's scan and an added event can report the same controller.
void openSdlDevice(Table& state, int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (const Entry& entry : state.entries)
        if (entry.device->sdl != nullptr && entry.device->instance == instance) return;
    SDL_GameController* opened = SDL_GameControllerOpen(deviceIndex);
    if (opened == nullptr) return;
    auto* device = new Device(opened, instance, 0, SDL_GameControllerName(opened));
    addEntry(state, device, compose(readSdl(opened)));
}

void onControllerEvent(const SDL_ControllerDeviceEvent& event);

// A stop or a new start of the Win32 back end means SDL_Quit closed every SDL controller (and a
// test ended for the fakes): forget all, then take the controllers SDL has already found, whose added
// events may have been pumped before the listener was told of them.
void follow(Table& state) {
    Win32AddControllerListener(onControllerEvent);
    const bool running = Win32SdlBackEndRunning() || Win32HeadlessBackEndRunning();
    const UINT startCount = running ? Win32BackEndStartCount() : 0;
    // Nothing happens while the count is unchanged. Going from 0 to n, from n to 0, or from n to m
    // all reset the table.
    if (startCount == state.startCount) return;
    state.startCount = startCount;
    // Removing from the back means erase never shifts the remaining entries.
    while (!state.entries.empty())
        removeEntry(state, state.entries.end() - 1);
    state.createFailure = S_OK;
    state.rumbles.clear();
    // Under the headless back end there is no SDL scan; fakes arrive only through
    // GameInputFakeConnect.
    if (!Win32SdlBackEndRunning()) return;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index)
        openSdlDevice(state, index);
}

void onControllerEvent(const SDL_ControllerDeviceEvent& event) {
    Table& state = table();
    std::lock_guard<std::mutex> guard(state.lock);
    follow(state);
    // Any other event type is treated as a removal, matched by the joystick instance id against
    // devices that still have a controller.
    if (event.type == SDL_CONTROLLERDEVICEADDED) {
        openSdlDevice(state, event.which);
        return;
    }
    for (auto entry = state.entries.begin(); entry != state.entries.end(); ++entry) {
        SDL_GameController* controller = entry->device->sdl;
        if (controller == nullptr || entry->device->instance != event.which) continue;
        removeEntry(state, entry);
        // The controller is closed only after removeEntry has cleared the device's pointer, so
        // nothing in the table still refers to it.
        SDL_GameControllerClose(controller);
        return;
    }
}

// A durationMs of 0 stops the motors. sentAt is updated for fakes too, so renewal timing is the
// same for both kinds.
void sendRumble(Table& state, Device& device, Uint32 durationMs) {
    const GameInputRumbleParams& rumble = device.rumble;
    if (device.sdl != nullptr) {
        SDL_GameControllerRumble(device.sdl, motorSpeed(rumble.lowFrequency),
                                 motorSpeed(rumble.highFrequency), durationMs);
        SDL_GameControllerRumbleTriggers(device.sdl, motorSpeed(rumble.leftTrigger),
                                         motorSpeed(rumble.rightTrigger), durationMs);
    } else {
        recordFakeRumble(state.rumbles, GameInputFakeRumble{device.fake, rumble, durationMs});
    }
    device.sentAt = now();
}

bool silent(const GameInputRumbleParams& rumble) {
    // Stored strengths are already clamped to 0..1, so this means all four are zero.
    return rumble.lowFrequency <= 0.0f && rumble.highFrequency <= 0.0f && rumble.leftTrigger <= 0.0f &&
           rumble.rightTrigger <= 0.0f;
}

// Follows the back end, samples the SDL devices and renews standing rumbles.
void refresh(Table& state) {
    follow(state);
    const LONGLONG time = now();
    for (Entry& entry : state.entries) {
        if (entry.device->sdl != nullptr) appendChange(state, entry, compose(readSdl(entry.device->sdl)));
        // A rumble is renewed once renewAfterTicks have passed since the last send. A silent one
        // was sent with duration 0 and is never renewed.
        if (!silent(entry.device->rumble) && time - entry.device->sentAt >= renewAfterTicks)
            sendRumble(state, *entry.device, rumbleLimitMs);
    }
}

Entry* entryOf(Table& state, const IGameInputDevice* device) {
    // Matches by pointer, so a device no longer in the table yields null, which the callers report
    // as disconnected.
    for (Entry& entry : state.entries)
        if (entry.device == device) return &entry;
    return nullptr;
}

void Device::SetRumbleState(const GameInputRumbleParams* params) {
    if (params == nullptr) return;
    Table& state = table();
    std::lock_guard<std::mutex> guard(state.lock);
    follow(state);
    if (!connected) return;
    // Strengths are clamped before they are stored and sent, so rumble never holds NaN or values
    // outside 0..1.
    rumble = GameInputRumbleParams{unitStrength(params->lowFrequency), unitStrength(params->highFrequency),
                                   unitStrength(params->leftTrigger), unitStrength(params->rightTrigger)};
    sendRumble(state, *this, silent(rumble) ? 0 : rumbleLimitMs);
}

class Input final : public IGameInput {
public:
    ULONG AddRef() override { return counted.addReference(); }
    ULONG Release() override {
        ULONG left = 0;
        if (counted.dropReference(left)) delete this;
        return left;
    }

    HRESULT GetCurrentReading(uint32_t inputKind, IGameInputDevice* device,
                              IGameInputReading** reading) override {
        if (reading == nullptr) return E_INVALIDARG;
        *reading = nullptr;
        Table& state = table();
        std::lock_guard<std::mutex> guard(state.lock);
        // The refresh happens before any check, so even a refused kind still samples devices and
        // renews rumbles.
        refresh(state);
        if ((inputKind & GameInputKindGamepad) == 0) return GAMEINPUT_E_READING_NOT_FOUND;
        Reading* newest = nullptr;
        if (device != nullptr) {
            const Entry* entry = entryOf(state, device);
            if (entry == nullptr) return GAMEINPUT_E_DEVICE_DISCONNECTED;
            if (!entry->ring.empty()) newest = entry->ring.back();
        } else {
            // With no device given, the newest across all devices wins: if one pad's newest is 7
            // and another's is 9, reading 9 is returned.
            for (const Entry& entry : state.entries)
                if (!entry.ring.empty() &&
                    (newest == nullptr || entry.ring.back()->sequence > newest->sequence))
                    newest = entry.ring.back();
        }
        if (newest == nullptr) return GAMEINPUT_E_READING_NOT_FOUND;
        newest->AddRef();
        *reading = newest;
        return S_OK;
    }

    HRESULT GetNextReading(IGameInputReading* referenceReading, uint32_t inputKind, IGameInputDevice* device,
                           IGameInputReading** reading) override {
        // referenceReading must be one of the Reading objects handed out here.
        if (reading == nullptr || referenceReading == nullptr) return E_INVALIDARG;
        *reading = nullptr;
        // Readings are made only here, so the interface is always ours.
        const auto* reference = static_cast<const Reading*>(referenceReading);
        Table& state = table();
        std::lock_guard<std::mutex> guard(state.lock);
        refresh(state);
        if ((inputKind & GameInputKindGamepad) == 0) return GAMEINPUT_E_READING_NOT_FOUND;
        // A device filter must name the reference's own device; any other device finds nothing.
        if (device != nullptr && device != reference->device) return GAMEINPUT_E_READING_NOT_FOUND;
        const Entry* entry = entryOf(state, reference->device);
        if (entry == nullptr) return GAMEINPUT_E_DEVICE_DISCONNECTED;
        // The ring is in increasing sequence order, so the first newer entry is the next one: ring
        // 5, 8, 12 with reference 8 gives 12. A reference older than the front gets the front.
        for (Reading* held : entry->ring) {
            if (held->sequence <= reference->sequence) continue;
            held->AddRef();
            *reading = held;
            return S_OK;
        }
        return GAMEINPUT_E_READING_NOT_FOUND;
    }

private:
    ~Input() override = default;

    Counted counted;
};

// Runs the change on the fake device's entry when the headless back end runs and the fake exists.
template <typename Change>
void changeFake(int number, Change change) {
    // Only entries with no SDL controller match, and the iterator is passed on so the change may
    // erase the entry.
    Table& state = table();
    std::lock_guard<std::mutex> guard(state.lock);
    follow(state);
    if (!Win32HeadlessBackEndRunning()) return;
    for (auto entry = state.entries.begin(); entry != state.entries.end(); ++entry)
        if (entry->device->sdl == nullptr && entry->device->fake == number) {
            change(state, entry);
            return;
        }
}

} // namespace

HRESULT GameInputCreate(IGameInput** gameInput) {
    if (gameInput == nullptr) return E_INVALIDARG;
    *gameInput = nullptr;
    {
        Table& state = table();
        std::lock_guard<std::mutex> guard(state.lock);
        follow(state);
        // Any failing HRESULT set by GameInputFakeFailCreate is returned. The follow call first
        // means a back-end restart has already cleared it.
        if (state.createFailure < 0) return state.createFailure;
    }
    *gameInput = new Input();
    return S_OK;
}

int GameInputFakeConnect(const char* displayName) {
    Table& state = table();
    std::lock_guard<std::mutex> guard(state.lock);
    follow(state);
    // Returns 0 unless the headless back end runs; numbers otherwise count up from 1.
    if (!Win32HeadlessBackEndRunning()) return 0;
    const int number = state.nextFake++;
    addEntry(state, new Device(nullptr, -1, number, displayName), GameInputGamepadState{});
    return number;
}

void GameInputFakeDisconnect(int device) {
    changeFake(device, [](Table& state, std::vector<Entry>::iterator entry) { removeEntry(state, entry); });
}

void GameInputFakePushReading(int device, const GameInputGamepadState& gamepad) {
    changeFake(device, [&gamepad](Table& state, std::vector<Entry>::iterator entry) {
        // Uses append, so equal states still add readings, unlike GameInputFakeSetSdlState, which
        // skips repeats.
        append(state, *entry, gamepad);
    });
}

void GameInputFakeSetSdlState(int device, const GameInputFakeSdlState& sdl) {
    changeFake(device, [&sdl](Table& state, std::vector<Entry>::iterator entry) {
        appendChange(state, *entry, compose(sdl));
    });
}

void GameInputFakeFailCreate(HRESULT result) {
    Table& state = table();
    std::lock_guard<std::mutex> guard(state.lock);
    follow(state);
    // Ignored unless the headless back end runs; the next restart resets it to S_OK.
    if (Win32HeadlessBackEndRunning()) state.createFailure = result;
}

std::vector<GameInputFakeRumble> GameInputFakeTakeRumbles() {
    Table& state = table();
    std::lock_guard<std::mutex> guard(state.lock);
    follow(state);
    std::vector<GameInputFakeRumble> rumbles;
    // The swap hands over every recorded rumble and leaves the table's list empty.
    rumbles.swap(state.rumbles);
    return rumbles;
}

// The XInput stand-in's slots and calls. Controllers arrive in connection order, from SDL's
// controller events (handed over by the Win32 stand-in's pump) or from the test fakes, and take
// the first free user slot; the packet number follows the composed state, and a standing vibration
// is sent again before SDL's rumble limit ends it.
#include "sys/xinput/XInput.h"

#include "sys/win32/Win32BackEnd.h"
#include "sys/win32/Win32Headless.h"
#include "sys/win32/base/Win32Time.h"
#include "sys/xinput/XInputHeadless.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// SDL ends a rumble after at most this long (SDL_MAX_RUMBLE_DURATION_MS).
constexpr Uint32 rumbleLimitMs = 0xFFFF;
// A standing vibration is sent again once this much of the limit has passed.
constexpr LONGLONG renewAfterTicks = 60LL * 1000 * 1000 * 1000;

struct ButtonBit {
    SDL_GameControllerButton button;
    WORD bit;
};

constexpr ButtonBit buttonBits[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
    {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
    {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
    {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
    {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
    {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
};

// SDL's y grows downwards; negating -32768 would overflow, hence the clamp.
SHORT upwards(Sint16 value) {
    return static_cast<SHORT>(std::clamp(-static_cast<int>(value), -32768, 32767));
}

BYTE triggerByte(Sint16 value) {
    const int clamped = std::clamp(static_cast<int>(value), 0, 32767);
    return static_cast<BYTE>((clamped * 255 + 32767 / 2) / 32767);
}

XINPUT_GAMEPAD compose(const XInputFakeSdlState& sdl) {
    XINPUT_GAMEPAD gamepad{};
    for (const ButtonBit& entry : buttonBits)
        if ((sdl.buttons & (1u << entry.button)) != 0) gamepad.wButtons |= entry.bit;
    gamepad.bLeftTrigger = triggerByte(sdl.axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT]);
    gamepad.bRightTrigger = triggerByte(sdl.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT]);
    gamepad.sThumbLX = sdl.axes[SDL_CONTROLLER_AXIS_LEFTX];
    gamepad.sThumbLY = upwards(sdl.axes[SDL_CONTROLLER_AXIS_LEFTY]);
    gamepad.sThumbRX = sdl.axes[SDL_CONTROLLER_AXIS_RIGHTX];
    gamepad.sThumbRY = upwards(sdl.axes[SDL_CONTROLLER_AXIS_RIGHTY]);
    return gamepad;
}

bool sameGamepad(const XINPUT_GAMEPAD& a, const XINPUT_GAMEPAD& b) {
    return a.wButtons == b.wButtons && a.bLeftTrigger == b.bLeftTrigger &&
           a.bRightTrigger == b.bRightTrigger && a.sThumbLX == b.sThumbLX && a.sThumbLY == b.sThumbLY &&
           a.sThumbRX == b.sThumbRX && a.sThumbRY == b.sThumbRY;
}

// A test that never takes the rumbles, or a long headless run, keeps only the newest.
void recordFakeRumble(std::vector<XInputFakeRumble>& rumbles, const XInputFakeRumble& rumble) {
    constexpr size_t kept = 4096;
    if (rumbles.size() == kept) rumbles.erase(rumbles.begin());
    rumbles.push_back(rumble);
}

LONGLONG now() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

// An SDL controller (by instance id) or a fake (by number), and what the slot has told about it.
struct Controller {
    SDL_GameController* sdl = nullptr;
    SDL_JoystickID instance = -1;
    int fake = 0;
    XINPUT_GAMEPAD fakeGamepad{};
    bool failCapabilities = false;
    int slot = -1;
    bool reported = false;
    XINPUT_GAMEPAD reportedGamepad{};
    DWORD packet = 0;
    XINPUT_VIBRATION vibration{};
    LONGLONG sentAt = 0;
};

struct Slots {
    std::mutex lock;
    // The back end's start count while one runs, 0 while none does.
    UINT startCount = 0;
    // In connection order; those without a slot wait for one.
    std::vector<std::unique_ptr<Controller>> controllers;
    Controller* users[XUSER_MAX_COUNT] = {};
    // A slot whose controller went away answers "not connected" to one query before another
    // controller may take it, so that a caller polling it always sees the disconnection.
    bool vacated[XUSER_MAX_COUNT] = {};
    // Packet numbers grow across every controller, so a new controller in a slot never repeats
    // the number its predecessor last reported.
    DWORD lastPacket = 0;
    int nextFake = 1;
    std::vector<XInputFakeRumble> rumbles;
};

Slots& slots() {
    static Slots state;
    return state;
}

void fillSlots(Slots& state) {
    for (const auto& controller : state.controllers) {
        if (controller->slot >= 0) continue;
        int free = 0;
        while (free < XUSER_MAX_COUNT && (state.users[free] != nullptr || state.vacated[free]))
            ++free;
        if (free == XUSER_MAX_COUNT) return;
        controller->slot = free;
        state.users[free] = controller.get();
    }
}

void addController(Slots& state, std::unique_ptr<Controller> controller) {
    state.controllers.push_back(std::move(controller));
    fillSlots(state);
}

void removeController(Slots& state, const Controller* controller) {
    for (int user = 0; user < XUSER_MAX_COUNT; ++user) {
        if (state.users[user] != controller) continue;
        state.users[user] = nullptr;
        state.vacated[user] = true;
    }
    std::erase_if(state.controllers, [controller](const auto& held) { return held.get() == controller; });
    fillSlots(state);
}

void openSdlController(Slots& state, int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (const auto& controller : state.controllers)
        if (controller->sdl != nullptr && controller->instance == instance) return;
    SDL_GameController* opened = SDL_GameControllerOpen(deviceIndex);
    if (opened == nullptr) return;
    auto controller = std::make_unique<Controller>();
    controller->sdl = opened;
    controller->instance = instance;
    addController(state, std::move(controller));
}

void onControllerEvent(const SDL_ControllerDeviceEvent& event);

// A stop or a new start of the Win32 back end means SDL_Quit closed every SDL controller (and a
// test ended for the fakes): forget all, then take the controllers SDL has already found, whose added
// events may have been pumped before the listener was told of them.
void follow(Slots& state) {
    Win32AddControllerListener(onControllerEvent);
    const bool running = Win32SdlBackEndRunning() || Win32HeadlessBackEndRunning();
    const UINT startCount = running ? Win32BackEndStartCount() : 0;
    if (startCount == state.startCount) return;
    state.startCount = startCount;
    state.controllers.clear();
    std::fill(std::begin(state.users), std::end(state.users), nullptr);
    std::fill(std::begin(state.vacated), std::end(state.vacated), false);
    state.rumbles.clear();
    if (!Win32SdlBackEndRunning()) return;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index)
        openSdlController(state, index);
}

void onControllerEvent(const SDL_ControllerDeviceEvent& event) {
    Slots& state = slots();
    std::lock_guard<std::mutex> guard(state.lock);
    follow(state);
    if (event.type == SDL_CONTROLLERDEVICEADDED) {
        openSdlController(state, event.which);
        return;
    }
    for (const auto& controller : state.controllers) {
        if (controller->sdl == nullptr || controller->instance != event.which) continue;
        SDL_GameControllerClose(controller->sdl);
        removeController(state, controller.get());
        return;
    }
}

void sendRumble(Slots& state, Controller& controller, Uint32 durationMs) {
    const Uint16 low = controller.vibration.wLeftMotorSpeed;
    const Uint16 high = controller.vibration.wRightMotorSpeed;
    if (controller.sdl != nullptr)
        SDL_GameControllerRumble(controller.sdl, low, high, durationMs);
    else
        recordFakeRumble(state.rumbles, XInputFakeRumble{controller.fake, low, high, durationMs});
    controller.sentAt = now();
}

void renewRumbles(Slots& state) {
    const LONGLONG time = now();
    for (Controller* controller : state.users) {
        if (controller == nullptr) continue;
        const XINPUT_VIBRATION& vibration = controller->vibration;
        if (vibration.wLeftMotorSpeed == 0 && vibration.wRightMotorSpeed == 0) continue;
        if (time - controller->sentAt >= renewAfterTicks) sendRumble(state, *controller, rumbleLimitMs);
    }
}

// Takes the lock, follows the back end and renews rumbles; the user's controller or null.
class SlotAccess {
public:
    explicit SlotAccess(DWORD user) : guard(slots().lock) {
        Slots& state = slots();
        follow(state);
        renewRumbles(state);
        if (user >= XUSER_MAX_COUNT) return;
        if (state.vacated[user]) {
            // This query reports the disconnection; a waiting controller may take the slot next.
            state.vacated[user] = false;
            fillSlots(state);
            return;
        }
        controller = state.users[user];
    }

    Controller* controller = nullptr;

private:
    std::lock_guard<std::mutex> guard;
};

XInputFakeSdlState readSdl(SDL_GameController* controller) {
    XInputFakeSdlState sdl{};
    for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis)
        sdl.axes[axis] = SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(axis));
    for (const ButtonBit& entry : buttonBits)
        if (SDL_GameControllerGetButton(controller, entry.button) != 0) sdl.buttons |= 1u << entry.button;
    return sdl;
}

Controller* fakeController(Slots& state, int number) {
    for (const auto& controller : state.controllers)
        if (controller->sdl == nullptr && controller->fake == number) return controller.get();
    return nullptr;
}

// Runs the change on the fake when the headless back end runs and the fake exists.
template <typename Change>
void changeFake(int number, Change change) {
    Slots& state = slots();
    std::lock_guard<std::mutex> guard(state.lock);
    follow(state);
    if (!Win32HeadlessBackEndRunning()) return;
    if (Controller* controller = fakeController(state, number)) change(state, *controller);
}

} // namespace

DWORD XInputGetState(DWORD dwUserIndex, XINPUT_STATE* pState) {
    if (dwUserIndex >= XUSER_MAX_COUNT || pState == nullptr) return ERROR_BAD_ARGUMENTS;
    const SlotAccess access(dwUserIndex);
    Controller* controller = access.controller;
    if (controller == nullptr) return ERROR_DEVICE_NOT_CONNECTED;
    const XINPUT_GAMEPAD gamepad =
        controller->sdl != nullptr ? compose(readSdl(controller->sdl)) : controller->fakeGamepad;
    if (!controller->reported || !sameGamepad(gamepad, controller->reportedGamepad)) {
        controller->reported = true;
        controller->reportedGamepad = gamepad;
        controller->packet = ++slots().lastPacket;
    }
    pState->dwPacketNumber = controller->packet;
    pState->Gamepad = gamepad;
    return ERROR_SUCCESS;
}

DWORD XInputSetState(DWORD dwUserIndex, XINPUT_VIBRATION* pVibration) {
    if (dwUserIndex >= XUSER_MAX_COUNT || pVibration == nullptr) return ERROR_BAD_ARGUMENTS;
    const SlotAccess access(dwUserIndex);
    Controller* controller = access.controller;
    if (controller == nullptr) return ERROR_DEVICE_NOT_CONNECTED;
    controller->vibration = *pVibration;
    const bool stop = pVibration->wLeftMotorSpeed == 0 && pVibration->wRightMotorSpeed == 0;
    sendRumble(slots(), *controller, stop ? 0 : rumbleLimitMs);
    return ERROR_SUCCESS;
}

DWORD XInputGetCapabilities(DWORD dwUserIndex, DWORD dwFlags, XINPUT_CAPABILITIES* pCapabilities) {
    if (dwUserIndex >= XUSER_MAX_COUNT || pCapabilities == nullptr || (dwFlags & ~XINPUT_FLAG_GAMEPAD) != 0)
        return ERROR_BAD_ARGUMENTS;
    const SlotAccess access(dwUserIndex);
    const Controller* controller = access.controller;
    if (controller == nullptr || controller->failCapabilities) return ERROR_DEVICE_NOT_CONNECTED;
    std::memset(pCapabilities, 0, sizeof *pCapabilities);
    pCapabilities->Type = XINPUT_DEVTYPE_GAMEPAD;
    pCapabilities->SubType = XINPUT_DEVSUBTYPE_GAMEPAD;
    return ERROR_SUCCESS;
}

int XInputFakeConnect() {
    Slots& state = slots();
    std::lock_guard<std::mutex> guard(state.lock);
    follow(state);
    if (!Win32HeadlessBackEndRunning()) return 0;
    auto controller = std::make_unique<Controller>();
    controller->fake = state.nextFake++;
    const int number = controller->fake;
    addController(state, std::move(controller));
    return number;
}

void XInputFakeDisconnect(int controller) {
    changeFake(controller, [](Slots& state, Controller& fake) { removeController(state, &fake); });
}

void XInputFakeSetGamepad(int controller, const XINPUT_GAMEPAD& gamepad) {
    changeFake(controller, [&gamepad](Slots&, Controller& fake) { fake.fakeGamepad = gamepad; });
}

void XInputFakeSetSdlState(int controller, const XInputFakeSdlState& sdl) {
    changeFake(controller, [&sdl](Slots&, Controller& fake) { fake.fakeGamepad = compose(sdl); });
}

void XInputFakeFailCapabilities(int controller, bool fail) {
    changeFake(controller, [fail](Slots&, Controller& fake) { fake.failCapabilities = fail; });
}

std::vector<XInputFakeRumble> XInputFakeTakeRumbles() {
    Slots& state = slots();
    std::lock_guard<std::mutex> guard(state.lock);
    follow(state);
    std::vector<XInputFakeRumble> rumbles;
    rumbles.swap(state.rumbles);
    return rumbles;
}

// Fingers of touch screens as touch pointers, and the WM_TOUCH and WM_GESTURE handles. Each finger
// gets the smallest pointer id not held by another finger (the mouse keeps 1) and sends its
// messages to the window where it went down, as Windows captures a touch to that window. An id
// once given answers PT_TOUCH until the back end stops, so that a finger's last message, read
// after the finger is gone, still finds its type.
#include "sys/win32/Win32Touch.h"

#include "sys/win32/Win32Core.h"
#include "sys/win32/Win32Pointer.h"
#include "sys/win32/base/Win32Errors.h"
#include "sys/win32/base/Win32Time.h"

#include <algorithm>
#include <map>
#include <set>

using namespace Win32StandIn;

namespace {

// The one touch screen's handle in TOUCHINPUT.hSource.
const HANDLE touchDevice = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x70C0));
// Open handles beyond this many close the oldest, so that handles nobody closes cannot pile up.
constexpr size_t maximumOpenHandles = 1024;

struct Finger {
    int64_t device;
    int64_t finger;
    UINT32 id;
    HWND window;
    POINT screen;
    bool primary;
};

// A contact of a touch window's WM_TOUCH packets, as its pointer messages reached DefWindowProcW.
struct Contact {
    UINT32 id;
    POINT screen;
    bool primary;
};

// Fingers and contacts belong to the main thread; the handle tables take the lock.
struct TouchState {
    std::vector<Finger> fingers;
    std::set<UINT32> touchIds;
    std::map<HWND, std::vector<Contact>> contacts;
    std::mutex handlesLock;
    std::map<uintptr_t, std::vector<TOUCHINPUT>> touchInputs;
    std::map<uintptr_t, GESTUREINFO> gestures;
    uintptr_t nextHandle = 0x7A000;
};

TouchState& touch() {
    static TouchState state;
    return state;
}

// Under the handles lock: a new handle in the table, closing the oldest when it is full.
template <typename Value>
HANDLE storeHandle(std::map<uintptr_t, Value>& table, Value value) {
    const uintptr_t handle = touch().nextHandle;
    touch().nextHandle += 0x10;
    table.emplace(handle, std::move(value));
    if (table.size() > maximumOpenHandles) table.erase(table.begin());
    return reinterpret_cast<HANDLE>(handle);
}

DWORD messageTime() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return static_cast<DWORD>(counter.QuadPart / 1000000);
}

UINT32 freePointerId() {
    UINT32 id = WIN32_MOUSE_POINTER_ID + 1;
    const auto& fingers = touch().fingers;
    while (
        std::any_of(fingers.begin(), fingers.end(), [id](const Finger& finger) { return finger.id == id; }))
        ++id;
    return id;
}

void postFinger(const Finger& finger, UINT message, WORD flags) {
    if (finger.primary) flags |= POINTER_MESSAGE_FLAG_PRIMARY;
    postTo(finger.window, message, finger.id | (static_cast<WPARAM>(flags) << 16),
           makeLParam(finger.screen.x, finger.screen.y), 0);
}

constexpr WORD contactFlags =
    POINTER_MESSAGE_FLAG_INRANGE | POINTER_MESSAGE_FLAG_INCONTACT | POINTER_MESSAGE_FLAG_FIRSTBUTTON;

TOUCHINPUT touchRecord(const Contact& contact, DWORD flags, DWORD time) {
    TOUCHINPUT record{};
    record.x = contact.screen.x * 100;
    record.y = contact.screen.y * 100;
    record.hSource = touchDevice;
    record.dwID = contact.id;
    record.dwFlags = flags | (contact.primary ? TOUCHEVENTF_PRIMARY : 0);
    record.dwTime = time;
    return record;
}

} // namespace

namespace Win32StandIn {

void translateTouch(HWND window, int64_t device, int64_t finger, TouchPhase phase, int x, int y) {
    const auto record = findWindow(window);
    if (!record) return;
    const POINT screen{record->x + x, record->y + y};
    auto& fingers = touch().fingers;
    const auto found = std::find_if(fingers.begin(), fingers.end(), [&](const Finger& known) {
        return known.device == device && known.finger == finger;
    });
    if (phase == TouchPhase::Down) {
        if (found != fingers.end()) return;
        const Finger added{device, finger, freePointerId(), window, screen, fingers.empty()};
        fingers.push_back(added);
        touch().touchIds.insert(added.id);
        postFinger(added, WM_POINTERDOWN, POINTER_MESSAGE_FLAG_NEW | contactFlags);
        return;
    }
    if (found == fingers.end()) return;
    found->screen = screen;
    if (phase == TouchPhase::Move) {
        postFinger(*found, WM_POINTERUPDATE, contactFlags);
        return;
    }
    const Finger lifted = *found;
    fingers.erase(found);
    postFinger(lifted, WM_POINTERUP, 0);
}

void cancelTouchesOf(HWND window) {
    auto& fingers = touch().fingers;
    for (auto it = fingers.begin(); it != fingers.end();) {
        if (it->window != window) {
            ++it;
            continue;
        }
        const Finger cancelled = *it;
        it = fingers.erase(it);
        postFinger(cancelled, WM_POINTERUP, POINTER_MESSAGE_FLAG_CANCELED);
    }
}

void forgetTouchesOf(HWND window) {
    std::erase_if(touch().fingers, [window](const Finger& finger) { return finger.window == window; });
    touch().contacts.erase(window);
}

bool isTouchPointer(uint32_t pointerId) {
    return touch().touchIds.count(pointerId) != 0;
}

// Every contact still down goes into the packet: the one that changed with its change, the
// others as moves; a cancelled contact ends as an up.
void sendTouchPacket(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const UINT32 id = GET_POINTERID_WPARAM(wParam);
    const POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    auto& contacts = touch().contacts[window];
    auto found = std::find_if(contacts.begin(), contacts.end(),
                              [id](const Contact& contact) { return contact.id == id; });
    DWORD change = 0;
    if (message == WM_POINTERDOWN) {
        if (found == contacts.end()) {
            contacts.push_back(Contact{id, screen, IS_POINTER_PRIMARY_WPARAM(wParam)});
            found = contacts.end() - 1;
        }
        change = TOUCHEVENTF_DOWN | TOUCHEVENTF_INRANGE;
    } else if (message == WM_POINTERUPDATE && found != contacts.end()) {
        change = TOUCHEVENTF_MOVE | TOUCHEVENTF_INRANGE;
    } else if (message == WM_POINTERUP && found != contacts.end()) {
        change = TOUCHEVENTF_UP;
    } else {
        return;
    }
    found->screen = screen;
    const DWORD time = messageTime();
    std::vector<TOUCHINPUT> records;
    records.reserve(contacts.size());
    for (const Contact& contact : contacts)
        records.push_back(
            touchRecord(contact, contact.id == id ? change : TOUCHEVENTF_MOVE | TOUCHEVENTF_INRANGE, time));
    if (change == TOUCHEVENTF_UP) contacts.erase(found);
    if (contacts.empty()) touch().contacts.erase(window);
    const WPARAM count = records.size();
    HANDLE handle = nullptr;
    {
        std::lock_guard<std::mutex> guard(touch().handlesLock);
        handle = storeHandle(touch().touchInputs, std::move(records));
    }
    send(window, WM_TOUCH, count, reinterpret_cast<LPARAM>(handle));
}

void resetPointerInput() {
    TouchState& state = touch();
    state.fingers.clear();
    state.touchIds.clear();
    state.contacts.clear();
    std::lock_guard<std::mutex> guard(state.handlesLock);
    state.touchInputs.clear();
    state.gestures.clear();
}

void closeTouchInputs(HANDLE handle) {
    std::lock_guard<std::mutex> guard(touch().handlesLock);
    touch().touchInputs.erase(reinterpret_cast<uintptr_t>(handle));
}

HANDLE storeGesture(const GESTUREINFO& info) {
    std::lock_guard<std::mutex> guard(touch().handlesLock);
    return storeHandle(touch().gestures, info);
}

void closeGesture(HANDLE handle) {
    std::lock_guard<std::mutex> guard(touch().handlesLock);
    touch().gestures.erase(reinterpret_cast<uintptr_t>(handle));
}

} // namespace Win32StandIn

BOOL GetTouchInputInfo(HTOUCHINPUT hTouchInput, UINT cInputs, PTOUCHINPUT pInputs, int cbSize) {
    if (pInputs == nullptr || cInputs == 0 || cbSize != static_cast<int>(sizeof(TOUCHINPUT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(touch().handlesLock);
    const auto it = touch().touchInputs.find(reinterpret_cast<uintptr_t>(hTouchInput));
    if (it == touch().touchInputs.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const size_t count = std::min<size_t>(cInputs, it->second.size());
    std::copy_n(it->second.begin(), count, pInputs);
    return TRUE;
}

BOOL CloseTouchInputHandle(HTOUCHINPUT hTouchInput) {
    std::lock_guard<std::mutex> guard(touch().handlesLock);
    if (touch().touchInputs.erase(reinterpret_cast<uintptr_t>(hTouchInput)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL GetGestureInfo(HGESTUREINFO hGestureInfo, PGESTUREINFO pGestureInfo) {
    if (pGestureInfo == nullptr || pGestureInfo->cbSize != sizeof(GESTUREINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(touch().handlesLock);
    const auto it = touch().gestures.find(reinterpret_cast<uintptr_t>(hGestureInfo));
    if (it == touch().gestures.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *pGestureInfo = it->second;
    return TRUE;
}

BOOL CloseGestureInfoHandle(HGESTUREINFO hGestureInfo) {
    std::lock_guard<std::mutex> guard(touch().handlesLock);
    if (touch().gestures.erase(reinterpret_cast<uintptr_t>(hGestureInfo)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

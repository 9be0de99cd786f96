// The pointer, touch, raw input and gesture rows of the window procedure: mouse pointers feed the
// mouse routines, touch pointers and WM_TOUCH packets the touchpad and its events with the
// one-finger tap recogniser, raw mouse packets the mouse, and the two-finger tap its own event.
#include "platform/QYEvent.h"
#include "platform/QYKeyboard.h"
#include "platform/QYMouse.h"
#include "platform/QYReport.h"
#include "platform/QYTouch.h"
#include "platform/QYWindowController.h"
#include "platform/QYWindowProcPrivate.h"
#include "runtime/KZData.h"
#include "runtime/KZObject.h"
#include "runtime/KZTime.h"
#include "sys/win32/Win32Displays.h"
#include "sys/win32/Win32Input.h"
#include "sys/win32/Win32Messages.h"
#include "sys/win32/Win32Pointer.h"
#include "sys/win32/Win32RawInput.h"
#include "sys/win32/Win32Touch.h"
#include "sys/win32/Win32Windows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Buttons 0-4, the same bits that QYWindowProcButtonSync and lowestButton use for button i.
constexpr int32_t mouseButtonCount = 5;
// One wheel notch; a wheel delta of 240 becomes 2.0 notches and -120 becomes -1.0, and part-notch
// deltas give fractions.
constexpr float wheelNotch = 120.0f;
// The high word of a pointer message's wParam holds the pointer flags, so this is their top bit,
// the cancelled flag, tested on updates and ups.
constexpr WPARAM pointerCanceledBit = WPARAM{1} << 31;
// A WM_TOUCH packet is read only up to its first 16 records, and the seen and missing lists below
// are bounded by the same number.
constexpr UINT maxTouchRecords = 16;
constexpr UINT rawHeaderSize = 24;
// Far above any packet a device sends; a size beyond it is taken for a damaged packet rather than
// grown into.
constexpr UINT rawPacketLimit = 64 * 1024;
// A touch becomes a tap when it ends less than 1 second after it began and less than 16 client
// pixels from where it began.
constexpr double tapMaxSeconds = 1.0;
constexpr float tapMaxPixels = 16.0f;

enum class Pointer { None, Mouse, Touch };

// The pointer's ID sits in the low word of wParam, and the same ID serves as the touch key on the
// touchpad.
UINT32 pointerID(WPARAM wParam) {
    return GET_POINTERID_WPARAM(wParam);
}

// The kind of the message's pointer, when pointer input is on and Windows knows the pointer.
Pointer pointerOf(QYWindowController* controller, WPARAM wParam) {
    // Either pointer option is enough to ask Windows for the kind, so callers that need a
    // particular option check it themselves; pen and other kinds come back as None and are left
    // unhandled.
    if ((controller->options & (QYWindowOptionPointerMouse | QYWindowOptionPointerTouch)) == 0)
        return Pointer::None;
    POINTER_INPUT_TYPE type{};
    if (!GetPointerType(pointerID(wParam), &type)) return Pointer::None;
    if (type == PT_MOUSE) return Pointer::Mouse;
    if (type == PT_TOUCH) return Pointer::Touch;
    return Pointer::None;
}

// Adds the mouse option to pointerOf's check, so a mouse pointer seen while only the touch option
// is on answers false.
bool pointerMouse(QYWindowController* controller, WPARAM wParam) {
    return (controller->options & QYWindowOptionPointerMouse) != 0 &&
           pointerOf(controller, wParam) == Pointer::Mouse;
}

bool pointerTouch(QYWindowController* controller, WPARAM wParam) {
    return (controller->options & QYWindowOptionPointerTouch) != 0 &&
           pointerOf(controller, wParam) == Pointer::Touch;
}

// Buttons 0-4 from the pointer flags FIRSTBUTTON to FIFTHBUTTON in the high word.
uint32_t buttonsOfPointerFlags(WPARAM wParam) {
    const uint32_t flags = HIWORD(wParam);
    uint32_t mask = 0;
    // Pointer flags 0x10 to 0x100 map to mask bits 0 to 4; for example flags 0x30 (first and
    // second buttons) give mask 0b11.
    for (int32_t button = 0; button < mouseButtonCount; ++button)
        if ((flags & (0x10u << button)) != 0) mask |= 1u << button;
    return mask;
}

// Gives the held button for moves and drags: mask 0b110 gives 1, and an empty mask gives -1,
// meaning no button.
int32_t lowestButton(uint32_t mask) {
    for (int32_t button = 0; button < mouseButtonCount; ++button)
        if ((mask & (1u << button)) != 0) return button;
    return -1;
}

// Converts in place; every caller drops the input when this fails.
bool screenToClient(QYWindowController* controller, POINT* point) {
    return ScreenToClient(controller->hWnd, point) != FALSE;
}

// The signed X and Y macros keep negative coordinates for points left of or above the primary
// screen.
POINT screenPointOf(LPARAM lParam) {
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// The ranges are half-open, so a point on the right or bottom edge lies outside; an unreadable
// client rectangle also answers false.
bool insideClient(QYWindowController* controller, POINT point, RECT* client) {
    if (!GetClientRect(controller->hWnd, client)) return false;
    return point.x >= client->left && point.x < client->right && point.y >= client->top &&
           point.y < client->bottom;
}

Vector2 windowSpace(QYWindowController* controller, POINT point) {
    return QYWindowControllerClientToNormalizedPoint(
        controller, Vector2{static_cast<float>(point.x), static_cast<float>(point.y)});
}

// The event comes back at +1 with the live modifiers and buttons; QYWindowProcDeliver gives up
// that reference.
QYEvent* newEvent(QYWindowController* controller, int32_t type, double time, void* data, void* source) {
    QYEvent* event = QYEventInit(KZAlloc(QYEventClass(), 0), type, time, data, source);
    QYEventSetModifiers(event, QYKeyboardGetLiveModifiers(controller->keyboard));
    QYEventSetMouseButtons(event, QYMouseGetLiveButtons(controller->mouse));
    return event;
}

// Touch state on the touchpad is kept by the callers whether or not this option is on; only the
// event is skipped. The location and number are read from the touchpad, so the touch must still be
// on it.
void raiseTouchEvent(QYWindowController* controller, int32_t type, uint64_t touch, double time) {
    if ((controller->options & QYWindowOptionTouchEvents) == 0) return;
    QYTouchpad* touchpad = controller->touchpad;
    QYEvent* event =
        newEvent(controller, type, time, reinterpret_cast<void*>(static_cast<uintptr_t>(touch)), touchpad);
    QYEventSetLocation(event, QYTouchpadGetLocation(touchpad, touch));
    QYEventSetPreviousLocation(event, QYTouchpadGetPreviousLocation(touchpad, touch));
    QYEventSetTouchID(event, QYTouchpadGetTouchNumber(touchpad, touch));
    QYWindowProcDeliver(controller, event);
}

// The two taps carry no device: only where they happened.
void raiseTapEvent(QYWindowController* controller, int32_t type, Vector2 location, double time) {
    if ((controller->options & QYWindowOptionTapEvents) == 0) return;
    QYEvent* event = newEvent(controller, type, time, nullptr, nullptr);
    QYEventSetLocation(event, location);
    QYEventSetPreviousLocation(event, location);
    QYWindowProcDeliver(controller, event);
}

// A touch may become a tap only when it is the one touch on the touchpad.
void offerTapCandidate(QYWindowController* controller, uint64_t touch, POINT point, double time) {
    // beginTouch adds the touch before this runs, so a count of 1 means the new touch is alone; a
    // second finger clears the candidate, so a two-finger press never ends as a one-finger tap.
    if (QYTouchpadGetCount(controller->touchpad) != 1) {
        controller->tapTouch = 0;
        return;
    }
    // A tapTouch of 0 stands for no candidate.
    controller->tapTouch = static_cast<uintptr_t>(touch);
    controller->tapStartLocation = Vector2{static_cast<float>(point.x), static_cast<float>(point.y)};
    controller->tapStartTime = time;
}

void checkTap(QYWindowController* controller, uint64_t touch, POINT point, double time) {
    // Only the candidate touch is checked; the start location is in client pixels, like point.
    if (controller->tapTouch == 0 || controller->tapTouch != touch) return;
    const float dx = static_cast<float>(point.x) - controller->tapStartLocation.x;
    const float dy = static_cast<float>(point.y) - controller->tapStartLocation.y;
    // From (100,100) to (110,110) is about 14.1 pixels, which makes a tap if under a second; to
    // (112,112) it is about 17.0, which makes no tap.
    if (time - controller->tapStartTime < tapMaxSeconds && std::sqrt(dx * dx + dy * dy) < tapMaxPixels)
        raiseTapEvent(controller, QYEventTap, windowSpace(controller, point), time);
    // The candidate is cleared whether or not the tap fired, so a touch can yield at most one tap.
    controller->tapTouch = 0;
}

void beginTouch(QYWindowController* controller, uint64_t touch, POINT point, double time) {
    // The touchpad takes the touch before the began event, so the event can read its location and
    // number and the tap check counts it.
    QYTouchpadBeginTouch(controller->touchpad, touch, windowSpace(controller, point));
    raiseTouchEvent(controller, QYEventTouchBegan, touch, time);
    offerTapCandidate(controller, touch, point, time);
}

void moveTouch(QYWindowController* controller, uint64_t touch, POINT point, double time) {
    QYTouchpadMoveTouch(controller->touchpad, touch, windowSpace(controller, point));
    raiseTouchEvent(controller, QYEventTouchMoved, touch, time);
}

// The ended event is raised while the touchpad still holds the touch, so that it carries the
// touch's location and number; the tap, if any, follows it.
void endTouch(QYWindowController* controller, uint64_t touch, POINT point, double time) {
    raiseTouchEvent(controller, QYEventTouchEnded, touch, time);
    QYTouchpadEndTouch(controller->touchpad, touch);
    checkTap(controller, touch, point, time);
}

void cancelTouch(QYWindowController* controller, uint64_t touch, double time) {
    // A touch the touchpad does not hold is ignored, so a second cancel for the same pointer
    // raises nothing.
    if (!QYTouchpadHasTouch(controller->touchpad, touch)) return;
    // Any cancel drops the tap candidate, even one for another touch.
    controller->tapTouch = 0;
    raiseTouchEvent(controller, QYEventTouchCancelled, touch, time);
    QYTouchpadCancelTouch(controller->touchpad, touch);
}

void pointerButtonSync(QYWindowController* controller, WPARAM wParam) {
    // Under the raw mouse option, buttons come from WM_INPUT packets, so syncing from pointer
    // flags too would report each change twice.
    if ((controller->options & QYWindowOptionRawMouse) == 0)
        QYWindowProcButtonSync(controller, buttonsOfPointerFlags(wParam));
}

// Answers whether the message was handled.
bool pointerUpdate(QYWindowController* controller, WPARAM wParam, LPARAM lParam) {
    switch (pointerOf(controller, wParam)) {
    case Pointer::Mouse: {
        // pointerOf can answer Mouse when only the touch option is on; this leaves such updates to
        // DefWindowProcW.
        if ((controller->options & QYWindowOptionPointerMouse) == 0) return false;
        // Consumed without moving the mouse: raw packets carry the motion instead.
        if ((controller->options & QYWindowOptionRawMouse) != 0) return true;
        // A button pressed or released while another is held comes as an update (only the first
        // press and the last release are downs and ups), so updates sync the buttons too.
        pointerButtonSync(controller, wParam);
        POINT point = screenPointOf(lParam);
        // The lParam is in screen pixels; when it cannot be converted the move is dropped, but the
        // buttons are already synced.
        if (screenToClient(controller, &point))
            QYWindowProcMouseMove(controller, point.x, point.y, lowestButton(buttonsOfPointerFlags(wParam)));
        return true;
    }
    case Pointer::Touch: {
        if ((controller->options & QYWindowOptionPointerTouch) == 0) return false;
        const double time = KZGetElapsedTime();
        const uint64_t touch = pointerID(wParam);
        // The cancelled flag is checked before anything else; otherwise only touches already begun
        // move, so a touch that went down outside the client area stays ignored.
        if ((wParam & pointerCanceledBit) != 0) {
            cancelTouch(controller, touch, time);
        } else if (QYTouchpadHasTouch(controller->touchpad, touch)) {
            POINT point = screenPointOf(lParam);
            if (screenToClient(controller, &point)) moveTouch(controller, touch, point, time);
        }
        return true;
    }
    case Pointer::None:
        return false;
    }
    return false;
}

bool pointerDown(QYWindowController* controller, WPARAM wParam, LPARAM lParam) {
    if (pointerMouse(controller, wParam)) {
        pointerButtonSync(controller, wParam);
        return true;
    }
    if (!pointerTouch(controller, wParam)) return false;
    POINT point = screenPointOf(lParam);
    RECT client{};
    // A touch begins only inside the client area; one outside is still consumed but never reaches
    // the touchpad.
    if (screenToClient(controller, &point) && insideClient(controller, point, &client))
        beginTouch(controller, pointerID(wParam), point, KZGetElapsedTime());
    return true;
}

bool pointerUp(QYWindowController* controller, WPARAM wParam, LPARAM lParam) {
    if (pointerMouse(controller, wParam)) {
        pointerButtonSync(controller, wParam);
        return true;
    }
    if (!pointerTouch(controller, wParam)) return false;
    const double time = KZGetElapsedTime();
    const uint64_t touch = pointerID(wParam);
    if ((wParam & pointerCanceledBit) != 0) {
        cancelTouch(controller, touch, time);
        return true;
    }
    // Ups for touches that never began are consumed silently.
    if (!QYTouchpadHasTouch(controller->touchpad, touch)) return true;
    POINT point = screenPointOf(lParam);
    RECT client{};
    if (!screenToClient(controller, &point)) return true;
    // A touch lifted outside the client area is cancelled rather than ended, so it raises no ended
    // event and no tap.
    if (insideClient(controller, point, &client))
        endTouch(controller, touch, point, time);
    else
        cancelTouch(controller, touch, time);
    return true;
}

void touchPacket(QYWindowController* controller, WPARAM wParam, LPARAM lParam) {
    auto handle = reinterpret_cast<HTOUCHINPUT>(lParam);
    // The record count is in the low word of wParam and is capped at 16; for example, a packet of
    // 20 reads 16.
    const UINT count = std::min<UINT>(LOWORD(wParam), maxTouchRecords);
    TOUCHINPUT records[maxTouchRecords] = {};
    // When the pointer touch option is on, WM_TOUCH packets are not read, though their handle is
    // still closed below.
    if ((controller->options & QYWindowOptionPointerTouch) == 0 &&
        GetTouchInputInfo(handle, count, records, sizeof(TOUCHINPUT))) {
        const double time = KZGetElapsedTime();
        uint64_t seen[maxTouchRecords] = {};
        int64_t seenCount = 0;
        for (UINT index = 0; index < count; ++index) {
            const TOUCHINPUT& record = records[index];
            if ((record.dwFlags & TOUCHEVENTF_PALM) != 0) continue;
            // TOUCHINPUT coordinates are in hundredths of a screen pixel, so x = 12345 becomes
            // pixel 123.
            POINT point{record.x / 100, record.y / 100};
            RECT client{};
            // Records outside the client area are not marked as seen, so a touch that slides out
            // is cancelled as missing below.
            if (!screenToClient(controller, &point) || !insideClient(controller, point, &client)) continue;
            const uint64_t touch = record.dwID;
            // seenCount never exceeds count, which is at most 16, so it stays within the array.
            seen[seenCount++] = touch;
            if ((record.dwFlags & TOUCHEVENTF_DOWN) != 0)
                beginTouch(controller, touch, point, time);
            else if ((record.dwFlags & TOUCHEVENTF_MOVE) != 0)
                moveTouch(controller, touch, point, time);
            else if ((record.dwFlags & TOUCHEVENTF_UP) != 0)
                endTouch(controller, touch, point, time);
        }
        // A touch the packet no longer carries was lost without an up: cancel it.
        std::vector<uint64_t> missing(static_cast<size_t>(QYTouchpadGetCount(controller->touchpad)));
        // Touches still on the touchpad but not seen in this packet are cancelled; touches ended
        // in this loop have already left the touchpad, so they are not among them.
        const int64_t missingCount = std::min<int64_t>(
            QYTouchpadGetMissingTouches(controller->touchpad, seen, seenCount, missing.data()),
            maxTouchRecords);
        for (int64_t index = 0; index < missingCount; ++index)
            cancelTouch(controller, missing[static_cast<size_t>(index)], time);
    }
    // The handle is closed on every path, whether or not it was read.
    CloseTouchInputHandle(handle);
}

void rawMousePacket(QYWindowController* controller, const RAWMOUSE& raw) {
    QYMouse* mouse = controller->mouse;
    RECT client{};
    bool moved = false;
    Vector2 location{};
    Vector2 delta{};
    // Absolute positions run from 0 to 65535 across the screen or the virtual desktop; for
    // example, lLastX 32768 on a width of 1920 gives 32768 / 65535 × 1920 ≈ 960.
    if ((raw.usFlags & MOUSE_MOVE_ABSOLUTE) != 0) {
        const bool virtualDesktop = (raw.usFlags & MOUSE_VIRTUAL_DESKTOP) != 0;
        const int width = GetSystemMetrics(virtualDesktop ? SM_CXVIRTUALSCREEN : SM_CXSCREEN);
        const int height = GetSystemMetrics(virtualDesktop ? SM_CYVIRTUALSCREEN : SM_CYSCREEN);
        POINT point{static_cast<LONG>(raw.lLastX / 65535.0 * width),
                    static_cast<LONG>(raw.lLastY / 65535.0 * height)};
        if (screenToClient(controller, &point) && insideClient(controller, point, &client)) {
            location = windowSpace(controller, point);
            const Vector2 live = QYMouseGetLiveLocation(mouse);
            // The delta is the move from the mouse's live location, both in window space.
            delta = Vector2{location.x - live.x, location.y - live.y};
            moved = true;
        }
    } else if (raw.lLastX != 0 || raw.lLastY != 0) {
        POINT cursor{};
        if (GetCursorPos(&cursor) && screenToClient(controller, &cursor) &&
            insideClient(controller, cursor, &client)) {
            // insideClient succeeded, so the width and height are at least 1 and the divisions
            // below cannot be by zero.
            const float width = static_cast<float>(client.right - client.left);
            const float height = static_cast<float>(client.bottom - client.top);
            location = windowSpace(controller, cursor);
            // Relative counts are scaled by 2 over the client size, with y negated; 10 counts on
            // an 800-pixel width give 0.025, and 10 counts down on a 600-pixel height give about
            // -0.033.
            delta = Vector2{static_cast<float>(raw.lLastX) * 2.0f / width,
                            -static_cast<float>(raw.lLastY) * 2.0f / height};
            moved = true;
        }
    }
    if (moved) {
        QYMouseSetLocation(mouse, location.x, location.y);
        QYMouseAddDelta(mouse, delta.x, delta.y);
        // The move is reported with the buttons as they were before this packet's button changes,
        // which the loop below applies next.
        const int32_t held = lowestButton(QYMouseGetLiveButtons(mouse));
        if (held < 0)
            QYWindowProcRaiseMouseEvent(controller, QYEventMouseMoved, delta, 0);
        else
            QYWindowProcRaiseMouseEvent(controller, QYEventMouseDragged, delta, held);
    }
    const USHORT flags = raw.usButtonFlags;
    for (int32_t button = 0; button < mouseButtonCount; ++button) {
        // Button i's down flag is 1 << 2i and its up flag is 2 << 2i; for example, button 2 uses
        // 0x10 and 0x20. A packet with both raises the down event first.
        if ((flags & (0x1u << (2 * button))) != 0) {
            QYMouseButtonDown(mouse, button);
            QYWindowProcRaiseMouseEvent(controller, QYEventMouseDown, Vector2{0.0f, 0.0f}, button);
        }
        if ((flags & (0x2u << (2 * button))) != 0) {
            QYMouseButtonUp(mouse, button);
            QYWindowProcRaiseMouseEvent(controller, QYEventMouseUp, Vector2{0.0f, 0.0f}, button);
        }
    }
    // The button data is read as signed, so 0xFF88 gives -120 and -1 notch; it is used only when a
    // wheel flag is set.
    const float notches = static_cast<float>(static_cast<SHORT>(raw.usButtonData)) / wheelNotch;
    if ((flags & RI_MOUSE_WHEEL) != 0) QYWindowProcScroll(controller, 0.0f, notches);
    if ((flags & RI_MOUSE_HWHEEL) != 0) QYWindowProcScroll(controller, notches, 0.0f);
}

void reportWrongRawSize() {
    QYReport(3, 12102, 0, "GetRawInputData did not return the correct data size.");
}

void rawInputPacket(QYWindowController* controller, LPARAM lParam) {
    auto handle = reinterpret_cast<HRAWINPUT>(lParam);
    UINT size = 0;
    // A packet too short for its header or beyond any real packet, or one whose size cannot be
    // had, is as unusable as one that reads back at another size.
    if (GetRawInputData(handle, RID_INPUT, nullptr, &size, rawHeaderSize) != 0 ||
        size < sizeof(RAWINPUTHEADER) || size > rawPacketLimit) {
        reportWrongRawSize();
        return;
    }
    KZData* buffer = controller->rawInputBuffer;
    // The buffer only grows and is reused from one packet to the next.
    if (KZDataGetLength(buffer) < size) KZDataSetLength(buffer, size);
    void* bytes = KZDataGetMutableBytePtr(buffer, 0);
    UINT room = size;
    // The second read must return exactly the size reported before.
    if (bytes == nullptr || GetRawInputData(handle, RID_INPUT, bytes, &room, rawHeaderSize) != size) {
        reportWrongRawSize();
        return;
    }
    RAWINPUTHEADER header{};
    // The header and the RAWMOUSE are copied out of the byte buffer instead of being read in place
    // from it.
    std::memcpy(&header, bytes, sizeof(header));
    // Packets from devices other than a mouse, and mouse packets too short to hold a RAWMOUSE, are
    // dropped without a report.
    if (header.dwType != RIM_TYPEMOUSE || size < sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE)) return;
    // Raw motion is used only under the raw mouse option and while the pointer is inside.
    if ((controller->options & QYWindowOptionRawMouse) == 0 || !controller->mouseInside) return;
    RAWMOUSE raw{};
    std::memcpy(&raw, static_cast<const uint8_t*>(bytes) + sizeof(RAWINPUTHEADER), sizeof(raw));
    rawMousePacket(controller, raw);
}

bool gesture(QYWindowController* controller, LPARAM lParam) {
    auto handle = reinterpret_cast<HGESTUREINFO>(lParam);
    GESTUREINFO info{};
    info.cbSize = sizeof(info);
    // Other gestures, and info that cannot be read, return false; they go to DefWindowProcW and
    // are not closed here.
    if (!GetGestureInfo(handle, &info) || info.dwID != GID_TWOFINGERTAP) return false;
    POINT point{info.ptsLocation.x, info.ptsLocation.y};
    if (screenToClient(controller, &point))
        raiseTapEvent(controller, QYEventTwoFingerTap, windowSpace(controller, point), KZGetElapsedTime());
    CloseGestureInfoHandle(handle);
    return true;
}

} // namespace

bool QYWindowProcHandlePointerAndTouch(QYWindowController* controller, UINT message, WPARAM wParam,
                                       LPARAM lParam, LRESULT* result) {
    // A row answers handled with result 0, or falls to DefWindowProcW; unknown messages return
    // false so the keyboard-and-mouse half can try them.
    HWND window = controller->hWnd;
    bool handled = true;
    switch (message) {
    case WM_INPUT:
        rawInputPacket(controller, lParam);
        break;
    case WM_TOUCH:
        touchPacket(controller, wParam, lParam);
        break;
    case WM_GESTURE:
        handled = gesture(controller, lParam);
        break;
    case WM_NCPOINTERUPDATE:
        // Non-client updates are processed like client ones but are always passed on to
        // DefWindowProcW as well.
        pointerUpdate(controller, wParam, lParam);
        handled = false;
        break;
    case WM_POINTERUPDATE:
        handled = pointerUpdate(controller, wParam, lParam);
        break;
    case WM_POINTERDOWN:
        handled = pointerDown(controller, wParam, lParam);
        break;
    case WM_POINTERUP:
        handled = pointerUp(controller, wParam, lParam);
        break;
    case WM_POINTERENTER:
        // Enter and leave act only for mouse pointers; touch pointers begin and end through down
        // and up.
        handled = pointerMouse(controller, wParam);
        if (handled) QYWindowProcMouseEntered(controller);
        break;
    case WM_POINTERLEAVE:
        handled = pointerMouse(controller, wParam);
        if (handled) QYWindowProcMouseExited(controller);
        break;
    case WM_POINTERWHEEL:
    case WM_POINTERHWHEEL: {
        handled = pointerMouse(controller, wParam);
        // Under the raw mouse option the wheel comes from raw packets, so here it is consumed
        // without scrolling.
        if (!handled || (controller->options & QYWindowOptionRawMouse) != 0) break;
        const float notches = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / wheelNotch;
        if (message == WM_POINTERWHEEL)
            QYWindowProcScroll(controller, 0.0f, notches);
        else
            QYWindowProcScroll(controller, notches, 0.0f);
        break;
    }
    case WM_POINTERROUTEDAWAY:
    case WM_POINTERROUTEDRELEASED:
        // A touch pointer routed to another window can no longer be followed, so it is cancelled.
        handled = pointerTouch(controller, wParam);
        if (handled) cancelTouch(controller, pointerID(wParam), KZGetElapsedTime());
        break;
    default:
        return false;
    }
    *result = handled ? 0 : DefWindowProcW(window, message, wParam, lParam);
    return true;
}

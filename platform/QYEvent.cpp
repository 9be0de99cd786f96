// QYEvent: the event record, its accessors over the shared 8-byte detail, its copy, and the event
// message selectors. The detail is read and written with memcpy, so the meanings that share its
// bytes (key number and repeat, gamepad button, character text) never alias through a union.
#include "platform/QYEvent.h"

#include "platform/QYGraphicsServices.h"
#include "platform/QYVector.h"
#include "runtime/KZClass.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"

#include <cstring>

// A reference-counted event whose fields are plain values, except source and camera, which it
// retains and its finalizer releases. Events are made with KZAlloc and QYEventInit, which zeroes
// every field and sets every dispatch bit. QYEventCopy repeats that and then copies each field,
// and the class's copying interface routes both copy and mutableCopy to it. Most accessors are
// field reads and writes guarded by KZ_CHECK. The detail accessors work at fixed byte offsets, and
// the world conversions ask the camera through QYSeam before falling back to window coordinates.
struct QYEvent {
    KZObject header;
    int32_t type;
    double timestamp;
    void* data;
    void* source; // retained
    void* camera; // retained
    uint32_t dispatchMask;
    uint32_t modifiers;
    uint32_t mouseButtons;
    Vector2 location;
    Vector2 previousLocation;
    Vector2 delta;
    // Bytes 0-3: key, mouse button, touch or stick number. Bytes 4-7 (the second detail): the
    // repeat byte at 4, or the gamepad button number. Character text fills all 8, byte 7 kept 0.
    unsigned char detail[8];
};

namespace {

// The repeat byte and the gamepad button both start here, so writing either one changes what the
// other reads.
constexpr size_t secondDetailOffset = 4;

// Filled by KZGetLazyClass on the first call to QYEventClass.
KZLazyClass eventClass;

// Only source and camera are released; data is stored without a retain, so it is not released
// here.
void QYEventFinalize(void* object) {
    QYEvent* event = static_cast<QYEvent*>(object);
    event->source = KZRelease(event->source);
    event->camera = KZRelease(event->camera);
}

// Adapts QYEventCopy to the void* signature that the copying interface's entries take.
void* copyEvent(void* object) {
    return QYEventCopy(static_cast<QYEvent*>(object));
}

// The class's install hook, the last entry of its definition. It points both copy entries at
// copyEvent, installs the interface, then releases the local reference from KZNewInterface.
void installEventInterfaces(KZClass* cls) {
    KZInterface* copying = KZNewInterface(KZSelector_Copying());
    KZCopyingInterface* copy = reinterpret_cast<KZCopyingInterface*>(copying);
    copy->copy = copyEvent;
    copy->mutableCopy = copyEvent;
    KZInstallInterface(cls, copying);
    KZRelease(copying);
}

// Bytes 0-3 in host byte order. The key code, mouse button, touch and stick getters all read
// through here, so they always agree.
int32_t readFirstDetail(const QYEvent* event) {
    int32_t value;
    std::memcpy(&value, event->detail, sizeof value);
    return value;
}

// Writes bytes 0-3 only, so the repeat byte and gamepad button in bytes 4-7 keep their values.
void writeFirstDetail(QYEvent* event, int32_t value) {
    std::memcpy(event->detail, &value, sizeof value);
}

// The camera's answer is used only when a camera is set and the conversion reports success.
// Otherwise (120, 80) comes back as (120, 80).
Vector2 worldLocation(const QYEvent* event, Vector2 location) {
    Vector2 world;
    if (event->camera != nullptr && QYSeam::QYRenderCameraScreenToWorldPoint(event->camera, location, &world))
        return world;
    return location;
}

// The fallback ray starts at the window point on the z = 0 plane and points along -z. For example,
// (120, 80) gives origin (120, 80, 0) and direction (0, 0, -1).
Ray3 worldRay(const QYEvent* event, Vector2 location) {
    Ray3 ray;
    if (event->camera != nullptr && QYSeam::QYRenderCameraScreenToWorldRay(event->camera, location, &ray))
        return ray;
    return Ray3{location.x, location.y, 0, 0, 0, -1};
}

} // namespace

KZClass* QYEventClass() {
    // The definition has no init function, so whoever allocates must call QYEventInit. Its
    // finalizer is QYEventFinalize and its install hook adds the copying interface.
    static const KZClassDefinition definition{"QYEvent", KZObjectClass,   sizeof(QYEvent),       0,
                                              nullptr,   QYEventFinalize, installEventInterfaces};
    return KZGetLazyClass(&eventClass, definition);
}

QYEvent* QYEventInit(void* object, int32_t type, double timestamp, void* data, void* source) {
    // A NULL answer from KZSuperInit returns before any field is written.
    QYEvent* event = static_cast<QYEvent*>(KZSuperInit(object, KZObjectClass()));
    if (event == nullptr) return nullptr;
    event->type = type;
    event->timestamp = timestamp;
    // Stored as given, without a retain, unlike source on the next line.
    event->data = data;
    event->source = KZRetain(source);
    event->camera = nullptr;
    // All bits set, so a later AND with a mask leaves exactly that mask. For example, 0xFFFFFFFF &
    // 0x5 gives 0x5.
    event->dispatchMask = UINT32_MAX;
    event->modifiers = 0;
    event->mouseButtons = 0;
    event->location = {};
    event->previousLocation = {};
    event->delta = {};
    // A zeroed detail reads as key 0, an empty character text, no repeat and gamepad button 0.
    std::memset(event->detail, 0, sizeof event->detail);
    return event;
}

QYEvent* QYEventCopy(QYEvent* event) {
    if (event == nullptr) return nullptr;
    // Allocated from QYEventClass itself, so the copy is a QYEvent of this class whatever the
    // original's class was.
    QYEvent* copy = static_cast<QYEvent*>(KZAlloc(QYEventClass(), 0));
    if (copy == nullptr) return nullptr;
    // Init retains the source and zeroes the remaining fields; the lines after it overwrite those
    // zeros with the original's values.
    QYEventInit(copy, event->type, event->timestamp, event->data, event->source);
    // Init leaves camera NULL, so the copy takes its own reference here.
    copy->camera = KZRetain(event->camera);
    copy->dispatchMask = event->dispatchMask;
    copy->modifiers = event->modifiers;
    copy->mouseButtons = event->mouseButtons;
    copy->location = event->location;
    copy->previousLocation = event->previousLocation;
    copy->delta = event->delta;
    // The detail is copied as all 8 bytes, so every meaning stored in it survives together.
    std::memcpy(copy->detail, event->detail, sizeof copy->detail);
    return copy;
}

int32_t QYEventGetType(const QYEvent* event) {
    return event != nullptr ? event->type : 0;
}

double QYEventGetTimestamp(const QYEvent* event) {
    return event != nullptr ? event->timestamp : 0.0;
}

void* QYEventGetData(const QYEvent* event) {
    return event != nullptr ? event->data : nullptr;
}

void* QYEventGetSource(const QYEvent* event) {
    return event != nullptr ? event->source : nullptr;
}

void* QYEventGetCamera(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return nullptr;
    return event->camera;
}

uint32_t QYEventGetDispatchMask(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return 0;
    return event->dispatchMask;
}

uint32_t QYEventGetModifiers(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return 0;
    return event->modifiers;
}

uint32_t QYEventGetMouseButtons(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return 0;
    return event->mouseButtons;
}

Vector2 QYEventGetLocation(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return {};
    return event->location;
}

Vector2 QYEventGetPreviousLocation(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return {};
    return event->previousLocation;
}

Vector2 QYEventGetDelta(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return {};
    return event->delta;
}

int32_t QYEventGetKeyCode(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return 0;
    return readFirstDetail(event);
}

int32_t QYEventGetMouseButton(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return 0;
    return readFirstDetail(event);
}

int32_t QYEventGetTouchID(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return 0;
    return readFirstDetail(event);
}

int32_t QYEventGetStick(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return 0;
    return readFirstDetail(event);
}

const char* QYEventGetCharacter(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return "";
    // Borrowed pointer into the event's own detail. It lives as long as the event, and its text
    // changes whenever a detail setter runs.
    return reinterpret_cast<const char*>(event->detail);
}

bool QYEventIsRepeat(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return false;
    // Any non-zero byte counts as a repeat; QYEventSetRepeat itself stores only 0 or 1.
    return event->detail[secondDetailOffset] != 0;
}

int32_t QYEventGetGamepadButton(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return 0;
    int32_t button;
    // Reads bytes 4-7, which include the repeat byte at offset 4.
    std::memcpy(&button, event->detail + secondDetailOffset, sizeof button);
    return button;
}

void QYEventSetCamera(QYEvent* event, void* camera) {
    if (!KZ_CHECK(event != nullptr)) return;
    // Retained before the old one goes, so setting the camera it already holds keeps it alive.
    void* previous = event->camera;
    event->camera = KZRetain(camera);
    KZRelease(previous);
}

void QYEventSetDispatchMask(QYEvent* event, uint32_t mask) {
    if (!KZ_CHECK(event != nullptr)) return;
    event->dispatchMask = mask;
}

void QYEventSetModifiers(QYEvent* event, uint32_t modifiers) {
    if (!KZ_CHECK(event != nullptr)) return;
    event->modifiers = modifiers;
}

void QYEventSetMouseButtons(QYEvent* event, uint32_t buttons) {
    if (!KZ_CHECK(event != nullptr)) return;
    event->mouseButtons = buttons;
}

void QYEventSetLocation(QYEvent* event, Vector2 location) {
    if (!KZ_CHECK(event != nullptr)) return;
    event->location = location;
}

void QYEventSetPreviousLocation(QYEvent* event, Vector2 location) {
    if (!KZ_CHECK(event != nullptr)) return;
    event->previousLocation = location;
}

void QYEventSetDelta(QYEvent* event, Vector2 delta) {
    if (!KZ_CHECK(event != nullptr)) return;
    event->delta = delta;
}

void QYEventSetKeyCode(QYEvent* event, int32_t key) {
    if (!KZ_CHECK(event != nullptr)) return;
    // Same bytes as the mouse button, touch and stick setters, so the last of them written wins.
    writeFirstDetail(event, key);
}

void QYEventSetMouseButton(QYEvent* event, int32_t button) {
    if (!KZ_CHECK(event != nullptr)) return;
    writeFirstDetail(event, button);
}

void QYEventSetTouchID(QYEvent* event, int32_t touch) {
    if (!KZ_CHECK(event != nullptr)) return;
    writeFirstDetail(event, touch);
}

void QYEventSetStick(QYEvent* event, int32_t stick) {
    if (!KZ_CHECK(event != nullptr)) return;
    writeFirstDetail(event, stick);
}

void QYEventSetCharacter(QYEvent* event, const char* text) {
    if (!KZ_CHECK(event != nullptr)) return;
    // Zeroing all 8 bytes first leaves every byte after the text at 0, clears the repeat and
    // gamepad bytes, and leaves an empty text when text is NULL.
    std::memset(event->detail, 0, sizeof event->detail);
    if (text == nullptr) return;
    // Stopping at the text's NUL means a short text is never read past its end.
    const size_t length = strnlen(text, sizeof event->detail - 1);
    // For example, "ab" gives length 2, so the detail holds 'a', 'b' and six zeros; a 10-byte text
    // is cut to its first 7 bytes.
    std::memcpy(event->detail, text, length);
}

void QYEventSetRepeat(QYEvent* event, uint32_t repeat) {
    if (!KZ_CHECK(event != nullptr)) return;
    // For example, a repeat of 5 is stored as 1.
    event->detail[secondDetailOffset] = repeat != 0 ? 1 : 0;
}

void QYEventSetGamepadButton(QYEvent* event, int32_t button) {
    if (!KZ_CHECK(event != nullptr)) return;
    // Overwrites bytes 4-7, including the repeat byte.
    std::memcpy(event->detail + secondDetailOffset, &button, sizeof button);
}

Vector2 QYEventGetWorldLocation(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return {};
    return worldLocation(event, event->location);
}

Vector2 QYEventGetPreviousWorldLocation(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return {};
    return worldLocation(event, event->previousLocation);
}

Ray3 QYEventGetWorldRay(const QYEvent* event) {
    // With a NULL event the Ray3 is value-initialized, so every component is zero.
    if (!KZ_CHECK(event != nullptr)) return {};
    return worldRay(event, event->location);
}

Ray3 QYEventGetPreviousWorldRay(const QYEvent* event) {
    if (!KZ_CHECK(event != nullptr)) return {};
    return worldRay(event, event->previousLocation);
}

// The event selectors as one list of (getter name, type code); QYCursorMoved has no code.
#define QY_EVENT_SELECTORS(X)                                                                                \
    X(QYWindowMoved, QYEventWindowMoved)                                                                     \
    X(QYWindowResized, QYEventWindowResized)                                                                 \
    X(QYWindowGainedFocus, QYEventWindowGainedFocus)                                                         \
    X(QYWindowLostFocus, QYEventWindowLostFocus)                                                             \
    X(QYWindowClose, QYEventWindowClose)                                                                     \
    X(QYKeyDown, QYEventKeyDown)                                                                             \
    X(QYKeyUp, QYEventKeyUp)                                                                                 \
    X(QYKeyCharacter, QYEventKeyCharacter)                                                                   \
    X(QYMouseEntered, QYEventMouseEntered)                                                                   \
    X(QYMouseExited, QYEventMouseExited)                                                                     \
    X(QYMouseMoved, QYEventMouseMoved)                                                                       \
    X(QYMouseDown, QYEventMouseDown)                                                                         \
    X(QYMouseDragged, QYEventMouseDragged)                                                                   \
    X(QYMouseUp, QYEventMouseUp)                                                                             \
    X(QYTouchBegan, QYEventTouchBegan)                                                                       \
    X(QYTouchMoved, QYEventTouchMoved)                                                                       \
    X(QYTouchEnded, QYEventTouchEnded)                                                                       \
    X(QYTouchCancelled, QYEventTouchCancelled)                                                               \
    X(QYScroll, QYEventScroll)                                                                               \
    X(QYGamepadStickMoved, QYEventGamepadStickMoved)                                                         \
    X(QYGamepadButtonDown, QYEventGamepadButtonDown)                                                         \
    X(QYGamepadButtonMoved, QYEventGamepadButtonMoved)                                                       \
    X(QYGamepadButtonUp, QYEventGamepadButtonUp)                                                             \
    X(QYGamepadButtonCancelled, QYEventGamepadButtonCancelled)

// Each getter has its own state, so each selector is made under its own spin flag.
#define QY_DEFINE_EVENT_SELECTOR(getter)                                                                     \
    KZSelector* getter() {                                                                                   \
        static KZLazySelector lazy;                                                                          \
        static const KZSelectorDefinition definition{#getter, sizeof(KZMsgHandler), nullptr, -1};            \
        return KZGetLazySelector(&lazy, definition);                                                         \
    }
// Drops the type code, because a getter's definition needs only its name.
#define QY_DEFINE_CODED_EVENT_SELECTOR(getter, code) QY_DEFINE_EVENT_SELECTOR(getter)

// Defines one getter per entry of the list. QYCursorMoved is defined separately because it is not
// in the list and therefore has no case in the switch below.
QY_EVENT_SELECTORS(QY_DEFINE_CODED_EVENT_SELECTOR)
QY_DEFINE_EVENT_SELECTOR(QYCursorMoved)

KZSelector* QYEventGetSelector(const QYEvent* event) {
    // The switch cases come from the same list as the getters, so a new list entry adds both a
    // getter and its case.
    if (event == nullptr) return nullptr;
    switch (event->type) {
#define QY_EVENT_SELECTOR_CASE(getter, code)                                                                 \
    case code:                                                                                               \
        return getter();
        QY_EVENT_SELECTORS(QY_EVENT_SELECTOR_CASE)
#undef QY_EVENT_SELECTOR_CASE
    default:
        // Codes outside the list, such as QYEventTap (0x802), have no selector.
        return nullptr;
    }
}

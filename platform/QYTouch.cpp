// The touchpad keeps its touches in a runtime list in begin order and finds them by a linear scan:
// a touch screen reports a handful of contacts at most. Every operation runs under the touchpad's
// spin flag, so readers on the tick thread see each change whole.
#include "platform/QYTouch.h"

#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZInterface.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZThreadContext.h"

namespace {

// Filled on the first call of QYTouchClass through KZGetLazyClass; every later call answers the
// same class. touchpadClass does the same for QYTouchpadClass.
KZLazyClass touchClass;
KZLazyClass touchpadClass;

// Adapts QYTouchCopy to the untyped signature the Copying interface expects. It serves as both
// copy and mutableCopy, so a mutable copy of a touch is just another touch.
void* copyTouch(void* touch) {
    return QYTouchCopy(static_cast<const QYTouch*>(touch));
}

// Runs as the install hook of the QYTouch class definition. The reference that KZNewInterface gave
// is released once the interface has been installed on the class.
void installTouchInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_Copying());
    auto* copying = reinterpret_cast<KZCopyingInterface*>(interface);
    copying->copy = copyTouch;
    copying->mutableCopy = copyTouch;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Does no bounds check: the index must lie in 0..count-1, and the caller must hold the touchpad's
// lock.
QYTouch* touchAt(QYTouchpad* touchpad, int64_t index) {
    return static_cast<QYTouch*>(KZListGetObjectAtIndex(touchpad->touches, index));
}

// The index of the first touch with the identifier, or -1.
int64_t findTouch(QYTouchpad* touchpad, uint64_t identifier) {
    // The count is read once, which holds only because the caller keeps the lock for the whole
    // scan. Because a begin removes any touch with the same identifier, at most one entry can
    // match. Example: touches 7 and 9 give 1 for 9 and -1 for 4.
    const int64_t count = KZListGetCount(touchpad->touches);
    for (int64_t index = 0; index < count; ++index) {
        if (touchAt(touchpad, index)->identifier == identifier) return index;
    }
    return -1;
}

// Answers the list's own touch, not a copy, so the pointer may only be used while the lock is
// still held.
QYTouch* findTouchObject(QYTouchpad* touchpad, uint64_t identifier) {
    const int64_t index = findTouch(touchpad, identifier);
    return index < 0 ? nullptr : touchAt(touchpad, index);
}

// Shared by EndTouch and CancelTouch, which differ only in name. Without a touch of that
// identifier, the list is left unchanged and the answer is false.
bool removeTouch(QYTouchpad* touchpad, uint64_t identifier) {
    if (touchpad == nullptr) return false;
    const KZSpinLockGuard guard(&touchpad->lock);
    const int64_t index = findTouch(touchpad, identifier);
    if (index < 0) return false;
    KZListRemoveObjectAtIndex(touchpad->touches, index);
    return true;
}

// A count of 0 never reads the array, so a null array with count 0 answers false. In
// GetMissingTouches this makes every touch count as missing.
bool containsIdentifier(const uint64_t* identifiers, int64_t count, uint64_t identifier) {
    for (int64_t index = 0; index < count; ++index) {
        if (identifiers[index] == identifier) return true;
    }
    return false;
}

} // namespace

// A touch has no init or finalize: whoever allocates one, BeginTouch or QYTouchCopy, sets every
// field itself.
KZClass* QYTouchClass() {
    static const KZClassDefinition definition{"QYTouch", KZObjectClass, sizeof(QYTouch),       0,
                                              nullptr,   nullptr,       installTouchInterfaces};
    return KZGetLazyClass(&touchClass, definition);
}

// The init function is wrapped in a lambda because QYTouchpadInit returns QYTouchpad* rather than
// void*. The finalize function already has the void(void*) shape.
KZClass* QYTouchpadClass() {
    static const KZClassDefinition definition{"QYTouchpad",
                                              KZObjectClass,
                                              sizeof(QYTouchpad),
                                              0,
                                              [](void* object) -> void* { return QYTouchpadInit(object); },
                                              QYTouchpadFinalize,
                                              nullptr};
    return KZGetLazyClass(&touchpadClass, definition);
}

// Takes no lock: a touch handed out is the caller's copy, not the one in the touchpad's list.
uint64_t QYTouchGetID(const QYTouch* touch) {
    return touch == nullptr ? 0 : touch->identifier;
}

Vector2 QYTouchGetLocation(const QYTouch* touch) {
    return touch == nullptr ? Vector2{0, 0} : touch->location;
}

Vector2 QYTouchGetPreviousLocation(const QYTouch* touch) {
    return touch == nullptr ? Vector2{0, 0} : touch->previousLocation;
}

// The copy is only allocated, never passed to KZInit, which matches the class having no init. Its
// header comes from the new allocation, and only the four data fields are copied.
QYTouch* QYTouchCopy(const QYTouch* touch) {
    if (touch == nullptr) return nullptr;
    auto* copy = static_cast<QYTouch*>(KZAlloc(QYTouchClass(), 0));
    if (copy == nullptr) return nullptr;
    copy->identifier = touch->identifier;
    copy->number = touch->number;
    copy->location = touch->location;
    copy->previousLocation = touch->previousLocation;
    return copy;
}

// Numbering starts at 1. The list made here is owned by the touchpad until QYTouchpadFinalize
// releases it.
QYTouchpad* QYTouchpadInit(void* object) {
    auto* touchpad = static_cast<QYTouchpad*>(object);
    if (touchpad == nullptr) return nullptr;
    touchpad->touches = KZInit(KZAlloc(KZMutableListClass(), 0));
    touchpad->nextNumber = 1;
    return touchpad;
}

void QYTouchpadFinalize(void* object) {
    auto* touchpad = static_cast<QYTouchpad*>(object);
    if (touchpad == nullptr) return;
    touchpad->touches = KZRelease(touchpad->touches);
}

// Any old touch with this identifier is removed before the emptiness check. Re-beginning the only
// touch therefore restarts numbering at 1. Example: begin 7 (1), begin 9 (2), end 7, begin 11 (3);
// end 9, end 11, begin 5 (1).
bool QYTouchpadBeginTouch(QYTouchpad* touchpad, uint64_t identifier, Vector2 location) {
    if (touchpad == nullptr) return false;
    const KZSpinLockGuard guard(&touchpad->lock);
    const int64_t existing = findTouch(touchpad, identifier);
    if (existing >= 0) KZListRemoveObjectAtIndex(touchpad->touches, existing);
    if (KZListGetCount(touchpad->touches) == 0) touchpad->nextNumber = 1;
    auto* touch = static_cast<QYTouch*>(KZAlloc(QYTouchClass(), 0));
    // When allocation fails, an old touch with this identifier has already been removed.
    if (touch == nullptr) return false;
    touch->identifier = identifier;
    touch->number = touchpad->nextNumber++;
    touch->location = location;
    touch->previousLocation = location;
    // Appending and then releasing hands the allocation's reference to the list, which becomes the
    // touch's holder.
    KZListAppendObject(touchpad->touches, touch);
    KZRelease(touch);
    return true;
}

bool QYTouchpadMoveTouch(QYTouchpad* touchpad, uint64_t identifier, Vector2 location) {
    if (touchpad == nullptr) return false;
    const KZSpinLockGuard guard(&touchpad->lock);
    QYTouch* touch = findTouchObject(touchpad, identifier);
    if (touch == nullptr) return false;
    // Keeps one step of history. After a begin at A and moves to B and then C, the previous
    // location is B and the location is C.
    touch->previousLocation = touch->location;
    touch->location = location;
    return true;
}

bool QYTouchpadEndTouch(QYTouchpad* touchpad, uint64_t identifier) {
    return removeTouch(touchpad, identifier);
}

bool QYTouchpadCancelTouch(QYTouchpad* touchpad, uint64_t identifier) {
    return removeTouch(touchpad, identifier);
}

bool QYTouchpadHasTouch(QYTouchpad* touchpad, uint64_t identifier) {
    if (touchpad == nullptr) return false;
    const KZSpinLockGuard guard(&touchpad->lock);
    return findTouch(touchpad, identifier) >= 0;
}

int32_t QYTouchpadGetTouchNumber(QYTouchpad* touchpad, uint64_t identifier) {
    if (touchpad == nullptr) return -1;
    const KZSpinLockGuard guard(&touchpad->lock);
    const QYTouch* touch = findTouchObject(touchpad, identifier);
    // The uint32 number is cast to int32 so that -1 can mean no touch.
    return touch == nullptr ? -1 : static_cast<int32_t>(touch->number);
}

Vector2 QYTouchpadGetLocation(QYTouchpad* touchpad, uint64_t identifier) {
    if (touchpad == nullptr) return Vector2{0, 0};
    const KZSpinLockGuard guard(&touchpad->lock);
    return QYTouchGetLocation(findTouchObject(touchpad, identifier));
}

Vector2 QYTouchpadGetPreviousLocation(QYTouchpad* touchpad, uint64_t identifier) {
    if (touchpad == nullptr) return Vector2{0, 0};
    const KZSpinLockGuard guard(&touchpad->lock);
    return QYTouchGetPreviousLocation(findTouchObject(touchpad, identifier));
}

// The copy is made under the lock, so later moves of the live touch do not change what the caller
// holds.
QYTouch* QYTouchpadCopyTouch(QYTouchpad* touchpad, uint64_t identifier) {
    if (touchpad == nullptr) return nullptr;
    const KZSpinLockGuard guard(&touchpad->lock);
    return static_cast<QYTouch*>(KZAutorelease(QYTouchCopy(findTouchObject(touchpad, identifier))));
}

int64_t QYTouchpadGetCount(QYTouchpad* touchpad) {
    if (touchpad == nullptr) return 0;
    const KZSpinLockGuard guard(&touchpad->lock);
    return KZListGetCount(touchpad->touches);
}

uint64_t QYTouchpadGetIDAtIndex(QYTouchpad* touchpad, int64_t index) {
    if (touchpad == nullptr) return 0;
    const KZSpinLockGuard guard(&touchpad->lock);
    // An out-of-range index gives 0, which cannot be told apart from a real identifier 0.
    if (index < 0 || index >= KZListGetCount(touchpad->touches)) return 0;
    return touchAt(touchpad, index)->identifier;
}

void* QYTouchpadCopyTouches(QYTouchpad* touchpad, const uint64_t* identifiers, int64_t count) {
    if (touchpad == nullptr || identifiers == nullptr || count <= 0) return nullptr;
    // The list is made before the lock is taken, so the allocation happens outside the spin. A
    // repeated identifier in the array appends the same touch twice.
    void* list = KZAutorelease(KZInit(KZAlloc(KZMutableListClass(), 0)));
    const KZSpinLockGuard guard(&touchpad->lock);
    for (int64_t index = 0; index < count; ++index) {
        if (QYTouch* touch = findTouchObject(touchpad, identifiers[index])) KZListAppendObject(list, touch);
    }
    return list;
}

int64_t QYTouchpadGetMissingTouches(QYTouchpad* touchpad, const uint64_t* identifiers, int64_t count,
                                    uint64_t* missing) {
    if (touchpad == nullptr || missing == nullptr) return 0;
    // A negative count or a null array is treated as 0, so every touch in progress is written.
    // Example: touches 7, 9 and 11 with the array {9} write 7 and 11 and answer 2.
    if (identifiers == nullptr || count < 0) count = 0;
    const KZSpinLockGuard guard(&touchpad->lock);
    const int64_t touches = KZListGetCount(touchpad->touches);
    int64_t written = 0;
    for (int64_t index = 0; index < touches; ++index) {
        const uint64_t identifier = touchAt(touchpad, index)->identifier;
        if (!containsIdentifier(identifiers, count, identifier)) missing[written++] = identifier;
    }
    return written;
}

void QYTouchpadSnapshot(QYTouchpad*) {}

void QYTouchpadReset(QYTouchpad*) {}

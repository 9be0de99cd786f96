// The controller input: the interface a window controller chose (XInput or GameInput), the
// wrapper that holds an attached GameInput device with its last reading, and the two polls that
// bind controllers to gamepad slots and walk their new state into them.
#include "platform/QYXBoxInput.h"

#include "platform/QYReport.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZInterface.h"
#include "runtime/KZTime.h"
#include "sys/gameinput/GameInput.h"
#include "sys/xinput/XInput.h"

#include <algorithm>

namespace {

// Storage for the two lazily built classes below, filled on the first call to their class
// functions.
KZLazyClass inputClass;
KZLazyClass deviceClass;

// Codes carried by the reports in QYXBoxInputInitWithAPI.
constexpr uint32_t invalidAPICode = 1006;
constexpr uint32_t gameInputCreateCode = 12111;

QYGamepadInterface* interfaceOf(QYGamepad* gamepad) {
    return reinterpret_cast<QYGamepadInterface*>(KZGetInterface(gamepad, KZSelector_QYGamepad()));
}

// The slots the poll may bind: a slot of another gamepad class has none of the binding fields,
// so it is left out as if it were missing.
class Slots {
public:
    Slots(QYGamepad* const* slots, int32_t count) {
        // A null array reads as zero slots, and the clamp keeps every index within slots_; every
        // user of Slots skips the null entries.
        count_ = slots == nullptr ? 0 : std::clamp(count, 0, QY_MAX_GAMEPADS);
        for (int32_t i = 0; i < count_; ++i) {
            QYGamepad* slot = slots[i];
            slots_[i] = slot != nullptr && KZIsKindOfClass(slot, QYXBoxGamepadClass())
                            ? reinterpret_cast<QYXBoxGamepad*>(slot)
                            : nullptr;
        }
    }

    int32_t count() const { return count_; }
    // Not bounds-checked: i must be below count().
    QYXBoxGamepad* operator[](int32_t i) const { return slots_[i]; }

private:
    // Entries keep their positions, so an index found here is also the player index passed on
    // attach.
    QYXBoxGamepad* slots_[QY_MAX_GAMEPADS] = {};
    int32_t count_ = 0;
};

// The slot bound to the user, else the first slot not bound to any user; -1 for none.
int32_t xinputSlotFor(const Slots& slots, uint32_t user) {
    // With slot 0 bound to user 1 and slot 1 free, user 0 gets slot 1 and user 1 gets slot 0;
    // within one poll a free slot is offered to each unbound user in turn, and once one attaches
    // the next free slot is offered instead.
    for (int32_t i = 0; i < slots.count(); ++i) {
        if (slots[i] != nullptr && slots[i]->xinputAttached && slots[i]->xinputUser == user) return i;
    }
    for (int32_t i = 0; i < slots.count(); ++i) {
        if (slots[i] != nullptr && !slots[i]->xinputAttached) return i;
    }
    return -1;
}

void pollXInput(const Slots& slots, const QYGamepadEventTarget* target, double time) {
    for (uint32_t user = 0; user < XUSER_MAX_COUNT; ++user) {
        const int32_t index = xinputSlotFor(slots, user);
        if (index < 0) continue;
        QYXBoxGamepadPollXInput(slots[index], target, user, index, time);
        // Rumble follows the poll, so a slot attached in this pass gets its motors at once; an
        // unattached slot returns early.
        QYXBoxGamepadApplyXInputRumble(slots[index], time);
    }
}

// Walks the device's readings since the held one, then falls back to its current reading; a device
// without any is gone. The wrapper is held for the walk, since an event listener may reset the
// slot and so drop it.
void pollGameInputDevice(IGameInput* gameInput, QYXBoxGamepad* slot, const QYGamepadEventTarget* target,
                         double time) {
    // Needs a bound slot, which pollGameInput ensures; the extra reference keeps the wrapper alive
    // even if a listener disconnects the slot.
    auto* wrapper = static_cast<QYXBoxInputDevice*>(KZRetain(slot->gameInputDevice));
    // Stops once the slot no longer holds this wrapper, so readings are never applied to a slot
    // that has been unbound or rebound.
    while (wrapper->lastReading != nullptr && slot->gameInputDevice == wrapper) {
        IGameInputReading* next = nullptr;
        const HRESULT result =
            gameInput->GetNextReading(wrapper->lastReading, GameInputKindGamepad, wrapper->device, &next);
        // Every newer reading is applied in order, so a press and release between two polls both
        // raise events; the old reading is released and the new one held.
        if (result >= 0 && next != nullptr) {
            QYXBoxGamepadApplyGameInputReading(slot, target, next, time);
            wrapper->lastReading->Release();
            wrapper->lastReading = next;
            continue;
        }
        // READING_NOT_FOUND means the walk has caught up, so rumble is sent and the held reading
        // kept; any other failure drops it, so the fallback below runs.
        if (result == GAMEINPUT_E_READING_NOT_FOUND) {
            QYXBoxGamepadApplyGameInputRumble(slot, time);
        } else {
            wrapper->lastReading->Release();
            wrapper->lastReading = nullptr;
        }
        break;
    }
    // Falls back to the current reading, or disconnects the slot when the device has none; the
    // disconnect releases the slot's reference, while the one taken above keeps the wrapper until
    // the release at the end.
    if (wrapper->lastReading == nullptr && slot->gameInputDevice == wrapper) {
        IGameInputReading* current = nullptr;
        if (gameInput->GetCurrentReading(GameInputKindGamepad, wrapper->device, &current) >= 0 &&
            current != nullptr) {
            QYXBoxGamepadApplyGameInputReading(slot, target, current, time);
            QYXBoxGamepadApplyGameInputRumble(slot, time);
            // Releases any reading the wrapper still holds before the current one replaces it.
            if (wrapper->lastReading != nullptr) wrapper->lastReading->Release();
            wrapper->lastReading = current;
        } else {
            interfaceOf(&slot->gamepad)->disconnect(&slot->gamepad);
        }
    }
    KZRelease(wrapper);
}

// A free slot takes the device of the newest reading of any device, or the slot already bound to
// that device reads it again.
void attachGameInput(IGameInput* gameInput, const Slots& slots, const QYGamepadEventTarget* target,
                     double time) {
    IGameInputReading* reading = nullptr;
    // A null device asks for the newest gamepad reading across all devices.
    if (gameInput->GetCurrentReading(GameInputKindGamepad, nullptr, &reading) < 0 || reading == nullptr)
        return;
    IGameInputDevice* device = nullptr;
    // The device reference returned here is released at the end.
    reading->GetDevice(&device);
    int32_t index = -1;
    for (int32_t i = 0; i < slots.count() && index < 0; ++i) {
        if (slots[i] != nullptr && slots[i]->gameInputDevice != nullptr &&
            slots[i]->gameInputDevice->device == device)
            index = i;
    }
    for (int32_t i = 0; i < slots.count() && index < 0; ++i) {
        if (slots[i] != nullptr && slots[i]->gameInputDevice == nullptr) index = i;
    }
    // When the attach is refused, a free slot stays unbound and the apply and rumble calls return
    // early; a slot already bound to the device is refused too, but still reads the reading again.
    if (index >= 0 && device != nullptr) {
        QYXBoxGamepadAttachGameInputDevice(slots[index], reading, device, index);
        QYXBoxGamepadApplyGameInputReading(slots[index], target, reading, time);
        QYXBoxGamepadApplyGameInputRumble(slots[index], time);
    }
    if (device != nullptr) device->Release();
    reading->Release();
}

void pollGameInput(IGameInput* gameInput, const Slots& slots, const QYGamepadEventTarget* target,
                   double time) {
    if (gameInput == nullptr) return;
    // Non-QYXBoxGamepad positions are null and count as free, so attachGameInput may run and find
    // no slot.
    int32_t free = slots.count();
    for (int32_t i = 0; i < slots.count(); ++i) {
        if (slots[i] != nullptr && slots[i]->gameInputDevice != nullptr) free -= 1;
    }
    for (int32_t i = 0; i < slots.count(); ++i) {
        if (slots[i] != nullptr && slots[i]->gameInputDevice != nullptr)
            pollGameInputDevice(gameInput, slots[i], target, time);
    }
    // New devices are looked for only after every bound device has been walked, and only while a
    // position is not bound.
    if (free > 0) attachGameInput(gameInput, slots, target, time);
}

} // namespace

KZClass* QYXBoxInputClass() {
    static const KZClassDefinition definition{"QYXBoxInput",
                                              KZObjectClass,
                                              sizeof(QYXBoxInput),
                                              0,
                                              [](void* object) -> void* { return QYXBoxInputInit(object); },
                                              QYXBoxInputFinalize,
                                              nullptr};
    return KZGetLazyClass(&inputClass, definition);
}

KZClass* QYXBoxInputDeviceClass() {
    static const KZClassDefinition definition{
        "QYXBoxInputDevice",
        KZObjectClass,
        sizeof(QYXBoxInputDevice),
        0,
        [](void* object) -> void* { return QYXBoxInputDeviceInit(object); },
        QYXBoxInputDeviceFinalize,
        nullptr};
    return KZGetLazyClass(&deviceClass, definition);
}

QYXBoxInput* QYXBoxInputInit(void* object) {
    return QYXBoxInputInitWithAPI(object, QYXBoxInputAPIXInput);
}

QYXBoxInput* QYXBoxInputInitWithAPI(void* object, int32_t api) {
    auto* input = static_cast<QYXBoxInput*>(KZSuperInit(object, KZObjectClass()));
    if (input == nullptr) return nullptr;
    // The API is stored before it is checked; a poll with any value other than the two APIs does
    // nothing.
    input->api = api;
    if (api == QYXBoxInputAPIGameInput) {
        IGameInput* gameInput = nullptr;
        const HRESULT result = GameInputCreate(&gameInput);
        // A negative HRESULT is a failure; it is printed as unsigned hex, and gameInput is left
        // untouched.
        if (result < 0) {
            QYReport(QYReportLevelWarning, gameInputCreateCode, 0,
                     "Failed to create a GameInput device. (error %lX)",
                     static_cast<unsigned long>(static_cast<uint32_t>(result)));
        } else {
            input->gameInput = gameInput;
        }
    } else if (api != QYXBoxInputAPIXInput) {
        QYReport(QYReportLevelFatal, invalidAPICode, 0, "Invalid XBox Input API %d", api);
    }
    return input;
}

void QYXBoxInputFinalize(void* object) {
    auto* input = static_cast<QYXBoxInput*>(object);
    if (input->gameInput != nullptr) input->gameInput->Release();
    input->gameInput = nullptr;
}

int32_t QYXBoxInputGetAPI(QYXBoxInput* input) {
    return input != nullptr ? input->api : 0;
}

void QYXBoxInputPoll(QYXBoxInput* input, QYGamepad* const* slots, int32_t count,
                     const QYGamepadEventTarget* target) {
    if (input == nullptr) return;
    // One timestamp is read for the whole poll, so every event and rumble envelope in it shares
    // the same time.
    const double time = KZGetElapsedTime();
    // The slot view is rebuilt on every poll, so the caller may change the array between polls.
    const Slots bound(slots, count);
    if (input->api == QYXBoxInputAPIXInput) {
        pollXInput(bound, target, time);
    } else if (input->api == QYXBoxInputAPIGameInput) {
        pollGameInput(input->gameInput, bound, target, time);
    }
}

QYXBoxInputDevice* QYXBoxInputDeviceInit(void* object) {
    return static_cast<QYXBoxInputDevice*>(KZSuperInit(object, KZObjectClass()));
}

void QYXBoxInputDeviceFinalize(void* object) {
    auto* wrapper = static_cast<QYXBoxInputDevice*>(object);
    if (wrapper->lastReading != nullptr) wrapper->lastReading->Release();
    if (wrapper->device != nullptr) wrapper->device->Release();
    wrapper->lastReading = nullptr;
    wrapper->device = nullptr;
}

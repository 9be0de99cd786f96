// Waking the threads that wait for a named event, and the animated sprites' frame events that
// raise such names.
#include "game/GameEvents.h"

#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxAnimatedSprite.h"
#include "sprig/vm/PuxSprigScheduler.h"

#include <cstdint>
#include <cstring>

namespace {

// Facing prefixes of event names: an animation played toward a side raises "front/step" and the
// like, and a waiter names only "step".
constexpr const char* FacingPrefixes[] = {"front/", "back/", "right/", "left/"};

const char* withoutFacingPrefix(const char* name) {
    for (const char* prefix : FacingPrefixes) {
        const size_t length = std::strlen(prefix);
        if (std::strncmp(name, prefix, length) == 0) return name + length;
    }
    return name;
}

struct EventTrigger {
    const void* source;
    const char* name;
    int32_t woken;
};

void wakeIfWaiting(PuxSprigThreadInfo* record, void* context) {
    auto* trigger = static_cast<EventTrigger*>(context);
    if (record->breakKind != PuxSprigBreakUntilEvent) return;
    // An event wait keeps the source it listens to (if any) as its wait object.
    if (record->waitObject != nullptr && record->waitObject != trigger->source) return;
    auto* waited = dynamic_cast<PuxString*>(record->eventName);
    if (waited == nullptr || std::strcmp(waited->cString(), trigger->name) != 0) return;
    record->breakTime = -1.0f;
    trigger->woken++;
}

} // namespace

int32_t GameTriggerEvent(const void* source, PuxString* name) {
    if (name == nullptr) return 0;
    EventTrigger trigger = {source, withoutFacingPrefix(name->cString()), 0};
    PuxSprigForEachThreadInfo(wakeIfWaiting, &trigger);
    return trigger.woken;
}

void GameInstallAnimationEvents() {
    PuxAnimatedSprite::setEventHandler([](uint64_t boundValue, PuxString* name) {
        GameTriggerEvent(reinterpret_cast<const void*>(static_cast<uintptr_t>(boundValue)), name);
    });
}

// The achievement service. Marks wait in a queue until the frame's syncAchievements applies them
// to the "achievements" dictionary of the private store, saves it, mirrors the progress to Steam
// and tells the scripts. An achievement without a Steam statistic is set on Steam only when it is
// done, so a many-step achievement does not unlock there at its first step.
#include "engine/app/PuxAchievements.h"

#include "engine/app/PuxServiceScriptKeys.h"
#include "engine/app/PuxSteam.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "sprig/vm/PuxScriptCall.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t notifyEveryMark = -9999;
const char* const storeKey = "achievements";

PuxAchievementsQuitFunction quitFunction = nullptr;

// A copy of the stored dictionary, or a new one: the store's own object is replaced, never
// changed in place, so a save under way never sees it half-changed.
PuxDictionary* storedAchievements() {
    PuxDictionary* stored = PuxPrivatePreferences()->getObject(storeKey, nullptr);
    return stored != nullptr ? PuxDictionaryWithDictionary(stored) : PuxNew<PuxDictionary>();
}

PuxDictionary* definitionOf(PuxString* name) {
    PuxObject* definition = name != nullptr ? achievementDefinitions()->objectForKey(name) : nullptr;
    return static_cast<PuxDictionary*>(definition);
}

void setCount(PuxDictionary* stored, PuxString* name, int32_t count) {
    stored->set(name, PuxNumberWithInt(count));
}

// Mirrors a mark to Steam: a statistic follows every mark, a plain achievement only its unlock.
void mirrorToSteam(PuxDictionary* definition, PuxString* name, int32_t count, bool done) {
    if (done || definition->stringForKey("stat", nullptr) != nullptr)
        PuxSteam::setStatOrAchievement(name, count);
}

} // namespace

AchievementCache::AchievementCache(PuxString* name, PuxString* item)
    : name(PuxRetain(name)), item(PuxRetain(item)) {}

AchievementCache::~AchievementCache() {
    PuxRelease(name);
    PuxRelease(item);
}

PuxDictionary* achievementDefinitions() {
    static PuxDictionary* definitions = PuxMakeImmortal(new PuxDictionary());
    return definitions;
}

PuxList<AchievementCache*>* achievementUpdateQueue() {
    static PuxList<AchievementCache*>* queue = PuxMakeImmortal(new PuxList<AchievementCache*>());
    return queue;
}

PuxObject* registerAchievement(PuxString* name, PuxDictionary* table) {
    if (name == nullptr || table == nullptr || table->objectForCStringKey("desc") == nullptr) {
        PuxLogWarning("Achivement %@ define missing data", name);
        return PuxErrorFromStatus(1);
    }
    PuxDictionary* definition = PuxNew<PuxDictionary>();
    definition->set(PuxStringIntern("name"), name);
    definition->set(PuxStringIntern("desc"), table->stringForKey("desc", nullptr));
    PuxString* stat = table->stringForKey("stat", nullptr);
    if (stat != nullptr) definition->set(PuxStringIntern("stat"), stat);
    definition->set(PuxStringIntern("total"), PuxNumberWithInt(table->intForKey("total", 1)));
    achievementDefinitions()->set(name, definition);
    return PuxErrorFromStatus(0);
}

PuxObject* queueAchievementUpdate(PuxString* name, PuxString* item) {
    if (name == nullptr) return PuxErrorFromStatus(1);
    AchievementCache* mark = PuxNewKept<AchievementCache>(name, item);
    achievementUpdateQueue()->addObject(mark);
    PuxRelease(mark);
    return PuxErrorFromStatus(0);
}

PuxObject* syncAchievements() {
    if (achievementDefinitions()->count() == 0) return PuxErrorFromStatus(1);
    PuxDictionary* stored = storedAchievements();
    PuxList<AchievementCache*>* queue = achievementUpdateQueue();
    while (queue->head != nullptr) {
        PuxRef<AchievementCache> mark(queue->head->object);
        queue->removeObject(mark.get());
        PuxString* name = mark->name;
        PuxDictionary* definition = definitionOf(name);
        if (definition == nullptr) continue;
        const int32_t current = stored->intForKey(name->cString(), 0);
        if (current == -1 && std::strcmp(name->cString(), "test") != 0) continue;
        const int32_t total = definition->intForKey("total", 0);

        bool done = false;
        int32_t progress = 0;
        if (mark->item != nullptr) {
            PuxString* collectionKey = PuxStringWithFormat("%@_collect", name);
            PuxDictionary* collected = stored->dictionaryForKey(collectionKey->cString(), nullptr);
            PuxDictionary* set =
                collected != nullptr ? PuxDictionaryWithDictionary(collected) : PuxNew<PuxDictionary>();
            set->set(mark->item, PuxNumberWithInt(1));
            const int32_t count = set->count();
            done = count >= total;
            mirrorToSteam(definition, name, count, done);
            stored->set(collectionKey, set);
            setCount(stored, name, done ? -1 : count);
        } else if (current >= 0) {
            const int32_t count = current + 1;
            done = count >= total;
            setCount(stored, name, done ? -1 : count);
            mirrorToSteam(definition, name, count, done);
            progress = count;
        } else {
            progress = current;
        }

        PuxUserPrefs* store = PuxPrivatePreferences();
        store->setObject(storeKey, stored);
        store->save(0);
        // Later marks work on their own copy, so the store keeps what it was just given.
        stored = PuxDictionaryWithDictionary(stored);

        if (total == notifyEveryMark || done) {
            PuxString* description = definition->stringForKey("desc", nullptr);
            PuxCallServiceCallback(PuxScriptCall()
                                       .text(name)
                                       .text(description != nullptr ? description->cString() : "Unknown")
                                       .number(total)
                                       .number(progress + 1),
                                   PuxServiceCallback::ReceiveAchievement);
        }
    }
    return PuxErrorFromStatus(0);
}

float storedAchievementProgress(PuxString* name) {
    PuxDictionary* definition = definitionOf(name);
    if (definition == nullptr) return 0.0f;
    PuxDictionary* stored = PuxPrivatePreferences()->getObject(storeKey, nullptr);
    PuxObject* value = stored != nullptr ? stored->objectForKey(name) : nullptr;
    if (value == nullptr || !value->isIntegerNumber()) return 0.0f;
    const int32_t count = value->intValue();
    if (count == -1) return 1.0f;
    // A script may register a total of 0 or less, and a hand-edited store may hold a count past
    // the total: the answer stays a fraction, never NaN.
    const int32_t total = definition->intForKey("total", 0);
    if (total <= 0) return 0.0f;
    return std::clamp(float(count) / float(total), 0.0f, 1.0f);
}

PuxObject* initAchievements() {
    PuxSteam::createAchievements();
    return PuxErrorFromStatus(0);
}

void resetAchievements() {
    PuxUserPrefs* store = PuxPrivatePreferences();
    store->removeKey(storeKey);
    store->save(0);
    PuxSteam::resetAllStats();
    if (quitFunction != nullptr) quitFunction();
}

void unlockStoredAchievement(PuxString* name, bool unlocked) {
    PuxDictionary* stored = storedAchievements();
    if (unlocked) setCount(stored, name, -1);
    PuxPrivatePreferences()->setObject(storeKey, stored);
    if (unlocked)
        PuxCallServiceCallback(PuxScriptCall().text(name).number(1).number(0),
                               PuxServiceCallback::ReceiveUpdateAchievement);
}

void storeAchievementProgress(PuxString* name, int32_t value) {
    PuxDictionary* stored = storedAchievements();
    setCount(stored, name, value);
    PuxPrivatePreferences()->setObject(storeKey, stored);
    PuxCallServiceCallback(PuxScriptCall().text(name).number(0).number(value),
                           PuxServiceCallback::ReceiveUpdateAchievement);
}

void PuxAnalyticsEvent(const char*, const char*) {}

void PuxSetAchievementsQuit(PuxAchievementsQuitFunction quit) {
    quitFunction = quit;
}

// The achievement service: definitions made by the scripts, marks queued by the scripts and
// applied once per frame, progress kept in the private preference store under "achievements"
// and mirrored to Steam. The scripts hear of changes through _receiveAchievement and
// _receiveUpdateAchievement. Main thread only.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstdint>

class PuxDictionary;
class PuxString;
template <class T>
class PuxList;

// One queued mark: an achievement and, for a collection, the item.
class AchievementCache : public PuxObject {
public:
    AchievementCache(PuxString* name, PuxString* item);
    ~AchievementCache() override;
    PuxString* name;
    PuxString* item;
};

// Name to definition {"name", "desc", "stat" (optional), "total"}; lives for the process.
PuxDictionary* achievementDefinitions();
// The marks waiting for the next syncAchievements, first in first out.
PuxList<AchievementCache*>* achievementUpdateQueue();

PuxObject* registerAchievement(PuxString* name, PuxDictionary* table);
PuxObject* queueAchievementUpdate(PuxString* name, PuxString* item);
PuxObject* syncAchievements();
float storedAchievementProgress(PuxString* name);
PuxObject* initAchievements();
void resetAchievements();
void unlockStoredAchievement(PuxString* name, bool unlocked);
void storeAchievementProgress(PuxString* name, int32_t value);
void PuxAnalyticsEvent(const char* eventName, const char* parameters);

// What resetAchievements ends with: the application's quit, which the application installs when
// it is constructed. Null, and the default, do nothing.
using PuxAchievementsQuitFunction = void (*)();
void PuxSetAchievementsQuit(PuxAchievementsQuitFunction quit);

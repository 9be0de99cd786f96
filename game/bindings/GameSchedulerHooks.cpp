// The names of the wait kinds, written once as a table, and the still-waiting test.
#include "game/bindings/GameSchedulerHooks.h"

#include "engine/app/PuxSound.h"
#include "game/GameScene.h"
#include "game/world/Entity.h"
#include "sprig/vm/PuxSprigScheduler.h"

namespace {

struct BreakKindName {
    int32_t kind;
    const char* name;
};

constexpr BreakKindName BreakKindNames[] = {
    {PuxSprigBreakUntilEvent, "BREAKEVENT"}, {GameBreakSound, "BREAKSOUND"},
    {GameBreakInputOff, "BREAKINPUTOFF"},    {GameBreakTalking, "BREAKTALKING"},
    {GameBreakWalking, "BREAKWALKING"},      {GameBreakQuibing, "BREAKQUIBING"},
    {GameBreakAnimating, "BREAKANIMATING"},  {GameBreakCamera, "BREAKCAMERA"},
    {GameBreakCutscene, "BREAKCUTSCENE"},
};

// An entity walks while its move has a step or it follows a path. One that has left the game
// (removed, or purged from the registry) never moves again, so a wait on it ends.
bool entityWalking(int32_t entityId) {
    Entity* entity = Entity::findById(entityId);
    if (entity == nullptr || entity->removed != 0) return false;
    return entity->vector.x != 0 || entity->vector.y != 0 || entity->path != nullptr;
}

} // namespace

const char* GameBreakReasonName(PuxSprigThreadInfo* record) {
    if (record == nullptr) return nullptr;
    for (const BreakKindName& entry : BreakKindNames)
        if (entry.kind == record->breakKind) return entry.name;
    return nullptr;
}

bool GameBreakStillWaiting(PuxSprigThreadInfo* record) {
    if (record == nullptr) return false;
    GameScene* scene = CurrentGameScene;
    switch (record->breakKind) {
    case GameBreakSound:
        return record->waitId != 0 && PuxSoundInstanceExists(record->waitId);
    case GameBreakInputOff:
        return scene != nullptr && (scene->inputDelayFrames != 0 ||
                                    (scene->inputState & (InputMouse | InputKeys | InputButtons)) == 0);
    case GameBreakWalking:
        return entityWalking(record->waitId);
    case GameBreakQuibing:
        return scene != nullptr && scene->dialogue != nullptr;
    case GameBreakCamera:
        return scene != nullptr && scene->isCameraBusy();
    default:
        return false;
    }
}

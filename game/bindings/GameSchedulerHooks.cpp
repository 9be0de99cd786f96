// The names of the wait kinds, written once as a table, and the still-waiting test.
#include "game/bindings/GameSchedulerHooks.h"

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

} // namespace

const char* GameBreakReasonName(PuxSprigThreadInfo* record) {
    if (record == nullptr) return nullptr;
    for (const BreakKindName& entry : BreakKindNames)
        if (entry.kind == record->breakKind) return entry.name;
    return nullptr;
}

bool GameBreakStillWaiting(PuxSprigThreadInfo* record) {
    return false;
}

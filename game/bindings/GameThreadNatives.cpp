// The thread-control natives: waits on game state, events, user data, quit and restart.
//
// A wait is written into the calling thread's scheduler record and the thread suspends; the
// scheduler resumes it once GameBreakStillWaiting stops holding it (or, for an event, once the
// event arrives or its time runs out). An event wait keeps its name as the record's event name
// and the source it listens to as its wait object (none: any trigger wakes it). A walking wait
// keeps its entity's id, not the entity: a record may outlive the script machine, and an entity
// must not, since it holds its script table.
#include "game/GameEvents.h"
#include "game/GameScene.h"
#include "game/bindings/GameNativeConventions.h"
#include "game/bindings/GameNativeFamilies.h"
#include "game/bindings/GameSchedulerHooks.h"
#include "game/world/Entity.h"
#include "game/world/GameEntityFromStack.h"

#include "engine/app/PuxBaseApp.h"
#include "engine/app/PuxPackFiles.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxString.h"
#include "sprig/vm/PuxSprigScheduler.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

namespace {

// Seconds an event wait lasts before it gives up with a warning.
constexpr float EventWaitSeconds = 10.0f;

// The calling thread's scheduler record. A thread that was not started as a scheduled thread has
// none: the script error is reported and the native returns without waiting.
PuxSprigThreadInfo* waitRecord(Sprig::Thread* thread, const char* waitName) {
    PuxSprigThreadInfo* record = PuxSprigFindThreadInfo(thread);
    if (record == nullptr)
        Sprig::threadError(thread, GameNativeErrorCode,
                           "Calling %s() in function not started with startthread().", waitName);
    return record;
}

// Starts a wait of the kind: no event name, no wait object, the id given, no frames or time left.
void beginWait(PuxSprigThreadInfo* record, int32_t kind, int32_t waitId = 0) {
    record->breakKind = kind;
    PuxAssign(record->eventName, nullptr);
    PuxAssign(record->waitObject, nullptr);
    record->waitId = waitId;
    record->breakCount = 0;
    record->breakTime = 0.0f;
}

// The waits that test first: a condition that does not hold lets the script go on in this frame.
int32_t waitWhileHolding(Sprig::Thread* thread, PuxSprigThreadInfo* record) {
    if (!GameBreakStillWaiting(record)) {
        record->breakKind = PuxSprigBreakNone;
        return 0;
    }
    thread->suspend();
    return 0;
}

int32_t breakwhilesoundNative(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxSprigThreadInfo* record = waitRecord(thread, "breaksound");
    if (record == nullptr) return 0;
    beginWait(record, GameBreakSound, Sprig::argInt(thread, -1, 0));
    thread->suspend();
    return 0;
}

int32_t breakwhilewalkingNative(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxSprigThreadInfo* record = waitRecord(thread, "breakwhilewalking");
    if (record == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -1, true);
    if (entity == nullptr) return 0;
    beginWait(record, GameBreakWalking, entity->id);
    return waitWhileHolding(thread, record);
}

int32_t breakwhileinputoffNative(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxSprigThreadInfo* record = waitRecord(thread, "breakwhileinputoff");
    if (record == nullptr) return 0;
    beginWait(record, GameBreakInputOff);
    return waitWhileHolding(thread, record);
}

int32_t breakwhilequibingNative(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxSprigThreadInfo* record = waitRecord(thread, "breakwhilequibing");
    if (record == nullptr) return 0;
    beginWait(record, GameBreakQuibing);
    return waitWhileHolding(thread, record);
}

// Gives up at least one frame, even when the camera is idle.
int32_t breakwhilecameraNative(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxSprigThreadInfo* record = waitRecord(thread, "breakwhilecamera");
    if (record == nullptr) return 0;
    beginWait(record, GameBreakCamera);
    thread->suspend();
    return 0;
}

// breakuntilevent(name): only the one-argument form names its event; with more arguments the wait
// is for the empty name.
int32_t breakuntileventNative(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    PuxSprigThreadInfo* record = waitRecord(thread, "breakuntilevent");
    if (record == nullptr) return 0;
    PuxString* name = count == 1 ? GameStringFromStack(thread, -1) : PuxEmptyString();
    beginWait(record, PuxSprigBreakUntilEvent);
    PuxAssign(record->eventName, name);
    record->breakTime = EventWaitSeconds;
    thread->suspend();
    return 0;
}

// triggerevent(name): how many threads woke. A value that is no string names the empty event, as
// breakuntilevent reads it.
int32_t triggereventNative(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return Sprig::pushInt(thread, GameTriggerEvent(nullptr, GameStringFromStack(thread, -1)));
}

int32_t getuserdataNative(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return Sprig::pushPuxDictionary(thread, PuxGetUserData());
}

int32_t quitgameNative(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxLogInfoToFile("Game quit.");
    if (PuxCurrentApp != nullptr && PuxCurrentApp->shouldTerminate()) PuxCurrentApp->quit();
    return 0;
}

// The restart happens at the scene's next update.
int32_t restartgameNative(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    if (CurrentGameScene != nullptr) CurrentGameScene->requestRestart(true);
    return 0;
}

} // namespace

void GameRegisterThreadNatives(Sprig::SprigVM* vm) {
    vm->registerNativeExact("breakwhilesound", 1, breakwhilesoundNative);
    vm->registerNativeExact("breakwhilewalking", 1, breakwhilewalkingNative);
    vm->registerNativeExact("breakwhileinputoff", 0, breakwhileinputoffNative);
    vm->registerNativeExact("breakwhilequibing", 0, breakwhilequibingNative);
    vm->registerNativeExact("breakwhilecamera", 0, breakwhilecameraNative);
    vm->registerNative("breakuntilevent", 1, 3, breakuntileventNative);
    vm->registerNativeExact("triggerevent", 1, triggereventNative);
    vm->registerNativeExact("getuserdata", 0, getuserdataNative);
    vm->registerNative("gameprop", 1, 3, GameGamePropNative);
    vm->registerNativeExact("quitgame", 0, quitgameNative);
    vm->registerNativeExact("_restartgame", 0, restartgameNative);
}

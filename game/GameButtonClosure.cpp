// How the game scene runs a screen button's script code: the closure is called on a thread of its
// own, to its end, so that a button event never waits on a script.
#include "game/ButtonData.h"

#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

void GameCallButtonClosure(const Sprig::Value& closure, const Sprig::Value& boundValue, int32_t event,
                           PuxPoint point, int32_t flags) {
    if (closure.type != Sprig::TypeClosure || Sprig::SprigVM::current() == nullptr) return;
    Sprig::Thread* thread = Sprig::newThread();
    if (thread == nullptr) return;
    thread->pushValue(boundValue);
    thread->pushInt(event);
    thread->pushValue(Sprig::Value::makePoint(point.x, point.y));
    thread->pushInt(flags);
    thread->call(nullptr, closure.closure(), 4, 0);
    PuxRelease(thread);
}

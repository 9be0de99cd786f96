// Message handlers live in the same interface tables as interfaces and are found by the same
// lookup; only the not-found case differs: the class's dynamic handlers get a chance, and after
// them the shared default handler answers.
#include "runtime/KZMsgHandler.h"

#include "runtime/KZClass.h"
#include "runtime/KZSpinLock.h"

namespace {

intptr_t answerNothing(void*, KZSelector*, void*) {
    return 0;
}

// A handler has room for every method its selector declares, so that an interface installed
// later for the same selector inherits only slots that exist; the slots after the first keep
// the trap.
KZMsgHandler* newHandler(KZSelector* selector, KZMsgHandlerFunction function) {
    const uint32_t extraSlots = selector->methodCount > 1 ? selector->methodCount - 1 : 0;
    KZMsgHandler* handler =
        static_cast<KZMsgHandler*>(KZInit(KZAlloc(KZMsgHandlerClass(), extraSlots * sizeof(KZMethod))));
    handler->base.sel = static_cast<KZSelector*>(KZRetain(selector));
    handler->method = function;
    KZMethod* methods = KZInterfaceGetMethods(&handler->base);
    for (uint32_t i = 1; i <= extraSlots; i++)
        methods[i] = KZUninitializedMethodTrap;
    return handler;
}

void installHandler(KZInterfaceTable* table, KZSelector* selector, KZMsgHandlerFunction function) {
    KZMsgHandler* handler = newHandler(selector, function);
    KZInterfaceTableInsert(table, &handler->base);
    KZRelease(handler);
}

// The installed handler, else the dynamic one when the class's responder accepts the selector,
// else NULL.
KZMsgHandler* findHandler(KZInterfaceTable* table, void* receiver, KZSelector* selector) {
    if (selector == nullptr) return nullptr;
    if (KZInterface* installed = KZInterfaceTableLookup(table, selector))
        return reinterpret_cast<KZMsgHandler*>(installed);
    KZSelector* respondsSelector = KZRespondsToDynamicMsg();
    auto* responds = reinterpret_cast<KZMsgHandler*>(KZInterfaceTableLookup(table, respondsSelector));
    if (responds == nullptr || responds->method(receiver, respondsSelector, selector) == 0) return nullptr;
    return reinterpret_cast<KZMsgHandler*>(KZInterfaceTableLookup(table, KZDynamicMsgHandler()));
}

bool answer(KZMsgHandler* found, KZMsgHandler** out) {
    if (out != nullptr) *out = found != nullptr ? found : KZMsgHandlerNotFound();
    return found != nullptr;
}

KZSelector* specialSelector(KZLazySelector* lazy, const char* name) {
    return KZGetLazySelector(lazy, KZSelectorDefinition{name, sizeof(KZMsgHandler), nullptr, -1});
}

} // namespace

void KZInstallMsgHandler(KZClass* cls, KZSelector* selector, KZMsgHandlerFunction function) {
    if (cls == nullptr || selector == nullptr) return;
    installHandler(&cls->instanceInterfaces, selector, function);
}

void KZInstallClassMsgHandler(KZClass* cls, KZSelector* selector, KZMsgHandlerFunction function) {
    if (cls == nullptr || selector == nullptr) return;
    installHandler(&cls->classInterfaces, selector, function);
}

KZMsgHandler* KZGetMsgHandler(void* object, KZSelector* selector) {
    KZMsgHandler* found = nullptr;
    KZQueryMsgHandler(object, selector, &found);
    return found;
}

bool KZQueryMsgHandler(void* object, KZSelector* selector, KZMsgHandler** out) {
    if (object == nullptr) return answer(nullptr, out);
    KZClass* cls = static_cast<KZObject*>(object)->cls;
    return answer(findHandler(&cls->instanceInterfaces, object, selector), out);
}

KZMsgHandler* KZGetClassMsgHandler(KZClass* cls, KZSelector* selector) {
    KZMsgHandler* found = nullptr;
    KZQueryClassMsgHandler(cls, selector, &found);
    return found;
}

bool KZQueryClassMsgHandler(KZClass* cls, KZSelector* selector, KZMsgHandler** out) {
    if (cls == nullptr) return answer(nullptr, out);
    return answer(findHandler(&cls->classInterfaces, cls, selector), out);
}

KZMsgHandler* KZMsgHandlerNotFound() {
    static KZMsgHandler* handler = nullptr;
    static uint32_t lock = 0;
    return KZCreateOnce(&handler, &lock, [] { return newHandler(MsgHandlerNotFound(), answerNothing); });
}

KZSelector* KZDynamicMsgHandler() {
    static KZLazySelector lazy{};
    return specialSelector(&lazy, "KZDynamicMsgHandler");
}

KZSelector* KZRespondsToDynamicMsg() {
    static KZLazySelector lazy{};
    return specialSelector(&lazy, "KZRespondsToDynamicMsg");
}

KZSelector* MsgHandlerNotFound() {
    static KZLazySelector lazy{};
    return specialSelector(&lazy, "MsgHandlerNotFound");
}

// The responder selectors and the chain operations without a queue. Whether an object answers a
// selector is whether the runtime finds a handler for it (installed or dynamic), not what the
// handler returns.
#include "platform/QYResponder.h"

#include "runtime/KZMsgHandler.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"

namespace {

KZSelector* responderSelector(KZLazySelector* lazy, const char* name) {
    return KZGetLazySelector(lazy, KZSelectorDefinition{name, sizeof(KZMsgHandler), nullptr, -1});
}

// Holds one reference for a scope, so that a handler that drops the last other reference to the
// object it runs on does not free it under the caller.
class HeldObject {
public:
    explicit HeldObject(void* object) : object_(KZRetain(object)) {}
    ~HeldObject() { KZRelease(object_); }
    HeldObject(const HeldObject&) = delete;
    HeldObject& operator=(const HeldObject&) = delete;

private:
    void* object_;
};

} // namespace

KZSelector* QYAcceptsFirstResponder() {
    static KZLazySelector lazy;
    return responderSelector(&lazy, "QYAcceptsFirstResponder");
}

KZSelector* QYBecomeFirstResponder() {
    static KZLazySelector lazy;
    return responderSelector(&lazy, "QYBecomeFirstResponder");
}

KZSelector* QYResignFirstResponder() {
    static KZLazySelector lazy;
    return responderSelector(&lazy, "QYResignFirstResponder");
}

KZSelector* QYNextResponder() {
    static KZLazySelector lazy;
    return responderSelector(&lazy, "QYNextResponder");
}

KZSelector* QYHitTest() {
    static KZLazySelector lazy;
    return responderSelector(&lazy, "QYHitTest");
}

intptr_t QYSendToResponderChain(void* object, KZSelector* selector, void* argument) {
    if (selector == nullptr) return 0;
    for (void* responder = object; responder != nullptr; responder = QYGetNextResponder(responder)) {
        KZMsgHandler* handler = nullptr;
        if (KZQueryMsgHandler(responder, selector, &handler)) {
            const HeldObject held(responder);
            return handler->method(responder, selector, argument);
        }
    }
    return 0;
}

void* QYGetNextResponder(void* object) {
    if (object == nullptr) return nullptr;
    KZSelector* selector = QYNextResponder();
    return reinterpret_cast<void*>(KZGetMsgHandler(object, selector)->method(object, selector, nullptr));
}

bool QYTrySend(void* object, KZSelector* selector, void* argument) {
    KZMsgHandler* handler = nullptr;
    if (object == nullptr || selector == nullptr || !KZQueryMsgHandler(object, selector, &handler))
        return false;
    const HeldObject held(object);
    handler->method(object, selector, argument);
    return true;
}

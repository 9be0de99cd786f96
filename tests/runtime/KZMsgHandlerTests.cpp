// Message handlers: the shared default handler, installed handlers on instance and class tables
// and their subclasses, and dynamic handling through a class's responder and dynamic handler.
#include "RuntimeObjects.h"

#include "runtime/KZClass.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZSelector.h"

#include <gtest/gtest.h>

namespace {

// A subclass with no name, extra size, interfaces or finalizer, so lookups see only what a test
// installs.
KZOwned<KZClass> msgHandlerNewClass(KZClass* superclass) {
    return own<KZClass>(KZNewClass(nullptr, superclass, 0, 0, nullptr, nullptr));
}

// Each call makes a new selector sized by sizeof(KZMsgHandler). No class has a handler for it
// until a test installs one.
KZOwned<KZSelector> newMessage() {
    return own<KZSelector>(KZAllocSelector(nullptr, sizeof(KZMsgHandler), nullptr));
}

// What the last handler call received.
struct Call {
    void* object;
    KZSelector* selector;
    void* argument;
};
// Shared by both recording handlers and overwritten on each call, so tests read it right after the
// call they check.
Call lastCall;

intptr_t msgHandlerRecord(void* object, KZSelector* selector, void* argument) {
    lastCall = Call{object, selector, argument};
    // 42 here and 99 in dynamicHandler show which handler ran.
    return 42;
}

intptr_t dynamicHandler(void* object, KZSelector* selector, void* argument) {
    lastCall = Call{object, selector, argument};
    return 99;
}

// Accepts exactly the selector stored here.
KZSelector* accepted = nullptr;
// The third argument is the selector being asked about. The handler answers 1 to accept and 0 to
// refuse.
intptr_t respondsTo(void*, KZSelector*, void* requested) {
    return requested == accepted ? 1 : 0;
}

TEST(KZMsgHandler, WithoutAHandlerTheDefaultOneAnswersZero) {
    KZOwned<KZSelector> message = newMessage();
    KZMsgHandler* fallback = KZMsgHandlerNotFound();
    EXPECT_EQ(fallback->base.sel, MsgHandlerNotFound());
    // The default handler answers 0 whatever the object, selector or argument.
    EXPECT_EQ(fallback->method(nullptr, message.get(), nullptr), 0);
    // Every call hands back the same default handler object.
    EXPECT_EQ(KZMsgHandlerNotFound(), fallback);

    KZOwned<KZClass> cls = msgHandlerNewClass(KZObjectClass());
    KZOwned<void> instance = own<void>(KZInit(KZAlloc(cls.get(), 0)));
    KZMsgHandler* out = nullptr;
    EXPECT_EQ(KZGetMsgHandler(nullptr, message.get()), fallback);
    // A query that finds nothing answers false but still writes the default handler into out. That
    // is why out is reset to null first on the next query.
    EXPECT_FALSE(KZQueryMsgHandler(nullptr, message.get(), &out));
    EXPECT_EQ(out, fallback);
    EXPECT_EQ(KZGetMsgHandler(instance.get(), message.get()), fallback);
    out = nullptr;
    EXPECT_FALSE(KZQueryMsgHandler(instance.get(), message.get(), &out));
    EXPECT_EQ(out, fallback);
    EXPECT_EQ(KZGetClassMsgHandler(nullptr, message.get()), fallback);
    // The class query accepts a null out pointer.
    EXPECT_FALSE(KZQueryClassMsgHandler(nullptr, message.get(), nullptr));
    EXPECT_EQ(KZGetClassMsgHandler(cls.get(), message.get()), fallback);
}

TEST(KZMsgHandler, InstalledHandlersServeTheClassAndItsSubclasses) {
    KZOwned<KZSelector> message = newMessage();
    KZOwned<KZSelector> classMessage = newMessage();
    KZOwned<KZClass> base = msgHandlerNewClass(KZObjectClass());
    KZInstallMsgHandler(base.get(), message.get(), msgHandlerRecord);
    KZInstallClassMsgHandler(base.get(), classMessage.get(), msgHandlerRecord);
    // The subclass is made after the handlers were installed on base, and its instances still find
    // them, so lookup reaches the superclass's tables.
    KZOwned<KZClass> sub = msgHandlerNewClass(base.get());
    KZOwned<void> instance = own<void>(KZInit(KZAlloc(sub.get(), 0)));

    KZMsgHandler* handler = nullptr;
    ASSERT_TRUE(KZQueryMsgHandler(instance.get(), message.get(), &handler));
    // An installed handler is an object of the handler class and carries the selector it was
    // installed under.
    EXPECT_EQ(handler->base.header.cls, KZMsgHandlerClass());
    EXPECT_EQ(handler->base.sel, message.get());
    int argument = 0;
    EXPECT_EQ(handler->method(instance.get(), message.get(), &argument), 42);
    EXPECT_EQ(lastCall.object, instance.get());
    EXPECT_EQ(lastCall.argument, &argument);

    // Instance and class tables are apart.
    EXPECT_EQ(KZGetMsgHandler(instance.get(), classMessage.get()), KZMsgHandlerNotFound());
    // A selector installed only in the instance table is not found in the class table either.
    EXPECT_EQ(KZGetClassMsgHandler(sub.get(), message.get()), KZMsgHandlerNotFound());
    ASSERT_TRUE(KZQueryClassMsgHandler(sub.get(), classMessage.get(), &handler));
    EXPECT_EQ(handler->method, msgHandlerRecord);
}

TEST(KZMsgHandler, AClassAnswersTheSelectorsItsResponderAccepts) {
    KZOwned<KZSelector> acceptedMessage = newMessage();
    KZOwned<KZSelector> refusedMessage = newMessage();
    // Set before any lookup because respondsTo reads it during the query. It is cleared at the end
    // so later tests start from null.
    accepted = acceptedMessage.get();
    KZOwned<KZClass> responder = msgHandlerNewClass(KZObjectClass());
    // The responder answers for selectors it has no handler for, and the dynamic handler is
    // installed on a subclass. The instance below finds both through its class chain.
    KZInstallMsgHandler(responder.get(), KZRespondsToDynamicMsg(), respondsTo);
    KZOwned<KZClass> dynamic = msgHandlerNewClass(responder.get());
    KZInstallMsgHandler(dynamic.get(), KZDynamicMsgHandler(), dynamicHandler);
    KZOwned<void> instance = own<void>(KZInit(KZAlloc(dynamic.get(), 0)));

    KZMsgHandler* handler = nullptr;
    // acceptedMessage was never installed, yet the query succeeds because the responder accepts it
    // and a dynamic handler exists.
    ASSERT_TRUE(KZQueryMsgHandler(instance.get(), acceptedMessage.get(), &handler));
    EXPECT_EQ(handler, KZGetMsgHandler(instance.get(), acceptedMessage.get()));
    // The handler found this way is the dynamic one, stored under the dynamic selector and not the
    // requested one.
    EXPECT_EQ(handler->base.sel, KZDynamicMsgHandler());
    EXPECT_EQ(handler->method(instance.get(), acceptedMessage.get(), nullptr), 99);
    // The dynamic handler still receives the selector that was actually sent.
    EXPECT_EQ(lastCall.selector, acceptedMessage.get());

    // The responder answers 0 for this selector, so lookup falls back to the default handler.
    EXPECT_EQ(KZGetMsgHandler(instance.get(), refusedMessage.get()), KZMsgHandlerNotFound());
    EXPECT_FALSE(KZQueryMsgHandler(instance.get(), refusedMessage.get(), &handler));
    EXPECT_EQ(handler, KZMsgHandlerNotFound());

    // A responder without a dynamic handler answers nothing.
    KZOwned<void> responderOnly = own<void>(KZInit(KZAlloc(responder.get(), 0)));
    // An instance of the responder class alone has no dynamic handler, so even an accepted
    // selector is not answered.
    EXPECT_FALSE(KZQueryMsgHandler(responderOnly.get(), acceptedMessage.get(), nullptr));
    accepted = nullptr;
}

TEST(KZMsgHandler, TheSpecialSelectorsAreMadeOnceWithOneMethod) {
    KZSelector* const selectors[] = {KZDynamicMsgHandler(), KZRespondsToDynamicMsg(), MsgHandlerNotFound()};
    for (KZSelector* selector : selectors) {
        // Each special selector has one method and no parent.
        EXPECT_EQ(selector->methodCount, 1u);
        EXPECT_EQ(selector->parent, nullptr);
    }
    EXPECT_NE(selectors[0], selectors[1]);
    EXPECT_NE(selectors[1], selectors[2]);
    // A second call returns the same selector, so it is created once.
    EXPECT_EQ(KZDynamicMsgHandler(), selectors[0]);
}

} // namespace

// The event queue and the responder chain: take and remove, the drain's routes (captures, hit
// testing through the contexts, the first responder) and what it drops, the first-responder offer,
// context push and pop with their reports, captures, handlers that re-enter the queue while it
// drains, and posting from several threads.
#include "platform/QYEventQueue.h"

#include "platform/QYEvent.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYResponder.h"
#include "platform/QYVector.h"
#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// The capacity of the per-responder logs; receiveEvent stops logging past this but still runs
// onEvent.
constexpr int maxReceived = 16;

// A responder whose answers the test sets; it records every event it handles. Links are not
// retained: the fixture owns every responder for the whole test.
struct TestResponder {
    // The runtime header comes first, so the runtime's object layout sits at the start of the
    // allocation whose size the class definition gives as sizeof(TestResponder).
    KZObject header;
    // Fields the fixture never sets, such as next, hit, receivedCount and onEvent, are relied on
    // to start out zero.
    void* next;
    void* hit; // what QYHitTest answers when this object is a root
    // The answers to acceptsFirstResponder, becomeFirstResponder and resignFirstResponder, in that
    // order.
    bool accepts, becomes, resigns;
    // Counted on every call, whatever the answer, so tests can see that an offer or request was
    // made even when it was refused.
    int32_t resignCalls, becomeCalls;
    int32_t received[maxReceived];
    void* cameras[maxReceived]; // borrowed, compared only
    uint32_t masks[maxReceived];
    int32_t receivedCount;
    // Runs after the event is logged; tests use it to re-enter the queue from inside a handler.
    void (*onEvent)(TestResponder* responder, QYEvent* event);
    // Lets a handler reach the queue that is delivering to it.
    QYEventQueue* queue;
};

TestResponder* asResponder(void* object) {
    return static_cast<TestResponder*>(object);
}

// Logs the type, camera and dispatch mask of each handled event in the next free slot.
intptr_t receiveEvent(void* object, KZSelector*, void* argument) {
    TestResponder* responder = asResponder(object);
    auto* event = static_cast<QYEvent*>(argument);
    if (responder->receivedCount < maxReceived) {
        responder->received[responder->receivedCount] = QYEventGetType(event);
        responder->cameras[responder->receivedCount] = QYEventGetCamera(event);
        responder->masks[responder->receivedCount] = QYEventGetDispatchMask(event);
        responder->receivedCount++;
    }
    if (responder->onEvent != nullptr) responder->onEvent(responder, event);
    return 0;
}

// Message handlers return intptr_t, so the link pointer is passed back as an integer.
intptr_t nextResponder(void* object, KZSelector*, void*) {
    return reinterpret_cast<intptr_t>(asResponder(object)->next);
}

intptr_t hitTest(void* object, KZSelector*, void*) {
    return reinterpret_cast<intptr_t>(asResponder(object)->hit);
}

intptr_t acceptsFirstResponder(void* object, KZSelector*, void*) {
    return asResponder(object)->accepts;
}

intptr_t becomeFirstResponder(void* object, KZSelector*, void*) {
    asResponder(object)->becomeCalls++;
    return asResponder(object)->becomes;
}

intptr_t resignFirstResponder(void* object, KZSelector*, void*) {
    asResponder(object)->resignCalls++;
    return asResponder(object)->resigns;
}

// Shared by both classes, so passive objects still link into chains and answer hit tests.
void installLinks(KZClass* cls) {
    KZInstallMsgHandler(cls, QYNextResponder(), nextResponder);
    KZInstallMsgHandler(cls, QYHitTest(), hitTest);
}

// Filled on the first call to each class getter and reused after that.
KZLazyClass responderClass;
KZLazyClass passiveClass;

// Answers every responder selector and the events the tests post.
KZClass* TestResponderClass() {
    // The class name here is the one that appears in the refusal report texts.
    static const KZClassDefinition definition{
        "QYEventQueueTestResponder",
        KZObjectClass,
        sizeof(TestResponder),
        0,
        nullptr,
        nullptr,
        [](KZClass* cls) {
            installLinks(cls);
            KZInstallMsgHandler(cls, QYAcceptsFirstResponder(), acceptsFirstResponder);
            KZInstallMsgHandler(cls, QYBecomeFirstResponder(), becomeFirstResponder);
            KZInstallMsgHandler(cls, QYResignFirstResponder(), resignFirstResponder);
            // QYTap and QYTouchEnded are not installed, which is why the chain tests find no
            // handler for them.
            for (KZSelector* selector : {QYKeyDown(), QYKeyUp(), QYMouseDown(), QYMouseUp(), QYTouchBegan(),
                                         QYScroll(), QYWindowResized()})
                KZInstallMsgHandler(cls, selector, receiveEvent);
        }};
    return KZGetLazyClass(&responderClass, definition);
}

// Links the chain and answers hit tests, but handles no event.
KZClass* PassiveResponderClass() {
    // Because it handles no event and no first-responder selector, chain walks pass over it and
    // offering it the status does nothing.
    static const KZClassDefinition definition{
        "QYEventQueueTestPassive", KZObjectClass, sizeof(TestResponder), 0, nullptr, nullptr, installLinks};
    return KZGetLazyClass(&passiveClass, definition);
}

class EventQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pool pushed here is popped in TearDown, so objects autoreleased during a test are
        // freed before the next test.
        KZPushAutoreleasePool();
        QYReportRecorderClear();
        queue = QYEventQueueInit(KZAlloc(QYEventQueueClass(), 0));
    }
    void TearDown() override {
        // The queue is released before the objects it may still message, since its finalize asks
        // the first responder to resign.
        KZRelease(queue);
        for (void* object : owned)
            KZRelease(object);
        KZPopAutoreleasePool();
    }

    TestResponder* responder(bool accepts = true) {
        auto* object = static_cast<TestResponder*>(KZInit(KZAlloc(TestResponderClass(), 0)));
        // One flag sets all three answers, so responder(false) refuses accepting, becoming and
        // resigning.
        object->accepts = object->becomes = object->resigns = accepts;
        object->queue = queue;
        owned.push_back(object);
        return object;
    }
    TestResponder* passive() {
        auto* object = static_cast<TestResponder*>(KZInit(KZAlloc(PassiveResponderClass(), 0)));
        owned.push_back(object);
        return object;
    }
    void* device() {
        // A plain object whose only use is its identity as a device or camera.
        void* object = KZInit(KZAlloc(KZObjectClass(), 0));
        owned.push_back(object);
        return object;
    }
    // Owned by the fixture, like the responders.
    QYEvent* event(int32_t type, void* data = nullptr, Vector2 location = {}) {
        QYEvent* made = QYEventInit(KZAlloc(QYEventClass(), 0), type, 1.0, data, nullptr);
        QYEventSetLocation(made, location);
        owned.push_back(made);
        return made;
    }
    void post(QYEvent* posted) { QYEventQueuePostEvent(queue, posted); }
    void makeFirst(TestResponder* object) { QYEventQueueMakeFirstResponder(queue, object); }
    void* first() { return QYEventQueueGetFirstResponder(queue); }
    // A count of 0 takes every pending event, a negative count takes none, and copy hands out new
    // events instead of the posted ones.
    std::vector<void*> take(int64_t count, bool copy = false) {
        void* list = QYEventQueueTakeEvents(queue, count, copy);
        std::vector<void*> events;
        for (int64_t i = 0; i < KZListGetCount(list); i++)
            events.push_back(KZListGetObjectAtIndex(list, i));
        return events;
    }
    static std::vector<int32_t> received(const TestResponder* object) {
        return std::vector<int32_t>(object->received, object->received + object->receivedCount);
    }
    static std::vector<std::string> reportTexts() {
        std::vector<std::string> texts;
        for (const QYRecordedReport& report : QYReportRecorderGetReports()) {
            // Every report these tests trigger is expected to carry this same level and code.
            EXPECT_EQ(report.level, 2u);
            EXPECT_EQ(report.code, 1010u);
            texts.push_back(report.text);
        }
        return texts;
    }

    QYEventQueue* queue = nullptr;
    std::vector<void*> owned;
};

TEST_F(EventQueueTest, WindowEventIsDroppedByADrainButReturnedByATake) {
    TestResponder* target = responder();
    makeFirst(target);
    // The target handles the resize selector and is first responder, yet the drain discards the
    // event, and take then finds nothing left.
    post(event(QYEventWindowResized));
    QYEventQueueDispatchEvents(queue, UINT32_MAX);
    EXPECT_TRUE(received(target).empty());
    EXPECT_TRUE(take(0).empty());

    QYEvent* resized = event(QYEventWindowResized);
    post(resized);
    EXPECT_EQ(take(0), std::vector<void*>{resized});
}

TEST_F(EventQueueTest, TakeReturnsTheOldestEventsAndLeavesTheRest) {
    std::vector<void*> events;
    for (int i = 0; i < 5; i++) {
        events.push_back(event(QYEventKeyDown));
        post(static_cast<QYEvent*>(events.back()));
    }
    // Asking for 9 when only 3 are left returns those 3.
    EXPECT_EQ(take(2), std::vector<void*>(events.begin(), events.begin() + 2));
    EXPECT_EQ(take(9), std::vector<void*>(events.begin() + 2, events.end()));
    EXPECT_TRUE(take(-1).empty());
    // A null queue still gives a list, with no events in it.
    EXPECT_EQ(KZListGetCount(QYEventQueueTakeEvents(nullptr, 0, false)), 0);
}

TEST_F(EventQueueTest, TakeWithCopiesHandsOutCopiesAndRemoveAllDropsEverything) {
    QYEvent* original = event(QYEventKeyUp);
    QYEventSetKeyCode(original, 63);
    post(original);
    post(event(QYEventKeyDown));
    // Only the key-up is taken, as a separate object with the same type and key code; the key-down
    // stays until RemoveAllEvents drops it.
    const std::vector<void*> copies = take(1, true);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0], original);
    EXPECT_EQ(QYEventGetType(static_cast<QYEvent*>(copies[0])), QYEventKeyUp);
    EXPECT_EQ(QYEventGetKeyCode(static_cast<QYEvent*>(copies[0])), 63);

    QYEventQueueRemoveAllEvents(queue);
    EXPECT_TRUE(take(0).empty());
}

TEST_F(EventQueueTest, HitMouseDownMakesTheHandlerFirstResponderAndTheNextKeyGoesToIt) {
    TestResponder* root = passive();
    TestResponder* target = responder();
    // The passive root answers every hit test with the target, so the mouse-down reaches the
    // target and offers it the first-responder status.
    root->hit = target;
    void* camera = device();
    QYEventQueueSetContextRoot(queue, root);
    QYEventQueueSetContextCamera(queue, camera);

    post(event(QYEventMouseDown, nullptr, Vector2{0.25f, -0.5f}));
    QYEventQueueDispatchEvents(queue, UINT32_MAX);
    EXPECT_EQ(first(), target);
    post(event(QYEventKeyDown));
    QYEventQueueDispatchEvents(queue, UINT32_MAX);

    EXPECT_EQ(received(target), (std::vector<int32_t>{QYEventMouseDown, QYEventKeyDown}));
    // The context camera goes with both events, including the key-down that was routed to the
    // first responder rather than by hit testing.
    EXPECT_EQ(target->cameras[0], camera);
    EXPECT_EQ(target->cameras[1], camera);
}

// A hit object whose own mouse-down handler lets go of the last other reference to it (a button
// removed by its own click) is still whole when it is offered the first-responder status.
TEST_F(EventQueueTest, AHitObjectThatReleasesItselfWhileHandlingIsStillOffered) {
    TestResponder* root = passive();
    // This responder is left out of the fixture's list, so the queue's references are the only
    // ones left after its handler releases it.
    auto* target = static_cast<TestResponder*>(KZInit(KZAlloc(TestResponderClass(), 0)));
    target->accepts = target->becomes = target->resigns = true;
    target->queue = queue;
    target->onEvent = [](TestResponder* self, QYEvent*) { KZRelease(self); };
    root->hit = target;
    QYEventQueueSetContextRoot(queue, root);

    post(event(QYEventMouseDown));
    QYEventQueueDispatchEvents(queue, UINT32_MAX);
    EXPECT_EQ(first(), target);
    EXPECT_EQ(target->becomeCalls, 1);
    root->hit = nullptr;
}

TEST_F(EventQueueTest, OnlyMouseDownAndTheFirstTouchBeganOfferTheFirstResponderStatus) {
    struct Case {
        int32_t type;
        int32_t touch;
        bool offered;
    };
    // Touch ID 1 counts as the first touch and 2 does not. Each case pushes a context, so the
    // previous case's first responder is set aside and each case starts with none.
    for (const Case& c :
         {Case{QYEventMouseDown, 0, true}, Case{QYEventTouchBegan, 1, true},
          Case{QYEventTouchBegan, 2, false}, Case{QYEventMouseUp, 0, false}, Case{QYEventScroll, 0, false}}) {
        SCOPED_TRACE(c.type);
        QYEventQueuePushContext(queue, 0);
        TestResponder* root = passive();
        TestResponder* target = responder();
        root->hit = target;
        QYEventQueueSetContextRoot(queue, root);
        QYEvent* located = event(c.type);
        QYEventSetTouchID(located, c.touch);
        // The hit object receives the event whether or not it is then offered the status.
        EXPECT_TRUE(QYEventQueueHitTest(queue, located));
        EXPECT_EQ(received(target), std::vector<int32_t>{c.type});
        EXPECT_EQ(first() == target, c.offered);
        QYEventQueuePopContext(queue);
    }
}

TEST_F(EventQueueTest, PassThroughDecidesWhetherTheContextBelowIsHitTested) {
    // The lower context's root hits the target; the pushed context has no root. With pass-through
    // 1 the mouse-up reaches the target once, with 0 it reaches nobody. Each pop returns to the
    // initial context, whose root the next pass sets again.
    for (const int32_t passThrough : {0, 1}) {
        SCOPED_TRACE(passThrough);
        TestResponder* root = passive();
        TestResponder* target = responder();
        root->hit = target;
        QYEventQueueSetContextRoot(queue, root);
        QYEventQueuePushContext(queue, passThrough);
        QYEventQueueSetContextRoot(queue, nullptr);

        post(event(QYEventMouseUp));
        QYEventQueueDispatchEvents(queue, UINT32_MAX);
        EXPECT_EQ(target->receivedCount, passThrough);
        QYEventQueuePopContext(queue);
    }
}

TEST_F(EventQueueTest, ARootThatFindsNothingStopsAtAContextWithoutPassThrough) {
    TestResponder* lowerRoot = passive();
    TestResponder* target = responder();
    lowerRoot->hit = target;
    QYEventQueueSetContextRoot(queue, lowerRoot);
    QYEventQueuePushContext(queue, 0);
    QYEventQueueSetContextRoot(queue, passive());
    // The upper root's hit test returns null; without pass-through the lower root is never asked,
    // so the hit test fails.
    EXPECT_FALSE(QYEventQueueHitTest(queue, event(QYEventMouseDown)));
    EXPECT_EQ(target->receivedCount, 0);
}

TEST_F(EventQueueTest, PoppingTheInitialContextReportsOnceAndChangesNothing) {
    TestResponder* target = responder();
    TestResponder* root = passive();
    makeFirst(target);
    QYEventQueueSetContextRoot(queue, root);
    // The initial context cannot be popped: one report, and the first responder and root stay as
    // they were, without a resign request.
    QYEventQueuePopContext(queue);
    EXPECT_EQ(reportTexts(), std::vector<std::string>{"Trying to pop the initial event context."});
    EXPECT_EQ(first(), target);
    EXPECT_EQ(QYEventQueueGetContextRoot(queue), root);
    EXPECT_EQ(target->resignCalls, 0);
}

TEST_F(EventQueueTest, PushSavesTheFirstResponderAndPopRestoresIt) {
    TestResponder* outer = responder();
    TestResponder* inner = responder();
    TestResponder* root = passive();
    void* camera = device();
    makeFirst(outer);
    QYEventQueueSetContextRoot(queue, root);
    QYEventQueueSetContextCamera(queue, camera);

    // Pushing asks the first responder to resign and leaves none, while the new context starts
    // with the old root and camera.
    QYEventQueuePushContext(queue, 0);
    EXPECT_EQ(first(), nullptr);
    EXPECT_EQ(outer->resignCalls, 1);
    EXPECT_EQ(QYEventQueueGetContextRoot(queue), root);
    EXPECT_EQ(QYEventQueueGetContextCamera(queue), camera);
    makeFirst(inner);
    QYEventQueueSetContextRoot(queue, nullptr);

    // Popping resigns the inner first responder, brings back the saved one and the root set before
    // the push, although the inner context set its root to null.
    QYEventQueuePopContext(queue);
    EXPECT_EQ(first(), outer);
    EXPECT_EQ(inner->resignCalls, 1);
    EXPECT_EQ(QYEventQueueGetContextRoot(queue), root);
    EXPECT_TRUE(reportTexts().empty());

    // This context is never popped; releasing the queue at TearDown has to release it and the
    // pending key-down.
    QYEventQueuePushContext(queue, 1); // left for the finalize to release
    post(event(QYEventKeyDown));
}

TEST_F(EventQueueTest, RefusalTextsNameTheResponderClass) {
    TestResponder* saved = responder();
    TestResponder* inner = responder();
    makeFirst(saved);
    saved->resigns = false;
    // The push reports the refusal but still leaves no first responder.
    QYEventQueuePushContext(queue, 1);
    EXPECT_EQ(first(), nullptr);
    makeFirst(inner);
    inner->resigns = false;
    saved->becomes = false;
    // The pop reports both refusals yet still restores the saved responder.
    QYEventQueuePopContext(queue);
    EXPECT_EQ(first(), saved);
    EXPECT_EQ(
        reportTexts(),
        (std::vector<std::string>{
            "QYEventQueueTestResponder refused to resign first responder status during event context push.",
            "QYEventQueueTestResponder refused to resign first responder status during event context pop.",
            "QYEventQueueTestResponder refused to accept first responder status during event context pop."}));

    QYReportRecorderClear();
    // The queue's finalize asks the first responder to resign once more, and saved refuses again.
    KZRelease(queue);
    queue = nullptr;
    EXPECT_EQ(reportTexts(), std::vector<std::string>{"QYEventQueueTestResponder refused to resign first "
                                                      "responder status when finalizing the event queue."});
}

TEST_F(EventQueueTest, TheFirstResponderOfferHonoursEveryAnswer) {
    TestResponder* old = responder();
    makeFirst(old);
    TestResponder* refusesToAccept = responder(false);
    // A responder that will not accept is never asked to become, and the old one is not asked to
    // resign.
    makeFirst(refusesToAccept);
    EXPECT_EQ(first(), old);
    EXPECT_EQ(old->resignCalls, 0);

    old->resigns = false;
    // When the old responder refuses to resign, it stays first responder.
    makeFirst(responder());
    EXPECT_EQ(first(), old);

    old->resigns = true;
    TestResponder* refusesToBecome = responder();
    refusesToBecome->becomes = false;
    // Here the old responder resigns, the new one is asked once and refuses, and nobody is left as
    // first responder.
    makeFirst(refusesToBecome);
    EXPECT_EQ(first(), nullptr);
    EXPECT_EQ(refusesToBecome->becomeCalls, 1);

    makeFirst(nullptr);
    // A passive object has no handler for accepting, so offering it the status leaves none.
    makeFirst(passive());
    EXPECT_EQ(first(), nullptr);
}

TEST_F(EventQueueTest, CapturedDeviceGoesToItsFirstCaptureUntilReleased) {
    TestResponder* firstCapture = responder();
    TestResponder* secondCapture = responder();
    TestResponder* fallback = responder();
    void* keyboard = device();
    void* camera = device();
    makeFirst(fallback);
    QYEvent* captured = event(QYEventKeyDown, keyboard);
    QYEventSetCamera(captured, camera);
    QYEventQueueCaptureEvents(queue, firstCapture, captured);
    // The device already has a capture, so this second capture is ignored.
    QYEventQueueCaptureEvents(queue, secondCapture, event(QYEventKeyUp, keyboard));

    post(event(QYEventKeyUp, keyboard));
    // The key-up posted without a camera reaches the capture holder with the camera of the event
    // that made the capture.
    post(event(QYEventMouseDown, keyboard)); // a captured device wins over hit testing
    // A device that nobody captured falls back to the first responder.
    post(event(QYEventKeyUp, device()));
    QYEventQueueDispatchEvents(queue, UINT32_MAX);
    EXPECT_EQ(received(firstCapture), (std::vector<int32_t>{QYEventKeyUp, QYEventMouseDown}));
    EXPECT_EQ(firstCapture->cameras[0], camera);
    EXPECT_EQ(secondCapture->receivedCount, 0);
    EXPECT_EQ(received(fallback), std::vector<int32_t>{QYEventKeyUp});

    // The capture goes away although secondCapture never held it, so the next key-down goes to the
    // fallback.
    QYEventQueueReleaseCapture(queue, secondCapture, event(QYEventKeyDown, keyboard));
    post(event(QYEventKeyDown, keyboard));
    QYEventQueueDispatchEvents(queue, UINT32_MAX);
    EXPECT_EQ(received(fallback), (std::vector<int32_t>{QYEventKeyUp, QYEventKeyDown}));
}

// First drain: devices 0 to 4 go to holder and 5 to 9 to other, and device 10 has no capture and
// no first responder, so its event is dropped. After other's five slots are freed and holder takes
// device 10, holder gets devices 0 to 4 and 10, which is 11 in all, and devices 5 to 9 are
// dropped.
TEST_F(EventQueueTest, CaptureTableHoldsTenDevicesAndReleasesByResponder) {
    TestResponder* holder = responder();
    TestResponder* other = responder();
    std::vector<void*> devices;
    for (int i = 0; i < 11; i++)
        devices.push_back(device());
    for (int i = 0; i < 10; i++)
        QYEventQueueCaptureEvents(queue, i < 5 ? holder : other, event(QYEventKeyDown, devices[i]));
    QYEventQueueCaptureEvents(queue, holder, event(QYEventKeyDown, devices[10])); // full: ignored
    QYEventQueueCaptureEvents(queue, holder, event(QYEventKeyDown));              // no device: ignored

    for (void* data : devices)
        post(event(QYEventKeyDown, data));
    QYEventQueueDispatchEvents(queue, UINT32_MAX);
    EXPECT_EQ(holder->receivedCount, 5);
    EXPECT_EQ(other->receivedCount, 5);

    QYEventQueueReleaseCapturesForResponder(queue, other);
    QYEventQueueCaptureEvents(queue, holder, event(QYEventKeyDown, devices[10]));
    for (void* data : devices)
        post(event(QYEventKeyDown, data));
    QYEventQueueDispatchEvents(queue, UINT32_MAX);
    EXPECT_EQ(holder->receivedCount, 11);
    EXPECT_EQ(other->receivedCount, 5);
}

TEST_F(EventQueueTest, DrainMaskFiltersEachEventByItsOwnMask) {
    TestResponder* target = responder();
    makeFirst(target);
    QYEvent* masked = event(QYEventKeyDown);
    // This event's own mask has no bit in common with the 0x2 drain mask, so it is dropped rather
    // than left queued, as the empty take shows.
    QYEventSetDispatchMask(masked, 0x1);
    post(masked);
    QYEventQueueDispatchEvents(queue, 0x2);
    EXPECT_EQ(target->receivedCount, 0);
    EXPECT_TRUE(take(0).empty());

    post(masked);
    post(event(QYEventKeyUp));
    QYEventQueueDispatchEvents(queue, 0x3);
    EXPECT_EQ(received(target), (std::vector<int32_t>{QYEventKeyDown, QYEventKeyUp}));
    EXPECT_EQ(target->masks[0], 0x1u);
    // The key-up had no mask of its own and arrives carrying the drain mask 0x3.
    EXPECT_EQ(target->masks[1], 0x3u);
    EXPECT_EQ(QYEventGetDispatchMask(masked), 0x1u); // the posted event itself is left alone
}

TEST_F(EventQueueTest, ChainWalkSkipsObjectsWithoutAHandler) {
    TestResponder* start = passive();
    TestResponder* middle = passive();
    TestResponder* handler = responder();
    start->next = middle;
    middle->next = handler;
    QYEvent* key = event(QYEventKeyDown);
    // The walk follows the next links past the two passive objects and returns the object that
    // handled the event.
    EXPECT_EQ(QYEventQueueDispatchEvent(queue, start, key), handler);
    // No object on the chain handles taps, so the walk ends with null.
    EXPECT_EQ(QYEventQueueDispatchEvent(queue, middle, event(QYEventTap)), nullptr);
    handler->next = nullptr;
    middle->next = nullptr;
    EXPECT_EQ(QYEventQueueDispatchEvent(queue, start, key), nullptr);
    EXPECT_EQ(received(handler), std::vector<int32_t>{QYEventKeyDown});
}

TEST_F(EventQueueTest, ChainOperationsWithoutAQueue) {
    TestResponder* start = passive();
    TestResponder* handler = responder();
    start->next = handler;
    handler->resigns = false;
    // A plain object with no link handler has no next responder.
    EXPECT_EQ(QYGetNextResponder(start), handler);
    EXPECT_EQ(QYGetNextResponder(handler), nullptr);
    EXPECT_EQ(QYGetNextResponder(nullptr), nullptr);
    EXPECT_EQ(QYGetNextResponder(device()), nullptr);

    // The chain walk returns the handler's answer: 0 while it refuses to resign, 1 once it agrees.
    EXPECT_EQ(QYSendToResponderChain(start, QYResignFirstResponder(), nullptr), 0);
    EXPECT_EQ(handler->resignCalls, 1);
    handler->resigns = true;
    EXPECT_EQ(QYSendToResponderChain(start, QYResignFirstResponder(), nullptr), 1);
    // A handled event also gives 0, since receiveEvent always answers 0, so the log is what shows
    // delivery.
    EXPECT_EQ(QYSendToResponderChain(start, QYScroll(), event(QYEventScroll)), 0);
    EXPECT_EQ(received(handler), std::vector<int32_t>{QYEventScroll});
    EXPECT_EQ(QYSendToResponderChain(start, QYTouchEnded(), nullptr), 0);

    // QYTrySend does not follow the chain: the passive start has no key-down handler and fails.
    EXPECT_FALSE(QYTrySend(start, QYKeyDown(), event(QYEventKeyDown)));
    EXPECT_TRUE(QYTrySend(handler, QYKeyDown(), event(QYEventKeyDown)));
    EXPECT_FALSE(QYTrySend(nullptr, QYKeyDown(), nullptr));
    EXPECT_EQ(received(handler), (std::vector<int32_t>{QYEventScroll, QYEventKeyDown}));
}

// Posts a key-up and pushes a context from inside a handler.
void postAndPush(TestResponder* responder, QYEvent* event) {
    // Only key-downs act, so the key-up this handler posts does not post again.
    if (QYEventGetType(event) != QYEventKeyDown) return;
    QYEvent* posted = QYEventInit(KZAlloc(QYEventClass(), 0), QYEventKeyUp, 2.0, nullptr, nullptr);
    QYEventQueuePostEvent(responder->queue, posted);
    // The queue keeps the event alive after this reference is dropped.
    KZRelease(posted);
    QYEventQueuePushContext(responder->queue, 0);
}

// Takes every pending event and pops, from inside a handler.
void takeAndPop(TestResponder* responder, QYEvent*) {
    QYEventQueueTakeEvents(responder->queue, 0, false);
    QYEventQueuePopContext(responder->queue);
}

TEST_F(EventQueueTest, HandlersMayPostPushAndPopWhileTheQueueDrains) {
    TestResponder* target = responder();
    target->onEvent = postAndPush;
    makeFirst(target);
    post(event(QYEventKeyDown));
    // The first handler's push leaves no first responder, so this second key-down is dropped, and
    // the key-up it posted waits for a later drain.
    post(event(QYEventKeyDown)); // the first handler's push leaves no first responder for it
    QYEventQueueDispatchEvents(queue, UINT32_MAX);
    EXPECT_EQ(received(target), std::vector<int32_t>{QYEventKeyDown});
    EXPECT_EQ(first(), nullptr);

    QYEventQueuePopContext(queue);
    EXPECT_EQ(first(), target);
    QYEventQueueDispatchEvents(queue, UINT32_MAX); // the key-up the handler posted
    EXPECT_EQ(received(target), (std::vector<int32_t>{QYEventKeyDown, QYEventKeyUp}));
    EXPECT_TRUE(reportTexts().empty());

    // A handler that empties the queue and pops mid-drain leaves the rest of the batch intact.
    TestResponder* root = passive();
    TestResponder* taker = responder();
    root->hit = taker;
    taker->onEvent = takeAndPop;
    // The taker handles the mouse-down but is not made first responder.
    taker->accepts = false;
    target->onEvent = nullptr;
    QYEventQueuePushContext(queue, 0);
    QYEventQueueSetContextRoot(queue, root);
    post(event(QYEventMouseDown));
    post(event(QYEventKeyDown));
    // The taker's handler empties the pending events and pops back to the target, yet the key-down
    // drawn into this drain before that still reaches the target, giving it three events in all.
    QYEventQueueDispatchEvents(queue, UINT32_MAX);
    EXPECT_EQ(received(taker), std::vector<int32_t>{QYEventMouseDown});
    EXPECT_EQ(received(target).size(), 3u);
    EXPECT_EQ(first(), target);
}

TEST_F(EventQueueTest, EventsPostedFromSeveralThreadsAreAllKept) {
    constexpr int threads = 4;
    constexpr int perThread = 200;
    std::vector<QYEvent*> events;
    // All 800 events are created on the test thread; the posting threads only post them.
    for (int i = 0; i < threads * perThread; i++)
        events.push_back(event(QYEventKeyDown));
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; t++)
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; i++)
                post(events[static_cast<size_t>(t * perThread + i)]);
        });
    for (std::thread& poster : posters)
        poster.join();
    // All 800 events are still pending after the posters finish.
    EXPECT_EQ(take(0).size(), static_cast<size_t>(threads * perThread));
}

} // namespace

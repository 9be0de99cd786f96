// Status names, the shared status objects, error construction and inspection, copies and the
// last-status value.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxLiveObjects.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Taken while static objects are built, before any test runs.
_PuxError_class* const lastErrorAtStartUp = PuxLastError();

// Claims the number type tag without being a number, so the tests can show that error checks and
// thrown-object messages go by the type tag: a thrown one is reported as "(PuxNumber)".
class NumberLikeObject : public PuxObject {
public:
    NumberLikeObject() { type = PuxTypeNumber; }
};

// Forwards its variable arguments to PuxErrorWithFormatV, which is how these tests get an error
// with a chosen status other than error; va_end must run before returning, after the list has been
// used.
_PuxError_class* errorWithStatus(puxstatus status, int32_t errorCode, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    _PuxError_class* error = PuxErrorWithFormatV(status, errorCode, format, arguments);
    va_end(arguments);
    return error;
}

// SetUp prepares the thread's autorelease pool before each test; TearDown turns live-object
// tracking off and drains every pool so objects autoreleased in one test are not left for the
// next.
class ErrorTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override {
        PuxLiveObjectsSetEnabled(false, true);
        PuxAutoreleasePoolDrainAll();
    }
};

TEST(Status, Names) {
    const char* const expected[] = {"[ok]",    "[error]",    "[done]",  "[handled]", "[passed]",
                                    "[break]", "[continue]", "[abort]", "[timeout]"};
    // The expected names are indexed by status, so statuses 0 through PuxStatusTimeout must be
    // consecutive and the nine names line up with them; 9 is then the first value past the end.
    for (puxstatus status = 0; status <= PuxStatusTimeout; status++) {
        EXPECT_STREQ(PuxStatusName(status), expected[status]);
    }
    EXPECT_STREQ(PuxStatusName(9), "[unknown]");
    EXPECT_STREQ(PuxStatusName(-1), "[unknown]");
}

// The value was read during static start-up, before any test cleared or set the last status.
TEST(Status, LastStatusAfterStartUpIsAbort) {
    EXPECT_EQ(lastErrorAtStartUp, PuxErrorFromStatus(PuxStatusAbort));
}

TEST_F(ErrorTest, SharedStatusObjectsAreImmortalAndFixed) {
    // Only ok through abort have shared objects; timeout is left out because asking for it builds
    // a fresh error, as the next test shows.
    for (puxstatus status = PuxStatusOk; status <= PuxStatusAbort; status++) {
        _PuxError_class* shared = PuxErrorFromStatus(status);
        ASSERT_NE(shared, nullptr);
        // The count word is saved so that a retain, an autorelease, a release and a drain can be
        // shown to leave an immortal object's count unchanged.
        const uint32_t countWord = shared->refCount.load();
        EXPECT_EQ(PuxErrorFromStatus(status), shared);
        PuxRetain(shared);
        PuxAutorelease(shared);
        PuxRelease(shared);
        PuxAutoreleasePoolDrain();
        EXPECT_EQ(shared->refCount.load(), countWord);
        EXPECT_TRUE(shared->isImmortal());
        // PuxTypeName maps this tag to "PuxError"; the copy test checks the same tag before
        // casting.
        EXPECT_EQ(shared->type, 19u);
        EXPECT_EQ(shared->status, status);
        EXPECT_EQ(shared->errorCode, -1);
        EXPECT_EQ(shared->message, nullptr);
        EXPECT_STREQ(shared->className(), "_PuxError_class");
        EXPECT_STREQ(PuxTypeName(shared->type), "PuxError");
        // The message is null, so cString reports "[nullptr]", while description falls back to the
        // class name.
        EXPECT_STREQ(shared->cString(), "[nullptr]");
        EXPECT_STREQ(shared->description()->cString(), "_PuxError_class");
        // Only the shared "error" object counts as an error.
        EXPECT_EQ(PuxIsError(shared), status == PuxStatusError);
    }
}

TEST_F(ErrorTest, StatusesWithoutSharedObjectsBecomeNewErrors) {
    struct Case {
        puxstatus status;
        const char* message;
    };
    // Timeout, 42 and -1 have no shared object, so each request builds a new mortal error whose
    // status is error and whose message is the status name; two requests therefore return
    // different objects.
    const Case cases[] = {{PuxStatusTimeout, "[timeout]"}, {42, "[unknown]"}, {-1, "[unknown]"}};
    for (const Case& c : cases) {
        _PuxError_class* error = PuxErrorFromStatus(c.status);
        ASSERT_NE(error, nullptr);
        EXPECT_NE(error, PuxErrorFromStatus(c.status));
        EXPECT_FALSE(error->isImmortal());
        EXPECT_EQ(error->status, PuxStatusError);
        EXPECT_EQ(error->errorCode, -1);
        EXPECT_STREQ(PuxErrorMessage(error), c.message);
        EXPECT_TRUE(PuxIsError(error));
    }
}

TEST_F(ErrorTest, ConstructionFillsStatusCodeAndMessage) {
    PuxString* key = PuxNew<PuxString>("volume");
    // "%@" prints the string object, "%ld" takes the int32_t 50 and "%%" gives a literal percent
    // sign, which yields "bad volume at 3 (50%)".
    _PuxError_class* formatted = PuxErrorWithFormat("bad %@ at %d (%ld%%)", key, 3, int32_t{50});
    EXPECT_EQ(formatted->status, PuxStatusError);
    EXPECT_EQ(formatted->errorCode, -1);
    EXPECT_STREQ(PuxErrorMessage(formatted), "bad volume at 3 (50%)");

    _PuxError_class* coded = PuxErrorWithCode(5, "disk %s full", "C");
    EXPECT_EQ(coded->status, PuxStatusError);
    EXPECT_EQ(coded->errorCode, 5);
    EXPECT_STREQ(PuxErrorMessage(coded), "disk C full");

    // A non-error status keeps the message in cString, but PuxIsError is false and PuxErrorMessage
    // answers "[not error type]" instead of the text.
    _PuxError_class* general = errorWithStatus(PuxStatusDone, 77, "%s", "finished");
    EXPECT_EQ(general->status, PuxStatusDone);
    EXPECT_EQ(general->errorCode, 77);
    EXPECT_STREQ(general->cString(), "finished");
    EXPECT_FALSE(PuxIsError(general));
    EXPECT_STREQ(PuxErrorMessage(general), "[not error type]");

    // "%@" of an error prints its message.
    char text[64];
    PuxFormatBuffer(text, sizeof text, "<%@>", coded);
    EXPECT_STREQ(text, "<disk C full>");
}

TEST_F(ErrorTest, MessageIsRetainedForTheErrorsLifetime) {
    // The test holds the only reference (count 1). The error adds one (count 2), and draining the
    // scope frees the error, so the count drops back to 1 before the test releases it.
    PuxString* message = PuxNewKept<PuxString>("kept");
    {
        PuxAutoreleaseScope scope;
        _PuxError_class* error = PuxErrorWithMessage(message);
        EXPECT_EQ(error->message, message);
        EXPECT_EQ(message->retainCount(), 2u);
        EXPECT_STREQ(PuxErrorMessage(error), "kept");
        EXPECT_EQ(error->status, PuxStatusError);
        EXPECT_EQ(error->errorCode, -1);
    }
    EXPECT_EQ(message->retainCount(), 1u);
    PuxRelease(message);

    // A null message is allowed and reads back as "[nullptr]".
    EXPECT_STREQ(PuxErrorMessage(PuxErrorWithMessage(nullptr)), "[nullptr]");
}

TEST_F(ErrorTest, NewErrorsAreTrackedAndAutoreleased) {
    // With tracking on, the new error is in the live table with one pending autorelease, the
    // immortal shared object is never entered, and draining the pool frees the error and removes
    // it.
    PuxLiveObjectsSetEnabled(true, true);
    _PuxError_class* error = PuxErrorWithFormat("tracked");
    EXPECT_EQ(PuxLiveObjectsTable().count(error), 1u);
    EXPECT_EQ(error->autoreleaseCount.load(), 1);
    EXPECT_EQ(PuxLiveObjectsTable().count(PuxErrorFromStatus(PuxStatusOk)), 0u);
    PuxAutoreleasePoolDrain();
    EXPECT_EQ(PuxLiveObjectsTable().count(error), 0u);
}

TEST_F(ErrorTest, IsErrorAndMessageOfEveryKindOfObject) {
    struct Case {
        PuxObject* object;
        bool isError;
        const char* message;
    };
    // A null object counts as an error with the message "[error]". Only objects of error type
    // whose status is error pass; others, including shared non-error statuses, give "[not error
    // type]".
    const Case cases[] = {
        {nullptr, true, "[error]"},
        {PuxNew<PuxString>("text"), false, "[not error type]"},
        {PuxNew<NumberLikeObject>(), false, "[not error type]"},
        {PuxErrorFromStatus(PuxStatusOk), false, "[not error type]"},
        {PuxErrorFromStatus(PuxStatusError), true, "[nullptr]"},
        {PuxErrorFromStatus(PuxStatusAbort), false, "[not error type]"},
        {PuxErrorWithCode(5, "code %d", 5), true, "code 5"},
        {errorWithStatus(PuxStatusHandled, -1, "handled"), false, "[not error type]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PuxIsError(c.object), c.isError) << c.message;
        EXPECT_STREQ(PuxErrorMessage(c.object), c.message);
    }
}

TEST_F(ErrorTest, ThrownObjectsBecomeErrors) {
    // Anything that is not an error-status error is wrapped in a new error whose message names the
    // thrown object's type, or "[nullptr]" for null.
    EXPECT_STREQ(PuxErrorMessage(PuxErrorFromThrown(nullptr)), "Throwing [nullptr]");
    EXPECT_STREQ(PuxErrorMessage(PuxErrorFromThrown(PuxNew<NumberLikeObject>())),
                 "Throwing non-error (PuxNumber)");
    EXPECT_STREQ(PuxErrorMessage(PuxErrorFromThrown(PuxErrorFromStatus(PuxStatusDone))),
                 "Throwing non-error (_PuxError_class)");
    EXPECT_STREQ(PuxErrorMessage(PuxErrorFromThrown(errorWithStatus(PuxStatusBreak, 3, "b"))),
                 "Throwing non-error (_PuxError_class)");
    EXPECT_STREQ(PuxErrorMessage(PuxErrorFromThrown(PuxNew<PuxString>("s"))),
                 "Throwing non-error (PuxString)");

    // Real errors, shared or not, are returned as they are and are not wrapped.
    _PuxError_class* error = PuxErrorWithFormat("real");
    EXPECT_EQ(PuxErrorFromThrown(error), error);
    EXPECT_EQ(PuxErrorFromThrown(PuxErrorFromStatus(PuxStatusError)), PuxErrorFromStatus(PuxStatusError));
}

TEST_F(ErrorTest, CopiesShareTheMessageAndLeaveTheLastStatus) {
    PuxString* text = PuxNew<PuxString>("x");
    // Objects that are not errors, null and the shared status objects all come back from the copy
    // as the same pointer.
    EXPECT_EQ(PuxErrorCopy(text), text);
    EXPECT_EQ(PuxErrorCopy(nullptr), nullptr);
    for (puxstatus status = PuxStatusOk; status <= PuxStatusAbort; status++) {
        EXPECT_EQ(PuxErrorCopy(PuxErrorFromStatus(status)), PuxErrorFromStatus(status));
    }

    _PuxError_class* original = errorWithStatus(PuxStatusContinue, 12, "original %d", 1);
    // The message's count is recorded to show that the copy shares the message and retains it once
    // more rather than duplicating it.
    const uint32_t messageCount = original->message->retainCount();
    // The last status is cleared first so the test can show that copying, unlike construction,
    // leaves it at ok.
    PuxClearLastStatus();
    PuxObject* copied = PuxErrorCopy(original);
    ASSERT_NE(copied, original);
    ASSERT_EQ(copied->type, 19u);
    // The cast is valid only because the type-tag assertion above stopped the test if the copy was
    // not an error.
    auto* copy = static_cast<_PuxError_class*>(copied);
    EXPECT_EQ(copy->status, PuxStatusContinue);
    EXPECT_EQ(copy->errorCode, 12);
    EXPECT_EQ(copy->message, original->message);
    EXPECT_EQ(original->message->retainCount(), messageCount + 1);
    EXPECT_EQ(PuxLastError(), PuxErrorFromStatus(PuxStatusOk));
    EXPECT_EQ(PuxPassError(copy), copy);
}

TEST_F(ErrorTest, LastStatusFollowsEveryConstruction) {
    // Each construction records its status, and PuxLastError answers with the shared object for
    // that status.
    PuxErrorWithFormat("failed");
    EXPECT_EQ(PuxLastError(), PuxErrorFromStatus(PuxStatusError));
    PuxClearLastStatus();
    EXPECT_EQ(PuxLastError(), PuxErrorFromStatus(PuxStatusOk));
    errorWithStatus(PuxStatusBreak, -1, "stop");
    EXPECT_EQ(PuxLastError(), PuxErrorFromStatus(PuxStatusBreak));
    // Shared objects are not constructed again, so asking for them changes nothing.
    PuxErrorFromStatus(PuxStatusOk);
    EXPECT_EQ(PuxLastError(), PuxErrorFromStatus(PuxStatusBreak));

    // Timeout has no shared object, so PuxLastError must build a new error whose message is
    // "[timeout]", and that construction records status error as the new last status.
    errorWithStatus(PuxStatusTimeout, -1, "late");
    _PuxError_class* timeout = PuxLastError();
    EXPECT_STREQ(PuxErrorMessage(timeout), "[timeout]");
    // That answer was itself a new error with status 1.
    EXPECT_EQ(PuxLastError(), PuxErrorFromStatus(PuxStatusError));
}

} // namespace

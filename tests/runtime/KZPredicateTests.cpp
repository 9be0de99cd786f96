// KZPredicate: the operator table and its names, each operator over plain operands, the target
// standing in for missing operands, key paths through the property system, requirements of
// properties, copies of the operands, descriptions, archives (also damaged ones), the nesting
// limit, and the fatal format init.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"

#include "runtime/KZBoolean.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZConversion.h"
#include "runtime/KZData.h"
#include "runtime/KZEgg.h"
#include "runtime/KZEncoding.h"
#include "runtime/KZHash.h"
#include "runtime/KZNumber.h"
#include "runtime/KZPair.h"
#include "runtime/KZPredicate.h"
#include "runtime/KZProperty.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"
#include "runtime/KZStringOperations.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A class whose instances carry an int32_t property "x" and an object property "child".
struct Thing {
    // The object header comes first, so a runtime object pointer to an instance can be cast to
    // Thing and back.
    KZObject header;
    // Read and written through the property "x", which is installed at this field's offset as an
    // int32.
    int32_t x;
    void* child;   // retained
    void* checked; // retained
};

// Finalizer handed to KZNewClass; it drops the references that thing() and the "checked" property
// setter hold, and stores back what KZRelease returns.
void thingFinalize(void* object) {
    Thing* thing = static_cast<Thing*>(object);
    thing->child = KZRelease(thing->child);
    thing->checked = KZRelease(thing->checked);
}

KZString* predicateConstant(const char* text) {
    return KZStringGetConstantString(text, true);
}

class KZPredicateTest : public ChannelRecorderTest {
protected:
    // The pool is pushed after the recorder is set up and popped before it is torn down, so every
    // autoreleased helper object is freed inside each test.
    void SetUp() override {
        ChannelRecorderTest::SetUp();
        KZPushAutoreleasePool();
    }
    void TearDown() override {
        KZPopAutoreleasePool();
        ChannelRecorderTest::TearDown();
    }

    // Autoreleased, so that the tables of cases below can hold them as plain pointers.
    static void* number(int32_t value) { return KZAutorelease(KZNewNumberWithInt32(value)); }
    // Same pattern as number(): allocate, initialize and autorelease, so the result stays valid
    // until the pool is popped in TearDown.
    static KZString* string(const char* text) {
        return static_cast<KZString*>(
            KZAutorelease(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), text)));
    }
    // Appends the objects in the order given; the quantifier and archive tests depend on that
    // order.
    static void* list(std::initializer_list<void*> objects) {
        void* result = KZAutorelease(KZInit(KZAlloc(KZMutableListClass(), 0)));
        for (void* object : objects)
            KZListAppendObject(result, object);
        return result;
    }
    // A one-entry mutable dictionary, used both as a keyed collection and as a target whose key
    // stands in for a property.
    static void* dictionary(void* key, void* object) {
        void* result = KZAutorelease(KZInit(KZAlloc(KZMutableDictionaryClass(), 0)));
        KZDictionarySetObject(result, key, object);
        return result;
    }
    // Operand A with key path A and operand B with key path B; in the tests a NULL operand is
    // replaced by the target, and a key path is read from the operand.
    static KZPredicate* predicate(int32_t op, void* objA, KZString* keyA, void* objB, KZString* keyB) {
        return static_cast<KZPredicate*>(
            KZAutorelease(KZPredicateInit(KZAlloc(KZPredicateClass(), 0), op, objA, keyA, objB, keyB)));
    }
    // Overload for predicates without key paths.
    static KZPredicate* predicate(int32_t op, void* objA, void* objB) {
        return predicate(op, objA, nullptr, objB, nullptr);
    }
    // Made once for the test program, with "checked" requiring a value above 0.
    static KZClass* thingClass() {
        // The static local makes the class once per program run; later calls return the same
        // class, so the properties are not installed twice.
        static KZClass* const cls = [] {
            KZClass* made = KZNewClass(predicateConstant("KZPredicateTestThing"), KZObjectClass(),
                                       sizeof(Thing), 0, nullptr, thingFinalize);
            // Property "x" is backed by the int32 field at its offset, so key paths such as "x"
            // read Thing::x.
            KZInstallNumericalProperty(made, predicateConstant("x"), nullptr, 0, offsetof(Thing, x),
                                       KZEncode(KZEncodingTypeInt32, 1), nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
            KZInstallObjectProperty(made, predicateConstant("child"), nullptr, 0, offsetof(Thing, child),
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            // The requirement for "checked" is "* GT 0": the value to be stored stands in for the
            // missing operand A.
            KZPredicate* positive = KZPredicateInit(KZAlloc(KZPredicateClass(), 0), KZPredicateGt, nullptr,
                                                    nullptr, KZAutorelease(KZNewNumberWithInt32(0)), nullptr);
            KZInstallObjectProperty(made, predicateConstant("checked"), nullptr, 0, offsetof(Thing, checked),
                                    positive, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            // The local reference is released after installing; the requirement test further down
            // still sees "* GT 0", so the property holds on to it.
            KZRelease(positive);
            return made;
        }();
        return cls;
    }
    // The child is retained here and released again by thingFinalize.
    static Thing* thing(int32_t x, void* child = nullptr) {
        Thing* made = static_cast<Thing*>(KZAutorelease(KZInit(KZAlloc(thingClass(), 0))));
        made->x = x;
        made->child = KZRetain(child);
        return made;
    }
    // The archive of a root object, as bytes that a test may change before reading them back.
    static std::vector<uint8_t> archive(void* root) {
        // The archiver is owned by this scope, so the bytes are copied into the vector before it
        // goes away.
        KZOwned<KZEggArchiver> archiver =
            own<KZEggArchiver>(KZEggArchiverInitWithObject(KZAlloc(KZEggArchiverClass(), 0), root));
        KZData* data = KZEggArchiverGetArchivedData(archiver.get());
        const uint8_t* bytes = static_cast<const uint8_t*>(KZDataGetBytePtr(data, 0));
        return std::vector<uint8_t>(bytes, bytes + KZDataGetLength(data));
    }
    // The root object read back (autoreleased, so it outlives the unarchiver).
    static void* unarchive(const std::vector<uint8_t>& bytes) {
        // The data and the unarchiver both end with this scope; the root is retained and
        // autoreleased first so that it outlives them.
        KZOwned<KZData> data = own<KZData>(
            KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes.data(), static_cast<int64_t>(bytes.size())));
        KZOwned<KZEggUnarchiver> unarchiver =
            own<KZEggUnarchiver>(KZEggUnarchiverInitWithData(KZAlloc(KZEggUnarchiverClass(), 0), data.get()));
        return KZAutorelease(KZRetain(KZEggGetRootObject(unarchiver.get())));
    }
    // Points the attribute of the object at index owner with the key at another object index.
    static void redirect(std::vector<uint8_t>& bytes, uint32_t owner, const char* key, uint32_t index) {
        // Reads a 4-byte field at a byte offset with memcpy, in the machine's byte order and with
        // no alignment needed.
        const auto field = [&bytes](size_t offset) {
            uint32_t value;
            std::memcpy(&value, &bytes[offset], 4);
            return value;
        };
        // The code reads the object count at offset 28 and fixed 12-byte object records from
        // offset 48, where each record holds the first attribute index at +4 and the attribute
        // count at +8; for owner 3 those words sit at 88 and 92.
        const uint32_t objects = field(28);
        const uint32_t first = field(48 + 12 * owner + 4);
        const uint32_t count = field(48 + 12 * owner + 8);
        for (uint32_t i = first; i < first + count; ++i) {
            // Attribute records follow the object records, also 12 bytes each: attribute i lies at
            // 48 + 12 * (objects + i), with the key hash at +0 and the target object index at +8.
            const size_t record = 48 + 12 * (objects + i);
            // Attributes are matched by the 32-bit hash of their key name, not by the text itself.
            if (field(record) != KZCStrHash32(key)) continue;
            std::memcpy(&bytes[record + 8], &index, 4);
            return;
        }
        // The test fails here if the owner has no attribute with that key hash; the bytes are left
        // as they were.
        ADD_FAILURE() << "no attribute " << key << " on object " << owner;
    }
    static std::string text(KZString* value) { return KZStringGetCStringPtr(value); }
    static std::string describe(KZPredicate* value) { return text(KZPredicateGetDescription(value)); }
};

TEST_F(KZPredicateTest, NamesAndAliasesMapToOperatorNumbers) {
    struct Case {
        const char* name;
        int32_t op;
    };
    // The table of names and aliases; "lt" yields 0 because matching is case-sensitive, and
    // unknown or empty names give 0, the Unspecified operator.
    for (const Case& item : {Case{"Unspecified", 0},
                             Case{"NOT", 1},
                             Case{"!", 1},
                             Case{"AND", 2},
                             Case{"&&", 2},
                             Case{"OR", 3},
                             Case{"||", 3},
                             Case{"IS", 4},
                             Case{"ISNT", 5},
                             Case{"EQ", 6},
                             Case{"=", 6},
                             Case{"==", 6},
                             Case{"NEQ", 7},
                             Case{"!=", 7},
                             Case{"<>", 7},
                             Case{"LT", 8},
                             Case{"<", 8},
                             Case{"LTE", 9},
                             Case{"<=", 9},
                             Case{"GT", 10},
                             Case{">", 10},
                             Case{"GTE", 11},
                             Case{">=", 11},
                             Case{"ALL", 12},
                             Case{"ANY", 13},
                             Case{"NONE", 14},
                             Case{"IN", 15},
                             Case{"CONTAINS", 16},
                             Case{"KEYIN", 17},
                             Case{"CONTAINSKEY", 18},
                             Case{"ISA", 19},
                             Case{"LIKE", 20},
                             Case{"BEGINSWITH", 21},
                             Case{"ENDSWITH", 22},
                             Case{"lt", 0},
                             Case{"XOR", 0},
                             Case{"", 0}}) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(KZPredicateOperatorFromString(string(item.name)), item.op);
    }
    // A NULL name also yields Unspecified.
    EXPECT_EQ(KZPredicateOperatorFromString(nullptr), 0);
    // 23 names and 11 aliases.
    EXPECT_EQ(KZGetCount(KZPredicateOperatorNames()), 34);
    // Each call returns the same table object, not a new one.
    EXPECT_EQ(KZPredicateOperatorNames(), KZPredicateOperatorNames());
    EXPECT_TRUE(KZIsKindOfClass(KZPredicateOperatorNames(), KZMutableDictionaryClass()));

    // Each operator's canonical name maps back to its number, including Unspecified at 0.
    for (int32_t op = 0; op < KZPredicateOperatorCount; ++op)
        EXPECT_EQ(KZPredicateOperatorFromString(KZPredicateOperatorGetName(op)), op);
    // The canonical name is the same object as the constant string, so pointer equality holds
    // here.
    EXPECT_EQ(KZPredicateOperatorGetName(KZPredicateLt), KZStringGetConstantString("LT", false));
    // Operator numbers outside 0 up to KZPredicateOperatorCount - 1 have no name: both the value
    // below and the value at the upper bound give NULL.
    EXPECT_EQ(KZPredicateOperatorGetName(-1), nullptr);
    EXPECT_EQ(KZPredicateOperatorGetName(KZPredicateOperatorCount), nullptr);
}

TEST_F(KZPredicateTest, TheClassIsRegisteredAtStartUp) {
    EXPECT_EQ(KZClassFromCString("KZPredicate"), KZPredicateClass());
    // The predicate class derives directly from the root object class.
    EXPECT_EQ(KZPredicateClass()->superclass, KZObjectClass());
    // Initializing a NULL allocation returns NULL.
    EXPECT_EQ(KZPredicateInit(nullptr, KZPredicateEq, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// The orderings read as their names: "a LT b" holds when a orders before b.
TEST_F(KZPredicateTest, OrderingsHoldWhenTheFirstOperandOrdersAsNamed) {
    struct Case {
        int32_t op;
        int32_t a;
        int32_t b;
        bool expected;
    };
    // Each case is checked both ways round plus the equal case, for example LTE of 5 and 5 holds
    // while LT of 5 and 5 does not.
    for (const Case& item : {Case{KZPredicateLt, 3, 5, true}, Case{KZPredicateLt, 7, 5, false},
                             Case{KZPredicateLt, 5, 5, false}, Case{KZPredicateLte, 3, 5, true},
                             Case{KZPredicateLte, 5, 5, true}, Case{KZPredicateLte, 7, 5, false},
                             Case{KZPredicateGt, 3, 5, false}, Case{KZPredicateGt, 7, 5, true},
                             Case{KZPredicateGt, 5, 5, false}, Case{KZPredicateGte, 3, 5, false},
                             Case{KZPredicateGte, 5, 5, true}, Case{KZPredicateGte, 7, 5, true}}) {
        SCOPED_TRACE(testing::Message() << item.a << " " << item.op << " " << item.b);
        // Without a target both operands must be present; numbers are compared by value.
        EXPECT_EQ(KZPredicateEvaluateWithoutTarget(predicate(item.op, number(item.a), number(item.b))),
                  item.expected);
    }
}

TEST_F(KZPredicateTest, IdentityEqualityAndLogic) {
    void* five = number(5);
    void* otherFive = number(5);
    // Two distinct number objects with equal values satisfy EQ; IS and ISNT below compare identity
    // instead, so IS of five and otherFive fails.
    KZPredicate* isTrue = predicate(KZPredicateEq, five, otherFive);
    KZPredicate* isFalse = predicate(KZPredicateEq, five, number(6));
    struct Case {
        const char* what;
        KZPredicate* predicate;
        bool expected;
    };
    // A predicate used as an operand is evaluated to a truth value first, which is then compared
    // with KZTrue or KZFalse, or combined by NOT, AND and OR.
    for (const Case& item : {
             Case{"equal numbers", isTrue, true},
             Case{"unequal numbers", isFalse, false},
             Case{"NEQ", predicate(KZPredicateNeq, five, otherFive), false},
             Case{"IS of two equal numbers", predicate(KZPredicateIs, five, otherFive), false},
             Case{"IS of one number", predicate(KZPredicateIs, five, five), true},
             Case{"ISNT", predicate(KZPredicateIsnt, five, otherFive), true},
             Case{"true predicate EQ KZTrue", predicate(KZPredicateEq, isTrue, KZTrue()), true},
             Case{"KZFalse EQ false predicate", predicate(KZPredicateEq, KZFalse(), isFalse), true},
             Case{"true predicate EQ KZFalse", predicate(KZPredicateEq, isTrue, KZFalse()), false},
             Case{"NOT false", predicate(KZPredicateNot, isFalse, nullptr), true},
             Case{"NOT true", predicate(KZPredicateNot, isTrue, nullptr), false},
             Case{"AND", predicate(KZPredicateAnd, isTrue, isTrue), true},
             Case{"AND with a false", predicate(KZPredicateAnd, isTrue, isFalse), false},
             Case{"OR", predicate(KZPredicateOr, isFalse, isTrue), true},
             Case{"OR of falses", predicate(KZPredicateOr, isFalse, KZFalse()), false},
             Case{"Unspecified", predicate(KZPredicateUnspecified, five, five), false},
         }) {
        // Unspecified never holds, even for two identical operands.
        SCOPED_TRACE(item.what);
        EXPECT_EQ(KZPredicateEvaluateWithoutTarget(item.predicate), item.expected);
    }
}

TEST_F(KZPredicateTest, ObjectsThatAreNoPredicatesAnswerTheirOwnTruth) {
    // Objects that are no predicates answer their own truth: a number is true when nonzero, so 2
    // holds and 0 does not.
    EXPECT_TRUE(KZPredicateEvaluate(KZTrue(), nullptr));
    EXPECT_FALSE(KZPredicateEvaluate(KZFalse(), nullptr));
    EXPECT_TRUE(KZPredicateEvaluate(number(2), nullptr));
    EXPECT_FALSE(KZPredicateEvaluate(number(0), nullptr));
    // A NULL predicate is false whether or not a target is given, and also fails as a requirement.
    EXPECT_FALSE(KZPredicateEvaluate(nullptr, KZTrue()));
    EXPECT_FALSE(KZPredicateEvaluateUnbound(nullptr));
    EXPECT_FALSE(KZPredicateCheckRequirement(nullptr, KZTrue()));
    // No Conversion interface: false, and the process goes on.
    KZOwned<KZPair> pair = own<KZPair>(KZPairInit(KZAlloc(KZPairClass(), 0), nullptr, nullptr));
    // A pair has no Conversion interface, so it counts as false without stopping the process,
    // including as an operand of OR.
    EXPECT_FALSE(KZPredicateEvaluate(pair.get(), nullptr));
    EXPECT_FALSE(KZPredicateEvaluateWithoutTarget(predicate(KZPredicateOr, pair.get(), pair.get())));
}

TEST_F(KZPredicateTest, TheTargetStandsInForMissingOperands) {
    // Operand A is missing, so the target takes its place: with target 7 the predicate reads 7 GT
    // 5.
    KZPredicate* aboveFive = predicate(KZPredicateGt, nullptr, number(5));
    EXPECT_TRUE(KZPredicateEvaluate(aboveFive, number(7)));
    EXPECT_FALSE(KZPredicateEvaluate(aboveFive, number(3)));
    EXPECT_TRUE(KZPredicateCheckRequirement(aboveFive, number(6)));
    // With no target the missing operand stays NULL, and NULL GT 5 does not hold.
    EXPECT_FALSE(KZPredicateEvaluateUnbound(aboveFive));

    // Nested predicates see the same target.
    KZPredicate* belowTen = predicate(KZPredicateLt, nullptr, number(10));
    // The AND passes the same target to both halves: 8 is above 5 and below 10, while 12 fails the
    // upper bound and 4 the lower one.
    KZPredicate* between = predicate(KZPredicateAnd, aboveFive, belowTen);
    EXPECT_TRUE(KZPredicateEvaluate(between, number(8)));
    EXPECT_FALSE(KZPredicateEvaluate(between, number(12)));
    EXPECT_FALSE(KZPredicateEvaluate(between, number(4)));
    // Both operands are missing, so both become the same target object, and IS holds.
    EXPECT_TRUE(KZPredicateEvaluate(predicate(KZPredicateIs, nullptr, nullptr), number(1)));
}

TEST_F(KZPredicateTest, QuantifiersWalkTheFirstOperandsElements) {
    // Truth tables for the three quantifiers over operand A's elements; NULL elements count as
    // false.
    void* empty = list({});
    void* truths = list({KZTrue(), number(1)});
    void* mixed = list({KZTrue(), KZFalse()});
    void* falses = list({KZFalse(), nullptr});
    void* table = dictionary(string("k"), KZTrue());
    struct Case {
        const char* what;
        int32_t op;
        void* a;
        bool expected;
    };
    // Over an empty list ALL and NONE hold and ANY fails; a value that is no collection, or NULL,
    // behaves the same way: ALL and ANY fail and NONE holds.
    for (const Case& item : {
             Case{"ALL empty", KZPredicateAll, empty, true},
             Case{"ANY empty", KZPredicateAny, empty, false},
             Case{"NONE empty", KZPredicateNone, empty, true},
             Case{"ALL truths", KZPredicateAll, truths, true},
             Case{"ALL mixed", KZPredicateAll, mixed, false},
             Case{"ANY mixed", KZPredicateAny, mixed, true},
             Case{"ANY falses", KZPredicateAny, falses, false},
             Case{"NONE mixed", KZPredicateNone, mixed, false},
             Case{"NONE falses", KZPredicateNone, falses, true},
             Case{"ANY over a hash table's objects", KZPredicateAny, table, true},
             Case{"ALL of no collection", KZPredicateAll, number(1), false},
             Case{"ANY of no collection", KZPredicateAny, number(1), false},
             Case{"NONE of no collection", KZPredicateNone, number(1), true},
             Case{"NONE of NULL", KZPredicateNone, nullptr, true},
             Case{"ALL of NULL", KZPredicateAll, nullptr, false},
         }) {
        SCOPED_TRACE(item.what);
        EXPECT_EQ(KZPredicateEvaluateWithoutTarget(predicate(item.op, item.a, nullptr)), item.expected);
    }

    // Elements that are predicates are evaluated against the same target.
    void* tests =
        list({predicate(KZPredicateGt, nullptr, number(1)), predicate(KZPredicateLt, nullptr, number(4))});
    // With target 2 both element predicates hold (2 GT 1, 2 LT 4); with 5 the second fails, so ALL
    // is false.
    EXPECT_TRUE(KZPredicateEvaluate(predicate(KZPredicateAll, tests, nullptr), number(2)));
    EXPECT_FALSE(KZPredicateEvaluate(predicate(KZPredicateAll, tests, nullptr), number(5)));
}

// A target that holds the predicate evaluating it: each element evaluates the predicate again.
TEST_F(KZPredicateTest, EvaluationThatNestsWithoutEndIsReportedAndFalse) {
    // The quantifier has no operand A, so it walks the target list; each element is the same
    // predicate, which walks the target again, so nesting has no end until the depth limit is hit.
    for (int32_t op : {int32_t{KZPredicateAny}, int32_t{KZPredicateAll}, int32_t{KZPredicateNone}}) {
        SCOPED_TRACE(op);
        clearMessages();
        KZPredicate* walk = predicate(op, nullptr, nullptr);
        void* target = KZAutorelease(KZInit(KZAlloc(KZMutableListClass(), 0)));
        KZListAppendObject(target, walk);
        KZListAppendObject(target, walk);
        KZListAppendObject(target, walk);
        EXPECT_FALSE(KZPredicateEvaluate(walk, target));
        // Only one error is reported for the whole evaluation, not one for each level.
        EXPECT_EQ(texts(RecordedChannel::Error),
                  std::vector<std::string>{
                      "ERROR: KZPredicateEvaluate: Predicates nested deeper than 512 levels\n"});
        // Emptying the list breaks the reference cycle between the predicate and its target, so
        // the pool can free both.
        KZListRemoveAllObjects(target);
    }
    // The thread evaluates normally afterwards.
    clearMessages();
    // After the failed evaluation the nesting depth is back to normal, so a plain ANY over a list
    // holding KZTrue succeeds with no messages.
    EXPECT_TRUE(KZPredicateEvaluate(predicate(KZPredicateAny, nullptr, nullptr), list({KZTrue()})));
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZPredicateTest, MembershipKeysClassesAndText) {
    void* fruit = list({string("apple"), string("pear")});
    void* table = dictionary(string("k"), number(1));
    KZString* pineapple = string("pineapple");
    KZClass* stringClass = KZStringClass();
    struct Case {
        const char* what;
        int32_t op;
        void* a;
        void* b;
        bool expected;
    };
    // IN and CONTAINS test list membership, or a substring when the container is a string, so
    // "apple" is IN "pineapple"; operands of the wrong kind give false.
    for (const Case& item : {
             Case{"IN a list", KZPredicateIn, string("pear"), fruit, true},
             Case{"IN a list, absent", KZPredicateIn, string("plum"), fruit, false},
             Case{"IN a string", KZPredicateIn, string("apple"), pineapple, true},
             Case{"IN a string, absent", KZPredicateIn, string("plum"), pineapple, false},
             Case{"a number IN a string", KZPredicateIn, number(1), pineapple, false},
             Case{"IN no collection", KZPredicateIn, number(1), number(1), false},
             Case{"IN NULL", KZPredicateIn, number(1), nullptr, false},
             Case{"CONTAINS", KZPredicateContains, fruit, string("apple"), true},
             Case{"CONTAINS text", KZPredicateContains, pineapple, string("eap"), true},
             Case{"text CONTAINS a number", KZPredicateContains, pineapple, number(1), false},
             Case{"KEYIN", KZPredicateKeyIn, string("k"), table, true},
             Case{"KEYIN, absent", KZPredicateKeyIn, string("j"), table, false},
             Case{"KEYIN a list", KZPredicateKeyIn, string("apple"), fruit, false},
             Case{"CONTAINSKEY", KZPredicateContainsKey, table, string("k"), true},
             Case{"ISA of NULL", KZPredicateIsa, nullptr, number(1), true},
             Case{"ISA a class", KZPredicateIsa, pineapple, stringClass, true},
             Case{"ISA another class", KZPredicateIsa, number(1), stringClass, false},
             Case{"ISA a selector it answers", KZPredicateIsa, fruit, KZSelector_Collection(), true},
             Case{"ISA a selector it lacks", KZPredicateIsa, number(1), KZSelector_Collection(), false},
             Case{"ISA a plain object", KZPredicateIsa, number(1), number(1), false},
             Case{"LIKE", KZPredicateLike, string("pear"), string("pear"), true},
             Case{"LIKE is exact", KZPredicateLike, string("pear"), string("Pear"), false},
             Case{"LIKE a number", KZPredicateLike, string("1"), number(1), false},
             Case{"LIKE NULL", KZPredicateLike, string("1"), nullptr, false},
             Case{"BEGINSWITH", KZPredicateBeginsWith, pineapple, string("pine"), true},
             Case{"BEGINSWITH, no", KZPredicateBeginsWith, pineapple, string("apple"), false},
             Case{"ENDSWITH", KZPredicateEndsWith, pineapple, string("apple"), true},
             Case{"ENDSWITH, no", KZPredicateEndsWith, pineapple, string("pine"), false},
             Case{"ENDSWITH a number", KZPredicateEndsWith, number(1), string("1"), false},
         }) {
        SCOPED_TRACE(item.what);
        EXPECT_EQ(KZPredicateEvaluateWithoutTarget(predicate(item.op, item.a, item.b)), item.expected);
    }
    // None of the mismatched operand kinds above produce a warning or error.
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZPredicateTest, OperandsAreCopiedAtInit) {
    KZOwned<KZString> name = own<KZString>(KZStringMutableCopy(string("pear")));
    // The predicate takes a copy of the mutable string, so changing the string to "plum"
    // afterwards leaves the predicate matching "pear".
    KZPredicate* isPear = predicate(KZPredicateLike, nullptr, name.get());
    KZStringSetString(name.get(), string("plum"));
    EXPECT_TRUE(KZPredicateEvaluate(isPear, string("pear")));
    EXPECT_FALSE(KZPredicateEvaluate(isPear, string("plum")));
}

TEST_F(KZPredicateTest, AnOperatorOutsideTheTableIsReportedAndNeverHolds) {
    // Values below zero, at the count and far above it are all outside the table.
    for (int32_t op : {-1, int32_t{KZPredicateOperatorCount}, 1000}) {
        clearMessages();
        KZPredicate* outside = predicate(op, number(1), number(1));
        // The runtime check reports the bad operator at init time; the predicate is still made and
        // then acts as Unspecified.
        EXPECT_EQ(texts(RecordedChannel::Error),
                  std::vector<std::string>{"ERROR: KZPredicateInit: Failed Runtime Check( op >= 0 && op < "
                                           "KZPredicateOperatorCount )\n"});
        EXPECT_FALSE(KZPredicateEvaluateWithoutTarget(outside));
        // The description uses the Unspecified name in place of the bad number.
        EXPECT_EQ(describe(outside), "1 Unspecified 1");
    }
}

TEST_F(KZPredicateTest, DescriptionsPlaceOperandsAndKeys) {
    KZString* x = string("x");
    KZString* y = string("y");
    struct Case {
        KZPredicate* predicate;
        const char* expected;
    };
    // A missing operand prints as "*", a key path is appended after a dot, unary operators such as
    // NOT and ALL show only operand A, and nested predicates are written inline without brackets.
    for (const Case& item : {
             Case{predicate(KZPredicateLt, nullptr, x, number(5), nullptr), "*.x LT 5"},
             Case{predicate(KZPredicateGte, number(1), x, nullptr, y), "1.x GTE *.y"},
             Case{predicate(KZPredicateEq, nullptr, nullptr, number(2), y), "* EQ 2.y"},
             Case{predicate(KZPredicateNeq, number(1), nullptr, nullptr, nullptr), "1 NEQ *"},
             Case{predicate(KZPredicateNot, nullptr, x, number(2), y), "NOT *.x"},
             Case{predicate(KZPredicateAll, number(3), nullptr, nullptr, nullptr), "ALL 3"},
             Case{predicate(KZPredicateAnd, predicate(KZPredicateIs, nullptr, nullptr), nullptr,
                            predicate(KZPredicateNone, nullptr, x, nullptr, nullptr), nullptr),
                  "* IS * AND NONE *.x"},
         }) {
        EXPECT_EQ(describe(item.predicate), item.expected);
        // The generic description of the object matches the predicate's own description.
        EXPECT_EQ(text(KZGetDescription(item.predicate)), item.expected);
    }
    EXPECT_EQ(KZPredicateGetDescription(nullptr), nullptr);
}

TEST_F(KZPredicateTest, KeyPathsReadTheOperandsProperties) {
    KZString* x = string("x");
    // Both predicates read the target's "x", once for a Thing through its int32 property and once
    // for a hash table through the key "x".
    KZPredicate* below = predicate(KZPredicateLt, nullptr, x, number(5), nullptr);
    KZPredicate* above = predicate(KZPredicateGt, nullptr, x, number(5), nullptr);
    EXPECT_EQ(describe(below), "*.x LT 5");
    struct Case {
        const char* what;
        void* target;
        bool below;
    };
    for (const Case& item : {Case{"x = 3", thing(3), true}, Case{"x = 7", thing(7), false},
                             Case{"a hash table's x = 3", dictionary(x, number(3)), true},
                             Case{"a hash table's x = 7", dictionary(x, number(7)), false}}) {
        SCOPED_TRACE(item.what);
        EXPECT_EQ(KZPredicateEvaluate(below, item.target), item.below);
        EXPECT_EQ(KZPredicateEvaluate(above, item.target), !item.below);
    }
    // With x equal to 5, GT fails, just as LT does.
    EXPECT_FALSE(KZPredicateEvaluate(above, thing(5)));

    // Keys on both sides, one read from a stored object; a path through an object property.
    KZPredicate* lower = predicate(KZPredicateLt, thing(2), x, nullptr, x);
    EXPECT_TRUE(KZPredicateEvaluate(lower, thing(4)));
    EXPECT_FALSE(KZPredicateEvaluate(lower, thing(1)));
    // Properties that exist are read without any warning.
    EXPECT_TRUE(messages().empty());

    // A two-part path is first tried whole, as a property name that may contain the dot.
    KZPredicate* childBelow = predicate(KZPredicateLt, nullptr, string("child.x"), number(5), nullptr);
    // After the whole-name lookup fails, the path is followed through "child": thing(9, thing(3))
    // gives 3 LT 5.
    EXPECT_TRUE(KZPredicateEvaluate(childBelow, thing(9, thing(3))));
    EXPECT_FALSE(KZPredicateEvaluate(childBelow, thing(1, thing(8))));
    const std::string wholePath =
        "WARNING: KZProperty: Property 'child.x' is not defined for class 'KZPredicateTestThing'.\n";
    // One warning per evaluation, from the whole-name attempt, so two evaluations give two
    // warnings.
    EXPECT_EQ(texts(RecordedChannel::Warning), (std::vector<std::string>{wholePath, wholePath}));
}

// The property system warns once as it resolves the path and once as it reads the name.
TEST_F(KZPredicateTest, AKeyPathToAMissingPropertyWarnsAndEvaluatesWithNull) {
    const auto notDefined = [](const char* name) {
        return std::string("WARNING: KZProperty: Property '") + name +
               "' is not defined for class 'KZPredicateTestThing'.\n";
    };
    KZPredicate* missing = predicate(KZPredicateIsa, nullptr, string("y"), KZStringClass(), nullptr);
    // The missing property reads as NULL, and ISA holds for NULL, so the predicate is true in
    // spite of the warnings.
    EXPECT_TRUE(KZPredicateEvaluate(missing, thing(1)));
    EXPECT_EQ(texts(RecordedChannel::Warning), (std::vector<std::string>{notDefined("y"), notDefined("y")}));

    clearMessages();
    KZPredicate* nullIsNull = predicate(KZPredicateIs, nullptr, string("y"), nullptr, string("z"));
    // Both key paths read NULL, and NULL IS NULL holds; each key warns twice, so there are four
    // warnings in all.
    EXPECT_TRUE(KZPredicateEvaluate(nullIsNull, thing(1)));
    EXPECT_EQ(texts(RecordedChannel::Warning),
              (std::vector<std::string>{notDefined("y"), notDefined("y"), notDefined("z"), notDefined("z")}));
}

TEST_F(KZPredicateTest, PropertiesTestTheirRequirementsThroughPredicates) {
    Thing* target = thing(0);
    KZString* checked = string("checked");
    void* two = number(2);
    // 2 meets "* GT 0", so the property stores the very same number object.
    EXPECT_TRUE(KZSetProperty(target, checked, two, true));
    EXPECT_EQ(target->checked, two);
    EXPECT_TRUE(messages().empty());

    // -1 fails the requirement: the stored value stays 2, and the warning quotes the requirement's
    // description.
    KZSetProperty(target, checked, number(-1), true);
    EXPECT_EQ(target->checked, two);
    EXPECT_EQ(texts(RecordedChannel::Warning),
              std::vector<std::string>{"WARNING: KZProperty: 'KZNumber' does not meet the requirements ('* "
                                       "GT 0') for property 'checked'.\n"});
}

TEST_F(KZPredicateTest, EveryOperatorRoundTripsThroughAnArchive) {
    // Every operator number, Unspecified included, survives an archive round trip; matching
    // descriptions stand in for a field-by-field comparison.
    for (int32_t op = 0; op < KZPredicateOperatorCount; ++op) {
        KZPredicate* original = predicate(op, number(1), string("k"), string("s"), nullptr);
        auto* copy = static_cast<KZPredicate*>(unarchive(archive(original)));
        // ASSERT stops this test if the read object is no predicate, since describing it would
        // then be meaningless.
        ASSERT_TRUE(KZIsMemberOfClass(copy, KZPredicateClass()));
        EXPECT_EQ(describe(copy), describe(original));
    }
}

TEST_F(KZPredicateTest, AnArchivedPredicateKeepsItsOperandsAndTheirKinds) {
    KZPredicate* below = predicate(KZPredicateLt, nullptr, string("x"), number(5), nullptr);
    KZPredicate* isText = predicate(KZPredicateIsa, nullptr, nullptr, KZStringClass(), nullptr);
    KZPredicate* listed = predicate(KZPredicateIsa, string("x"), nullptr, KZSelector_Collection(), nullptr);
    KZPredicate* original = predicate(
        KZPredicateOr, predicate(KZPredicateAnd, below, predicate(KZPredicateNot, listed, nullptr)), isText);
    auto* copy = static_cast<KZPredicate*>(unarchive(archive(original)));
    EXPECT_EQ(describe(copy), describe(original));
    // The copy must agree with the original on each target, not only on the description.
    for (void* target : {static_cast<void*>(thing(3)), static_cast<void*>(thing(7)),
                         static_cast<void*>(string("t")), number(2)}) {
        const bool expected = KZPredicateEvaluate(original, target);
        EXPECT_EQ(KZPredicateEvaluate(copy, target), expected);
    }
    EXPECT_TRUE(KZPredicateEvaluate(copy, thing(3)));
    // For thing(7), x LT 5 fails, so the AND fails, and a Thing is no string, so the OR is false
    // as well.
    EXPECT_FALSE(KZPredicateEvaluate(copy, thing(7)));
}

TEST_F(KZPredicateTest, AnOperatorNameTheTableDoesNotHoldReadsAsUnspecified) {
    std::vector<uint8_t> bytes = archive(predicate(KZPredicateNeq, number(1), number(2)));
    const char name[] = "NEQ";
    // sizeof name includes the terminating NUL, so the search only matches "NEQ" as a whole stored
    // name.
    auto at = std::search(bytes.begin(), bytes.end(), name, name + sizeof name);
    ASSERT_NE(at, bytes.end());
    // Only the three letters are replaced, so the terminator stays and the stored name reads
    // "XOR".
    std::memcpy(&*at, "XOR", 3);
    auto* copy = static_cast<KZPredicate*>(unarchive(bytes));
    // The unknown name reads back as Unspecified, with both operands kept.
    EXPECT_EQ(describe(copy), "1 Unspecified 2");
    EXPECT_FALSE(KZPredicateEvaluateWithoutTarget(copy));
}

// Archives made by hand: the object indexes follow the archiver's depth-first order.
TEST_F(KZPredicateTest, AnArchiveCycleOrAKeyPathThatIsNoStringIsRefused) {
    // 0 the list, 1 outer, 2 "NOT", 3 inner, 4 innermost, 5 "EQ".
    KZPredicate* innermost = predicate(KZPredicateEq, nullptr, nullptr);
    KZPredicate* inner = predicate(KZPredicateNot, innermost, nullptr);
    std::vector<uint8_t> cycle = archive(list({predicate(KZPredicateNot, inner, nullptr)}));
    // Object 3, the inner NOT, gets its operand pointed back at object 1, the outer NOT, which is
    // still being read when object 3 is reached.
    redirect(cycle, 3, "obj_a", 1);
    void* read = unarchive(cycle);
    auto* outer = static_cast<KZPredicate*>(KZListGetObjectAtIndex(read, 0));
    // The back reference is refused with an error, and the inner NOT is left without an operand.
    EXPECT_EQ(texts(RecordedChannel::Error),
              std::vector<std::string>{
                  "ERROR: KZPredicateInitWithEgg: 'obj_a' refers back to a predicate that is being read\n"});
    // So the outer predicate reads as NOT of NOT with a missing operand, and it does not hold
    // without a target.
    EXPECT_EQ(describe(outer), "NOT NOT *");
    EXPECT_FALSE(KZPredicateEvaluateWithoutTarget(outer));

    // 0 the predicate, 1 "LT", 2 "x", 3 the number.
    clearMessages();
    std::vector<uint8_t> numberKey =
        archive(predicate(KZPredicateLt, nullptr, string("x"), number(5), nullptr));
    // The key path of the predicate is pointed at object 3, the number 5, which is no string.
    redirect(numberKey, 0, "key_a", 3);
    auto* keyless = static_cast<KZPredicate*>(unarchive(numberKey));
    EXPECT_EQ(
        texts(RecordedChannel::Error),
        std::vector<std::string>{"ERROR: KZPredicateInitWithEgg: 'key_a' is a KZNumber, not a key path\n"});
    // The bad key path is dropped while operator and operands are kept, so the description shows
    // no key.
    EXPECT_EQ(describe(keyless), "* LT 5");
}

// An archived predicate inside a list that it holds (through a mutable list, which the test can
// empty at the end so that the cycle is freed): its description meets the list again and names it
// by its class there.
TEST_F(KZPredicateTest, ADescriptionThatMeetsItselfNamesTheRecurringListByItsClass) {
    // 0 the outer list, 1 the predicate, 2 "ANY", 3 its list, 4 the mutable list, 5 the element,
    // 6 "EQ".
    void* holder = list({predicate(KZPredicateEq, nullptr, nullptr)});
    // The mutable list, object 4, gets its objects pointed at object 1, the predicate itself, so
    // the predicate's list holds a list that holds the predicate.
    std::vector<uint8_t> bytes = archive(list({predicate(KZPredicateAny, list({holder}), nullptr)}));
    redirect(bytes, 4, "objects", 1);
    KZOwned<KZData> data = own<KZData>(
        KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes.data(), static_cast<int64_t>(bytes.size())));
    // The unarchiver is kept alive here, not through unarchive(), so that object 4 can still be
    // fetched by its index.
    KZOwned<KZEggUnarchiver> unarchiver =
        own<KZEggUnarchiver>(KZEggUnarchiverInitWithData(KZAlloc(KZEggUnarchiverClass(), 0), data.get()));
    auto* any = static_cast<KZPredicate*>(KZListGetObjectAtIndex(KZEggGetRootObject(unarchiver.get()), 0));
    void* cycle = KZEggUnarchiverGetObject(unarchiver.get(), 4);
    ASSERT_TRUE(KZIsMemberOfClass(any, KZPredicateClass()));
    // The read-back cycle is in place: the mutable list's only element is the ANY predicate.
    ASSERT_EQ(KZListGetObjectAtIndex(cycle, 0), any);
    ASSERT_TRUE(messages().empty());

    const std::string description = describe(any);
    // The description walks into the list, meets the predicate again inside it, and there names
    // the list only by its class, so it ends instead of recursing.
    EXPECT_EQ(description, "ANY KZMutableArray, 1 objects = (\n    KZMutableArray, 1 objects = (\n    ANY "
                           "KZMutableArray\n)\n)");
    EXPECT_TRUE(messages().empty());
    // Emptying the mutable list breaks the cycle so the objects can be freed.
    KZListRemoveAllObjects(cycle);
}

TEST(KZPredicateDeathTest, InitWithFormatIsNotAvailable) {
    // The format initializer ends the process with a "Not Implemented" message, which the death
    // test matches.
    EXPECT_DEATH(KZPredicateInitWithFormat(KZAlloc(KZPredicateClass(), 0), "x LT %d", 5),
                 "KZPredicateInitWithFormat: Not Implemented");
}

} // namespace

// Properties on a test class with numeric, enum, object, structure and read-only fields: tables
// per class, conversions, hooks, every warning text, key paths; and members.
#include "runtime/KZProperty.h"

#include "ChannelRecorder.h"
#include "RuntimeObjects.h"
#include "runtime/KZBoolean.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZCopying.h"
#include "runtime/KZData.h"
#include "runtime/KZEgg.h"
#include "runtime/KZEnum.h"
#include "runtime/KZHashTable.h"
#include "runtime/KZNumber.h"
#include "runtime/KZString.h"
#include "runtime/KZStruct.h"
#include "runtime/KZThreadContext.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Two 32-bit fields give an 8-byte structure. It is the value of the "s" property under the
// semantic "Point", so a full read returns sizeof(Point), which is 8.
struct Point {
    int32_t x;
    int32_t y;
};

// The header comes first, so an instance that KZAlloc makes from a class sized
// sizeof(PropertyThing) carries these fields. Each property installed in SetUp addresses its field
// by offsetof, except "kind", which has a getter and offset 0.
struct PropertyThing {
    KZObject header;
    double ratio;
    int32_t mode;
    int32_t fixed;
    void* owner;   // weak
    void* label;   // copied
    void* item;    // non-null
    void* checked; // with a requirement
    // A plain object field. The boolean tests store the true and false singletons here, and the
    // key path tests hang a second instance here.
    void* child;
    Point s;
    // Four bytes with no semantic. Reading them as an object finds no conversion and warns.
    uint8_t raw[4];
    // Backs the property whose name "a.b" contains a dot, so key path lookup must try the whole
    // name before splitting it.
    int32_t dotted;
};

// Releases the five object fields and stores back what KZRelease returns. The numeric and
// structure fields hold no references.
void propertyThingFinalize(void* object) {
    PropertyThing* thing = static_cast<PropertyThing*>(object);
    for (void** field : {&thing->owner, &thing->label, &thing->item, &thing->checked, &thing->child})
        *field = KZRelease(*field);
}

// Constant strings made from equal text compare equal by pointer here: the "kind" test checks the
// getter's result against a second str("thing") with EXPECT_EQ.
KZString* str(const char* text) {
    return KZStringGetConstantString(text, true);
}

// The hooks are plain functions with no context argument, so they record through these globals;
// SetUp resets both before each test.
std::vector<std::string> hookLog;
int setterCalls = 0;

void logWillRead(void*, KZProperty*) {
    hookLog.push_back("willRead");
}
void logDidRead(void*, KZProperty*) {
    hookLog.push_back("didRead");
}
void logWillWrite(void*, KZProperty*) {
    hookLog.push_back("willWrite");
}
// The value this hook returns becomes the result of KZSetPropertyObject, which the hook test
// checks as 42.
int64_t logDidWrite(void*, KZProperty*) {
    hookLog.push_back("didWrite");
    return 42;
}
// Installed only on the read-only "fixed" property, so that a nonzero count would show a rejected
// write still reached the setter.
void countingSetter(void*, KZProperty*, void*) {
    ++setterCalls;
}
// Supplies "kind", which has no backing field (offset 0), on both instances and the class object.
void* kindGetter(void*, KZProperty*) {
    return str("thing");
}

// A requirement in these tests is a class name the value must carry; the predicates that the
// program uses install their own evaluation.
bool classNameRequirement(void* requirement, void* value) {
    // A null value always fails. Otherwise the value's class name must equal the requirement, so
    // "checked" (requirement "KZNumber") accepts a number and rejects a string.
    return value != nullptr && KZEqual(KZGetClassName(value), requirement);
}

class KZPropertyTest : public ChannelRecorderTest {
protected:
    // The pool is pushed before any object is autoreleased. The evaluator is swapped before
    // "checked" is installed, and the previous one is kept so TearDown can restore it.
    void SetUp() override {
        ChannelRecorderTest::SetUp();
        KZPushAutoreleasePool();
        hookLog.clear();
        setterCalls = 0;
        previousEvaluator = KZSetPropertyRequirementEvaluator(classNameRequirement);
        // A named class whose instances are sizeof(PropertyThing) and whose finalizer releases the
        // object fields. The class name appears in every "not defined for class" warning.
        cls = own<KZClass>(KZNewClass(str("KZPropertyTestThing"), KZObjectClass(), sizeof(PropertyThing), 0,
                                      nullptr, propertyThingFinalize));
        KZClass* c = cls.get();
        // The argument after the encoding is the getter, then the setter, then the willRead,
        // didRead, willWrite and didWrite hooks. "ratio" gets all four hooks and no accessors.
        KZInstallNumericalProperty(c, str("ratio"), str("double"), 0, offsetof(PropertyThing, ratio),
                                   KZEncode(KZEncodingTypeDouble, 1), nullptr, nullptr, logWillRead,
                                   logDidRead, logWillWrite, logDidWrite);
        // Read-only, with a setter that must never run. The tests expect each write attempt to
        // warn by name instead.
        KZInstallNumericalProperty(c, str("fixed"), nullptr, KZPropertyReadOnly,
                                   offsetof(PropertyThing, fixed), KZEncode(KZEncodingTypeInt32, 1), nullptr,
                                   countingSetter, nullptr, nullptr, nullptr, nullptr);
        // The enum maps Idle to 0, Run to 2 and Jump to 5, and the list ends at nullptr. The
        // values 1, 3 and 4 have no name.
        KZEnum* modes = KZEnumInitWithCStringsAndValues(KZAlloc(KZEnumClass(), 0), "Idle", 0, "Run", 2,
                                                        "Jump", 5, nullptr);
        KZInstallEnumProperty(c, str("mode"), nullptr, 0, offsetof(PropertyThing, mode),
                              KZEncode(KZEncodingTypeInt32, 1), modes, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
        // The enum test still maps names after this line, so only the fixture's own reference is
        // dropped.
        KZRelease(modes);
        KZInstallObjectProperty(c, str("owner"), nullptr, KZPropertyWeak, offsetof(PropertyThing, owner),
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        KZInstallObjectProperty(c, str("label"), nullptr, KZPropertyCopy, offsetof(PropertyThing, label),
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        KZInstallObjectProperty(c, str("item"), nullptr, KZPropertyNonNull, offsetof(PropertyThing, item),
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // The requirement object is handed to classNameRequirement together with each value
        // written.
        KZInstallObjectProperty(c, str("checked"), nullptr, 0, offsetof(PropertyThing, checked),
                                str("KZNumber"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        KZInstallObjectProperty(c, str("child"), nullptr, 0, offsetof(PropertyThing, child), nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr);
        // Offset 0 is never read as a field here: the getter answers every read.
        KZInstallObjectProperty(c, str("kind"), nullptr, 0, 0, nullptr, kindGetter, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
        // The semantic "Point" must match the semantic given by callers, and the size bounds every
        // copy.
        KZInstallStructProperty(c, str("s"), str("Point"), 0, offsetof(PropertyThing, s), sizeof(Point),
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // No semantic, so only raw byte access applies; boxing these bytes as an object warns.
        KZInstallStructProperty(c, str("raw"), nullptr, 0, offsetof(PropertyThing, raw), 4, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr);
        // The name itself contains a dot, which the key path test uses to show that whole names
        // are looked up first.
        KZInstallNumericalProperty(c, str("a.b"), nullptr, 0, offsetof(PropertyThing, dotted),
                                   KZEncode(KZEncodingTypeInt32, 1), nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
        // The instance is made after all twelve installs, so its class table is complete.
        thing = own<PropertyThing>(KZInit(KZAlloc(c, 0)));
    }

    void TearDown() override {
        // The instance goes before its class, and the evaluator is restored before the pool is
        // popped. The recorder is torn down last so it captures everything above.
        thing.reset();
        cls.reset();
        KZSetPropertyRequirementEvaluator(previousEvaluator);
        KZPopAutoreleasePool();
        ChannelRecorderTest::TearDown();
    }

    std::vector<std::string> warnings() { return texts(RecordedChannel::Warning); }

    // Builds one full recorded warning line: the "KZProperty" prefix, the text, and a trailing
    // newline.
    static std::string warning(const std::string& text) { return "WARNING: KZProperty: " + text + "\n"; }

    KZPropertyRequirementEvaluator previousEvaluator = nullptr;
    KZOwned<KZClass> cls;
    KZOwned<PropertyThing> thing;
};

// "before" is made while "late" is not yet installed and never sees it, yet it does see "ratio".
// So a subclass takes the properties its superclass had when it was made. "after" returns the very
// same definition object as its superclass.
TEST_F(KZPropertyTest, SubclassSeesOnlyPropertiesInstalledBeforeItWasMade) {
    KZOwned<KZClass> before = own<KZClass>(KZNewClass(nullptr, cls.get(), 0, 0, nullptr, nullptr));
    KZInstallNumericalProperty(cls.get(), str("late"), nullptr, 0, offsetof(PropertyThing, fixed),
                               KZEncode(KZEncodingTypeInt32, 1), nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
    KZOwned<KZClass> after = own<KZClass>(KZNewClass(nullptr, cls.get(), 0, 0, nullptr, nullptr));

    EXPECT_EQ(KZGetPropertyDefinition(before.get(), str("late")), nullptr);
    EXPECT_NE(KZGetPropertyDefinition(before.get(), str("ratio")), nullptr);
    EXPECT_EQ(KZGetPropertyDefinition(after.get(), str("late")),
              KZGetPropertyDefinition(cls.get(), str("late")));
    EXPECT_EQ(KZGetPropertyDefinition(KZObjectClass(), str("ratio")), nullptr);
}

// Asking the class object finds the same definition as asking an instance. Reading "kind" on the
// class runs the getter. The count 12 is every property installed in SetUp.
TEST_F(KZPropertyTest, ClassObjectReadsItsOwnTable) {
    EXPECT_EQ(KZGetPropertyDefinition(cls.get(), str("ratio")),
              KZGetPropertyDefinition(thing.get(), str("ratio")));
    EXPECT_EQ(KZGetProperty(cls.get(), str("kind"), true), str("thing"));
    EXPECT_EQ(KZGetCount(KZGetAllProperties(cls.get())), 12);
    EXPECT_TRUE(warnings().empty());
}

// 7.25 read into one int32 gives 7, and the call returns 1, the number of elements written.
// Writing the integer 3 stores 3.0. Boxing keeps the property's own double encoding, not the int32
// encoding used for the write.
TEST_F(KZPropertyTest, NumbersConvertOnReadAndWrite) {
    thing->ratio = 7.25;
    int32_t asInt = -1;
    EXPECT_EQ(KZGetNumericalProperty(thing.get(), str("ratio"), &asInt, KZEncode(KZEncodingTypeInt32, 1)),
              1u);
    EXPECT_EQ(asInt, 7);
    EXPECT_EQ(KZGetIntegerProperty(thing.get(), str("ratio")), 7);
    KZSetIntegerProperty(thing.get(), str("ratio"), 3);
    EXPECT_DOUBLE_EQ(thing->ratio, 3.0);
    EXPECT_DOUBLE_EQ(KZGetFloatProperty(thing.get(), str("ratio")), 3.0);

    void* number = KZGetProperty(thing.get(), str("ratio"), true);
    EXPECT_EQ(KZNumberGetEncoding(static_cast<KZNumber*>(number)), KZEncode(KZEncodingTypeDouble, 1));
    EXPECT_TRUE(warnings().empty());
}

// Writing a number into "ratio" runs willWrite then didWrite, and the result is didWrite's 42. The
// read that follows runs willRead then didRead.
TEST_F(KZPropertyTest, HooksBracketEveryAccessAndDidWriteGivesTheResult) {
    KZProperty* ratio = KZGetPropertyDefinition(thing.get(), str("ratio"));
    KZOwned<KZNumber> two = own<KZNumber>(KZNewNumberWithInt32(2));
    EXPECT_EQ(KZSetPropertyObject(thing.get(), ratio, two.get()), 42);
    EXPECT_DOUBLE_EQ(thing->ratio, 2.0);
    KZGetPropertyObject(thing.get(), ratio);
    EXPECT_EQ(hookLog, (std::vector<std::string>{"willWrite", "didWrite", "willRead", "didRead"}));

    // A value no conversion applies to warns without touching the field.
    hookLog.clear();
    // A string has no conversion to double, so the write fails before any hook runs, and the
    // warning names the value's class.
    EXPECT_FALSE(KZSetProperty(thing.get(), str("ratio"), str("x"), true));
    EXPECT_TRUE(hookLog.empty());
    EXPECT_EQ(warnings().back(), warning("No available conversion for property 'ratio' from " +
                                         std::string(KZStringGetCStringPtr(KZGetClassName(str("x")))) + "."));
}

// A structure property converts only to a structure with the same semantic. Numeric access fails
// in both directions, a numeric property refuses structures, a wrong semantic warns on both read
// and write, and a property without a semantic cannot be boxed.
TEST_F(KZPropertyTest, StructurePropertiesConvertOnlyToStructures) {
    const Point p{3, -4};
    KZSetStructProperty(thing.get(), str("s"), str("Point"), &p, sizeof p);
    EXPECT_EQ(thing->s.x, 3);
    EXPECT_EQ(thing->s.y, -4);
    Point back{};
    EXPECT_EQ(KZGetStructProperty(thing.get(), str("s"), str("Point"), &back, sizeof back), sizeof back);
    EXPECT_EQ(back.y, -4);
    KZStruct* boxed = static_cast<KZStruct*>(KZGetProperty(thing.get(), str("s"), true));
    EXPECT_TRUE(KZStringEqualToString(KZStructGetSemantic(boxed), str("Point")));
    ASSERT_TRUE(warnings().empty());

    int32_t n = 0;
    EXPECT_EQ(KZGetNumericalProperty(thing.get(), str("s"), &n, KZEncode(KZEncodingTypeInt32, 1)), 0u);
    KZSetNumericalProperty(thing.get(), str("s"), &n, KZEncode(KZEncodingTypeInt32, 1));
    double d = 0;
    EXPECT_EQ(KZGetStructProperty(thing.get(), str("ratio"), str("double"), &d, sizeof d), 0u);
    KZSetStructProperty(thing.get(), str("ratio"), str("double"), &d, sizeof d);
    EXPECT_EQ(KZGetStructProperty(thing.get(), str("s"), str("Size"), &back, sizeof back), 0u);
    KZSetStructProperty(thing.get(), str("s"), str("Size"), &p, sizeof p);
    EXPECT_EQ(KZGetProperty(thing.get(), str("raw"), true), nullptr);
    EXPECT_EQ(warnings(),
              (std::vector<std::string>{
                  warning("No available conversion for property 's' to int32_t[1]."),
                  warning("No available conversion for property 's' from int32_t[1]."),
                  warning("No available conversion for property 'ratio' to structure (double)."),
                  warning("No available conversion for property 'ratio' from structure (double)."),
                  warning("Semantic 'Size' does not meet the semantic requirement 'Point' of property 's'."),
                  warning("Semantic 'Size' does not meet the semantic requirement 'Point' of property 's'."),
                  warning("No available conversion for property 'raw' to object."),
              }));
    // None of the failed writes above changed the stored Point.
    EXPECT_EQ(thing->s.x, 3);
}

// A null object field converts to zeros of whatever shape is asked. Two doubles come back as 2
// elements; a Point comes back as its full size, without a warning.
TEST_F(KZPropertyTest, NullObjectReadsAsZeros) {
    double values[2] = {5, 5};
    EXPECT_EQ(KZGetNumericalProperty(thing.get(), str("child"), values, KZEncode(KZEncodingTypeDouble, 2)),
              2u);
    EXPECT_EQ(values[0], 0.0);
    EXPECT_EQ(values[1], 0.0);
    Point p{1, 1};
    EXPECT_EQ(KZGetStructProperty(thing.get(), str("child"), str("Point"), &p, sizeof p), sizeof p);
    EXPECT_EQ(p.x, 0);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(KZPropertyTest, EnumPropertiesReadAndWriteNames) {
    // A name sets the enum's value: "Jump" stores 5, and reading the property boxed gives the name
    // back.
    EXPECT_TRUE(KZSetProperty(thing.get(), str("mode"), str("Jump"), true));
    EXPECT_EQ(thing->mode, 5);
    EXPECT_EQ(KZGetEnumProperty(thing.get(), str("mode")), 5);
    EXPECT_TRUE(KZStringEqualToString(static_cast<KZString*>(KZGetProperty(thing.get(), str("mode"), true)),
                                      str("Jump")));
    // An unknown name still succeeds and stores 0, without a warning.
    EXPECT_TRUE(KZSetProperty(thing.get(), str("mode"), str("Fly"), true));
    EXPECT_EQ(thing->mode, 0);
    // 3 lies between Run (2) and Jump (5) and has no name, so the boxed read yields null.
    KZSetEnumProperty(thing.get(), str("mode"), 3);
    EXPECT_EQ(KZGetProperty(thing.get(), str("mode"), true), nullptr);
    EXPECT_TRUE(warnings().empty());
}

// After the target's own reference is released, the weak field reads as null. A copied value is a
// distinct but equal object. Non-null and requirement checks reject the value, warn, and keep the
// old contents.
TEST_F(KZPropertyTest, ObjectAttributesWeakCopyNonNullAndRequirement) {
    void* target = KZInit(KZAlloc(KZObjectClass(), 0));
    EXPECT_TRUE(KZSetProperty(thing.get(), str("owner"), target, true));
    EXPECT_EQ(KZGetProperty(thing.get(), str("owner"), true), target);
    KZDrainAutoreleasePool();
    KZRelease(target);
    EXPECT_EQ(KZGetProperty(thing.get(), str("owner"), true), nullptr);

    KZOwned<KZString> text = own<KZString>(KZMutableCopy(str("text")));
    EXPECT_TRUE(KZSetProperty(thing.get(), str("label"), text.get(), true));
    EXPECT_NE(thing->label, text.get());
    EXPECT_TRUE(KZEqual(thing->label, text.get()));

    EXPECT_FALSE(KZSetProperty(thing.get(), str("item"), nullptr, true));
    KZOwned<KZNumber> one = own<KZNumber>(KZNewNumberWithInt32(1));
    EXPECT_TRUE(KZSetProperty(thing.get(), str("checked"), one.get(), true));
    EXPECT_FALSE(KZSetProperty(thing.get(), str("checked"), str("no"), true));
    // The rejected string left the earlier number in place.
    EXPECT_EQ(thing->checked, one.get());
    EXPECT_EQ(warnings(),
              (std::vector<std::string>{
                  warning("Property 'item' cannot be set to NULL."),
                  warning("'" + std::string(KZStringGetCStringPtr(KZGetClassName(str("no")))) +
                          "' does not meet the requirements ('KZNumber') for property 'checked'."),
              }));
}

// A boolean is stored as the KZTrue singleton and read back as true. A numeric property with value
// 2 also reads as true.
TEST_F(KZPropertyTest, BooleansTravelAsTheSingletons) {
    EXPECT_TRUE(KZSetBoolProperty(thing.get(), str("child"), true));
    EXPECT_EQ(thing->child, KZTrue());
    EXPECT_TRUE(KZGetBoolProperty(thing.get(), str("child")));
    KZSetBoolProperty(thing.get(), str("child"), false);
    EXPECT_FALSE(KZGetBoolProperty(thing.get(), str("child")));
    thing->ratio = 2;
    EXPECT_TRUE(KZGetBoolProperty(thing.get(), str("ratio")));
}

// The boxed, integer and structure write paths each warn once with the same text. The field keeps
// 9, and the installed setter is never called.
TEST_F(KZPropertyTest, ReadOnlyWarnsByNameAndNeverCallsTheSetter) {
    thing->fixed = 9;
    KZOwned<KZNumber> one = own<KZNumber>(KZNewNumberWithInt32(1));
    EXPECT_FALSE(KZSetProperty(thing.get(), str("fixed"), one.get(), true));
    KZSetIntegerProperty(thing.get(), str("fixed"), 1);
    const Point p{1, 1};
    KZSetStructProperty(thing.get(), str("fixed"), nullptr, &p, sizeof p);
    EXPECT_EQ(thing->fixed, 9);
    EXPECT_EQ(setterCalls, 0);
    EXPECT_EQ(warnings(), std::vector<std::string>(3, warning("Property 'fixed' is not read-write.")));
}

// Passing false suppresses the "not defined" warning. The typed integer getter warns as if true
// were passed. A null object returns null with no warning even when asked, so the count stays at
// 2.
TEST_F(KZPropertyTest, UndefinedNamesWarnOnlyWhenAsked) {
    EXPECT_EQ(KZGetProperty(thing.get(), str("nope"), false), nullptr);
    EXPECT_FALSE(KZSetProperty(thing.get(), str("nope"), nullptr, false));
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(KZGetProperty(thing.get(), str("nope"), true), nullptr);
    EXPECT_EQ(KZGetIntegerProperty(thing.get(), str("nope")), 0);
    EXPECT_EQ(warnings(), std::vector<std::string>(
                              2, warning("Property 'nope' is not defined for class 'KZPropertyTestThing'.")));
    EXPECT_EQ(KZGetProperty(nullptr, str("nope"), true), nullptr);
    EXPECT_EQ(warnings().size(), 2u);
}

// A mutable hash table has no property table, yet integer and Point values written by name read
// back unchanged, with no warning.
TEST_F(KZPropertyTest, ObjectsWithoutATableAnswerThroughThePropertyInterface) {
    void* table = KZAutorelease(KZInit(KZAlloc(KZMutableHashTableClass(), 0)));
    KZSetIntegerProperty(table, str("n"), 12);
    EXPECT_EQ(KZGetIntegerProperty(table, str("n")), 12);
    const Point p{5, 6};
    KZSetStructProperty(table, str("p"), str("Point"), &p, sizeof p);
    Point back{};
    EXPECT_EQ(KZGetStructProperty(table, str("p"), str("Point"), &back, sizeof back), sizeof back);
    EXPECT_EQ(back.y, 6);
    EXPECT_TRUE(warnings().empty());
}

// "child.ratio" is first looked up as one name, which warns, then split into "child" and "ratio"
// to read 1.5 from the inner instance. "a.b" matches whole and reads 77 without a warning.
TEST_F(KZPropertyTest, KeyPathTriesTheWholePathBeforeSplitting) {
    KZOwned<PropertyThing> inner = own<PropertyThing>(KZInit(KZAlloc(cls.get(), 0)));
    inner->ratio = 1.5;
    thing->child = KZRetain(inner.get());
    thing->dotted = 77;

    double ratio = 0;
    EXPECT_EQ(KZGetNumericalPropertyForKeyPath(thing.get(), str("child.ratio"), &ratio,
                                               KZEncode(KZEncodingTypeDouble, 1)),
              1u);
    EXPECT_EQ(ratio, 1.5);
    EXPECT_EQ(warnings(), (std::vector<std::string>{warning(
                              "Property 'child.ratio' is not defined for class 'KZPropertyTestThing'.")}));

    clearMessages();
    EXPECT_EQ(
        KZNumberGetInt32(static_cast<KZNumber*>(KZGetPropertyForKeyPath(thing.get(), str("a.b"), true))), 77);
    int32_t dotted = 0;
    EXPECT_EQ(
        KZGetNumericalPropertyForKeyPath(thing.get(), str("a.b"), &dotted, KZEncode(KZEncodingTypeInt32, 1)),
        1u);
    EXPECT_EQ(dotted, 77);
    EXPECT_TRUE(warnings().empty());

    void* holder = nullptr;
    KZString* name = nullptr;
    // Resolving returns the last holder and the final name, not the value.
    EXPECT_TRUE(KZResolveKeyPath(thing.get(), str("child.ratio"), &holder, &name));
    EXPECT_EQ(holder, inner.get());
    EXPECT_TRUE(KZStringEqualToString(name, str("ratio")));
    // The int32 77 written through the path is converted to the inner double, giving 77.0.
    KZSetNumericalPropertyForKeyPath(thing.get(), str("child.ratio"), &dotted,
                                     KZEncode(KZEncodingTypeInt32, 1));
    EXPECT_EQ(inner->ratio, 77.0);
}

// With a null "child", the whole-name miss and the failed resolution each warn. A null root warns
// with the class name "null", except on the numerical read, which returns 0 silently.
TEST_F(KZPropertyTest, KeyPathThroughANullValueFails) {
    EXPECT_EQ(KZGetPropertyForKeyPath(thing.get(), str("child.ratio"), true), nullptr);
    EXPECT_FALSE(KZSetPropertyForKeyPath(nullptr, str("x"), nullptr, true));
    EXPECT_EQ(warnings(),
              (std::vector<std::string>{
                  warning("Property 'child.ratio' is not defined for class 'KZPropertyTestThing'."),
                  warning("Failed to resolve property key path 'child.ratio' class 'KZPropertyTestThing'."),
                  warning("Failed to resolve property key path 'x' class 'null'."),
              }));
    clearMessages();
    double d = 0;
    EXPECT_EQ(KZGetNumericalPropertyForKeyPath(nullptr, str("x"), &d, KZEncode(KZEncodingTypeDouble, 1)), 0u);
    EXPECT_TRUE(warnings().empty());
}

// Members made with the same object, offset and encoding are equal and hash alike. Offset 8 orders
// before 16 under the same object. The value pointer is the object's address plus the offset. A
// null member answers 0 and null.
TEST_F(KZPropertyTest, MembersCompareByObjectOffsetAndEncoding) {
    const KZEncoding i32 = KZEncode(KZEncodingTypeInt32, 1);
    KZOwned<KZMember> a = own<KZMember>(KZMemberInit(KZAlloc(KZMemberClass(), 0), thing.get(), 8, i32));
    KZOwned<KZMember> b = own<KZMember>(KZMemberInit(KZAlloc(KZMemberClass(), 0), thing.get(), 8, i32));
    KZOwned<KZMember> later = own<KZMember>(KZMemberInit(KZAlloc(KZMemberClass(), 0), thing.get(), 16, i32));
    EXPECT_TRUE(KZEqual(a.get(), b.get()));
    EXPECT_EQ(KZHash(a.get()), KZHash(b.get()));
    EXPECT_FALSE(KZEqual(a.get(), later.get()));
    EXPECT_LT(KZCompare(a.get(), later.get()), 0);
    EXPECT_GT(KZCompare(later.get(), a.get()), 0);

    KZEncoding encoding = 0;
    EXPECT_EQ(KZMemberGetValuePtrAndEncoding(a.get(), &encoding), reinterpret_cast<char*>(thing.get()) + 8);
    EXPECT_EQ(encoding, i32);
    EXPECT_EQ(KZMemberGetObject(a.get()), thing.get());
    EXPECT_EQ(KZMemberGetOffset(later.get()), 16u);
    EXPECT_EQ(KZMemberGetEncoding(nullptr), 0u);
    EXPECT_EQ(KZMemberGetValuePtr(nullptr), nullptr);
}

// The archive of a member of a number: the number and the pair (offset, encoding).
KZData* archivedMember(KZMember* member) {
    // The archived bytes are copied into mutable data so the death test can rewrite them. The
    // archiver is released once the copy is made.
    KZEggArchiver* archiver = KZEggArchiverInitWithObject(KZAlloc(KZEggArchiverClass(), 0), member);
    KZData* data = static_cast<KZData*>(KZMutableCopy(KZEggArchiverGetArchivedData(archiver)));
    KZRelease(archiver);
    return data;
}

// A member of an int64 number at offset 24 comes back from its archive equal to the original. The
// offset, encoding and the number's value all survive.
TEST_F(KZPropertyTest, MemberRoundTripsThroughAnArchive) {
    KZOwned<KZNumber> target = own<KZNumber>(KZNewNumberWithInt64(-12));
    const KZEncoding encoding = KZEncode(KZEncodingTypeInt64, 1);
    KZOwned<KZMember> member =
        own<KZMember>(KZMemberInit(KZAlloc(KZMemberClass(), 0), target.get(), 24, encoding));
    KZOwned<KZData> data = own<KZData>(archivedMember(member.get()));
    KZOwned<KZEggUnarchiver> unarchiver =
        own<KZEggUnarchiver>(KZEggUnarchiverInitWithData(KZAlloc(KZEggUnarchiverClass(), 0), data.get()));
    ASSERT_NE(unarchiver, nullptr);
    KZMember* back = static_cast<KZMember*>(KZEggGetRootObject(unarchiver.get()));
    ASSERT_TRUE(KZIsKindOfClass(back, KZMemberClass()));
    EXPECT_TRUE(KZEqual(back, member.get()));
    EXPECT_EQ(KZMemberGetOffset(back), 24u);
    EXPECT_EQ(KZMemberGetEncoding(back), encoding);
    EXPECT_EQ(KZNumberGetInt64(static_cast<KZNumber*>(KZMemberGetObject(back))), -12);
}

TEST(KZPropertyDeathTest, MemberOfAnotherEncodingEndsTheProcess) {
    KZPushAutoreleasePool();
    KZOwned<KZNumber> target = own<KZNumber>(KZNewNumberWithInt32(1));
    KZOwned<KZMember> member = own<KZMember>(
        KZMemberInit(KZAlloc(KZMemberClass(), 0), target.get(), 8, KZEncode(KZEncodingTypeInt32, 1)));
    KZOwned<KZData> data = own<KZData>(archivedMember(member.get()));
    // The "member" attribute's encoding word, uint64_t[2], turned into int64_t[2].
    uint8_t* bytes = static_cast<uint8_t*>(KZDataGetMutableBytePtr(data.get(), 0));
    const uint8_t word[4] = {2, 0, 0, KZEncodingTypeUInt64};
    uint8_t* found = nullptr;
    for (int64_t i = 0; i + 4 <= KZDataGetLength(data.get()); i++)
        if (std::memcmp(bytes + i, word, 4) == 0) found = bytes + i;
    ASSERT_NE(found, nullptr);
    found[3] = KZEncodingTypeInt64;
    // Unarchiving the edited data hits the runtime requirement on the stored encoding and ends the
    // child process with that message.
    EXPECT_DEATH(
        {
            KZEggUnarchiver* unarchiver =
                KZEggUnarchiverInitWithData(KZAlloc(KZEggUnarchiverClass(), 0), data.get());
            KZEggGetRootObject(unarchiver);
        },
        "KZMemberInitWithEgg: Failed Runtime Requirement\\( offsetEncoding == KZEncode\\( "
        "KZEncodingTypeUInt64, 2 "
        "\\) \\)");
    KZPopAutoreleasePool();
}

} // namespace

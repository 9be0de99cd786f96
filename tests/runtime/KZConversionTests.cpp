// The call wrappers of the Copying, Conversion and Description interfaces, encoding descriptions
// and strings made and extended from a format.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZConversion.h"
#include "runtime/KZCopying.h"
#include "runtime/KZEncoding.h"
#include "runtime/KZInterface.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Creates an interface for the selector, lets the caller set its slots through the Record view,
// installs it on the class and then drops the local reference, so the tests reach the slots only
// through the class.
template <typename Record, typename Fill>
void install(KZClass* cls, KZSelector* selector, Fill fill) {
    KZInterface* interface = KZNewInterface(selector);
    // The interface object is read as the Record type, so Record's layout must match the interface
    // created for this selector; the fill runs before KZInstallInterface.
    fill(*reinterpret_cast<Record*>(interface));
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// A fresh unnamed subclass of the root object class with no extra size, so each test installs its
// interfaces on a class no other test touches.
KZOwned<KZClass> conversionNewClass() {
    return own<KZClass>(KZNewClass(nullptr, KZObjectClass(), 0, 0, nullptr, nullptr));
}

KZOwned<void> newInstance(KZClass* cls) {
    return own<void>(KZInit(KZAlloc(cls, 0)));
}

// Each copy slot answers a new plain object whose tag tells which slot made it.
void* tagged(uint32_t tag) {
    // The tag is set on a plain root-class object, so a test can tell from the returned object
    // which slot produced it.
    void* object = KZInit(KZAlloc(KZObjectClass(), 0));
    static_cast<KZObject*>(object)->tag = tag;
    return object;
}

std::string conversionText(KZString* string) {
    return KZStringGetCStringPtr(string);
}

// Pushes a pool on construction and pops it on destruction; copying is deleted so each push is
// matched by exactly one pop.
class AutoreleasePool {
public:
    AutoreleasePool() { KZPushAutoreleasePool(); }
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;
    ~AutoreleasePool() { KZPopAutoreleasePool(); }
};

TEST(KZCopying, TheWrappersCallTheirSlotsAndNullGivesNull) {
    KZOwned<KZClass> cls = conversionNewClass();
    // copyWithOptions returns 10 plus its options, so the tag shows both that this slot ran and
    // which options reached it.
    install<KZCopyingInterface>(cls.get(), KZSelector_Copying(), [](KZCopyingInterface& r) {
        r.copy = [](void*) { return tagged(1); };
        r.mutableCopy = [](void*) { return tagged(2); };
        r.copyWithOptions = [](void*, uint32_t options) { return tagged(10 + options); };
    });
    KZOwned<void> object = newInstance(cls.get());
    // With options 3, KZCopyWithOptions reaches the options slot and gives tag 13.
    // KZDefaultCopyWithOptions with 1 and 2 gives tags 1 and 2, not 11 and 12, so those options
    // are routed to copy and mutableCopy instead.
    const std::vector<std::pair<void*, uint32_t>> copies = {
        {KZCopy(object.get()), 1},
        {KZMutableCopy(object.get()), 2},
        {KZCopyWithOptions(object.get(), 3), 13},
        {KZDefaultCopyWithOptions(object.get(), 1), 1},
        {KZDefaultCopyWithOptions(object.get(), 2), 2},
    };
    // Every wrapper result is released once, as an object the call handed back.
    for (const auto& [copy, tag] : copies) {
        EXPECT_EQ(static_cast<KZObject*>(copy)->tag, tag);
        KZRelease(copy);
    }
    EXPECT_EQ(KZCopy(nullptr), nullptr);
    EXPECT_EQ(KZMutableCopy(nullptr), nullptr);
    EXPECT_EQ(KZCopyWithOptions(nullptr, 3), nullptr);
    EXPECT_EQ(KZDefaultCopyWithOptions(nullptr, 2), nullptr);
}

TEST(KZCopying, LeafObjectsCopyAsThemselves) {
    // A root-class object installs no copying interface, and each of the three copy calls gives
    // back the object itself.
    KZOwned<void> object = newInstance(KZObjectClass());
    for (void* copy :
         {KZCopy(object.get()), KZMutableCopy(object.get()), KZCopyWithOptions(object.get(), 3)}) {
        EXPECT_EQ(copy, object.get());
        KZRelease(copy);
    }
}

TEST(KZConversion, TheWrappersCallTheirSlotsAndNullGivesZero) {
    KZOwned<KZClass> cls = conversionNewClass();
    // The values are distinct per slot. 1 << 40 needs more than 32 bits, which shows the 64-bit
    // path keeps them. 1.5f and 2.25 are exact in binary, so exact equality holds.
    install<KZConversionInterface>(cls.get(), KZSelector_Conversion(), [](KZConversionInterface& r) {
        r.getString = [](void*) { return KZStringGetConstantString("converted", true); };
        r.getBool = [](void*) { return true; };
        r.getInt32 = [](void*) { return int32_t{-7}; };
        r.getInt64 = [](void*) { return int64_t{1} << 40; };
        r.getFloat = [](void*) { return 1.5f; };
        r.getDouble = [](void*) { return 2.25; };
    });
    KZOwned<void> object = newInstance(cls.get());
    EXPECT_EQ(conversionText(KZGetString(object.get())), "converted");
    EXPECT_TRUE(KZGetBool(object.get()));
    EXPECT_EQ(KZGetInt32(object.get()), -7);
    EXPECT_EQ(KZGetInt64(object.get()), int64_t{1} << 40);
    EXPECT_EQ(KZGetFloat(object.get()), 1.5f);
    EXPECT_EQ(KZGetDouble(object.get()), 2.25);

    // A null receiver gives null or zero in each type without calling any slot.
    EXPECT_EQ(KZGetString(nullptr), nullptr);
    EXPECT_FALSE(KZGetBool(nullptr));
    EXPECT_EQ(KZGetInt32(nullptr), 0);
    EXPECT_EQ(KZGetInt64(nullptr), 0);
    EXPECT_EQ(KZGetFloat(nullptr), 0.0f);
    EXPECT_EQ(KZGetDouble(nullptr), 0.0);
}

TEST(KZDescription, NullIsNullAndObjectsDefaultToTheirClassNameAndSize) {
    // A pointer comparison: the description of null is the same constant-string object that
    // KZStringGetConstantString returns for "null".
    EXPECT_EQ(KZGetDescription(nullptr), KZStringGetConstantString("null", true));
    EXPECT_EQ(KZGetSizeInBytes(nullptr), 0u);
    // The class is named and declared with size 40, which is the figure KZGetSizeInBytes then
    // reports for its instances.
    KZOwned<KZClass> named = own<KZClass>(KZNewClass(KZStringGetConstantString("KZDescribedThing", true),
                                                     KZObjectClass(), 40, 0, nullptr, nullptr));
    KZOwned<void> object = newInstance(named.get());
    EXPECT_EQ(conversionText(KZGetDescription(object.get())), "KZDescribedThing");
    EXPECT_EQ(KZGetSizeInBytes(object.get()), 40u);
    // A string's description is its own text.
    EXPECT_EQ(conversionText(KZGetDescription(KZStringGetConstantString("itself", true))), "itself");
}

TEST(KZEncoding, DescriptionsNameTheTypeAndShape) {
    // The descriptions are made and read inside a pool that lives for the whole test.
    const AutoreleasePool pool;
    // Built by hand: matrix bit, element type from bit 24, first dimension from bit 12, second in
    // the low 12 bits. 4 << 12 | 4 is described as float[4][4], and 2 << 12 | 3 as uint8_t[2][3].
    const KZEncoding floatMatrix = KZEncodingMatrixBit | (KZEncodingTypeFloat << 24) | (4 << 12) | 4;
    // Count 1 adds no brackets, count 0 still prints [0], and 0xFFFFFF prints as one dimension
    // because the matrix bit is clear. Type 40 is described as void.
    const std::vector<std::pair<KZEncoding, const char*>> cases = {
        {KZEncode(KZEncodingTypeInt32, 1), "int32_t"},
        {KZEncode(KZEncodingTypeDouble, 3), "double[3]"},
        {floatMatrix, "float[4][4]"},
        {KZEncodingMatrixBit | (KZEncodingTypeUInt8 << 24) | (2 << 12) | 3, "uint8_t[2][3]"},
        {KZEncode(KZEncodingTypeInt32, 0), "int32_t[0]"},
        {KZEncode(40, 1), "void"},
        {KZEncode(KZEncodingTypeKeyedObject, 0xFFFFFF), "key:object[16777215]"},
    };
    for (const auto& [encoding, expected] : cases)
        EXPECT_EQ(conversionText(KZEncodingGetDescription(encoding)), expected) << std::hex << encoding;
}

TEST(KZStringFormat, InitWithFormatGivesAStringOfTheRightClass) {
    KZOwned<KZString> immutable =
        own<KZString>(KZStringInitWithFormat(KZAlloc(KZStringClass(), 0), "%s=%d (%@)", "a", 7, nullptr));
    EXPECT_EQ(conversionText(immutable.get()), "a=7 (null)");
    EXPECT_FALSE(KZIsMemberOfClass(immutable.get(), KZMutableStringClass()));

    KZOwned<KZString> mutableString =
        own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), "old text"));
    // Re-initializing an existing mutable string returns that same object. It discards "old text"
    // and leaves the cursor at 0. %f of 1.0 prints the short "1.0".
    EXPECT_EQ(KZStringInitWithFormat(mutableString.get(), "%f", 1.0), mutableString.get());
    EXPECT_EQ(conversionText(mutableString.get()), "1.0");
    EXPECT_EQ(KZStringTell(mutableString.get()), 0);

    KZOwned<KZString> fresh =
        own<KZString>(KZStringInitWithFormat(KZAlloc(KZMutableStringClass(), 0), "%s-%d", "new", 2));
    EXPECT_EQ(conversionText(fresh.get()), "new-2");
    EXPECT_TRUE(KZIsMemberOfClass(fresh.get(), KZMutableStringClass()));

    // A null receiver yields null without formatting.
    EXPECT_EQ(KZStringInitWithFormat(nullptr, "%d", 1), nullptr);
}

TEST(KZStringFormatDeathTest, InitWithFormatRefusesOtherObjects) {
    // An object that is not a string aborts the process with this message instead of being
    // initialized.
    EXPECT_DEATH(KZStringInitWithFormat(KZAlloc(KZObjectClass(), 0), "x"),
                 "KZStringInit: Trying to initialize a non-string object.");
}

using KZStringAppendFormatTest = ChannelRecorderTest;

TEST_F(KZStringAppendFormatTest, AppendsAtTheEndWhateverTheCursor) {
    KZOwned<KZString> string =
        own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), "x="));
    // The cursor is moved to the start, yet the formatted text still lands after "x=".
    KZStringSeek(string.get(), 0, 0);
    KZStringAppendFormat(string.get(), "%d, %@", 5, KZStringGetConstantString("five", true));
    EXPECT_EQ(conversionText(string.get()), "x=5, five");
    // After appending, the cursor is at 9, the length of "x=5, five".
    EXPECT_EQ(KZStringTell(string.get()), 9);
    // A null target is ignored silently: no message is recorded.
    KZStringAppendFormat(nullptr, "%d", 1);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZStringAppendFormatTest, AnImmutableStringIsReportedAndLeftAlone) {
    KZString* constant = KZStringGetConstantString("fixed", true);
    // An immutable target is reported with both class names, and its text is left as it was.
    KZStringAppendFormat(constant, "%d", 1);
    EXPECT_EQ(conversionText(constant), "fixed");
    EXPECT_EQ(texts(RecordedChannel::Error),
              std::vector<std::string>{"ERROR: KZStringAppendFormatv: Expected kind of class "
                                       "KZMutableString, received KZConstantString\n"});
}

} // namespace

// The default resource loader over the search paths, the text loader with its logged failure,
// and an installed loader standing in for the application's.
#include "tests/support/RecordingApp.h"
#include "tests/support/TemporaryFolder.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes the length from the data object, so zero bytes inside survive. Null or an object of any
// other type becomes "(not data)", which makes a failed load show up as a mismatch on the text.
std::string resourcesBytesOf(PuxObject* object) {
    if (object == nullptr || object->typeId() != PuxTypeData) return "(not data)";
    PuxData* data = static_cast<PuxData*>(object);
    return std::string(reinterpret_cast<const char*>(data->bytes), data->length);
}

// Builds data of the string's length and copies the bytes in; the copy is skipped for an empty
// string.
PuxData* resourcesDataOf(const std::string& bytes) {
    PuxData* data = PuxDataWithLength(uint32_t(bytes.size()));
    if (data != nullptr && !bytes.empty()) std::memcpy(data->bytes, bytes.data(), bytes.size());
    return data;
}

class ResourcesTest : public ::testing::Test {
protected:
    // Search paths are reset and then hold only folder/data, so relative names resolve inside this
    // test's temporary folder. TearDown resets them again so later suites do not see the folder.
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        ASSERT_FALSE(folder.path.empty());
        PuxResetSearchPaths();
        PuxAddSearchPathCString((folder / "data").c_str());
    }
    void TearDown() override {
        PuxResetSearchPaths();
        PuxAutoreleasePoolDrainAll();
    }

    PuxString* name(const std::string& text) { return PuxNew<PuxString>(text.c_str()); }

    TemporaryFolder folder;
    RecordingApp app;
};

// Relative and absolute names both load. A missing relative name gives an error object whose
// message names it, while a missing absolute name gives plain null, and a null name gives null and
// false.
TEST_F(ResourcesTest, DefaultLoaderReadsPlainFilesThroughTheSearchPaths) {
    folder.write("data/maps/level.json", "{ a = 1 }");
    EXPECT_EQ(resourcesBytesOf(PuxLoadResource(name("maps/level.json"))), "{ a = 1 }");
    EXPECT_EQ(resourcesBytesOf(PuxLoadResource(name(folder / "data/maps/level.json"))), "{ a = 1 }");
    EXPECT_TRUE(PuxResourceExists(name("maps/level.json")));

    PuxObject* missing = PuxLoadResource(name("maps/none.json"));
    EXPECT_TRUE(PuxIsError(missing));
    EXPECT_STREQ(PuxErrorMessage(missing), "File maps/none.json not found.");
    EXPECT_FALSE(PuxResourceExists(name("maps/none.json")));
    EXPECT_EQ(PuxLoadResource(name(folder / "data/none.json")), nullptr)
        << "an absolute name that cannot be read";
    EXPECT_EQ(PuxLoadResource(nullptr), nullptr);
    EXPECT_FALSE(PuxResourceExists(nullptr));
}

// Names ending in .ktxbz come back inflated from gzip data. A .ktxaz file whose bytes do not
// inflate gives an error object rather than the raw bytes.
TEST_F(ResourcesTest, CompressedNamesAreInflated) {
    PuxData* packed = resourcesDataOf("texture bytes texture bytes")->gzip();
    ASSERT_NE(packed, nullptr);
    folder.write("data/tile.ktxbz",
                 std::string(reinterpret_cast<const char*>(packed->bytes), packed->length));
    EXPECT_EQ(resourcesBytesOf(PuxLoadResource(name("tile.ktxbz"))), "texture bytes texture bytes");

    folder.write("data/broken.ktxaz", "not a zlib stream");
    EXPECT_TRUE(PuxIsError(PuxLoadResource(name("broken.ktxaz"))));
}

// The byte-order mark is dropped only when text follows it, so a file holding just the mark keeps
// it, and text stops at the first zero byte. Only failures are logged: the missing file logs the
// same message its error object carries, and a null name logs "[error]".
TEST_F(ResourcesTest, TextSkipsAByteOrderMarkAndLogsFailures) {
    folder.write("data/boot.sprig", "\xEF\xBB\xBFprint(1);");
    folder.write("data/mark.txt", "\xEF\xBB\xBF");
    folder.write("data/nul.txt", std::string("before\0after", 12));

    PuxString* text = PuxLoadResourceText(name("boot.sprig"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->cString(), "print(1);");
    EXPECT_STREQ(PuxLoadResourceText(name("mark.txt"))->cString(), "\xEF\xBB\xBF")
        << "only a mark with text after it";
    EXPECT_STREQ(PuxLoadResourceText(name("nul.txt"))->cString(), "before");
    EXPECT_TRUE(app.errors.empty());

    EXPECT_EQ(PuxLoadResourceText(name("none.sprig")), nullptr);
    EXPECT_EQ(PuxLoadResourceText(nullptr), nullptr);
    const std::vector<std::string> expected{"File none.sprig not found.", "[error]"};
    EXPECT_EQ(app.errors, expected);
}

// "FULL" is read from the lookup dictionary, so hp becomes 100, and CRLF line ends parse. A
// missing file, text that does not parse and a null name all give error objects rather than null,
// and unlike the text loader nothing is logged.
TEST_F(ResourcesTest, DictionaryResourcesParseOrSayWhyNot) {
    folder.write("data/hero.json", "name = hero\r\nhp = FULL\r\n");
    folder.write("data/broken.json", "name = [1, 2\r\n");
    PuxDictionary* lookup = PuxNew<PuxDictionary>();
    lookup->setIntForKey("FULL", 100);

    PuxObject* hero = PuxLoadDictionaryResource(name("hero.json"), lookup);
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(hero->typeId(), PuxTypeDictionary);
    EXPECT_EQ(static_cast<PuxDictionary*>(hero)->intForKey("hp", 0), 100);
    EXPECT_STREQ(static_cast<PuxDictionary*>(hero)->stringForKey("name", nullptr)->cString(), "hero");

    PuxObject* missing = PuxLoadDictionaryResource(name("none.json"), nullptr);
    EXPECT_TRUE(PuxIsError(missing));
    EXPECT_STREQ(PuxErrorMessage(missing), "File none.json not found.");
    PuxObject* broken = PuxLoadDictionaryResource(name("broken.json"), nullptr);
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(PuxIsError(broken));
    PuxObject* unnamed = PuxLoadDictionaryResource(nullptr, nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_TRUE(PuxIsError(unnamed));
    EXPECT_TRUE(app.errors.empty());
}

// Answers every name from memory, as the application's pack loader would.
class MemoryLoader : public PuxResourceLoader {
public:
    // Records the flags of the last call. Only "packed.txt" returns data; every other name, null
    // included, gets an error object.
    PuxObject* loadResource(PuxString* name, int32_t flags) override {
        lastFlags = flags;
        if (name == nullptr || !name->isEqualToString(PuxStringIntern("packed.txt")))
            return PuxErrorWithFormat("none");
        return resourcesDataOf("from the pack");
    }
    bool resourceExists(PuxString* name) override {
        return name != nullptr && name->isEqualToString(PuxStringIntern("packed.txt"));
    }
    // Starts at -1 so that reading 0 later proves the text loader passed flags of 0.
    int32_t lastFlags = -1;
};

// While installed, the loader answers both text loads and existence checks. Setting nullptr puts
// back a different running loader, and since no packed.txt exists in the folder the name is no
// longer found.
TEST_F(ResourcesTest, InstalledLoaderAnswersUntilRemoved) {
    MemoryLoader loader;
    PuxSetResourceLoader(&loader);
    EXPECT_EQ(PuxRunningResourceLoader(), &loader);
    EXPECT_STREQ(PuxLoadResourceText(name("packed.txt"))->cString(), "from the pack");
    EXPECT_EQ(loader.lastFlags, 0);
    EXPECT_TRUE(PuxResourceExists(name("packed.txt")));
    PuxSetResourceLoader(nullptr);

    EXPECT_NE(PuxRunningResourceLoader(), &loader);
    EXPECT_FALSE(PuxResourceExists(name("packed.txt")));
}

// A loader of pack files says so; the default knows none.
class PackLoader : public MemoryLoader {
public:
    bool usingPackFiles() override { return true; }
};

// Pack mode is asked of the running loader: false for the default, true while PackLoader is
// installed, and false again once it is removed.
TEST_F(ResourcesTest, PackModeIsTheInstalledLoadersAnswer) {
    EXPECT_FALSE(PuxUsingPackFiles());
    PackLoader loader;
    PuxSetResourceLoader(&loader);
    EXPECT_TRUE(PuxUsingPackFiles());
    PuxSetResourceLoader(nullptr);
    EXPECT_FALSE(PuxUsingPackFiles());
}

} // namespace

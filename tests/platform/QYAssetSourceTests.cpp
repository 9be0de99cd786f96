// Asset sources over temporary folders: the lookup order with the directory stack, loader choice,
// queries and the cache, descriptor merging for variants, the typed loads' reports, dependencies
// and the purge that keeps what others still hold.
#include "platform/QYAssetLoader.h"
#include "platform/QYAssetSource.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZConversion.h"
#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEgg.h"
#include "runtime/KZFile.h"
#include "runtime/KZMetadata.h"
#include "runtime/KZNumber.h"
#include "runtime/KZStream.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZXML.h"
#include "tests/runtime/RuntimeObjects.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// The string is autoreleased, so it lives until the fixture's pool is popped in TearDown, and
// callers do not release it.
KZString* str(const std::string& text) {
    return static_cast<KZString*>(
        KZAutorelease(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), text.c_str())));
}

// A null string prints as "<null>", so a failed comparison shows what was missing.
std::string text(void* string) {
    return string != nullptr ? KZStringGetCStringPtr(static_cast<KZString*>(string)) : "<null>";
}

// The key is taken with KZStringGetConstantString, so lookups need no allocation or release.
void* member(void* dictionary, const char* key) {
    return KZDictionaryGetObject(dictionary, KZStringGetConstantString(key, true));
}

// Every existence check of the sources of this class, in order.
std::vector<std::string> checkedPaths;

// The class is built once, on first use. Its only override is fileExists, which appends each path
// to checkedPaths and then answers with KZFileExists. checkedPaths is shared by all sources of
// this class and emptied in SetUp.
KZClass* recordingSourceClass() {
    static KZClass* cls = [] {
        KZClass* made = KZNewClass(KZStringGetConstantString("RecordingAssetSource", true),
                                   QYAssetSourceClass(), 0, 0, nullptr, nullptr);
        KZInterface* interface = KZNewInterface(KZSelector_QYAssetSourceInternal());
        reinterpret_cast<QYAssetSourceInternalInterface*>(interface)->fileExists = [](QYAssetSource*,
                                                                                      KZString* path) {
            checkedPaths.push_back(KZStringGetCStringPtr(path));
            return KZFileExists(path);
        };
        KZInstallInterface(made, interface);
        KZRelease(interface);
        return made;
    }();
    return cls;
}

// Finds files as the stock source does, but no read succeeds.
KZClass* unreadableSourceClass() {
    // Both reads return null while fileExists is inherited, so every typed load finds its file and
    // then fails to read it.
    static KZClass* cls = [] {
        KZClass* made = KZNewClass(KZStringGetConstantString("UnreadableAssetSource", true),
                                   QYAssetSourceClass(), 0, 0, nullptr, nullptr);
        KZInterface* interface = KZNewInterface(KZSelector_QYAssetSourceInternal());
        auto* access = reinterpret_cast<QYAssetSourceInternalInterface*>(interface);
        access->readFileData = [](QYAssetSource*, KZString*) -> KZData* { return nullptr; };
        access->readFileText = [](QYAssetSource*, KZString*) -> KZString* { return nullptr; };
        KZInstallInterface(made, interface);
        KZRelease(interface);
        return made;
    }();
    return cls;
}

// What the test loaders saw.
struct LoaderCalls {
    int count = 0;
    std::string name;
    void* query = nullptr; // retained
    // Releases the retained query along with resetting the count and name, so no reference
    // outlives a test.
    void clear() {
        count = 0;
        name.clear();
        query = KZRelease(query);
    }
};
LoaderCalls calls;

// Answers the path the source finds for the name.
void* loadPath(QYAssetLoader*, KZString* name, void* query, QYAssetSource* source) {
    calls.count++;
    calls.name = KZStringGetCStringPtr(name);
    // The earlier query is released before the new one is retained, so calls.query holds only the
    // latest. A load with no query leaves it null.
    KZRelease(calls.query);
    calls.query = KZRetain(query);
    return QYAssetSourceGetPath(source, name);
}

// A level that loads its tiles through the same source while it is being loaded.
void* loadLevel(QYAssetLoader*, KZString*, void*, QYAssetSource* source) {
    // The inner load uses a bare name while the outer level load is still running, which is what
    // lets the source look beside the level first.
    return QYAssetSourceLoad(source, str("tiles.png"), nullptr, 0);
}

// Each section's "needs" member is the name of an asset it refers to.
void collectNeeds(QYAssetLoader*, void* section, void* list) {
    if (void* needs = member(section, "needs")) KZListAppendObject(list, needs);
}

// A null collector is replaced by QYAssetLoaderNoDependencies. The loader is autoreleased into the
// fixture's pool.
QYAssetLoader* newLoader(QYAssetLoadFunction load, QYAssetCollectDependenciesFunction collect = nullptr) {
    return static_cast<QYAssetLoader*>(KZAutorelease(QYAssetLoaderInit(
        KZAlloc(QYAssetLoaderClass(), 0), load, collect ? collect : QYAssetLoaderNoDependencies)));
}

std::string warningText;

// The line is cut at 511 characters, and each call appends to warningText.
int recordWarning(const char* format, va_list arguments) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    warningText += line;
    return 1;
}

// Each test gets its own autorelease pool and a stock source that searches only folder A.
class AssetSource : public ::testing::Test {
protected:
    void SetUp() override {
        KZPushAutoreleasePool();
        QYReportRecorderClear();
        checkedPaths.clear();
        calls.clear();
        source = own<QYAssetSource>(KZInit(KZAlloc(QYAssetSourceClass(), 0)));
        QYAssetSourceAddSearchPath(source.get(), str(folder / "A"));
    }
    void TearDown() override {
        calls.clear();
        // The source is released before the pool is popped.
        source.reset();
        KZPopAutoreleasePool();
    }

    // A source of another class, searching A then B.
    KZOwned<QYAssetSource> sourceOf(KZClass* cls) {
        auto made = own<QYAssetSource>(KZInit(KZAlloc(cls, 0)));
        QYAssetSourceAddSearchPath(made.get(), str(folder / "A"));
        QYAssetSourceAddSearchPath(made.get(), str(folder / "B"));
        return made;
    }

    std::vector<QYRecordedReport> reports() { return QYReportRecorderGetReports(); }

    TemporaryFolder folder;
    KZOwned<QYAssetSource> source;
};

// With neither file present, both folders are checked in order. A file in A hides the one in B
// once it exists.
TEST_F(AssetSource, SearchPathsAreTriedInOrder) {
    auto recording = sourceOf(recordingSourceClass());
    EXPECT_EQ(QYAssetSourceGetPath(recording.get(), str("x.json")), nullptr);
    EXPECT_EQ(checkedPaths, (std::vector<std::string>{folder / "A/x.json", folder / "B/x.json"}));

    folder.write("B/x.json", "{}");
    EXPECT_EQ(text(QYAssetSourceGetPath(recording.get(), str("x.json"))), folder / "B/x.json");
    folder.write("A/x.json", "{}");
    EXPECT_EQ(text(QYAssetSourceGetPath(recording.get(), str("x.json"))), folder / "A/x.json");
}

// Each pushed folder is tried across all search paths before the next-outer one, and plain names
// come last, giving 2 x 3 = 6 checks. A third pop, one more than was pushed, still leaves two
// checks.
TEST_F(AssetSource, PushedFoldersComeFirstInnermostFirst) {
    auto recording = sourceOf(recordingSourceClass());
    QYAssetSourcePushDirectory(recording.get(), str("maps"));
    QYAssetSourcePushDirectory(recording.get(), str("maps/east"));
    EXPECT_FALSE(QYAssetSourceFileExists(recording.get(), str("t.png")));
    EXPECT_EQ(checkedPaths,
              (std::vector<std::string>{folder / "A/maps/east/t.png", folder / "B/maps/east/t.png",
                                        folder / "A/maps/t.png", folder / "B/maps/t.png", folder / "A/t.png",
                                        folder / "B/t.png"}));
    QYAssetSourcePopDirectory(recording.get());
    QYAssetSourcePopDirectory(recording.get());
    QYAssetSourcePopDirectory(recording.get());
    checkedPaths.clear();
    EXPECT_FALSE(QYAssetSourceFileExists(recording.get(), str("t.png")));
    EXPECT_EQ(checkedPaths.size(), 2u);
}

// The level loader asks for tiles.png while maps/level.json loads, and maps/tiles.png is found
// before A/tiles.png. The cache is cleared before the second load so the level is loaded again
// rather than returned from cache.
TEST_F(AssetSource, AnAssetLoadedDuringALoadIsFoundBesideTheLoadingOneFirst) {
    QYAssetSourceAddLoader(source.get(), str("json"), newLoader(loadLevel));
    QYAssetSourceAddLoader(source.get(), str("png"), newLoader(loadPath));
    folder.write("A/maps/level.json", "{}");
    folder.write("A/maps/tiles.png", "near");
    folder.write("A/tiles.png", "far");
    EXPECT_EQ(text(QYAssetSourceLoad(source.get(), str("maps/level.json"), nullptr, 0)),
              folder / "A/maps/tiles.png");

    QYAssetSourceClearCache(source.get());
    std::filesystem::remove(folder / "A/maps/tiles.png");
    EXPECT_EQ(text(QYAssetSourceLoad(source.get(), str("maps/level.json"), nullptr, 0)),
              folder / "A/tiles.png");
    EXPECT_TRUE(reports().empty());
}

// The name is split at '?': the loader gets "icons.png" and a dictionary of the two pairs. The
// cache key is the whole string, so repeating it makes no new call, while the bare name is a
// separate entry with a null query.
TEST_F(AssetSource, TheQueryReachesTheLoaderAndTheWholeNameIsCached) {
    QYAssetSourceAddLoader(source.get(), str("png"), newLoader(loadPath));
    folder.write("A/icons.png", "png");
    void* icon = QYAssetSourceLoad(source.get(), str("icons.png?scale=2&tint=red"), nullptr, 0);
    EXPECT_EQ(text(icon), folder / "A/icons.png");
    EXPECT_EQ(calls.name, "icons.png");
    ASSERT_NE(calls.query, nullptr);
    EXPECT_EQ(KZDictionaryGetCount(calls.query), 2);
    EXPECT_EQ(text(member(calls.query, "scale")), "2");
    EXPECT_EQ(text(member(calls.query, "tint")), "red");

    EXPECT_EQ(QYAssetSourceLoad(source.get(), str("icons.png?scale=2&tint=red"), nullptr, 0), icon);
    EXPECT_EQ(calls.count, 1);
    EXPECT_NE(QYAssetSourceLoad(source.get(), str("icons.png"), nullptr, 0), nullptr);
    EXPECT_EQ(calls.count, 2);
    EXPECT_EQ(calls.query, nullptr);
    // An empty query is none; a query without a name finds no loader.
    EXPECT_NE(QYAssetSourceLoad(source.get(), str("icons.png?"), nullptr, 0), nullptr);
    EXPECT_EQ(calls.name, "icons.png");
    EXPECT_EQ(calls.query, nullptr);
    // With no name before the '?', no loader is found, so the count stays at 3.
    EXPECT_EQ(QYAssetSourceLoad(source.get(), str("?scale=2"), nullptr, QYAssetLoadNoReport), nullptr);
    EXPECT_EQ(calls.count, 3);
}

// The second and third loads ask for other classes, yet the cached object is returned and the
// loader is not called again.
TEST_F(AssetSource, ACachedNameAnswersAnyClassWithoutALoader) {
    QYAssetSourceAddLoader(source.get(), str("txt"), newLoader(loadPath));
    folder.write("A/notes.txt", "notes");
    void* first = QYAssetSourceLoad(source.get(), str("notes.txt"), nullptr, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(QYAssetSourceLoad(source.get(), str("notes.txt"), KZDataClass(), 0), first);
    EXPECT_EQ(QYAssetSourceLoad(source.get(), str("notes.txt"), KZStringClass(), 0), first);
    EXPECT_EQ(calls.count, 1);
}

TEST_F(AssetSource, LoaderChoiceGoesNameThenClassThenExtension) {
    folder.write("A/story.txt", "once");
    // The stock text loader serves the "txt" extension.
    EXPECT_EQ(text(QYAssetSourceLoad(source.get(), str("story.txt"), nullptr, QYAssetLoadNoCache)), "once");
    // The data loader under the KZData class comes before the extension.
    void* bytes = QYAssetSourceLoad(source.get(), str("story.txt"), KZDataClass(), QYAssetLoadNoCache);
    ASSERT_TRUE(KZIsKindOfClass(bytes, KZDataClass()));
    // The data loader returns the 4 raw bytes of "once" rather than text.
    EXPECT_EQ(KZDataGetLength(static_cast<KZData*>(bytes)), 4);
    // A loader under the exact name comes before both.
    QYAssetSourceAddLoader(source.get(), str("story.txt"), newLoader(loadPath));
    EXPECT_EQ(text(QYAssetSourceLoad(source.get(), str("story.txt"), KZDataClass(), 0)),
              folder / "A/story.txt");
    EXPECT_EQ(calls.count, 1);
}

// No loader handles an extensionless name. The result is a level-2 warning, code 1202, naming the
// class as 'null'.
TEST_F(AssetSource, NothingToLoadWarns) {
    folder.write("A/readme", "text");
    EXPECT_EQ(QYAssetSourceLoad(source.get(), str("readme"), nullptr, 0), nullptr);
    const auto recorded = reports();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].level, 2u);
    EXPECT_EQ(recorded[0].code, 1202u);
    EXPECT_EQ(recorded[0].text, "Failed to load asset 'readme' ('null')");

    QYReportRecorderClear();
    // NoReport, an empty name and a null source each return null without adding a report.
    EXPECT_EQ(QYAssetSourceLoad(source.get(), str("readme"), nullptr, QYAssetLoadNoReport), nullptr);
    EXPECT_EQ(QYAssetSourceLoad(source.get(), str(""), nullptr, 0), nullptr);
    EXPECT_EQ(QYAssetSourceLoad(nullptr, str("readme"), nullptr, 0), nullptr);
    EXPECT_TRUE(reports().empty());

    QYAssetSourceLoad(source.get(), str("missing.txt"), KZStringClass(), 0);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].text, "Failed to load asset 'missing.txt' ('KZString')");
}

// With no report callback, the warning reaches the runtime's warning callback with a "W01202 - "
// prefix. The recorder is installed again so later tests still record.
TEST_F(AssetSource, NothingToLoadPrintsTheWarningWithoutACallback) {
    warningText.clear();
    QYSetReportCallback(nullptr);
    KZSetWarningCallback(recordWarning);
    EXPECT_EQ(QYAssetSourceLoad(source.get(), str("readme"), nullptr, 0), nullptr);
    KZSetWarningCallback(nullptr);
    QYInstallReportRecorder(false);
    EXPECT_NE(warningText.find("W01202 - Failed to load asset 'readme' ('null')"), std::string::npos)
        << warningText;
}

TEST_F(AssetSource, NoCacheLoadsEveryTime) {
    QYAssetSourceAddLoader(source.get(), str("png"), newLoader(loadPath));
    folder.write("A/a.png", "a");
    QYAssetSourceLoad(source.get(), str("a.png"), nullptr, QYAssetLoadNoCache);
    QYAssetSourceLoad(source.get(), str("a.png"), nullptr, QYAssetLoadNoCache);
    EXPECT_EQ(calls.count, 2);
}

// "hd" has no members of its own and points at "mobile" through "extends".
constexpr const char* variantDescriptor = R"({
    "default": {"data": "a.bin"},
    "mobile": {"data": "m.bin", "compressed": true},
    "hd": {"extends": "mobile"}
})";

// With no variants only "default" applies, and the absent "compressed" reads as false. With hd
// then mobile, hd brings in mobile's data and compressed through extends, and the "extends" member
// stays in the result.
TEST_F(AssetSource, DescriptorsMergeVariantsBeforeDefaultsAlongExtends) {
    folder.write("A/level.bin.asset", variantDescriptor);
    void* plain = QYAssetSourceLoadDescriptor(source.get(), str("level.bin"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(text(member(plain, "data")), "a.bin");
    EXPECT_FALSE(KZGetBool(member(plain, "compressed")));

    QYAssetSourceAddVariant(source.get(), str("hd"));
    QYAssetSourceAddVariant(source.get(), str("mobile"));
    void* merged = QYAssetSourceLoadDescriptor(source.get(), str("level.bin"));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(text(member(merged, "data")), "m.bin");
    EXPECT_TRUE(KZGetBool(member(merged, "compressed")));
    EXPECT_EQ(text(member(merged, "extends")), "mobile");

    // The unmerged load returns the file's raw dictionary of its three sections.
    void* unmerged = QYAssetSourceLoadDescriptorFile(source.get(), str("level.bin"));
    EXPECT_EQ(KZDictionaryGetCount(unmerged), 3);
    EXPECT_EQ(QYAssetSourceLoadDescriptor(source.get(), str("none.bin")), nullptr);
}

// The missing variant is skipped. "a" sets one=1; "b" adds two but cannot replace one; "default"
// supplies only three.
TEST_F(AssetSource, ALaterVariantFillsOnlyWhatEarlierOnesLack) {
    folder.write("A/x.asset", R"({"a": {"one": 1}, "b": {"one": 2, "two": 2}, "default": {"three": 3}})");
    QYAssetSourceAddVariant(source.get(), str("missing"));
    QYAssetSourceAddVariant(source.get(), str("a"));
    QYAssetSourceAddVariant(source.get(), str("b"));
    void* merged = QYAssetSourceLoadDescriptor(source.get(), str("x"));
    EXPECT_EQ(KZGetInt32(member(merged, "one")), 1);
    EXPECT_EQ(KZGetInt32(member(merged, "two")), 2);
    EXPECT_EQ(KZGetInt32(member(merged, "three")), 3);
}

// Each descriptor leads extends back to a section already seen. The merge still returns, holding x
// from hd and y from the section the chain reaches.
TEST_F(AssetSource, CircularExtendsMergeAndEnd) {
    const char* const descriptors[] = {
        R"({"hd": {"extends": "mobile", "x": 1}, "mobile": {"extends": "hd", "y": 2}})",
        R"({"hd": {"extends": "hd", "x": 1, "y": 2}})",
        R"({"hd": {"extends": "a", "x": 1}, "a": {"extends": "b"}, "b": {"extends": "a", "y": 2}})",
    };
    QYAssetSourceAddVariant(source.get(), str("hd"));
    for (const char* descriptor : descriptors) {
        SCOPED_TRACE(descriptor);
        folder.write("A/c.asset", descriptor);
        void* merged = QYAssetSourceLoadDescriptor(source.get(), str("c"));
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(KZGetInt32(member(merged, "x")), 1);
        EXPECT_EQ(KZGetInt32(member(merged, "y")), 2);
    }
}

TEST_F(AssetSource, DescriptorsReadThirtyTwoBitVectors) {
    folder.write("A/v.asset", R"({"default": {"size": #[3, 4]}})");
    void* merged = QYAssetSourceLoadDescriptor(source.get(), str("v"));
    auto* size = static_cast<KZNumber*>(member(merged, "size"));
    ASSERT_NE(size, nullptr);
    // The vector literal #[3, 4] decodes as a number holding two int32 values.
    EXPECT_EQ(KZNumberGetEncoding(size), KZEncode(KZEncodingTypeInt32, 2));
}

// level.bin has a descriptor, so the data loader reads its default "data" file a.bin (11 bytes).
// raw.bin has none and is read directly (3 bytes).
TEST_F(AssetSource, TheDataLoaderReadsTheDescriptorsDataFile) {
    folder.write("A/level.bin.asset", variantDescriptor);
    folder.write("A/a.bin", "plain bytes");
    void* bytes = QYAssetSourceLoad(source.get(), str("level.bin"), KZDataClass(), 0);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(KZDataGetBytePtr(static_cast<KZData*>(bytes), 0)), 11),
              "plain bytes");

    folder.write("A/raw.bin", "raw");
    EXPECT_EQ(KZDataGetLength(
                  static_cast<KZData*>(QYAssetSourceLoad(source.get(), str("raw.bin"), KZDataClass(), 0))),
              3);

    // A "data" file that is not there, and a "compressed" member that is no value, load nothing.
    folder.write("A/gone.bin.asset", R"({"default": {"data": "nowhere.bin", "compressed": [1]}})");
    folder.write("A/gone.bin", "own bytes");
    // gone.bin exists, but the descriptor sends the load to a missing file, and the result is null
    // rather than gone.bin's own bytes.
    EXPECT_EQ(QYAssetSourceLoad(source.get(), str("gone.bin"), KZDataClass(), QYAssetLoadNoReport), nullptr);
    EXPECT_TRUE(reports().empty());
}

TEST_F(AssetSource, TypedLoadsDecodeTheirFiles) {
    folder.write("A/t.txt", "text");
    folder.write("A/j.json", R"({"v": #[1.5, 2]})");
    folder.write("A/x.xml", "<root a=\"1\"><child/></root>");
    {
        auto archived = own<KZEggArchiver>(
            KZEggArchiverInitWithObject(KZAlloc(KZEggArchiverClass(), 0), str("egg text")));
        KZData* bytes = KZEggArchiverGetArchivedData(archived.get());
        folder.write("A/e.egg", std::string(static_cast<const char*>(KZDataGetBytePtr(bytes, 0)),
                                            KZDataGetLength(bytes)));
    }
    EXPECT_EQ(text(QYAssetSourceLoadText(source.get(), str("t.txt"))), "text");
    void* json = QYAssetSourceLoadJSON(source.get(), str("j.json"), 0);
    // A vector holding 1.5 decodes as two doubles, unlike the whole numbers in the .asset test.
    EXPECT_EQ(KZNumberGetEncoding(static_cast<KZNumber*>(member(json, "v"))),
              KZEncode(KZEncodingTypeDouble, 2));
    EXPECT_EQ(text(KZXMLElementGetName(QYAssetSourceLoadXML(source.get(), str("x.xml")))), "root");

    // The archive is decoded after the loader's pool is gone: the unarchiver keeps its own bytes.
    void* unarchiver = QYAssetSourceLoad(source.get(), str("e.egg"), nullptr, 0);
    ASSERT_NE(unarchiver, nullptr);
    EXPECT_EQ(text(KZEggGetRootObject(static_cast<KZEggUnarchiver*>(unarchiver))), "egg text");

    // Missing files give null from the typed loads without adding any report.
    EXPECT_EQ(QYAssetSourceLoadText(source.get(), str("none.txt")), nullptr);
    EXPECT_EQ(QYAssetSourceLoadJSON(source.get(), str("none.json"), 0), nullptr);
    EXPECT_TRUE(reports().empty());
}

// A JSON parse failure is a level-4 report, code 1205, whose text ends with a non-empty parser
// message in parentheses.
TEST_F(AssetSource, UndecodableFilesReportAtTheFatalLevelAndGiveNull) {
    folder.write("A/bad.json", "{\"open\": ");
    folder.write("A/bad.xml", "<root><open></root>");
    folder.write("A/bad.egg", "not an archive");
    EXPECT_EQ(QYAssetSourceLoadJSON(source.get(), str("bad.json"), 0), nullptr);
    auto recorded = reports();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].level, 4u);
    EXPECT_EQ(recorded[0].code, 1205u);
    EXPECT_EQ(recorded[0].text.rfind("Failed to parse JSON for asset 'bad.json' (", 0), 0u)
        << recorded[0].text;
    EXPECT_EQ(recorded[0].text.back(), ')');
    EXPECT_GT(recorded[0].text.size(), std::string("Failed to parse JSON for asset 'bad.json' ()").size());

    QYReportRecorderClear();
    EXPECT_EQ(QYAssetSourceLoadXML(source.get(), str("bad.xml")), nullptr);
    EXPECT_EQ(QYAssetSourceLoadEGG(source.get(), str("bad.egg")), nullptr);
    // Through the stock JSON loader the load's own warning follows.
    EXPECT_EQ(QYAssetSourceLoad(source.get(), str("bad.json"), nullptr, 0), nullptr);
    recorded = reports();
    // XML and EGG add one report each. The generic load adds the parse report and then its own
    // level-2 load warning, making four.
    ASSERT_EQ(recorded.size(), 4u);
    EXPECT_EQ(recorded[0].text, "Failed to parse XML for asset 'bad.xml'");
    EXPECT_EQ(recorded[1].text, "Failed to unarchive EGG for asset 'bad.egg'");
    EXPECT_EQ(recorded[2].code, 1205u);
    EXPECT_EQ(recorded[3].level, 2u);
    EXPECT_EQ(recorded[3].text, "Failed to load asset 'bad.json' ('null')");
}

// Every read fails. Data and text report only the read, while JSON, XML and EGG also report that
// decoding the missing input failed. All reports are at level 4.
TEST_F(AssetSource, UnreadableFilesReportTheReadAndNoUseOfNothing) {
    auto unreadable = sourceOf(unreadableSourceClass());
    for (const char* name : {"f.bin", "f.txt", "f.json", "f.xml", "f.egg"})
        folder.write(std::string("A/") + name, "x");
    struct Case {
        std::function<void*()> load;
        std::vector<std::pair<uint32_t, std::string>> expected;
    };
    QYAssetSource* s = unreadable.get();
    const Case cases[] = {
        {[&] { return (void*)QYAssetSourceLoadData(s, str("f.bin")); },
         {{1202, "Failed to load data for asset 'f.bin'"}}},
        {[&] { return (void*)QYAssetSourceLoadText(s, str("f.txt")); },
         {{1202, "Failed to load data for asset 'f.txt'"}}},
        {[&] { return QYAssetSourceLoadJSON(s, str("f.json"), 0); },
         {{1202, "Failed to load JSON for asset 'f.json'"},
          {1205, "Failed to parse JSON for asset 'f.json' (null)"}}},
        {[&] { return (void*)QYAssetSourceLoadXML(s, str("f.xml")); },
         {{1202, "Failed to load XML for asset 'f.xml'"}, {1205, "Failed to parse XML for asset 'f.xml'"}}},
        {[&] { return (void*)QYAssetSourceLoadEGG(s, str("f.egg")); },
         {{1202, "Failed to load EGG for asset 'f.egg'"},
          {1205, "Failed to unarchive EGG for asset 'f.egg'"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected[0].second);
        QYReportRecorderClear();
        EXPECT_EQ(c.load(), nullptr);
        const auto recorded = reports();
        ASSERT_EQ(recorded.size(), c.expected.size());
        for (size_t i = 0; i < recorded.size(); i++) {
            EXPECT_EQ(recorded[i].level, 4u);
            EXPECT_EQ(recorded[i].code, c.expected[i].first);
            EXPECT_EQ(recorded[i].text, c.expected[i].second);
        }
    }
}

// kept is retained strongly and dropped only weakly. Popping the inner pool leaves kept with two
// references, the cache's and the test's.
TEST_F(AssetSource, PurgeKeepsWhatOthersHoldAndFreesTheRest) {
    folder.write("A/kept.txt", "kept");
    folder.write("A/dropped.txt", "dropped");
    KZPushAutoreleasePool();
    void* kept = KZRetain(QYAssetSourceLoad(source.get(), str("kept.txt"), nullptr, 0));
    KZMetadata* dropped = KZRetainWeak(QYAssetSourceLoad(source.get(), str("dropped.txt"), nullptr, 0));
    KZPopAutoreleasePool();
    const uint32_t keptCount = countWordOf(kept) & KZObjectCountMask;
    ASSERT_EQ(keptCount, 2u);
    void* before = KZResolveWeak(dropped);
    ASSERT_NE(before, nullptr);
    // KZResolveWeak returned a retained reference, which is given back here so that only the cache
    // holds the object.
    KZRelease(before);

    // The purge frees dropped, which only the cache held, and keeps kept cached with its count
    // unchanged. The next load of kept makes no loader call, while dropped is loaded again through
    // the new loader.
    QYAssetSourcePurgeCache(source.get());
    EXPECT_EQ(KZResolveWeak(dropped), nullptr);
    EXPECT_EQ(countWordOf(kept) & KZObjectCountMask, keptCount);
    QYAssetSourceAddLoader(source.get(), str("txt"), newLoader(loadPath));
    KZPushAutoreleasePool();
    EXPECT_EQ(QYAssetSourceLoad(source.get(), str("kept.txt"), nullptr, 0), kept);
    EXPECT_EQ(calls.count, 0);
    EXPECT_EQ(text(QYAssetSourceLoad(source.get(), str("dropped.txt"), nullptr, 0)),
              folder / "A/dropped.txt");
    KZPopAutoreleasePool();

    // Clearing releases even the entries others hold: kept's count falls to 1, and loading it now
    // calls the loader, for a total of 2 calls.
    QYAssetSourceClearCache(source.get());
    EXPECT_EQ(countWordOf(kept) & KZObjectCountMask, keptCount - 1);
    QYAssetSourceLoad(source.get(), str("kept.txt"), nullptr, 0);
    EXPECT_EQ(calls.count, 2);
    KZRelease(kept);
    KZRelease(dropped);
}

// The list starts with the name without its query. The collector then adds a name from every
// section, the unselected "hd" included, and no asset is loaded along the way.
TEST_F(AssetSource, DependenciesComeFromEverySectionOfTheDescriptor) {
    QYAssetSourceAddLoader(source.get(), str("map"), newLoader(loadPath, collectNeeds));
    folder.write("A/world.map.asset",
                 R"({"default": {"needs": "grass.png"}, "hd": {"needs": "grass@2x.png"}})");
    void* list = QYAssetSourceGetDependencies(source.get(), str("world.map?detail=high"), nullptr);
    ASSERT_EQ(KZListGetCount(list), 3);
    EXPECT_EQ(text(KZListGetObjectAtIndex(list, 0)), "world.map");
    EXPECT_EQ(
        (std::set<std::string>{text(KZListGetObjectAtIndex(list, 1)), text(KZListGetObjectAtIndex(list, 2))}),
        (std::set<std::string>{"grass.png", "grass@2x.png"}));

    // Without a descriptor only the name itself is listed. An extensionless name has no loader and
    // gives null.
    void* alone = QYAssetSourceGetDependencies(source.get(), str("plain.map"), nullptr);
    ASSERT_EQ(KZListGetCount(alone), 1);
    EXPECT_EQ(QYAssetSourceGetDependencies(source.get(), str("readme"), nullptr), nullptr);
    EXPECT_EQ(calls.count, 0);
}

TEST_F(AssetSource, TheSourceAnswersAsAFileSource) {
    folder.write("A/data/file.txt", "inside");
    EXPECT_TRUE(QYFileSourceExists(source.get(), str("data/file.txt")));
    // A directory does not count as an existing file.
    EXPECT_FALSE(QYFileSourceExists(source.get(), str("data")));
    EXPECT_FALSE(QYFileSourceExists(nullptr, str("data/file.txt")));
    void* file = QYFileSourceOpen(source.get(), str("data/file.txt"), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[16] = {};
    // Reads the 6 bytes of "inside"; the zeroed buffer ends the string.
    EXPECT_EQ(KZRead(file, buffer, 1, sizeof buffer), 6u);
    EXPECT_STREQ(buffer, "inside");
    KZFileClose(static_cast<KZFile*>(file));
    EXPECT_EQ(QYFileSourceOpen(source.get(), str("absent.txt"), "rb"), nullptr);
    EXPECT_EQ(QYAssetSourceFindPath(source.get(), str("absent.txt")), nullptr);
}

} // namespace

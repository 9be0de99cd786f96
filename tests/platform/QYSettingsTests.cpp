// The settings store: validation by the schema's types and bounds, defaults fixed by the first
// schema, typed setters, change records with undo, the settings file's exact saved text, scope
// filters, loads and schema loads with their reports, the Property interface, and debug-menu
// items bound to keys.
#include "platform/QYColor.h"
#include "platform/QYDebugMenu.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYSettings.h"
#include "runtime/KZBoolean.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZConversion.h"
#include "runtime/KZEncoding.h"
#include "runtime/KZInterface.h"
#include "runtime/KZJSON.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZNumber.h"
#include "runtime/KZPropertyInterface.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "tests/runtime/RuntimeObjects.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Wraps text in an autoreleased KZString. It therefore needs a pool to be pushed, which the
// fixture does in SetUp.
KZString* settingsStr(const std::string& settingsText) {
    return static_cast<KZString*>(
        KZAutorelease(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), settingsText.c_str())));
}

// Null prints as "<null>", so a failing comparison still shows what was compared.
std::string settingsText(void* string) {
    return string != nullptr ? KZStringGetCStringPtr(static_cast<KZString*>(string)) : "<null>";
}

// JSON text as the settings files are read, with number vectors.
void* json(const std::string& source) {
    KZString* error = nullptr;
    // The flags read "#[...]" as number vectors with 32-bit elements. The tests below expect those
    // vectors to have Int32 and Float encodings.
    void* value = KZJSONParse(settingsStr(source), KZJSONNumberVectors | KZJSONVectorsAs32Bit, &error);
    EXPECT_EQ(error, nullptr) << settingsText(error);
    return value;
}

KZNumber* settingsNumber(double value) {
    return static_cast<KZNumber*>(KZAutorelease(KZNewNumberWithDouble(value)));
}

KZNumber* integer(int64_t value) {
    return static_cast<KZNumber*>(KZAutorelease(KZNewNumberWithInt64(value)));
}

// An entry that exists but cannot be opened for reading, even by root: a socket.
class SocketFile {
public:
    // Binding a Unix-domain socket creates a filesystem entry at path. Opening that entry for
    // reading fails, so loads report a read failure rather than treating the file as absent.
    explicit SocketFile(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(path.size(), sizeof address.sun_path);
        // strncpy copies at most sun_path minus one byte, and address{} has zeroed the rest, so
        // the path stays terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~SocketFile() { close(fd_); }
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;

private:
    int fd_;
};

// Eight keys. name and gain have no default. anything has no type, so it accepts any value. Three
// keys carry scopes, and the filtered saves below test those scopes.
const char* const volumeSchema = R"({
    "volume" : { "type" : "integer", "minValue" : 0, "maxValue" : 10, "defaultValue" : 7, "scope" : "user" },
    "name" : { "type" : "string", "scope" : "debug" },
    "gain" : { "type" : "real", "maxValue" : 1.0 },
    "position" : { "type" : "Vector3" },
    "tint" : { "type" : "color" },
    "enabled" : { "type" : "boolean", "defaultValue" : false },
    "mode" : { "type" : "enum", "allowedValues" : ["low", "high"], "defaultValue" : "low", "scope" : "system" },
    "anything" : { }
})";

class Settings : public ::testing::Test {
protected:
    // Each test runs inside its own pool, starts with an empty recorder and gets a fresh settings
    // object holding this schema. The parsed schema is autoreleased and lives until TearDown
    // drains the pool.
    void SetUp() override {
        KZPushAutoreleasePool();
        QYReportRecorderClear();
        settings = own<QYSettings>(KZInit(KZAlloc(QYSettingsClass(), 0)));
        schema = json(volumeSchema);
        QYSettingsSetSchema(settings.get(), schema);
    }
    void TearDown() override {
        // The settings object is dropped while the pool is still alive. The recorder is cleared
        // last, so reports raised during teardown never reach the next test.
        settings.reset();
        KZPopAutoreleasePool();
        QYReportRecorderClear();
    }

    void* value(const char* key) { return QYSettingsGetValue(settings.get(), settingsStr(key)); }
    void set(const char* key, void* object) { QYSettingsSetValue(settings.get(), settingsStr(key), object); }
    int32_t changes() { return QYSettingsGetChangeCount(settings.get()); }
    // Saves to settings.json in the temporary folder, with or without a scope filter, and expects
    // success (0). It then answers the file's exact text.
    std::string saved(const char* filter) {
        EXPECT_EQ(QYSettingsSave(settings.get(), settingsStr(folder / "settings.json"),
                                 filter ? settingsStr(filter) : nullptr),
                  0);
        return folder.read("settings.json");
    }

    TemporaryFolder folder;
    KZOwned<QYSettings> settings;
    void* schema = nullptr; // autoreleased
};

TEST_F(Settings, IntegerIsClampedToItsBoundsAndNullRestoresTheDefault) {
    // 7 is the schema default, shown while no value is set.
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 7);

    set("volume", integer(15));
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 10);
    set("volume", integer(-3));
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 0);
    EXPECT_EQ(changes(), 2);

    set("volume", settingsStr("5"));
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 0);
    EXPECT_EQ(changes(), 2);

    set("volume", nullptr);
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 7);
    EXPECT_EQ(changes(), 2);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(Settings, EachTypeAcceptsAndRefusesByTheTable) {
    struct Case {
        const char* key;
        const char* value; // JSON text
        bool accepted;
    };
    // Selected rows from the table. An integer key takes true but not 2.5. A real key takes the
    // integer 2. A Vector3 needs exactly three elements. A colour takes a hex string or four
    // numbers. The enum takes only its listed strings. A boolean takes the string "yes".
    const Case cases[] = {
        {"volume", "2.5", false},
        {"volume", "#[1, 2]", false},
        {"volume", "true", true},
        {"gain", "2", true},
        {"gain", "#[1.0, 2.0]", false},
        {"name", "\"x\"", true},
        {"name", "3", false},
        {"position", "#[1, 2, 3]", true},
        {"position", "#[1, 2]", false},
        {"position", "#[1, 2, 3, 4]", false},
        {"tint", "\"#0a0b0c\"", true},
        {"tint", "\"#zz\"", false},
        {"tint", "#[1, 0.5, 0.25, 1]", true},
        {"tint", "#[1, 1, 1, 1, 1]", false},
        {"tint", "[1]", true},
        {"mode", "\"high\"", true},
        {"mode", "\"loud\"", false},
        {"mode", "1", false},
        {"enabled", "\"yes\"", true},
        {"enabled", "[1]", false},
        {"anything", "[1, {}]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        set(c.key, nullptr);
        const int32_t before = changes();
        set(c.key, json(c.value));
        // A refused value records no change, and neither does a refusal produce a report, as the
        // check after the loop shows.
        EXPECT_EQ(changes(), before + (c.accepted ? 1 : 0));
    }
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(Settings, AdjustedValuesAreTheBoundsAndBooleans) {
    set("volume", integer(15));
    // The values are compared by pointer. The clamped value is the schema's own maxValue object,
    // not a new number.
    EXPECT_EQ(value("volume"), KZDictionaryGetObject(KZDictionaryGetObject(schema, settingsStr("volume")),
                                                     settingsStr("maxValue")))
        << "the stored bound is the schema's own object";
    EXPECT_EQ(KZNumberGetInt64(static_cast<KZNumber*>(value("volume"))), 10);

    set("gain", settingsNumber(2.5));
    EXPECT_DOUBLE_EQ(QYSettingsGetReal(settings.get(), settingsStr("gain")), 1.0);
    set("gain", settingsNumber(-2.5));
    EXPECT_DOUBLE_EQ(QYSettingsGetReal(settings.get(), settingsStr("gain")), -2.5) << "no minimum given";

    set("enabled", integer(3));
    EXPECT_EQ(value("enabled"), KZTrue());
    set("enabled", settingsStr("0"));
    EXPECT_EQ(value("enabled"), KZFalse());
}

TEST_F(Settings, TypedSetters) {
    // The low byte is alpha. 0xFF is left out of the stored string, giving "#0a0b0c". 0x80 is kept
    // as the last two digits, giving "#0a0b0c80".
    QYSettingsSetRGBA(settings.get(), settingsStr("tint"), 0x0A0B0CFF);
    EXPECT_EQ(settingsText(QYSettingsGetString(settings.get(), settingsStr("tint"))), "#0a0b0c");
    QYSettingsSetRGBA(settings.get(), settingsStr("tint"), 0x0A0B0C80);
    EXPECT_EQ(settingsText(QYSettingsGetString(settings.get(), settingsStr("tint"))), "#0a0b0c80");
    EXPECT_EQ(changes(), 2) << "both pass the colour check";
    EXPECT_EQ(QYSettingsGetRGBA(settings.get(), settingsStr("tint")) & 0xFF, 0x80u);

    const Color4 colour{1.0f, 0.5f, 0.25f, 1.0f};
    // The colour is stored as a vector of four floats, not as a string.
    QYSettingsSetColor(settings.get(), settingsStr("tint"), &colour);
    const Color4 back = QYSettingsGetColor(settings.get(), settingsStr("tint"));
    EXPECT_EQ(back.g, 0.5f);
    EXPECT_EQ(KZNumberGetEncoding(static_cast<KZNumber*>(value("tint"))), KZEncode(KZEncodingTypeFloat, 4));

    struct FixedCase {
        double set;
        int64_t stored;
    };
    // Fixed values are stored as hundredths. 0.125 gives 12.5, which rounds away from zero to 13,
    // and -0.125 gives -13. Values beyond the int64 range are clamped to its ends.
    for (const FixedCase& c : {FixedCase{0.125, 13}, FixedCase{-0.125, -13}, FixedCase{3.0, 300},
                               FixedCase{1e300, INT64_MAX}, FixedCase{-1e300, INT64_MIN}}) {
        QYSettingsSetFixed(settings.get(), settingsStr("anything"), c.set);
        EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("anything")), c.stored) << c.set;
    }
    QYSettingsSetFixed(settings.get(), settingsStr("anything"), 0.125);
    // Reading the stored 13 back divides it by 100, giving 0.13 rather than the original 0.125.
    EXPECT_DOUBLE_EQ(QYSettingsGetFixed(settings.get(), settingsStr("anything")), 0.13);

    QYSettingsSetBool(settings.get(), settingsStr("enabled"), true);
    EXPECT_TRUE(QYSettingsGetBool(settings.get(), settingsStr("enabled")));
    QYSettingsSetInt(settings.get(), settingsStr("anything"), -4);
    // SetInt stores one int64 and SetReal stores one double. Neither stores a vector.
    EXPECT_EQ(KZNumberGetEncoding(static_cast<KZNumber*>(value("anything"))),
              KZEncode(KZEncodingTypeInt64, 1));
    QYSettingsSetReal(settings.get(), settingsStr("gain"), 0.25);
    EXPECT_EQ(KZNumberGetEncoding(static_cast<KZNumber*>(value("gain"))), KZEncode(KZEncodingTypeDouble, 1));
    QYSettingsSetString(settings.get(), settingsStr("name"), settingsStr("n"));
    EXPECT_EQ(settingsText(QYSettingsGetString(settings.get(), settingsStr("name"))), "n");
    // GetString answers null when the stored value is not a string. Here gain holds a number.
    EXPECT_EQ(QYSettingsGetString(settings.get(), settingsStr("gain")), nullptr);
}

TEST_F(Settings, ValuesThatCannotBeConvertedReadAsZero) {
    set("anything", json("[1, 2]"));
    // A list converts to no number, so the integer, boolean and real reads all give zero or false.
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("anything")), 0);
    EXPECT_FALSE(QYSettingsGetBool(settings.get(), settingsStr("anything")));
    EXPECT_EQ(QYSettingsGetReal(settings.get(), settingsStr("anything")), 0.0);
}

TEST_F(Settings, KeysOutsideTheSchemaAreReported) {
    set("nope", integer(1));
    EXPECT_EQ(value("nope"), nullptr);
    EXPECT_EQ(value("name"), nullptr) << "no value and no default";
    const auto reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& report : reports) {
        EXPECT_EQ(report.level, QYReportLevelWarning);
        EXPECT_EQ(report.code, 1006u);
    }
    EXPECT_EQ(reports[0].text, "Invalid settings key: nope");
    EXPECT_EQ(reports[2].text, "Invalid settings key: name");
    EXPECT_EQ(changes(), 0);
}

TEST_F(Settings, LaterSchemasReplaceEntriesButNotDefaults) {
    // The second schema replaces entries but keeps the defaults fixed by the first. volume keeps 7
    // but takes the new maximum of 3. name's later default is ignored. The new key fresh gets its
    // default of 5.
    QYSettingsSetSchema(settings.get(), json(R"({
        "volume" : { "type" : "integer", "maxValue" : 3, "defaultValue" : 1 },
        "name" : { "type" : "string", "defaultValue" : "late" },
        "fresh" : { "type" : "integer", "defaultValue" : 5 }
    })"));
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 7)
        << "the first schema's default stays";
    set("volume", integer(9));
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 3)
        << "the replacing entry's bound applies";
    EXPECT_EQ(value("name"), nullptr) << "an entry without a default fixed it as none";
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("fresh")), 5);
}

TEST_F(Settings, UndoByCountAndToCount) {
    set("name", settingsStr("a"));
    set("volume", integer(4));
    set("volume", integer(5));
    // Each undo reverts the newest change. The first undo takes volume from 5 back to 4. The
    // second takes volume back to unset, so the default shows, and the change count falls to 1.
    QYSettingsUndoChanges(settings.get(), 1);
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 4);
    QYSettingsUndoChanges(settings.get(), 1);
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 7) << "unset: the default shows";
    EXPECT_EQ(changes(), 1);
    EXPECT_EQ(settingsText(value("name")), "a");

    set("volume", integer(4));
    set("volume", integer(5));
    QYSettingsUndoChanges(settings.get(), 2);
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 7);
    // Asking to undo more changes than were recorded undoes all of them, including name.
    QYSettingsUndoChanges(settings.get(), 100);
    EXPECT_EQ(changes(), 0);
    EXPECT_EQ(value("name"), nullptr);

    set("volume", integer(1));
    set("volume", integer(2));
    set("volume", integer(3));
    // Keeps the first recorded change (volume 1) and reverts the two after it.
    QYSettingsUndoToChangeCount(settings.get(), 1);
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 1);
    // Commit keeps the current values and empties the change record. Discard then reverts only the
    // changes made after the commit.
    QYSettingsCommit(settings.get());
    EXPECT_EQ(changes(), 0);
    set("volume", integer(2));
    QYSettingsDiscardChanges(settings.get());
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 1) << "committed values stay";
}

TEST_F(Settings, BatchesRecordAsAsked) {
    // With false, the batch is applied without recording changes. With true, each key in the batch
    // records one change, so 1 + 2 = 3.
    QYSettingsSetValues(settings.get(), json(R"({ "volume" : 3, "name" : "b" })"), false);
    EXPECT_EQ(changes(), 0);
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 3);
    set("volume", integer(4));
    EXPECT_EQ(changes(), 1) << "recording is on again after the batch";
    QYSettingsSetValues(settings.get(), json(R"({ "volume" : 5, "name" : "c" })"), true);
    EXPECT_EQ(changes(), 3);
}

TEST_F(Settings, SavedTextIsPrettyAndSorted) {
    QYSettingsSetInt(settings.get(), settingsStr("volume"), 10);
    QYSettingsSetString(settings.get(), settingsStr("name"), settingsStr("x"));
    QYSettingsCommit(settings.get());
    // Keys are sorted, indented by four spaces, separated from values by " : ", and the text ends
    // with a newline.
    EXPECT_EQ(saved(nullptr), "{\n    \"name\" : \"x\",\n    \"volume\" : 10\n}\n");
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(Settings, ScopeFilterKeepsKeysWhoseScopeItContains) {
    set("volume", integer(1));
    set("name", settingsStr("x"));
    set("mode", settingsStr("high"));
    set("gain", settingsNumber(0.5));
    QYSettingsCommit(settings.get());
    // Only keys whose scope appears in the filter are kept: volume is user and name is debug. gain
    // has no scope and mode is system, so both are left out. Without a filter all four values are
    // copied.
    EXPECT_EQ(saved("user,debug"), "{\n    \"name\" : \"x\",\n    \"volume\" : 1\n}\n");
    EXPECT_EQ(saved("system"), "{\n    \"mode\" : \"high\"\n}\n");
    EXPECT_EQ(KZDictionaryGetCount(QYSettingsCopyValues(settings.get(), settingsStr("user,debug"))), 2);
    EXPECT_EQ(KZDictionaryGetCount(QYSettingsCopyValues(settings.get(), nullptr)), 4);
}

TEST_F(Settings, VectorsAreSavedAsNumberVectorsAndLoadBack) {
    set("position", json("#[1, 2, 3]"));
    QYSettingsCommit(settings.get());
    // The vector is written in the "#[...]" form, so loading it back with the same parser flags
    // gives three Int32 elements.
    const std::string written = saved(nullptr);
    EXPECT_EQ(written, "{\n    \"position\" : #[1, 2, 3]\n}\n");

    auto other = own<QYSettings>(KZInit(KZAlloc(QYSettingsClass(), 0)));
    QYSettingsSetSchema(other.get(), json(volumeSchema));
    // Loading with true records the loaded value as a change, which brings the count to 1.
    QYSettingsLoad(other.get(), settingsStr(folder / "settings.json"), true);
    auto* loaded = static_cast<KZNumber*>(QYSettingsGetValue(other.get(), settingsStr("position")));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(KZNumberGetEncoding(loaded), KZEncode(KZEncodingTypeInt32, 3));
    EXPECT_EQ(QYSettingsGetChangeCount(other.get()), 1);
}

TEST_F(Settings, SavingWithUncommittedChangesWarns) {
    set("volume", integer(1));
    // The save still succeeds, since saved() checks for a zero result, but it warns with code
    // 1010.
    saved(nullptr);
    const auto reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 1010u);
    EXPECT_EQ(reports[0].text, "Settings entries were copied with uncommitted changes.");
}

TEST_F(Settings, FailedSaveAnswersNonZeroAndWarns) {
    set("volume", integer(1));
    QYSettingsCommit(settings.get());
    // The folder named in the path does not exist, so the file cannot be opened. The warning shows
    // the full path, and a null settings object also answers nonzero.
    const std::string path = folder / "missing/settings.json";
    EXPECT_NE(QYSettingsSave(settings.get(), settingsStr(path), nullptr), 0);
    const auto reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelWarning);
    EXPECT_EQ(reports[0].code, 1201u);
    EXPECT_EQ(reports[0].text, "Failed to save settings file " + path + " (File open failed)");
    EXPECT_NE(QYSettingsSave(nullptr, settingsStr(path), nullptr), 0);
}

TEST_F(Settings, LoadAppliesTheFileThroughValidation) {
    // The trailing comma is accepted by the parser. 40 is clamped to 10, the 3 given for name is
    // refused, nope is reported, and mode is set. false means none of this is recorded.
    folder.write("in.json", R"({ "volume" : 40, "name" : 3, "nope" : 1, "mode" : "high", })");
    QYSettingsLoad(settings.get(), settingsStr(folder / "in.json"), false);
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 10);
    EXPECT_EQ(value("name"), nullptr);
    EXPECT_EQ(settingsText(value("mode")), "high");
    EXPECT_EQ(changes(), 0);
    const auto reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 2u) << "the unknown key, then reading name";
    EXPECT_EQ(reports[0].text, "Invalid settings key: nope");
}

TEST_F(Settings, LoadFailuresChangeNothing) {
    set("volume", integer(2));
    QYSettingsCommit(settings.get());
    folder.write("syntax.json", "{ \"volume\" : 3,\n \"name\" \"x\" }");
    folder.write("list.json", "[3]");
    folder.write("bracket.json", " ]\n");
    folder.write("null.json", "null");
    const SocketFile unreadable(folder / "socket.json");
    struct Case {
        const char* file;
        const char* report; // empty: none
    };
    // Load failures report only the file name, not the full path. An absent file is not reported
    // at all. A list, a stray bracket and null all fail as "Not a JSON object".
    const Case cases[] = {
        {"absent.json", ""},
        {"syntax.json", "Failed to load settings file syntax.json (Parse error on line 2)"},
        {"list.json", "Failed to load settings file list.json (Not a JSON object)"},
        {"bracket.json", "Failed to load settings file bracket.json (Not a JSON object)"},
        {"null.json", "Failed to load settings file null.json (Not a JSON object)"},
        {"socket.json", "Failed to load settings file socket.json (File read failed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QYReportRecorderClear();
        QYSettingsLoad(settings.get(), settingsStr(folder / c.file), true);
        EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 2);
        EXPECT_EQ(changes(), 0);
        const auto reports = QYReportRecorderGetReports();
        // An empty report text marks a case that should produce no report.
        if (c.report[0] == '\0') {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].level, QYReportLevelWarning);
        EXPECT_EQ(reports[0].code, 1201u);
        EXPECT_EQ(reports[0].text, c.report);
    }
}

TEST_F(Settings, PropertyInterfaceReadsAndSetsThroughValidation) {
    // The property interface is looked up through the selector on the settings object itself.
    auto* property =
        reinterpret_cast<KZPropertyInterface*>(KZGetInterface(settings.get(), KZSelector_Property()));
    EXPECT_EQ(KZNumberGetInt64(
                  static_cast<KZNumber*>(property->getProperty(settings.get(), settingsStr("volume")))),
              7);
    // setProperty answers true and goes through the same clamping as a direct set, so 99 is stored
    // as 10 and one change is recorded.
    EXPECT_TRUE(property->setProperty(settings.get(), settingsStr("volume"), integer(99)));
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 10);
    EXPECT_EQ(changes(), 1);
}

// Only groups the schema-file tests under their own name. It adds nothing to the fixture.
class SettingsSchemaFile : public Settings {};

TEST_F(SettingsSchemaFile, LoadsAndMerges) {
    // The new key speed merges with the existing schema. Its minimum of 1 clamps the 0.5 set below
    // up to 1.0.
    folder.write("schema.json", R"({ "speed" : { "type" : "real", "minValue" : 1, "defaultValue" : 2.5 } })");
    QYSettingsLoadSchema(settings.get(), settingsStr(folder / "schema.json"));
    EXPECT_DOUBLE_EQ(QYSettingsGetReal(settings.get(), settingsStr("speed")), 2.5);
    set("speed", settingsNumber(0.5));
    EXPECT_DOUBLE_EQ(QYSettingsGetReal(settings.get(), settingsStr("speed")), 1.0);
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 7) << "earlier entries stay";
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(SettingsSchemaFile, MissingIsSilentButUnreadableIsReported) {
    QYSettingsLoadSchema(settings.get(), settingsStr(folder / "absent.json"));
    EXPECT_TRUE(QYReportRecorderGetReports().empty());

    // The socket makes the read fail and the list is not an object, so exactly two warnings
    // follow. The absent file before them made none.
    const SocketFile unreadable(folder / "schema.json");
    QYSettingsLoadSchema(settings.get(), settingsStr(folder / "schema.json"));
    folder.write("list.json", "[]");
    QYSettingsLoadSchema(settings.get(), settingsStr(folder / "list.json"));
    const auto reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].level, QYReportLevelWarning);
    EXPECT_EQ(reports[0].code, 1201u);
    EXPECT_EQ(reports[0].text, "Failed to load settings schema schema.json (File read failed)");
    EXPECT_EQ(reports[1].text, "Failed to load settings schema list.json (Not a JSON object)");
}

TEST_F(SettingsSchemaFile, UnparsableSchemaEndsTheProcess) {
    folder.write("broken.json", "{ \"a\" : { \"type\" : \"integer\" }\n\"b\" }");
    // The echoing recorder prints the fatal report, which returns; the process ends anyway.
    EXPECT_DEATH(
        {
            QYInstallReportRecorder(true);
            QYSettingsLoadSchema(settings.get(), settingsStr(folder / "broken.json"));
        },
        "F01201 - Failed to load settings schema broken.json \\(Parse error on line 2\\)");
    // A null schema also ends the process.
    EXPECT_DEATH(QYSettingsSetSchema(settings.get(), nullptr), "");
}

class SettingsBinding : public Settings {
protected:
    // Asks the settings object for a debug-menu item bound to key, with options passed through
    // unchanged.
    QYDebugMenuItem* bind(const char* key, uint32_t options = 0) {
        return QYSettingsGetDebugMenuItem(settings.get(), settingsStr(key), options);
    }
};

TEST_F(SettingsBinding, IntegerWithoutBoundsIsARangeOfZeroToAThousand) {
    QYSettingsSetSchema(settings.get(), json(R"({ "count" : { "type" : "integer", "defaultValue" : 12 } })"));
    QYDebugMenuItem* item = bind("count");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(settingsText(QYDebugMenuItemGetPath(item)), "count");
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 12);
    // An integer key without bounds steps between 0 and 1000, so a step of +5000 stops at 1000 and
    // a step of -5000 stops at 0.
    QYDebugMenuItemStep(item, 5000);
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 1000);
    QYDebugMenuItemStep(item, -5000);
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 0);

    item = bind("volume");
    QYDebugMenuItemStep(item, 50);
    EXPECT_EQ(QYDebugMenuItemGetInteger(item), 10) << "the schema's bounds";
}

TEST_F(SettingsBinding, SteppingAnnouncesNothingUntilCommitted) {
    QYDebugMenuItem* item = bind("volume", QYDebugMenuItemAnnounce);
    ASSERT_NE(item, nullptr);
    // Stepping changes only the item. The setting stays at 7 and no change is recorded until the
    // commit, which writes 7 - 3 = 4 as a single change.
    QYDebugMenuItemStep(item, -1);
    QYDebugMenuItemStep(item, -1);
    QYDebugMenuItemStep(item, -1);
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 7);
    EXPECT_EQ(changes(), 0);
    QYDebugMenuItemCommit(item);
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 4);
    EXPECT_EQ(changes(), 1);

    // The committed value goes through the validating set: the boolean key stores a boolean.
    item = bind("enabled");
    QYDebugMenuItemStep(item, 1);
    QYDebugMenuItemCommit(item);
    EXPECT_EQ(value("enabled"), KZTrue());
}

TEST_F(SettingsBinding, ChoicesStartAtTheCurrentValue) {
    QYSettingsSetSchema(settings.get(), json(R"({
        "level" : { "type" : "integer", "allowedValues" : [10, 20, 30], "defaultValue" : 20 }
    })"));
    // The default of 20 is the middle choice, so one step forward selects 30.
    QYDebugMenuItem* level = bind("level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(QYDebugMenuItemGetInteger(level), 20);
    QYDebugMenuItemStep(level, 1);
    QYDebugMenuItemCommit(level);
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("level")), 30);

    set("mode", settingsStr("high"));
    // A new item starts at the setting's current value, "high", rather than at the schema default.
    QYDebugMenuItem* mode = bind("mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(settingsText(QYDebugMenuItemGetString(mode)), "high");

    set("enabled", KZTrue());
    EXPECT_TRUE(QYDebugMenuItemGetBool(bind("enabled")));
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(SettingsBinding, UnboundTypesAndKeysAreReported) {
    // Real and untyped keys get no item and report 1008, with the type in parentheses ("null" when
    // there is none). An unknown key reports 1006 instead.
    EXPECT_EQ(bind("gain"), nullptr);
    EXPECT_EQ(bind("anything"), nullptr);
    EXPECT_EQ(bind("nope"), nullptr);
    const auto reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].code, 1008u);
    EXPECT_EQ(reports[0].text, "No debug menu binding for 'gain' (real)");
    EXPECT_EQ(reports[1].text, "No debug menu binding for 'anything' (null)");
    EXPECT_EQ(reports[2].code, 1006u);
    EXPECT_EQ(reports[2].text, "Invalid settings key: nope");
}

TEST_F(SettingsBinding, ChangedMessageSetsTheItemsValue) {
    auto item = own<QYDebugMenuItem>(QYDebugMenuItemInitWithRange(
        KZAlloc(QYDebugMenuItemClass(), 0), settingsStr("volume"), 0, 3, 0, 100, nullptr));
    KZMsgHandler* handler = nullptr;
    // The settings object answers QYDebugMenuItemChanged directly. Sending it an item whose path
    // is volume sets volume from that item's value, and the expected 3 lies within volume's
    // bounds.
    ASSERT_TRUE(KZQueryMsgHandler(settings.get(), KZSelector_QYDebugMenuItemChanged(), &handler));
    handler->method(settings.get(), KZSelector_QYDebugMenuItemChanged(), item.get());
    EXPECT_EQ(QYSettingsGetInt(settings.get(), settingsStr("volume")), 3);
}

} // namespace

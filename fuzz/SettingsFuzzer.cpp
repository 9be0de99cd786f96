// Fuzzes the settings file: arbitrary text is loaded, as the file of a store with a fixed schema
// of every type, through a file of its own. What the store keeps must write out as JSON that,
// loaded into a fresh store, writes out the same; undoing every recorded change must leave none.
#include "fuzz/support/FuzzSupport.h"

#include "platform/QYColor.h"
#include "platform/QYReport.h"
#include "platform/QYSettings.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZJSON.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// Aborting, rather than asserting, makes the fuzzer record a crash for every failed condition in
// any build.
void check(bool condition) {
    if (!condition) std::abort();
}

// Warnings and errors from the runtime are dropped and the callback returns 0, so that malformed
// input does not flood the run's output.
int quiet(const char*, va_list) {
    return 0;
}

void quietReport(uint32_t, uint32_t, uintptr_t, const char*) {}

// Covers each value type, ranges, allowed values and scopes, and also entries whose descriptors
// are malformed ("odd" has a number for its type, "bare" is not an object, "free" has no type), so
// the store's handling of a bad schema is reached as well.
const char schemaText[] = R"({
    "volume" : { "type" : "integer", "minValue" : 0, "maxValue" : 10, "defaultValue" : 7, "scope" : "user" },
    "level" : { "type" : "integer", "allowedValues" : [1, 2, 3] },
    "gain" : { "type" : "real", "minValue" : -1.5, "maxValue" : 1.0 },
    "name" : { "type" : "string", "defaultValue" : "x", "scope" : "debug" },
    "enabled" : { "type" : "boolean" },
    "mode" : { "type" : "enum", "allowedValues" : ["low", "high", 3, null] },
    "tint" : { "type" : "color", "defaultValue" : "#ffffff" },
    "size" : { "type" : "Vector2" },
    "position" : { "type" : "Vector3" },
    "box" : { "type" : "Vector4" },
    "free" : { "scope" : "user,debug" },
    "odd" : { "type" : 5, "minValue" : [1] },
    "bare" : 3
})";

// Built once by start and kept for the whole run: the parsed schema is retained, and the path
// names the one file that every input is written to.
struct Fixture {
    void* schema;
    KZString* path;
};

Fixture start() {
    KZRuntimeInit(1);
    KZSetWarningCallback(quiet);
    KZSetErrorCallback(quiet);
    QYSetReportCallback(quietReport);
    // Memory-backed where the system has such a folder, so that no input waits for a disk.
    static char folder[] = "/dev/shm/fuzz_settings.XXXXXX";
    static char fallback[] = "/tmp/fuzz_settings.XXXXXX";
    // mkdtemp fills in the X's of the array in place, so both names must be writable static
    // arrays; made points into one of them and stays valid at exit.
    const char* made = mkdtemp(folder);
    if (made == nullptr) made = mkdtemp(fallback);
    check(made != nullptr);
    // Static so that the captureless atexit lambda can reach the path and remove the file before
    // the folder.
    static std::string path;
    path = std::string(made) + "/settings.json";
    static const char* madeFolder = made;
    std::atexit([] {
        std::remove(path.c_str());
        rmdir(madeFolder);
    });
    KZString* text = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), schemaText);
    // The parse result is autoreleased, so it is retained before the pool is popped; without the
    // retain the schema would be freed here.
    KZPushAutoreleasePool();
    void* schema = KZRetain(KZJSONParse(text, KZJSONNumberVectors | KZJSONVectorsAs32Bit, nullptr));
    KZPopAutoreleasePool();
    KZRelease(text);
    check(schema != nullptr);
    return Fixture{schema, KZStringInitWithCString(KZAlloc(KZStringClass(), 0), path.c_str())};
}

void writeFile(KZString* path, const void* bytes, size_t size) {
    std::FILE* file = std::fopen(KZStringGetCStringPtr(path), "wb");
    check(file != nullptr);
    // An empty input skips fwrite, and the file is then left empty.
    check(size == 0 || std::fwrite(bytes, 1, size, file) == size);
    check(std::fclose(file) == 0);
}

// A fresh store for each load, so that no value or change from an earlier input carries over.
QYSettings* newStore(void* schema) {
    auto* settings = static_cast<QYSettings*>(KZInit(KZAlloc(QYSettingsClass(), 0)));
    QYSettingsSetSchema(settings, schema);
    return settings;
}

// The values set, as the settings file would hold them.
std::string written(QYSettings* settings) {
    // Sorted keys and pretty printing make the text deterministic, so the two writes can be
    // compared as strings.
    KZString* out = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0);
    KZJSONWrite(out, QYSettingsCopyValues(settings, nullptr),
                KZJSONPrettyPrint | KZJSONSortedKeys | KZJSONNumberVectors);
    std::string text(KZStringGetCStringPtr(out), static_cast<size_t>(KZStringGetByteLength(out)));
    KZRelease(out);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Fixture fixture = start();
    KZPushAutoreleasePool();
    writeFile(fixture.path, data, size);
    QYSettings* settings = newStore(fixture.schema);
    QYSettingsLoad(settings, fixture.path, true);
    QYSettingsCommit(settings);
    const std::string first = written(settings);

    // The first text is written back as the file; loading it into a new store must give the same
    // text, which checks that write and load agree.
    writeFile(fixture.path, first.data(), first.size());
    QYSettings* again = newStore(fixture.schema);
    QYSettingsLoad(again, fixture.path, true);
    check(written(again) == first);

    // After a save under the "user" scope and a read of the "tint" color, discarding must leave a
    // change count of zero.
    QYSettingsSave(again, fixture.path, KZStringGetConstantString("user", true));
    QYSettingsGetColor(again, KZStringGetConstantString("tint", true));
    QYSettingsDiscardChanges(again);
    check(QYSettingsGetChangeCount(again) == 0);
    KZRelease(again);
    KZRelease(settings);
    KZPopAutoreleasePool();
    return 0;
}

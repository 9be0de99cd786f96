// The start-up order of the foundation's process-wide objects, and the record of what it made.
// Every step calls the object's own accessor, which builds it on first use, so the order here
// holds whichever static initialiser of the program happens to run first.
#include "engine/foundation/PuxStartup.h"

#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLiveObjects.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPreprocessor.h"
#include "engine/foundation/PuxProfiler.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxStringKeys.h"

namespace {

constexpr int32_t StepCount = 21;

// Constant-initialised, so no static initialiser can reset it after the steps have run.
PuxStartupRecord records[StepCount] = {};
int32_t recordCount = 0;

void record(const char* name, const void* object) {
    if (recordCount < StepCount) records[recordCount++] = PuxStartupRecord{name, object};
}

void makeObjects() {
    record("PuxNullObject", PuxNull());
    // Builds the table and its mutex; tracking stays off.
    PuxLiveObjectsTable();
    record("live-object table", nullptr);
    record("PuxEmptyString", PuxEmptyString());
    record("integer 0", PuxNumberWithInt(0));
    record("integer 1", PuxNumberWithInt(1));
    record("integer -1", PuxNumberWithInt(-1));
    record("float 0", PuxNumberWithFloat(0.0f));
    record("float 1", PuxNumberWithFloat(1.0f));
    record("float -1", PuxNumberWithFloat(-1.0f));
    static const char* const statusNames[] = {"status [ok]",       "status [error]",  "status [done]",
                                              "status [handled]",  "status [passed]", "status [break]",
                                              "status [continue]", "status [abort]"};
    for (puxstatus status = PuxStatusOk; status <= PuxStatusAbort; status++)
        record(statusNames[status], PuxErrorFromStatus(status));
    // Builds the category array and its lock; no category is registered.
    PuxLogForEachCategory([](PuxLogCategory*, void*) {}, nullptr);
    record("log-category array", nullptr);
    record("PuxProfiler", PuxGetProfiler());
    // Builds the preprocessor's macro table, empty.
    PuxMacroCount();
    record("macro table", nullptr);
    PuxStringKeysMake();
    record("string-key constants", nullptr);
}

} // namespace

void PuxStartupMakeObjects() {
    static const bool made = (makeObjects(), true);
    (void)made;
}

const PuxStartupRecord* PuxStartupRecords(int32_t* count) {
    if (count != nullptr) *count = recordCount;
    return records;
}

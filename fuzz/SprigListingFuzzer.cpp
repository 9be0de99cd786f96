// Fuzzes the sprig tool's listing of compiled units ("sprig list") with arbitrary units: every
// record that reads is printed with its constants and each instruction word decoded, whatever the
// operands point at, and the listing succeeds exactly when the unit reader takes every record.
#include "fuzz/support/FuzzSupport.h"

#include "tools/sprig/SprigListing.h"

#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigUnitReader.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Whether the unit reader takes every record of the unit, read with a string table of its own.
bool everyRecordReads(PuxData* unit) {
    Sprig::StringTable strings;
    Sprig::StringTable* previous = Sprig::currentStringTable();
    Sprig::setCurrentStringTable(&strings);
    uint32_t position = 0;
    int32_t result = Sprig::UnitRecordBad;
    do {
        Sprig::FunctionProto* function = PuxNewKept<Sprig::FunctionProto>(nullptr);
        result = Sprig::readFunctionRecord(function, unit, &position);
        PuxRelease(function);
    } while (result != Sprig::UnitRecordBad && result != Sprig::UnitRecordLast);
    Sprig::setCurrentStringTable(previous);
    return result == Sprig::UnitRecordLast;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > PuxDataMaxLength / 2) return 0;
    static std::FILE* listing = std::fopen("/dev/null", "w");
    if (listing == nullptr) std::abort();
    PuxAutoreleaseScope scope;
    // A buffer of exactly the unit's bytes, so that a read past its end is reported.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return 0;
    if (size > 0) std::memcpy(block, bytes, size);
    PuxData* unit = PuxDataWithBytesNoCopy(block, uint32_t(size));
    const bool listed = SprigTool::printListing(unit, listing);
    if (listed != everyRecordReads(unit)) std::abort();
    return 0;
}

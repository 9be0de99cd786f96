// Fuzzes the script format engine with script-supplied format strings: the first input byte
// picks how many values follow the format on the stack, the next bytes pick each value from a
// fixed pool (every value kind), and the rest is the format, copied into a block that ends
// exactly at its NUL so that any read past it is reported.
#include "fuzz/support/FuzzSupport.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigFormat.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "engine/foundation/PuxAutoreleasePool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Sprig;

namespace {

constexpr size_t MaxValues = 10;
constexpr size_t PoolSize = 10;

void fillPool(Value* pool) {
    pool[0] = Value::makeNull();
    pool[1] = Value::makeInt(-2147483647 - 1);
    pool[2] = Value::makeInt(42);
    pool[3] = Value::makeFloat(3.4e38f);
    pool[4] = Value::makeFloat(-0.5f);
    makeStringValue(&pool[5], "%s%n%d");
    pool[6] = Value::makePoint(1.5f, -2.0f);
    pool[7] = Value::makeArray(new Array(2));
    pool[8] = Value::makeTable(new Table());
    pool[9] = Value::makePointer(newNativePtr(nullptr));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::AreTaken);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const size_t valueCount = std::min<size_t>(bytes[0] % (MaxValues + 1), size - 1);
    const uint8_t* picks = bytes + 1;
    const size_t formatLength = size - 1 - valueCount;

    PuxAutoreleaseScope scope;
    auto* vm = PuxNewKept<SprigVM>();
    vm->createRootTable();
    vm->setErrorCallback([](Thread*, const char*, const char*, int32_t) {});
    Value pool[PoolSize];
    fillPool(pool);

    std::vector<char> format(formatLength + 1);
    std::memcpy(format.data(), picks + valueCount, formatLength);
    format[formatLength] = 0;

    auto* thread = PuxNewKept<Thread>(vm);
    Value formatValue;
    makeStringValue(&formatValue, format.data());
    thread->pushValue(formatValue);
    for (size_t i = 0; i < valueCount; i++)
        thread->pushValue(pool[picks[i] % PoolSize]);
    const int32_t n = static_cast<int32_t>(valueCount) + 1;

    std::string text;
    char error[FormatErrorSize] = {};
    const bool formatted = formatArgs(thread, n, format.data(), text, error);
    if (formatted && error[0] != 0) std::abort();
    if (std::strlen(error) >= FormatErrorSize) std::abort();
    // Every conversion prints a bounded piece: at most two width and precision digits and the
    // longest value text in the pool.
    if (formatted && text.size() > formatLength * 256 + 2) std::abort();
    if (thread->depth() != n) std::abort();

    vm->clearLastError();
    PuxRelease(thread);
    PuxRelease(vm);
    return 0;
}

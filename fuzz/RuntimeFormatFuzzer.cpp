// Fuzzes the runtime's formatter with format text from the input. The target walks the format as
// the formatter does and hands each conversion an argument of the kind it reads (text, wide text,
// an object, a store for "%n", a small width for "*", an integer or a double), so every format is
// safe to format. Checks: the count equals the bytes the string received.
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZStream.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Integer and pointer arguments travel in one 64-bit slot each on this platform's calling
// convention, and doubles in their own registers, so one call with 8 doubles and a fixed number
// of 64-bit slots serves any order of conversions: each read takes the next slot of its kind.
constexpr size_t slotCount = 24;
constexpr size_t doubleCount = 8;

// Widths and precisions written as more than 4 digits would only make the formatter allocate.
bool hasLongDigitRun(const std::string& text) {
    size_t run = 0;
    for (char c : text) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        if (run > 4) return true;
    }
    return false;
}

struct Arguments {
    uint64_t slots[slotCount] = {};
    size_t slotsUsed = 0;
    size_t doublesUsed = 0;
    int64_t stores[slotCount] = {};

    bool addSlot(uint64_t value) {
        if (slotsUsed == slotCount) return false;
        slots[slotsUsed++] = value;
        return true;
    }
};

uint64_t addressOf(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

// Assigns the arguments the formatter will read; false when the format needs more than the call
// passes.
bool assignArguments(const char* format, Arguments& arguments, void* object) {
    static const char text[] = "t\xc3\xa9xt";
    static const char16_t wide[] = u"w\u00efde \u20ac";
    for (const char* p = format; *p != 0; p++) {
        if (*p != '%') continue;
        const char* conversion = p + 1;
        while (*conversion != 0 && std::strchr("@%csdioxXufFeEaAgGnp", *conversion) == nullptr)
            conversion++;
        if (*conversion == 0) return true;
        if (*conversion != '%') {
            for (const char* q = p + 1; q < conversion; q++) {
                if (*q == '*' && !arguments.addSlot(static_cast<uint64_t>(arguments.slotsUsed % 7) - 3))
                    return false;
            }
        }
        bool added = true;
        switch (*conversion) {
        case '%':
            break;
        case '@':
            added = arguments.addSlot(addressOf(object));
            break;
        case 's':
            added = arguments.addSlot(conversion[-1] == 'l' ? addressOf(wide) : addressOf(text));
            break;
        case 'n':
            added = arguments.addSlot(addressOf(&arguments.stores[arguments.slotsUsed]));
            break;
        case 'c':
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
        case 'p':
            added = arguments.addSlot(0x8000000180000041ull + arguments.slotsUsed);
            break;
        default:
            added = ++arguments.doublesUsed <= doubleCount;
            break;
        }
        if (!added) return false;
        p = conversion;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KZRuntimeInit(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string format(reinterpret_cast<const char*>(data),
                             strnlen(reinterpret_cast<const char*>(data), size));
    if (hasLongDigitRun(format)) return 0;
    KZPushAutoreleasePool();
    void* object = KZInit(KZAlloc(KZMutableStringClass(), 0));
    KZStringAppendCString(static_cast<KZString*>(object), "object");
    Arguments arguments;
    if (assignArguments(format.c_str(), arguments, object)) {
        KZString* out = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0);
        const uint64_t* s = arguments.slots;
        const int32_t count =
            KZSPrintf(out, format.c_str(), 0.5, -1.25, 1e300, 3.0, -0.0, 1e-300, 123456.789, 2.5, s[0], s[1],
                      s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13], s[14],
                      s[15], s[16], s[17], s[18], s[19], s[20], s[21], s[22], s[23]);
        if (count != KZStringGetByteLength(out)) std::abort();
        KZRelease(out);
    }
    KZRelease(object);
    KZPopAutoreleasePool();
    return 0;
}

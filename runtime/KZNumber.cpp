// The two number classes, their placeholders and initialisers, value access, conversion,
// comparison, hashing, copies and the element visitors. Allocation hands out a static
// placeholder because the value's size is known only at init, which makes the real object.
#include "runtime/KZNumber.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEgg.h"
#include "runtime/KZHash.h"
#include "runtime/KZInterface.h"
#include "runtime/KZNumberTables.h"
#include "runtime/KZSelector.h"
#include "runtime/KZTime.h"
#include "runtime/KZUUID.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

namespace {

// Static objects: retain and release leave them alone. Every alloc stores the same class
// pointer into its placeholder, so the stores and the loads of init are atomic but unordered.
KZNumber KZNumberPlaceholder{{nullptr, KZStaticCountWord, 0}};
// The variable class's placeholder. isPlaceholder accepts it and the immutable one, and
// KZNumberInit tells the two classes apart only by comparing against this address.
KZNumber KZVariableNumberPlaceholder{{nullptr, KZStaticCountWord, 0}};

// Lazy class slots that KZGetLazyClass fills on the first call of KZNumberClass or
// KZVariableNumberClass.
KZLazyClass numberClass;
KZLazyClass variableNumberClass;

// The encoding word's fields (KZEncoding.h).
uint32_t typeOf(KZEncoding encoding) {
    // The type code is the seven bits 24 to 30; bit 31 is not part of it.
    return (encoding >> 24) & 0x7F;
}

bool isMatrix(KZEncoding encoding) {
    return (encoding & KZEncodingMatrixBit) != 0;
}

uint32_t rowsOf(KZEncoding encoding) {
    // A matrix packs its rows in bits 12 to 23 and its columns in bits 0 to 11, so low bits
    // 0x003004 mean 3 rows of 4 columns. A non-matrix is a single row whose length is the whole
    // low 24 bits.
    return isMatrix(encoding) ? (encoding >> 12) & 0xFFF : 1;
}

uint32_t columnsOf(KZEncoding encoding) {
    return isMatrix(encoding) ? encoding & 0xFFF : encoding & 0xFFFFFF;
}

uint32_t countOf(KZEncoding encoding) {
    // The product is at most 4095 × 4095 for a matrix, which fits in uint32_t; for the 3 × 4
    // example it is 12.
    return rowsOf(encoding) * columnsOf(encoding);
}

bool isNumericTypeCode(uint32_t typeCode) {
    // A half-open range: KZNumberFirstTypeCode is included and KZNumberFirstTypeCode +
    // KZNumberTypeCodeCount is not, matching the tables' indexing.
    return typeCode >= KZNumberFirstTypeCode && typeCode < KZNumberFirstTypeCode + KZNumberTypeCodeCount;
}

void* valueOf(KZNumber* number) {
    // The value bytes start right after the header, in the extra bytes that allocateFor requests.
    return reinterpret_cast<char*>(number) + sizeof(KZNumber);
}

const void* valueOf(const KZNumber* number) {
    return reinterpret_cast<const char*>(number) + sizeof(KZNumber);
}

bool isPlaceholder(const void* object) {
    // Identity by address only; a real number never equals either static.
    return object == &KZNumberPlaceholder || object == &KZVariableNumberPlaceholder;
}

KZClass* placeholderClass(void* placeholder) {
    // Relaxed ordering is enough because KZNumberAllocPlaceholder gives each placeholder only its
    // own class, so any load sees that class.
    return std::atomic_ref<KZClass*>(static_cast<KZNumber*>(placeholder)->header.cls)
        .load(std::memory_order_relaxed);
}

// A real instance of the placeholder's class with room for the encoding's value, zeroed.
KZNumber* allocateFor(void* placeholder, KZEncoding encoding) {
    // The extra byte count is the encoding's full value size, so the inline value in valueOf fits
    // exactly.
    KZNumber* number =
        static_cast<KZNumber*>(KZAllocObject(placeholderClass(placeholder), KZEncodingGetSize(encoding)));
    // The encoding lives in the tag word and is written only when allocation succeeds; a null
    // result is passed back to the init function's caller.
    if (number != nullptr) number->header.tag = encoding;
    return number;
}

KZNumber* newNumber(const void* value, KZEncoding encoding) {
    // The object from KZAlloc must be the class's placeholder, since KZNumberInit treats anything
    // else as fatal. Init then swaps it for a real object holding a copy of value.
    return KZNumberInit(KZAlloc(KZNumberClass(), 0), value, encoding);
}

// The first element of a numeric number converted to the type, or 0.
template <typename Scalar>
Scalar firstElementAs(const KZNumber* number, uint32_t typeCode) {
    // The zero stays as the result whenever an early return skips the cast.
    Scalar result = 0;
    if (number == nullptr) return result;
    const KZEncoding encoding = KZNumberGetEncoding(number);
    if (!KZEncodingIsNumber(encoding)) return result;
    // Exactly one element is cast, from the number's own type code to typeCode, straight into
    // result. Each caller pairs Scalar with its matching code, such as int32_t with
    // KZEncodingTypeInt32.
    KZNumberGetCastFunction(typeOf(encoding), typeCode)(valueOf(number), &result, 1);
    return result;
}

// The visitors' walk over the rows and columns of a numeric encoding, in storage order.
template <typename Step>
void walkElements(KZEncoding encoding, Step step) {
    const uint32_t rows = rowsOf(encoding);
    const uint32_t columns = columnsOf(encoding);
    const size_t elementSize = KZEncodingGetTypeSize(encoding);
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 0; column < columns; ++column) {
            // Row-major order: in a 3 × 4 matrix, row 1 column 2 is index 6, at byte offset 6 ×
            // elementSize.
            const size_t index = static_cast<size_t>(row) * columns + column;
            step(index * elementSize, index, row, column);
        }
    }
}

// Each element converted into one 8-byte slot; a number without numeric elements visits nothing.
template <typename Visit>
void visitElements(const KZNumber* number, uint32_t typeCode, Visit visit) {
    const KZEncoding encoding = KZNumberGetEncoding(number);
    if (!KZEncodingIsNumber(encoding)) return;
    const KZCastFunction cast = KZNumberGetCastFunction(typeOf(encoding), typeCode);
    const char* values = static_cast<const char*>(valueOf(number));
    walkElements(encoding, [&](size_t offset, size_t index, uint32_t row, uint32_t column) {
        // The slot is zeroed and 8-byte aligned, so a narrower type leaves its upper bytes at zero
        // and the visitor can read the slot directly as any of the scalar types.
        alignas(8) unsigned char slot[8] = {};
        cast(values + offset, slot, 1);
        visit(slot, index, row, column);
    });
}

// The other direction: the slot filled by the caller, then converted into the element.
template <typename Fill>
void fillElements(KZNumber* number, uint32_t typeCode, Fill fill) {
    const KZEncoding encoding = KZNumberGetEncoding(number);
    if (!KZEncodingIsNumber(encoding)) return;
    // The cast runs the other way from visitElements: from the caller's typeCode into the number's
    // own element type.
    const KZCastFunction cast = KZNumberGetCastFunction(typeCode, typeOf(encoding));
    char* values = static_cast<char*>(valueOf(number));
    walkElements(encoding, [&](size_t offset, size_t index, uint32_t row, uint32_t column) {
        alignas(8) unsigned char slot[8] = {};
        fill(slot, index, row, column);
        cast(slot, values + offset, 1);
    });
}

// The value's bytes as the type, whatever type wrote them (a float hashes as its 32 bits).
template <typename Type>
Type load(const void* value) {
    Type result;
    // memcpy reads the bytes without any alignment requirement and without reading through a
    // pointer of another type.
    std::memcpy(&result, value, sizeof result);
    return result;
}

// Interface slots take untyped objects.
const KZNumber* asNumber(const void* object) {
    return static_cast<const KZNumber*>(object);
}

void installAllocation(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_Allocation());
    KZAllocationInterface* allocation = reinterpret_cast<KZAllocationInterface*>(interface);
    // alloc always yields a static placeholder, which dealloc then skips; only init produces
    // objects that dealloc frees.
    allocation->alloc = KZNumberAllocPlaceholder;
    allocation->dealloc = KZNumberDealloc;
    KZInstallClassInterface(cls, interface);
    // Drops the reference from KZNewInterface once the interface is installed on the class.
    KZRelease(interface);
}

void installComparison(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_Comparison());
    KZComparisonInterface* comparison = reinterpret_cast<KZComparisonInterface*>(interface);
    // equal first checks that the other object is a number, whereas compare falls back to address
    // order for a non-number.
    comparison->equal = [](const void* a, const void* b) { return KZNumberEqual(asNumber(a), b); };
    comparison->compare = [](const void* a, const void* b) { return KZNumberCompare(asNumber(a), b); };
    comparison->hash = [](const void* a) { return KZNumberHash(asNumber(a)); };
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

void installCopying(KZClass* cls, void* (*copy)(void* object)) {
    KZInterface* interface = KZNewInterface(KZSelector_Copying());
    KZCopyingInterface* copying = reinterpret_cast<KZCopyingInterface*>(interface);
    copying->copy = copy;
    // Both classes answer a mutable copy with a new KZVariableNumber holding the same encoding and
    // bytes.
    copying->mutableCopy = [](void* object) -> void* { return KZNumberMutableCopy(asNumber(object)); };
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

KZString* describe(void* object) {
    return KZNumberGetDescription(asNumber(object));
}

void installDescription(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_Description());
    KZDescriptionInterface* description = reinterpret_cast<KZDescriptionInterface*>(interface);
    description->getDescription = describe;
    // Size reporting uses the runtime's default rather than anything number-specific.
    description->getSizeInBytes = KZDefaultGetSizeInBytes;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

void installConversion(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_Conversion());
    KZConversionInterface* conversion = reinterpret_cast<KZConversionInterface*>(interface);
    // String conversion and description share describe, so both give the space-separated values.
    conversion->getString = describe;
    conversion->getBool = [](void* object) { return KZNumberGetBool(asNumber(object)); };
    conversion->getInt32 = [](void* object) { return KZNumberGetInt32(asNumber(object)); };
    conversion->getInt64 = [](void* object) { return KZNumberGetInt64(asNumber(object)); };
    conversion->getFloat = [](void* object) { return KZNumberGetFloat(asNumber(object)); };
    conversion->getDouble = [](void* object) { return KZNumberGetDouble(asNumber(object)); };
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

void installEgg(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_Egg());
    KZEggInterface* egg = reinterpret_cast<KZEggInterface*>(interface);
    // The object passed in is the placeholder from alloc; KZNumberInitWithEgg returns the real
    // object to use in its place.
    egg->initWithEgg = [](void* object, KZEggUnarchiver* unarchiver) -> void* {
        return KZNumberInitWithEgg(object, unarchiver);
    };
    egg->addToEgg = [](void* object, KZEggArchiver* archiver) {
        KZNumberAddToEgg(asNumber(object), archiver);
    };
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// In the order of the class's interface table.
void installNumberInterfaces(KZClass* cls) {
    installAllocation(cls);
    installComparison(cls);
    // An immutable number is its own copy.
    installCopying(cls, KZRetain);
    installDescription(cls);
    installConversion(cls);
    installEgg(cls);
}

void installVariableNumberInterfaces(KZClass* cls) {
    // Replaces the inherited copy with a fresh immutable KZNumber, so later writes to the variable
    // original do not show in its copies.
    installCopying(cls, [](void* object) -> void* { return KZNumberCopy(asNumber(object)); });
}

} // namespace

KZClass* KZNumberClass() {
    // Name, superclass, instance size of the bare header, the immutable flag and the installer;
    // the value bytes are added per object at init.
    static const KZClassDefinition definition{
        "KZNumber", KZObjectClass, sizeof(KZNumber),       KZClassImmutable,
        nullptr,    nullptr,       installNumberInterfaces};
    return KZGetLazyClass(&numberClass, definition);
}

KZClass* KZVariableNumberClass() {
    static const KZClassDefinition definition{
        "KZVariableNumber", KZNumberClass, 0, 0, nullptr, nullptr, installVariableNumberInterfaces};
    return KZGetLazyClass(&variableNumberClass, definition);
}

void* KZNumberAllocPlaceholder(KZClass* cls, size_t) {
    KZNumber* placeholder = nullptr;
    // The extra byte count is ignored, because the value size is known only from the encoding
    // given to init.
    if (cls == KZNumberClass()) {
        placeholder = &KZNumberPlaceholder;
    } else if (cls == KZVariableNumberClass()) {
        placeholder = &KZVariableNumberPlaceholder;
    } else {
        // Any other class, including a subclass of either number class, gets NULL.
        return nullptr;
    }
    // Records the class so that allocateFor can build an instance of the class that was asked for.
    std::atomic_ref<KZClass*>(placeholder->header.cls).store(cls, std::memory_order_relaxed);
    return placeholder;
}

void KZNumberDealloc(void* object) {
    // The placeholders are static and must never reach KZDeallocObject; a NULL object is also
    // ignored.
    if (object == nullptr || isPlaceholder(object)) return;
    KZDeallocObject(object);
}

KZNumber* KZNumberInit(void* object, const void* value, KZEncoding encoding) {
    if (object == nullptr) return nullptr;
    // Init must receive the placeholder straight from alloc; initializing an already real number,
    // or any other object, stops the program.
    if (!isPlaceholder(object)) KZFatalError("KZNumberInit: Trying to initialize a non-number object.");
    // Only a variable number may start without a value (zeroed); an immutable one would stay so.
    const bool variable = object == &KZVariableNumberPlaceholder;
    // Only an immutable number with a nonzero value size needs value. The check reports a null
    // value and the result is then NULL; an empty encoding needs no value at all.
    if (!variable && KZEncodingGetSize(encoding) != 0 && !KZ_CHECK(value != NULL)) return nullptr;
    KZNumber* number = allocateFor(object, encoding);
    // For a variable number given no value, the bytes stay zeroed from allocation.
    if (number != nullptr && value != nullptr)
        std::memcpy(valueOf(number), value, KZEncodingGetSize(encoding));
    return number;
}

KZNumber* KZNumberInitWithNumber(void* object, const void* number, uint32_t typeCode) {
    if (object == nullptr) return nullptr;
    if (!isPlaceholder(object))
        KZFatalError("KZNumberInitWithNumber: Trying to initialize a non-number object.");
    // A source that is not a number is reported by the check and yields NULL before its encoding
    // is read.
    if (!KZCheckKindOfClass("KZNumberInitWithNumber", const_cast<void*>(number), KZNumberClass()))
        return nullptr;
    KZ_REQUIRE(isNumericTypeCode(typeCode));
    const KZNumber* source = asNumber(number);
    const KZEncoding sourceEncoding = KZNumberGetEncoding(source);
    // A 3 × 4 source matrix becomes type code typeCode with count 12 and no matrix bit. Its counts
    // then match in KZNumberConvert, which copies all 12 elements flat in storage order.
    const KZEncoding encoding = ((typeCode & 0x7F) << 24) | (countOf(sourceEncoding) & 0xFFFFFF);
    KZNumber* result = allocateFor(object, encoding);
    if (result != nullptr) KZNumberConvert(valueOf(source), sourceEncoding, valueOf(result), encoding);
    return result;
}

KZNumber* KZNewNumberWithInt32(int32_t value) {
    return newNumber(&value, KZEncode(KZEncodingTypeInt32, 1));
}

KZNumber* KZNewNumberWithInt64(int64_t value) {
    return newNumber(&value, KZEncode(KZEncodingTypeInt64, 1));
}

KZNumber* KZNewNumberWithUInt32(uint32_t value) {
    return newNumber(&value, KZEncode(KZEncodingTypeUInt32, 1));
}

KZNumber* KZNewNumberWithUInt64(uint64_t value) {
    return newNumber(&value, KZEncode(KZEncodingTypeUInt64, 1));
}

KZNumber* KZNewNumberWithFloat(float value) {
    return newNumber(&value, KZEncode(KZEncodingTypeFloat, 1));
}

KZNumber* KZNewNumberWithDouble(double value) {
    return newNumber(&value, KZEncode(KZEncodingTypeDouble, 1));
}

KZNumber* KZNewNumberWithDate(const double* seconds) {
    // A null pointer takes the current time since the reference date.
    const double value = seconds != nullptr ? *seconds : KZTimeSinceReferenceDate();
    return newNumber(&value, KZEncode(KZEncodingTypeDouble, 1));
}

KZNumber* KZNewNumberWithUUID(const uint8_t* bytes) {
    uint8_t uuid[16];
    if (bytes != nullptr) {
        std::memcpy(uuid, bytes, sizeof uuid);
    } else {
        kz_uuid_generate(uuid);
    }
    // Stored as 16 UInt8 elements, so the UUID hashes through KZStrHash64 and prints as 16 decimal
    // numbers.
    return newNumber(uuid, KZEncode(KZEncodingTypeUInt8, sizeof uuid));
}

KZEncoding KZNumberGetEncoding(const KZNumber* number) {
    // The tag word holds the encoding; a null number reads as encoding 0.
    return number != nullptr ? number->header.tag : 0;
}

const void* KZNumberGetValuePtr(const KZNumber* number) {
    return number != nullptr ? valueOf(number) : nullptr;
}

const void* KZNumberGetValueAndEncoding(const KZNumber* number, KZEncoding* encoding) {
    if (encoding != nullptr) *encoding = KZNumberGetEncoding(number);
    return KZNumberGetValuePtr(number);
}

uint32_t KZNumberGetValue(const KZNumber* number, void* out) {
    if (number == nullptr || out == nullptr) return 0;
    const KZEncoding encoding = KZNumberGetEncoding(number);
    // out must hold the encoding's whole value size. The answer is the element count, not the
    // number of bytes copied.
    std::memcpy(out, valueOf(number), KZEncodingGetSize(encoding));
    return countOf(encoding);
}

uint32_t KZNumberCastValue(const KZNumber* number, void* out, KZEncoding encoding) {
    if (number == nullptr) return 0;
    return KZNumberConvert(valueOf(number), KZNumberGetEncoding(number), out, encoding);
}

uint32_t KZNumberSetValue(KZNumber* number, const void* in, KZEncoding encoding) {
    if (number == nullptr) return 0;
    // Converts from the caller's encoding into the number's own storage, keeping the number's type
    // and shape.
    return KZNumberConvert(in, encoding, valueOf(number), KZNumberGetEncoding(number));
}

uint32_t KZNumberConvert(const void* src, KZEncoding srcEncoding, void* dst, KZEncoding dstEncoding) {
    if (src == nullptr || dst == nullptr) return 0;
    if (!KZEncodingIsNumber(srcEncoding) || !KZEncodingIsNumber(dstEncoding)) return 0;
    const KZCastFunction cast = KZNumberGetCastFunction(typeOf(srcEncoding), typeOf(dstEncoding));
    const uint32_t srcCount = countOf(srcEncoding);
    const uint32_t dstCount = countOf(dstEncoding);
    // Equal counts take the flat path even when the shapes differ, so a 2 × 3 matrix fills a 3 × 2
    // matrix in storage order.
    if (srcCount == dstCount) {
        cast(src, dst, srcCount);
        return srcCount;
    }
    // Here a 2 × 3 matrix into a 3 × 3 matrix copies min(2,3) = 2 rows of min(3,3) = 3 columns.
    // Each row is stepped by its own side's row width, 6 elements are written, and the
    // destination's third row is left untouched.
    if (isMatrix(srcEncoding) && isMatrix(dstEncoding)) {
        const uint32_t rows = std::min(rowsOf(srcEncoding), rowsOf(dstEncoding));
        const uint32_t columns = std::min(columnsOf(srcEncoding), columnsOf(dstEncoding));
        const size_t srcStride = size_t{KZEncodingGetTypeSize(srcEncoding)} * columnsOf(srcEncoding);
        const size_t dstStride = size_t{KZEncodingGetTypeSize(dstEncoding)} * columnsOf(dstEncoding);
        for (uint32_t row = 0; row < rows; ++row) {
            cast(static_cast<const char*>(src) + row * srcStride, static_cast<char*>(dst) + row * dstStride,
                 columns);
        }
        return rows * columns;
    }
    // Any other mix, such as a 5-element vector into a 3-element one, converts the first 3
    // elements flat.
    const uint32_t count = std::min(srcCount, dstCount);
    cast(src, dst, count);
    return count;
}

bool KZNumberGetBool(const KZNumber* number) {
    return firstElementAs<int32_t>(number, KZEncodingTypeInt32) != 0;
}

int32_t KZNumberGetInt32(const KZNumber* number) {
    return firstElementAs<int32_t>(number, KZEncodingTypeInt32);
}

int64_t KZNumberGetInt64(const KZNumber* number) {
    return firstElementAs<int64_t>(number, KZEncodingTypeInt64);
}

float KZNumberGetFloat(const KZNumber* number) {
    return firstElementAs<float>(number, KZEncodingTypeFloat);
}

double KZNumberGetDouble(const KZNumber* number) {
    return firstElementAs<double>(number, KZEncodingTypeDouble);
}

bool KZNumberEqual(const KZNumber* number, const void* other) {
    return KZIsKindOfClass(const_cast<void*>(other), KZNumberClass()) && KZNumberCompare(number, other) == 0;
}

int32_t KZNumberCompare(const KZNumber* number, const void* other) {
    // The tables are indexed by type code, so only two numbers of numeric type codes reach them.
    if (number == nullptr || !KZIsKindOfClass(const_cast<void*>(other), KZNumberClass())) {
        return KZPointerCompare(number, other);
    }
    const KZEncoding first = KZNumberGetEncoding(number);
    const KZEncoding second = KZNumberGetEncoding(asNumber(other));
    if (!isNumericTypeCode(typeOf(first)) || !isNumericTypeCode(typeOf(second))) {
        return KZPointerCompare(number, other);
    }
    // The compare function is chosen from both type codes and compares only as many elements as
    // the shorter number holds.
    const KZCompareValuesFunction compare = KZNumberGetCompareFunction(typeOf(first), typeOf(second));
    const uint32_t firstCount = countOf(first);
    const uint32_t secondCount = countOf(second);
    const int32_t result =
        compare(valueOf(number), valueOf(asNumber(other)), std::min(firstCount, secondCount));
    // For [1, 2] against [1, 2, 3], the first two elements compare equal, so the shorter number
    // sorts first and the result is -1.
    if (result != 0 || firstCount == secondCount) return result;
    return firstCount < secondCount ? -1 : 1;
}

uint64_t KZNumberHash(const KZNumber* number) {
    if (number == nullptr) return 0;
    const KZEncoding encoding = KZNumberGetEncoding(number);
    const void* value = valueOf(number);
    // Signed types are sign-extended, so -1 stored as Int8, Int16, Int32 or Int64 hashes to the
    // same all-ones word. Unsigned types are zero-extended.
    if (countOf(encoding) == 1) {
        switch (typeOf(encoding)) {
        case KZEncodingTypeInt8:
            return static_cast<uint64_t>(int64_t{load<int8_t>(value)});
        case KZEncodingTypeInt16:
            return static_cast<uint64_t>(int64_t{load<int16_t>(value)});
        case KZEncodingTypeInt32:
            return static_cast<uint64_t>(int64_t{load<int32_t>(value)});
        case KZEncodingTypeUInt8:
            return load<uint8_t>(value);
        case KZEncodingTypeUInt16:
            return load<uint16_t>(value);
        case KZEncodingTypeUInt32:
        case KZEncodingTypeFloat:
            return load<uint32_t>(value);
        case KZEncodingTypeInt64:
        case KZEncodingTypeUInt64:
        case KZEncodingTypeDouble:
            return load<uint64_t>(value);
        default:
            break;
        }
    }
    // Multi-element numbers, and single elements whose type is not listed above, hash all their
    // value bytes.
    return KZStrHash64(value, KZEncodingGetSize(encoding));
}

KZNumber* KZNumberCopy(const KZNumber* number) {
    if (number == nullptr) return nullptr;
    // Always an immutable KZNumber, even when the source is a KZVariableNumber.
    return KZNumberInit(KZAlloc(KZNumberClass(), 0), valueOf(number), KZNumberGetEncoding(number));
}

KZNumber* KZNumberMutableCopy(const KZNumber* number) {
    if (number == nullptr) return nullptr;
    return KZNumberInit(KZAlloc(KZVariableNumberClass(), 0), valueOf(number), KZNumberGetEncoding(number));
}

void KZNumberVisitValues(const KZNumber* number, uint32_t typeCode, KZNumberVisitFunction fn, void* context) {
    // Only the tables' numeric type codes are accepted for the visitor's slot type.
    KZ_REQUIRE(isNumericTypeCode(typeCode));
    visitElements(number, typeCode,
                  [&](const void* slot, size_t index, uint32_t, uint32_t) { fn(slot, index, context); });
}

void KZNumberVisitMatrixValues(const KZNumber* number, uint32_t typeCode, KZNumberVisitMatrixFunction fn,
                               void* context) {
    KZ_REQUIRE(isNumericTypeCode(typeCode));
    visitElements(number, typeCode, [&](const void* slot, size_t, uint32_t row, uint32_t column) {
        fn(slot, row, column, context);
    });
}

void KZNumberFillValues(KZNumber* number, uint32_t typeCode, KZNumberFillFunction fn, void* context) {
    KZ_REQUIRE(isNumericTypeCode(typeCode));
    fillElements(number, typeCode,
                 [&](void* slot, size_t index, uint32_t, uint32_t) { fn(slot, index, context); });
}

void KZNumberFillMatrixValues(KZNumber* number, uint32_t typeCode, KZNumberFillMatrixFunction fn,
                              void* context) {
    KZ_REQUIRE(isNumericTypeCode(typeCode));
    fillElements(number, typeCode,
                 [&](void* slot, size_t, uint32_t row, uint32_t column) { fn(slot, row, column, context); });
}

KZNumber* KZNumberInitWithEgg(void* object, KZEggUnarchiver* unarchiver) {
    if (object == nullptr) return nullptr;
    if (!isPlaceholder(object))
        KZFatalError("KZNumberInitWithEgg: Trying to initialize a non-number object.");
    KZEncoding encoding = KZEggGetEncoding(unarchiver, "value");
    // Only values present in the archive are sized for; anything else is a number of no elements.
    if (!KZEncodingIsNumber(encoding) || KZEggGetNumberData(unarchiver, "value", nullptr) == 0) encoding = 0;
    KZNumber* number = allocateFor(object, encoding);
    // The second call fills the value's storage directly; with encoding 0 nothing is read.
    if (number != nullptr && encoding != 0) KZEggGetNumberData(unarchiver, "value", valueOf(number));
    return number;
}

void KZNumberAddToEgg(const KZNumber* number, KZEggArchiver* archiver) {
    const KZEncoding encoding = KZNumberGetEncoding(number);
    // A number whose encoding is not numeric adds nothing to the archive.
    if (KZEncodingIsNumber(encoding)) KZEggAddNumberData(archiver, "value", encoding, valueOf(number));
}

// The formatter and the Stream wrappers over a small recording stream of the test's own: the
// conversions with the target's sizes, the "%f" trimming, literal runs written whole, counts and
// stores, texts longer than the fixed buffers, and the line and character helpers.
#include "RuntimeObjects.h"

#include "runtime/KZClass.h"
#include "runtime/KZInterface.h"
#include "runtime/KZSelector.h"
#include "runtime/KZStream.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What a test stream holds: the bytes, the cursor, each write's bytes, and whether it refuses
// writes (as an immutable string does).
struct Recording {
    // The bytes reads and seeks work on; the tests set them directly to give reads their input.
    std::string bytes;
    // Position for reads, seeks and tell. Each write moves it to the end.
    size_t cursor = 0;
    // One entry per write call, so a test can see how the caller split its output.
    std::vector<std::string> writes;
    bool refuseWrites = false;
};

// The KZObject header comes first so the runtime can use the struct as an object. recording points
// at a Recording the test owns; the stream never frees it.
struct TestStream {
    KZObject header;
    Recording* recording;
};

Recording& recordingOf(void* stream) {
    return *static_cast<TestStream*>(stream)->recording;
}

// Origin 0 counts from the start, 1 from the cursor, and anything else from the end. A target
// outside 0..size answers -1 and leaves the cursor where it was. For example, with "abc" and the
// cursor at 1, seeking by -2 from origin 1 fails.
int32_t seekSlot(void* stream, int32_t offset, int32_t origin) {
    Recording& r = recordingOf(stream);
    const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(r.cursor) : r.bytes.size();
    const int64_t position = base + offset;
    if (position < 0 || position > static_cast<int64_t>(r.bytes.size())) return -1;
    r.cursor = static_cast<size_t>(position);
    return 0;
}
int32_t tellSlot(void* stream) {
    return static_cast<int32_t>(recordingOf(stream).cursor);
}
// Reads only whole elements. With 5 bytes left and a size of 2, it copies 4 bytes, answers 2, and
// leaves the last byte unread.
size_t readSlot(void* stream, void* buffer, size_t size, size_t count) {
    Recording& r = recordingOf(stream);
    const size_t whole = std::min(count, (r.bytes.size() - r.cursor) / size);
    std::memcpy(buffer, r.bytes.data() + r.cursor, whole * size);
    r.cursor += whole * size;
    return whole;
}
// Ignores the cursor and always appends. Answers the full count when it accepts, or 0 when it
// refuses, so a refused write leaves no trace at all.
size_t writeSlot(void* stream, const void* bytes, size_t size, size_t count) {
    Recording& r = recordingOf(stream);
    if (r.refuseWrites) return 0;
    r.writes.emplace_back(static_cast<const char*>(bytes), size * count);
    r.bytes.append(static_cast<const char*>(bytes), size * count);
    r.cursor = r.bytes.size();
    return count;
}
// Odd fixed answers let a test see that the wrapper passes the slot's result through unchanged.
int32_t flushSlot(void*) {
    return 7;
}
int32_t statusSlot(void*) {
    return 3;
}
int64_t lengthSlot(void* stream) {
    return static_cast<int64_t>(recordingOf(stream).bytes.size());
}

KZClass* testStreamClass() {
    // The class is built once, in a function-local static. It has no name and an instance the size
    // of TestStream. The Stream interface is filled through a cast to KZStreamInterface and
    // installed, then the test drops its own reference to the interface.
    static KZClass* cls = [] {
        KZClass* made = KZNewClass(nullptr, KZObjectClass(), sizeof(TestStream), 0, nullptr, nullptr);
        KZInterface* interface = KZNewInterface(KZSelector_Stream());
        KZStreamInterface* record = reinterpret_cast<KZStreamInterface*>(interface);
        record->seek = seekSlot;
        record->tell = tellSlot;
        record->read = readSlot;
        record->write = writeSlot;
        record->flush = flushSlot;
        record->getStatus = statusSlot;
        record->getLength = lengthSlot;
        KZInstallInterface(made, interface);
        KZRelease(interface);
        return made;
    }();
    return cls;
}

// A stream over a recording that the test owns.
class StreamOver {
public:
    // The recording must outlive this object. KZOwned releases the stream when the object is
    // destroyed.
    explicit StreamOver(Recording& recording) : stream_(own<TestStream>(KZAlloc(testStreamClass(), 0))) {
        stream_->recording = &recording;
    }
    void* get() const { return stream_.get(); }

private:
    KZOwned<TestStream> stream_;
};

struct Formatted {
    std::string text;
    int32_t count;
};

// Formats into a fresh recording and returns both the bytes the stream received and the count
// KZVSPrintf answered.
Formatted format(const char* formatText, ...) {
    Recording recording;
    StreamOver stream(recording);
    va_list arguments;
    va_start(arguments, formatText);
    const int32_t count = KZVSPrintf(stream.get(), formatText, arguments);
    va_end(arguments);
    return Formatted{recording.bytes, count};
}

struct FormatCase {
    const char* what;
    Formatted result;
    const char* text;
    int32_t count;
};

void expectCases(const std::vector<FormatCase>& cases) {
    for (const FormatCase& c : cases) {
        EXPECT_EQ(c.result.text, c.text) << c.what;
        EXPECT_EQ(c.result.count, c.count) << c.what;
    }
}

constexpr int64_t twoToThe40 = int64_t{1} << 40;

// These cases show a target whose long is 32 bits. %ld of 2^40 keeps only the low half, 0, and %lu
// of -1 gives 2^32-1. z, j and t read 64 bits. h and hh cut to 16 and 8 bits: 65537 is 0x10001,
// which gives 1, and 257 gives 1.
TEST(KZFormatter, IntegersReadTheTargetsSizes) {
    expectCases({
        {"percent after a number", format("%d%%", 42), "42%", 3},
        {"ll of 2^40", format("%lld", static_cast<long long>(twoToThe40)), "1099511627776", 13},
        {"l of 2^40 prints its low half", format("%ld", static_cast<long>(twoToThe40)), "0", 1},
        {"l of 2^40 + 5", format("%ld", static_cast<long>(twoToThe40 + 5)), "5", 1},
        {"l of -1", format("%ld", -1L), "-1", 2},
        {"unsigned l of -1", format("%lu", -1L), "4294967295", 10},
        {"z is 64 bits", format("%zu", SIZE_MAX), "18446744073709551615", 20},
        {"j is 64 bits", format("%jd", INTMAX_MIN), "-9223372036854775808", 20},
        {"t is 64 bits", format("%td", static_cast<ptrdiff_t>(twoToThe40)), "1099511627776", 13},
        {"h narrows", format("%hd", 65537), "1", 1},
        {"hh narrows", format("%hhu", 257), "1", 1},
        {"hex", format("%x/%X/%#o", 255, 255, 8), "ff/FF/010", 9},
        {"flags and width", format("[%-5d|%05d|%+d]", 7, -7, 7), "[7    |-0007|+7]", 16},
        {"star width and precision", format("[%*d|%-*d|%.*f]", 4, 1, 3, 2, 1, 2.25), "[   1|2  |2.2]", 14},
        {"negative star width is left-aligned", format("[%*d]", -3, 1), "[1  ]", 5},
    });
}

// Pointers print as 16 upper-case hex digits with leading zeros and no prefix. A width pads with
// spaces, and a precision is ignored.
TEST(KZFormatter, PointersAreSixteenUpperCaseDigits) {
    void* pointer = reinterpret_cast<void*>(uintptr_t{0xABCDEF0123});
    expectCases({
        {"pointer", format("%p", pointer), "000000ABCDEF0123", 16},
        {"null", format("%p", nullptr), "0000000000000000", 16},
        {"width", format("[%18p]", pointer), "[  000000ABCDEF0123]", 20},
        {"left", format("[%-18p]", pointer), "[000000ABCDEF0123  ]", 20},
        {"precision changes nothing", format("%.3p", pointer), "000000ABCDEF0123", 16},
    });
}

// Only %f and %lf with no width and no precision are trimmed. Their trailing zeros go, but one
// digit stays after the point: 1.000000 becomes 1.0. 3.14159265 rounds to 3.141593, which has no
// zeros to drop. inf has no point, so nothing is cut. %F, %Lf and any width or precision keep all
// six digits.
TEST(KZFormatter, PlainFAndLfKeepOneDigitAfterThePoint) {
    expectCases({
        {"1.0", format("%f", 1.0), "1.0", 3},
        {"2.5", format("%f", 2.5), "2.5", 3},
        {"0.0", format("%f", 0.0), "0.0", 3},
        {"negative", format("%f", -1.25), "-1.25", 5},
        {"six digits stay", format("%f", 3.14159265), "3.141593", 8},
        {"lf", format("%lf", 10.0), "10.0", 4},
        {"infinity has no point", format("%f", INFINITY), "inf", 3},
        {"a precision is kept", format("%.2f", 1.0), "1.00", 4},
        {"F is not trimmed", format("%F", 1.0), "1.000000", 8},
        {"a width is not trimmed", format("%9f", 1.0), " 1.000000", 9},
        {"e and g", format("%e %g %G", 1.5, 0.25, 1e20), "1.500000e+00 0.25 1E+20", 23},
        {"hex float", format("%a", 1.0), "0x1p+0", 6},
        {"L reads a double", format("%Lf", 2.5), "2.500000", 8},
    });
}

// %s of null prints "(null)", padded like any text. %c writes one byte, the low byte of its
// argument (0x142 gives 0x42, 'B'), and ignores the width. %ls turns UTF-16 into UTF-8, and the
// count is in bytes: "héllo €" is 1+2+1+1+1+1+3 = 10. A precision counts bytes and stops before a
// character that would not fit whole. So %.4ls of "aé€" keeps a and é, 3 bytes, because € would
// make 6.
TEST(KZFormatter, TextAndCharacters) {
    const char16_t wide[] = u"h\u00e9llo \u20ac";
    expectCases({
        {"null text", format("%s", nullptr), "(null)", 6},
        {"width 5", format("%5s", "ab"), "   ab", 5},
        {"left", format("%-4s|", "ab"), "ab  |", 5},
        {"precision", format("%.1s", "ab"), "a", 1},
        {"null with a width", format("%8s", nullptr), "  (null)", 8},
        {"c", format("%c", 65), "A", 1},
        {"c takes the low byte whatever the width", format("%5c", 0x142), "B", 1},
        {"wide text", format("%ls", wide), "h\u00e9llo \u20ac", 10},
        {"wide null", format("%ls", nullptr), "(null)", 6},
        {"wide with a width", format("%4ls", u"ab"), "  ab", 4},
        {"wide precision stops before a cut character", format("%.2ls", u"\u00e9\u20ac"), "\u00e9", 2},
        {"wide precision", format("%.4ls", u"a\u00e9\u20ac"), "a\u00e9", 3},
    });
}

TEST(KZFormatter, LiteralTextIsCopiedInRunsAroundTheConversions) {
    Recording recording;
    StreamOver stream(recording);
    // The count is in bytes: "été " is 6, "5" is 1, " €" is 4, "x" is 1, the 0xff byte is 1, and
    // "%!" is 2, for 15.
    EXPECT_EQ(KZSPrintf(stream.get(), "\u00e9t\u00e9 %d \u20ac%s\xff%%!", 5, "x"), 15);
    EXPECT_EQ(recording.bytes, "\u00e9t\u00e9 5 \u20acx\xff%!");
    // Each run of literal bytes goes out in a single write, non-ASCII and stray bytes included. An
    // escaped percent starts a new run, so 0xff and "%!" are separate writes.
    EXPECT_EQ(recording.writes,
              (std::vector<std::string>{"\u00e9t\u00e9 ", "5", " \u20ac", "x", "\xff", "%!"}));
}

// A width before the second percent is dropped. A percent at the end, or a conversion cut off by
// the end of the text, is copied as it stands. Unknown bytes inside a spec are skipped. Digits
// after an unknown byte are ignored once the width or precision has ended: in %5k3d the width
// stays 5, and in %.2k9f the precision stays 2.
TEST(KZFormatter, PercentSignsAndCutOffConversions) {
    expectCases({
        {"width before the second percent", format("%5%"), "%", 1},
        {"trailing percent", format("100%"), "100%", 4},
        {"cut-off conversion", format("a%-5"), "a%-5", 4},
        {"unknown bytes are left out", format("%yd|%k5d", 1, 2), "1|    2", 7},
        {"digits after the width has ended", format("%5k3d|%.2k9f", 1, 0.5), "    1|0.50", 10},
    });
}

TEST(KZFormatter, LongNumbersArePrintedWholeAndLongConversionSpecsNotAtAll) {
    char expected[400];
    // A trimmed %f of a whole number matches %.1f, and the formatter prints it whole even though
    // it is far longer than any fixed buffer.
    const int length = std::snprintf(expected, sizeof expected, "%.1f", 1e300);
    const Formatted huge = format("%f", 1e300);
    EXPECT_EQ(huge.text, expected);
    EXPECT_EQ(huge.count, length);

    const Formatted wide = format("%.200d", 7);
    EXPECT_EQ(wide.text, std::string(199, '0') + "7");
    EXPECT_EQ(wide.count, 200);

    // A conversion spec that does not fit the fixed buffer writes nothing but takes its argument.
    const Formatted skipped = format("[%+-#012345678.12345678d|%d]", 1, 2);
    EXPECT_EQ(skipped.text, "[|2]");
    EXPECT_EQ(skipped.count, 4);
}

// %n stores the count so far at the width its modifier gives. Plain and l store 32 bits, since
// long is 32 bits here. h stores 16 bits, hh 8 bits, and ll and j 64 bits. The unknown q, and the
// spec with flags and a width, store nothing.
TEST(KZFormatter, NStoresTheCountAtTheWidthItsModifierGives) {
    int64_t wide = -1;
    int32_t plain = -1;
    int32_t longStore = -1;
    int16_t shortStore = -1;
    int8_t charStore = -1;
    int64_t j = -1;
    int64_t untouched = -1;
    const Formatted result = format("ab%ncd%lne%hnf%hhng%llnh%jn%qn%-5ln", &plain, &longStore, &shortStore,
                                    &charStore, &wide, &j, &untouched, &untouched);
    EXPECT_EQ(result.text, "abcdefgh");
    EXPECT_EQ(result.count, 8);
    EXPECT_EQ(plain, 2);
    EXPECT_EQ(longStore, 4);
    EXPECT_EQ(shortStore, 5);
    EXPECT_EQ(charStore, 6);
    EXPECT_EQ(wide, 7);
    EXPECT_EQ(j, 8);
    EXPECT_EQ(untouched, -1);
}

TEST(KZFormatter, CountsWhatTheStreamReportsAndEveryNumbersLength) {
    Recording recording;
    recording.refuseWrites = true;
    StreamOver stream(recording);
    // Every write is refused, yet the answer is 2, the length of "42". Numbers count in full,
    // while literal text, %s and %c add only what the stream accepts.
    EXPECT_EQ(KZSPrintf(stream.get(), "ab%dcd%s%c", 42, "xyz", 'q'), 2);
    EXPECT_TRUE(recording.bytes.empty());
    // A null stream formats nothing and answers 0.
    EXPECT_EQ(KZSPrintf(nullptr, "%d", 1), 0);
}

// %@ writes an object's description. That is "null" for null, the text for a string, and the class
// name for a plain object. Flags, width and precision are all ignored.
TEST(KZFormatter, ObjectsWriteTheirDescriptionWhateverTheFlags) {
    KZString* hello = KZStringGetConstantString("hello", true);
    KZOwned<KZClass> cls(KZNewClass(KZStringGetConstantString("KZFormatterTestThing", true), KZObjectClass(),
                                    0, 0, nullptr, nullptr));
    KZOwned<void> thing = own<void>(KZInit(KZAlloc(cls.get(), 0)));
    expectCases({
        {"null", format("%@", nullptr), "null", 4},
        {"string", format("[%@]", hello), "[hello]", 7},
        {"class name", format("%@", thing.get()), "KZFormatterTestThing", 20},
        {"flags and width", format("%-20.2@|%08@", hello, nullptr), "hello|null", 10},
    });
}

// From cursor 1 of "abc", a read asking for four one-byte elements gets only "bc". Flush and
// status hand back the slots' 7 and 3. On a null stream, seek, tell, length, getc and putc answer
// -1, while read, write, flush and status answer 0.
TEST(KZStream, WrappersCallTheStreamAndAnswerForNull) {
    Recording recording;
    recording.bytes = "abc";
    StreamOver stream(recording);
    EXPECT_EQ(KZSeek(stream.get(), 1, 0), 0);
    EXPECT_EQ(KZTell(stream.get()), 1);
    char buffer[4] = {};
    EXPECT_EQ(KZRead(stream.get(), buffer, 1, 4), 2u);
    EXPECT_STREQ(buffer, "bc");
    EXPECT_EQ(KZWrite(stream.get(), "de", 2, 1), 1u);
    EXPECT_EQ(KZFlush(stream.get()), 7);
    EXPECT_EQ(KZStreamGetStatus(stream.get()), 3);
    EXPECT_EQ(KZStreamGetLength(stream.get()), 5);

    EXPECT_EQ(KZSeek(nullptr, 0, 0), -1);
    EXPECT_EQ(KZTell(nullptr), -1);
    EXPECT_EQ(KZRead(nullptr, buffer, 1, 1), 0u);
    EXPECT_EQ(KZWrite(nullptr, "x", 1, 1), 0u);
    EXPECT_EQ(KZFlush(nullptr), 0);
    EXPECT_EQ(KZStreamGetStatus(nullptr), 0);
    EXPECT_EQ(KZStreamGetLength(nullptr), -1);
    EXPECT_EQ(KZGetc(nullptr), -1);
    EXPECT_EQ(KZPutc(nullptr, 'x'), -1);
}

// getc answers the byte unsigned, so 0xff is 255, and answers -1 at the end. putc writes only the
// low byte (0x141 writes 'A') and answers the value it was given, or -1 when the write is refused.
TEST(KZStream, GetcAndPutcWorkInBytes) {
    Recording recording;
    recording.bytes = "\xff";
    StreamOver stream(recording);
    EXPECT_EQ(KZGetc(stream.get()), 255);
    EXPECT_EQ(KZGetc(stream.get()), -1);
    EXPECT_EQ(KZPutc(stream.get(), 0x141), 0x141);
    EXPECT_EQ(recording.writes, std::vector<std::string>{"A"});
    recording.refuseWrites = true;
    EXPECT_EQ(KZPutc(stream.get(), 'B'), -1);
}

// The string goes out in one write with no newline added. A null string writes nothing and still
// answers 0.
TEST(KZStream, PutsWritesTheStringInOneWrite) {
    Recording recording;
    StreamOver stream(recording);
    EXPECT_EQ(KZPuts(stream.get(), KZStringGetConstantString("one line", true)), 0);
    EXPECT_EQ(KZPuts(stream.get(), nullptr), 0);
    EXPECT_EQ(recording.writes, std::vector<std::string>{"one line"});
    recording.refuseWrites = true;
    EXPECT_EQ(KZPuts(stream.get(), KZStringGetConstantString("x", true)), -1);
}

TEST(KZStream, GetsReadsLineByLine) {
    Recording recording;
    // A line ends at '\n', which is dropped, while '\r' is kept. The NUL byte never reaches the
    // line that follows it, which comes back as "d". Text with no final newline still makes a
    // line, and past the end an empty string comes back.
    recording.bytes = std::string("ab\nc\r\n\0d\n", 9) + "c";
    StreamOver stream(recording);
    // The pool is popped only after every line has been copied into a std::string.
    KZPushAutoreleasePool();
    std::vector<std::string> lines;
    for (int i = 0; i < 5; i++)
        lines.emplace_back(KZStringGetCStringPtr(KZGets(stream.get())));
    KZPopAutoreleasePool();
    EXPECT_EQ(lines, (std::vector<std::string>{"ab", "c\r", "d", "c", ""}));
}

TEST(KZStreamDeathTest, PutsAndGetsRequireAStream) {
    // A null stream fails a runtime requirement and ends the process with this message.
    EXPECT_DEATH(KZPuts(nullptr, nullptr), "KZPuts: Failed Runtime Requirement\\( stream != NULL \\)");
    EXPECT_DEATH(KZGets(nullptr), "KZGets: Failed Runtime Requirement\\( stream != NULL \\)");
}

} // namespace

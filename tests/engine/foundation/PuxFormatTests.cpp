// The formatter: conversions and flags, "%@", the three writers and their return values, the
// chunk contract of the core, and floating-point output that ignores the process locale.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// The whole text of one format run, through the growing writer.
std::string formatted(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Starts at -1 so the check below proves the writer set it.
    int32_t length = -1;
    char* text = PuxVFormatAlloc(&length, format, arguments);
    va_end(arguments);
    EXPECT_NE(text, nullptr);
    if (text == nullptr) return {};
    // The reported length equals strlen, so it counts exactly the text and no stray zero byte lies
    // inside.
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(text)));
    std::string result(text, static_cast<size_t>(length));
    // The text comes from the allocating writer and is released with free.
    std::free(text);
    return result;
}

// An object with the number type word, whose class name comes from the type name table.
class FormatNumberLikeObject : public PuxObject {
public:
    // Only the type word is set; "%@" then prints the class name that goes with that type,
    // "PuxNumber".
    FormatNumberLikeObject() { type = PuxTypeNumber; }
};

// An object whose "%@" text is missing.
class TextlessObject : public PuxObject {
public:
    // Returning null makes "%@" print "null".
    const char* cString() override { return nullptr; }
};

// Returns the allocating writer's raw buffer, so a test can look at how much memory it holds.
char* allocated(int32_t* length, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char* text = PuxVFormatAlloc(length, format, arguments);
    va_end(arguments);
    return text;
}

class FormatTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }
};

struct IntegerCase {
    const char* format;
    int32_t value;
    const char* expected;
};

TEST(Format, IntegerConversionsAndFlags) {
    // Each value goes through varargs as an int32_t, so the h and hh cases show no narrowing:
    // 70000 and 300 print whole. Where a format takes no argument, the passed value is simply
    // ignored.
    const IntegerCase cases[] = {
        {"%d", 0, "0"},
        {"%d", -42, "-42"},
        {"%i", INT32_MIN, "-2147483648"},
        {"%u", -1, "4294967295"},
        {"%ld", INT32_MIN, "-2147483648"},
        {"%lu", -1, "4294967295"},
        {"%I32d", -5, "-5"},
        {"%hd", 70000, "70000"},
        {"%hhd", 300, "300"},
        {"%5d", 42, "   42"},
        {"%-5d|", 42, "42   |"},
        {"%05d", -42, "-0042"},
        {"%+d", 5, "+5"},
        {"%+d", -5, "-5"},
        {"% d", 5, " 5"},
        {"%+ d", 5, " 5"},
        {"% +d", 5, " 5"},
        {"%+u", 5, "5"},
        {"%.3d", 7, "007"},
        {"%08.3d", 7, "     007"},
        {"%.0d", 0, ""},
        {"%5.0d|", 0, "     |"},
        {"%x", 255, "ff"},
        {"%X", 255, "FF"},
        {"%#x", 255, "0xff"},
        {"%#X", 255, "0XFF"},
        {"%#x", 0, "0"},
        {"%#08x", 255, "0x0000ff"},
        {"%o", 8, "10"},
        {"%#o", 8, "010"},
        {"%#o", 0, "0"},
        {"%#.0o", 0, "0"},
        {"%#.4o", 8, "0010"},
        {"%c", 'A', "A"},
        {"%3c", 'A', "  A"},
        {"%-3c|", 'A', "A  |"},
        // The zero flag ends the flag list, so the '-' after it is an unknown conversion.
        {"%0-5d", 42, "-5d"},
        {"%-05d|", 42, "42   |"},
        {"%%", 0, "%"},
        {"%5%", 0, "%"},
        {"%y", 0, "y"},
        {"%-8y|", 0, "y|"},
        {"100%", 0, "100"},
        {"%-", 0, ""},
        {"%d%", 1, "1"},
    };
    // With a precision the zero flag is dropped ("%08.3d" pads 007 with spaces), and a space flag
    // beats '+' in either order. The "0x" prefix counts toward the width, so "%#08x" of 255 is
    // "0x" plus six digits.
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(formatted(c.format, c.value), c.expected) << c.format << " of " << c.value;
    }
}

struct WideCase {
    const char* format;
    long long value;
    const char* expected;
};

TEST(Format, SixtyFourBitModifiers) {
    // Each value is passed as a long long, so these modifiers must read 64 bits. "%#llo" of 1 <<
    // 63 is 8 to the 21st, a 1 and 21 zeros, and the '#' adds a leading 0 for 23 characters.
    const WideCase cases[] = {
        {"%lld", LLONG_MIN, "-9223372036854775808"},
        {"%llu", -1, "18446744073709551615"},
        {"%llx", 0x123456789abLL, "123456789ab"},
        {"%lli", 1LL << 40, "1099511627776"},
        {"%jd", -(1LL << 33), "-8589934592"},
        {"%zu", 1LL << 35, "34359738368"},
        {"%td", 1LL << 36, "68719476736"},
        {"%Id", 1LL << 37, "137438953472"},
        {"%I64d", LLONG_MAX, "9223372036854775807"},
        {"%I64X", -1, "FFFFFFFFFFFFFFFF"},
        {"%#llo", 1LL << 63, "01000000000000000000000"},
    };
    for (const WideCase& c : cases) {
        EXPECT_EQ(formatted(c.format, c.value), c.expected) << c.format;
    }
    // "%ld" reads 32 bits on every platform, "%lld" 64, and the arguments after them line up.
    EXPECT_EQ(formatted("%ld %lld %d", int32_t{-1}, 1LL << 40, int32_t{3}), "-1 1099511627776 3");
    // 4000000000 needs the unsigned reading of 32 bits; 10000000000 needs 64.
    EXPECT_EQ(formatted("%I32u %I64u", uint32_t{4000000000u}, 10000000000ULL), "4000000000 10000000000");
}

TEST(Format, StarWidthAndPrecision) {
    // A negative star width means left-justify, so -4 with 7 gives "7   "; the star precision 2
    // cuts 3.14159 to 3.14.
    EXPECT_EQ(formatted("%*d|%-*d|%.*f|%*d|", 5, 1, 3, 2, 2, 3.14159, -4, 7), "    1|2  |3.14|7   |");
    // A negative star precision counts as none: with -3, "%.*f" prints the default six digits.
    EXPECT_EQ(formatted("%.*d", -1, 5), "5");
    EXPECT_EQ(formatted("%.*f", -3, 1.5), "1.500000");
    EXPECT_EQ(formatted("%*.*s|", 6, 2, "abcdef"), "    ab|");
    // A bare '.' is precision 0: zero prints as nothing, and 2.5 rounds to the even 2.
    EXPECT_EQ(formatted("%.d|%.f", 0, 2.5), "|2");
}

TEST(Format, Strings) {
    const char unterminated[2] = {'x', 'y'};
    EXPECT_EQ(formatted("%s", "abc"), "abc");
    EXPECT_EQ(formatted("%5s", "abc"), "  abc");
    EXPECT_EQ(formatted("%-5s|", "abc"), "abc  |");
    // The zero flag does not pad strings with zeros.
    EXPECT_EQ(formatted("%05s", "abc"), "  abc");
    EXPECT_EQ(formatted("%.2s", "abc"), "ab");
    EXPECT_EQ(formatted("%.9s", "abc"), "abc");
    // The precision bounds the bytes read, so the text need not end within it.
    EXPECT_EQ(formatted("%.2s", unterminated), "xy");
    // A null string prints as "null" and is padded like any other text.
    EXPECT_EQ(formatted("%s", static_cast<const char*>(nullptr)), "null");
    EXPECT_EQ(formatted("%6s", static_cast<const char*>(nullptr)), "  null");
    EXPECT_EQ(formatted("%s and %s", "", "x"), " and x");
}

TEST_F(FormatTest, ObjectConversion) {
    PuxString* text = PuxNew<PuxString>("abc");
    EXPECT_EQ(formatted("%@", text), "abc");
    EXPECT_EQ(formatted("%5@", text), "  abc");
    EXPECT_EQ(formatted("%-5@|", text), "abc  |");
    EXPECT_EQ(formatted("%.2@", text), "ab");
    // A null object prints "null"; a plain PuxObject and the null object print their class names.
    EXPECT_EQ(formatted("[%@]", static_cast<PuxObject*>(nullptr)), "[null]");
    EXPECT_EQ(formatted("%@", PuxNew<FormatNumberLikeObject>()), "PuxNumber");
    EXPECT_EQ(formatted("%@", PuxNew<PuxObject>()), "PuxObject");
    EXPECT_EQ(formatted("%@", PuxNew<TextlessObject>()), "null");
    EXPECT_EQ(formatted("%@", PuxNull()), "PuxNullObject");
    // "%@" takes one pointer argument, so the arguments after it line up.
    EXPECT_EQ(formatted("%d %@ %s", 1, text, "z"), "1 abc z");
}

TEST(Format, PointersAndCounts) {
    // "%p" prints 16 lowercase hex digits, zero-filled and without a prefix; a wider field pads
    // with spaces on the left.
    EXPECT_EQ(formatted("%p", reinterpret_cast<void*>(0x1234abcdULL)), "000000001234abcd");
    EXPECT_EQ(formatted("%p", static_cast<void*>(nullptr)), "0000000000000000");
    EXPECT_EQ(formatted("%p", reinterpret_cast<void*>(0xdeadbeefcafef00dULL)), "deadbeefcafef00d");
    EXPECT_EQ(formatted("%18p|", reinterpret_cast<void*>(0xffULL)), "  00000000000000ff|");

    int32_t first = -1;
    int32_t second = -1;
    // "%n" stores the count written so far: 3 after "abc", and 3 + 5 = 8 after the padded 7.
    EXPECT_EQ(formatted("abc%n%5d%n!", &first, 7, &second), "abc    7!");
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 8);
    // A null "%n" pointer is skipped and the text still comes out.
    EXPECT_EQ(formatted("ab%nc", static_cast<int32_t*>(nullptr)), "abc");
}

struct FloatCase {
    const char* format;
    double value;
    const char* expected;
};

TEST(Format, FloatConversionsFollowTheCRules) {
    // Rounding uses the double's exact value: 2.675 is stored just below itself and gives 2.67,
    // 0.05 just above and gives 0.1, and the exact ties 0.5 and 2.5 go to the even digit. "%g"
    // picks the e form when the exponent is below -4 or at least the precision, so 100000 stays
    // plain while 1000000 becomes 1e+06. Infinities and NaN print as "Inf" and "NaN" and pad with
    // spaces even under the zero flag.
    const FloatCase cases[] = {
        {"%f", 0.0, "0.000000"},
        {"%f", -0.0, "-0.000000"},
        {"%f", 1.5, "1.500000"},
        {"%.2f", 2.675, "2.67"},
        {"%.0f", 0.5, "0"},
        {"%.0f", 1.5, "2"},
        {"%.0f", 2.5, "2"},
        {"%#.0f", 3.0, "3."},
        {"%.3f", 1e-10, "0.000"},
        {"%.1f", 0.05, "0.1"},
        {"%f", 1e20, "100000000000000000000.000000"},
        {"%.20f", 0.1, "0.10000000000000000555"},
        {"%10.3f", 3.14159, "     3.142"},
        {"%-10.3f|", 3.14159, "3.142     |"},
        {"%010.3f", -3.14159, "-00003.142"},
        {"%+.1f", 2.0, "+2.0"},
        {"% .1f", 2.0, " 2.0"},
        {"%+ .1f", 2.0, " 2.0"},
        {"%0.2lf", 1.23456, "1.23"},
        {"%e", 0.0, "0.000000e+00"},
        {"%e", 12345.678, "1.234568e+04"},
        {"%E", 1e-300, "1.000000E-300"},
        {"%.0e", 15000.0, "2e+04"},
        {"%#.0e", 3.0, "3.e+00"},
        {"%012.3e", -1234.5, "-001.234e+03"},
        {"%.30e", 1.0, "1.000000000000000000000000000000e+00"},
        {"%g", 0.0, "0"},
        {"%g", -0.0, "-0"},
        {"%g", 0.5, "0.5"},
        {"%g", 100000.0, "100000"},
        {"%g", 1000000.0, "1e+06"},
        {"%g", 0.0001, "0.0001"},
        {"%g", 0.00001, "1e-05"},
        {"%g", 123456789.0, "1.23457e+08"},
        {"%g", 9.9999995, "10"},
        {"%g", 1e100, "1e+100"},
        {"%g", DBL_MIN, "2.22507e-308"},
        {"%G", 1e-10, "1E-10"},
        {"%.3g", 3.14159, "3.14"},
        {"%.0g", 0.5, "0.5"},
        {"%.1g", 0.96, "1"},
        {"%#g", 1.0, "1.00000"},
        {"%#.3g", 100.0, "100."},
        {"%#.1g", 1e10, "1.e+10"},
        {"%.17g", 0.1, "0.10000000000000001"},
        {"%10.4g|", 3.14159, "     3.142|"},
        {"%-+10g|", 2.5, "+2.5      |"},
        {"%08g", -2.5, "-00002.5"},
        {"%f", INFINITY, "Inf"},
        {"%f", -INFINITY, "-Inf"},
        {"%e", INFINITY, "Inf"},
        {"%E", -INFINITY, "-Inf"},
        {"%g", NAN, "NaN"},
        {"%G", NAN, "NaN"},
        {"%.2f", -NAN, "-NaN"},
        {"%+f", INFINITY, "+Inf"},
        {"%6f", INFINITY, "   Inf"},
        {"%-6g|", NAN, "NaN   |"},
        {"%06f", -INFINITY, "  -Inf"},
    };
    for (const FloatCase& c : cases) {
        EXPECT_EQ(formatted(c.format, c.value), c.expected) << c.format << " of " << c.value;
    }
}

TEST(Format, FloatDigitsAtTheExtremes) {
    // DBL_MAX is an integer, and all 309 of its digits are printed exactly.
    EXPECT_EQ(
        formatted("%.0f", DBL_MAX),
        "1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586327668781"
        "7154045895351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586"
        "8508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184"
        "124858368");

    // The smallest denormal has 1,074 fraction digits; digits asked for beyond them are zeros.
    std::string tiny = formatted("%.1110f", 5e-324);
    // 2 characters for "0." plus 1,110 fraction digits.
    ASSERT_EQ(tiny.size(), 1112u);
    EXPECT_EQ(tiny.substr(0, 2 + 323), "0." + std::string(323, '0'));
    EXPECT_EQ(tiny.substr(2 + 323, 18), "494065645841246544");
    // Fraction digit 1,074 is the last nonzero one, a 5, and the 1,110 - 1,074 = 36 digits after
    // it are zeros.
    EXPECT_EQ(tiny.substr(2 + 1073), "5" + std::string(36, '0'));

    // 1/3 as a double has 54 significant digits; the rest of a long precision is zeros.
    EXPECT_EQ(formatted("%.1000e", 1.0 / 3.0),
              "3.33333333333333314829616256247390992939472198486328125" + std::string(947, '0') + "e-01");
    // With '#' all 900 significant digits are kept: 54 from the double and 846 zeros.
    EXPECT_EQ(formatted("%#.900g", 1.0 / 3.0),
              "0.333333333333333314829616256247390992939472198486328125" + std::string(846, '0'));
    // Without '#' the trailing zeros of a long precision are dropped.
    EXPECT_EQ(formatted("%.900g", 0.25), "0.25");
}

// Finds an installed locale whose decimal point is ','; leaves the "C" locale in place.
const char* commaLocale() {
    static const char* const candidates[] = {"de_DE.UTF-8", "de_DE.utf8",  "de_DE",       "fr_FR.UTF-8",
                                             "fr_FR.utf8",  "fr_FR",       "nl_NL.UTF-8", "es_ES.UTF-8",
                                             "it_IT.UTF-8", "ru_RU.UTF-8", "pt_BR.UTF-8", "de_DE.ISO-8859-1"};
    for (const char* name : candidates) {
        // setlocale gives null for a locale that is not installed, and the next candidate is
        // tried.
        if (std::setlocale(LC_NUMERIC, name) == nullptr) continue;
        bool comma = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
        // Back to "C" before returning, so a found locale is not left in force.
        std::setlocale(LC_NUMERIC, "C");
        if (comma) return name;
    }
    return nullptr;
}

// Switches the process locale for a scope.
class LocaleScope {
public:
    // The name setlocale returns may be overwritten by a later call, so it is copied into a
    // std::string before switching.
    explicit LocaleScope(const char* name) : previous(std::setlocale(LC_ALL, nullptr)) {
        std::setlocale(LC_ALL, name);
    }
    ~LocaleScope() { std::setlocale(LC_ALL, previous.c_str()); }
    // Not copyable, so the previous locale is restored exactly once.
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    std::string previous;
};

TEST(Format, DecimalPointIgnoresTheProcessLocale) {
    const char* name = commaLocale();
    if (name == nullptr) GTEST_SKIP() << "no locale with a ',' decimal point is installed";
    LocaleScope scope(name);
    char library[32];
    // The C library's own output proves the comma locale took effect, so a '.' from the formatter
    // below shows that it ignores the locale.
    std::snprintf(library, sizeof library, "%.2f", 1.5);
    ASSERT_STREQ(library, "1,50") << "the C library should follow " << name;
    EXPECT_EQ(formatted("%.2f|%e|%g|%#.0f|%G", 1.5, 1.5, 1.5, 2.0, 1e-7), "1.50|1.500000e+00|1.5|2.|1E-07");
}

TEST(Format, BufferStoresAtMostSizeMinusOne) {
    char buffer[16];
    // Size 8 holds 7 characters and the terminator; the return is what was stored, 7, not the 10
    // the text needs.
    EXPECT_EQ(PuxFormatBuffer(buffer, 8, "%s", "abcdefghij"), 7);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(PuxFormatBuffer(buffer, 6, "%d", 12345), 5);
    EXPECT_STREQ(buffer, "12345");
    // Size 1 holds only the terminator.
    EXPECT_EQ(PuxFormatBuffer(buffer, 1, "%d", 12345), 0);
    EXPECT_STREQ(buffer, "");
    // A null format gives an empty text.
    EXPECT_EQ(PuxFormatBuffer(buffer, sizeof buffer, nullptr), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(Format, SizeZeroCountsOnlyWithoutABuffer) {
    // A null buffer with size 0 only counts, and it returns the full length even past the chunk
    // size.
    EXPECT_EQ(PuxFormatBuffer(nullptr, 0, "%d", 12345), 5);
    EXPECT_EQ(PuxFormatBuffer(nullptr, 0, "%s", std::string(1500, 'q').c_str()), 1500);
    EXPECT_EQ(PuxFormatBuffer(nullptr, 0, "%3000d", 1), 3000);

    char buffer[4] = {'x', 'x', 'x', 'x'};
    // A real buffer with a size of 0 or less is left untouched, and 0 is returned.
    EXPECT_EQ(PuxFormatBuffer(buffer, 0, "%d", 12345), 0);
    EXPECT_EQ(std::string(buffer, 4), "xxxx");
    EXPECT_EQ(PuxFormatBuffer(buffer, -3, "%d", 12345), 0);
    EXPECT_EQ(std::string(buffer, 4), "xxxx");
    // Counting needs size 0; a null buffer with a positive size gives 0.
    EXPECT_EQ(PuxFormatBuffer(nullptr, 5, "%d", 12345), 0);
}

// Buffers and texts around the chunk size: the writer switches between writing straight into
// the caller's buffer and going through its own chunk, and never writes past the buffer.
TEST(Format, BoundedWritesAcrossChunkBoundaries) {
    // Sizes and lengths sit on both sides of 512 and 1,024, 80 pairs in all.
    const int32_t sizes[] = {1, 2, 511, 512, 513, 1023, 1024, 1025, 1537, 3000};
    const size_t lengths[] = {0, 1, 511, 512, 513, 1024, 1500, 2600};
    for (int32_t size : sizes) {
        for (size_t length : lengths) {
            std::string text;
            for (size_t i = 0; i < length; i++)
                text += static_cast<char>('a' + i % 26);
            // Filled with '#' so that a missing terminator would show as extra characters.
            std::vector<char> buffer(static_cast<size_t>(size), '#');
            int32_t stored = PuxFormatBuffer(buffer.data(), size, "%s", text.c_str());
            // At most size - 1 bytes fit: for size 512 and length 1,500 that is 511.
            size_t expected = std::min(length, static_cast<size_t>(size - 1));
            ASSERT_EQ(stored, static_cast<int32_t>(expected)) << size << " " << length;
            ASSERT_EQ(std::string(buffer.data()), text.substr(0, expected)) << size << " " << length;
        }
    }
}

TEST(Format, AllocGrowsByChunks) {
    std::string text(1500, 'w');
    int32_t length = 0;
    char* result = allocated(&length, "%s", text.c_str());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(length, 1500);
    EXPECT_EQ(std::string(result), text);
    // Three 512-byte steps: 1,536 bytes, more than the 1,501 that text and NUL need.
    EXPECT_GE(malloc_usable_size(result), 1536u);
    EXPECT_LT(malloc_usable_size(result), 2048u);
    std::free(result);

    // An empty format still gives a buffer holding just the terminator.
    char* empty = PuxFormatAlloc("");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    std::free(empty);

    char* plain = PuxFormatAlloc("%d-%s", 4, "x");
    EXPECT_STREQ(plain, "4-x");
    std::free(plain);
}

TEST(Format, StaticBufferCutsAt1023) {
    std::string text(2000, 's');
    // Texts are cut at 1,023 characters, with the terminator filling byte 1,024.
    const char* first = PuxFormatStatic("%s", text.c_str());
    EXPECT_EQ(std::strlen(first), 1023u);
    EXPECT_EQ(std::string(first), text.substr(0, 1023));
    const char* second = PuxFormatStatic("%d", 9);
    // Every call returns the same buffer, so a text lasts only until the next call.
    EXPECT_EQ(second, first);
    EXPECT_STREQ(second, "9");
}

// The core keeps no state of its own, so threads may format at once.
TEST(Format, WritersRunOnManyThreadsAtOnce) {
    // Shared by all four threads and released by hand at the end, since this test has no fixture
    // to drain pools.
    PuxString* name = PuxNewKept<PuxString>("shared");
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t, name, &mismatches] {
            // "%1201d" of a one-digit t pads with 1,200 spaces, more than two chunks.
            std::string expected = std::string(1200, ' ') + std::to_string(t) + " shared 2.50";
            for (int i = 0; i < 500; i++) {
                char* text = PuxFormatAlloc("%1201d %@ %.2f", t, name, 2.5);
                char bounded[600];
                // The 600-byte buffer stores 599 characters of the longer text.
                int32_t stored = PuxFormatBuffer(bounded, sizeof bounded, "%1201d %@ %.2f", t, name, 2.5);
                if (text == nullptr || expected != text || stored != 599 ||
                    expected.compare(0, 599, bounded) != 0) {
                    // Each thread writes only its own slot, so the counts need no lock.
                    mismatches[static_cast<size_t>(t)]++;
                }
                std::free(text);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
    PuxRelease(name);
}

// Records the lengths of the chunks handed over; stops after `limit` chunks.
struct ChunkRecorder {
    std::vector<int32_t> lengths;
    std::string text;
    // With the default limit, the callback never stops the run.
    size_t limit = SIZE_MAX;
    // The working buffer the core fills; recordChunk hands it back for each next chunk.
    char chunk[PuxFormatChunkSize];
};

char* recordChunk(const char* chunk, void* user, int32_t length) {
    auto* recorder = static_cast<ChunkRecorder*>(user);
    recorder->lengths.push_back(length);
    recorder->text.append(chunk, static_cast<size_t>(length));
    // After limit chunks, the null return tells the core to stop: with limit 1 the size reaches 1
    // on the first call, and 1 < 1 fails.
    return recorder->lengths.size() < recorder->limit ? recorder->chunk : nullptr;
}

int32_t formatWithRecorder(ChunkRecorder& recorder, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // recorder.chunk is also the first buffer, so every chunk is formatted into the same array.
    int32_t count = PuxVFormatWithCallback(recordChunk, &recorder, recorder.chunk, format, arguments);
    va_end(arguments);
    return count;
}

TEST(Format, CoreHandsOverFullChunksThenTheRest) {
    ChunkRecorder all;
    EXPECT_EQ(formatWithRecorder(all, "%1300d", 5), 1300);
    // 1,300 = 512 + 512 + 276: the full chunks come first, then the remainder.
    EXPECT_EQ(all.lengths, (std::vector<int32_t>{512, 512, 276}));
    EXPECT_EQ(all.text, std::string(1299, ' ') + "5");

    ChunkRecorder exact;
    EXPECT_EQ(formatWithRecorder(exact, "%1024s", "z"), 1024);
    // 1,024 fills exactly two chunks, and no empty third call follows.
    EXPECT_EQ(exact.lengths, (std::vector<int32_t>{512, 512}));

    ChunkRecorder stopping;
    stopping.limit = 1;
    // Stopped after the first chunk, the count is the 512 bytes handed over.
    EXPECT_EQ(formatWithRecorder(stopping, "%1300d%s", 5, "tail"), 512);
    EXPECT_EQ(stopping.lengths, (std::vector<int32_t>{512}));

    ChunkRecorder none;
    EXPECT_EQ(formatWithRecorder(none, ""), 0);
    // An empty text makes no callback at all.
    EXPECT_TRUE(none.lengths.empty());
}

} // namespace

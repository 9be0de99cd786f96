// The compiled form: the exact stored bytes, round trips with keys, the caller's buffer left as
// it came, the string table, and malformed data of every kind rejected.
#include "QuibTestSupport.h"

#include "quib/QuibCompiledData.h"

#include "engine/foundation/PuxData.h"

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

// The expected output of writeCompiled with key 0 for the one-line dialogue bob: "hi"; the first
// test compares against it byte for byte, and the malformed cases cut or patch it.
const Bytes BobBytes = {0x00, 0x78, 0xE6, 0xDC, 0x1F, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x78, 0xE6, 0xDC, 0xE9, 0xB4, 0xC3, 0x42, 0x02, 0x00, 0x00, 0x00,
                        0x62, 0x6F, 0x62, 0x00, 0x68, 0x69, 0x00, 0xE9, 0xB4, 0xC3, 0x42};

class QuibCompiledDataTest : public QuibTest {
protected:
    // Copies the payload into a vector so that stored forms can be compared with ==.
    static Bytes bytesOf(PuxData* data) { return Bytes(data->bytes, data->bytes + data->length); }
    // Makes a fresh PuxData of the same length; memcpy is skipped for an empty vector, whose
    // data() may be null.
    static PuxData* dataOf(const Bytes& bytes) {
        PuxData* data = PuxDataWithLength(uint32_t(bytes.size()));
        if (!bytes.empty()) std::memcpy(data->bytes, bytes.data(), bytes.size());
        return data;
    }
    static PuxArray<QuibCommand*>* read(const Bytes& bytes, int32_t key = 0) {
        return QuibCompiler::readCompiled(dataOf(bytes), key);
    }
    // Commands are compared field by field and by description; text, target and conditions are
    // checked only for being present or null, and their content is covered through the
    // description.
    static void expectSame(PuxArray<QuibCommand*>* a, PuxArray<QuibCommand*>* b) {
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(a->count(), b->count());
        for (int32_t index = 0; index < a->count(); index++) {
            QuibCommand* x = a->objectAtIndex(index);
            QuibCommand* y = b->objectAtIndex(index);
            EXPECT_EQ(x->type, y->type);
            EXPECT_EQ(x->line, y->line);
            EXPECT_EQ(x->value, y->value);
            EXPECT_EQ(x->description()->isEqualToString(y->description()), true) << index;
            EXPECT_EQ(x->text.get() == nullptr, y->text.get() == nullptr);
            EXPECT_EQ(x->target.get() == nullptr, y->target.get() == nullptr);
            EXPECT_EQ(x->conditions.get() == nullptr, y->conditions.get() == nullptr);
        }
    }
};

TEST_F(QuibCompiledDataTest, OneSpokenLineHasTheseExactBytes) {
    PuxArray<QuibCommand*>* commands = compile("bob: \"hi\"");
    ASSERT_NE(commands, nullptr);
    ASSERT_EQ(commands->count(), 1);
    EXPECT_EQ(commands->objectAtIndex(0)->type, 1);
    EXPECT_EQ(commands->objectAtIndex(0)->line, 1);
    EXPECT_EQ(commands->objectAtIndex(0)->conditions.get(), nullptr);
    // With key 0 the stored form is exactly BobBytes.
    PuxData* data = QuibCompiler::writeCompiled(commands, 0);
    EXPECT_EQ(bytesOf(data), BobBytes);

    // Reading back restores text and target and keeps conditions null rather than an empty array.
    PuxArray<QuibCommand*>* back = QuibCompiler::readCompiled(data, 0);
    expectSame(commands, back);
    EXPECT_EQ(back->objectAtIndex(0)->conditions.get(), nullptr);
    EXPECT_STREQ(back->objectAtIndex(0)->text->cString(), "bob");
    EXPECT_STREQ(back->objectAtIndex(0)->target->cString(), "hi");
}

TEST_F(QuibCompiledDataTest, KeysScrambleAndAWrongKeyFailsTheMagicCheck) {
    PuxArray<QuibCommand*>* commands = compile("bob: \"hi\"");
    // A nonzero key changes the bytes but not their length.
    PuxData* scrambled = QuibCompiler::writeCompiled(commands, 5);
    const Bytes stored = bytesOf(scrambled);
    ASSERT_EQ(stored.size(), BobBytes.size());
    EXPECT_NE(stored, BobBytes);
    // Key 4 takes the bytes off the table one place early: the first word is no magic, and the
    // reader stops right there, before it reads a single string.
    Bytes wrong = stored;
    QuibScramble(wrong.data(), uint32_t(wrong.size()), 4);
    EXPECT_NE(dataOf(wrong)->readUInt32At(0), QuibCompiledMagic);
    // A string is interned first, so the next check shows that a failed read leaves the string
    // table empty.
    QuibInternString(PuxNew<PuxString>("left from before"));
    EXPECT_EQ(QuibCompiler::readCompiled(scrambled, 4), nullptr);
    EXPECT_EQ(QuibStringTable()->count(), 0);
    EXPECT_EQ(bytesOf(scrambled), stored);
    // Reading twice leaves the caller's bytes exactly as they came.
    expectSame(commands, QuibCompiler::readCompiled(scrambled, 5));
    EXPECT_EQ(bytesOf(scrambled), stored);
    expectSame(commands, QuibCompiler::readCompiled(scrambled, 5));
    EXPECT_EQ(bytesOf(scrambled), stored);

    // Scrambling the key-5 bytes with key 5 again gives BobBytes back, so the same key both
    // scrambles and unscrambles; key -3 then leaves the bytes unchanged.
    Bytes again = stored;
    QuibScramble(again.data(), uint32_t(again.size()), 5);
    EXPECT_EQ(again, BobBytes);
    QuibScramble(again.data(), uint32_t(again.size()), -3);
    EXPECT_EQ(again, BobBytes);
}

TEST_F(QuibCompiledDataTest, WholeDialogueRoundTripsWithSharedStrings) {
    const std::string source = "=== start ===\n"
                               "bob: \"Hello\" [once] [x > 1]\n"
                               "1 Yes -> yes [showonce]\n"
                               "2 No -> no\n"
                               "1 Go ->\n"
                               "  | bob: \"\"\n"
                               "-\n"
                               "if [debug]\n"
                               "{{ a <- 1 }}\n"
                               "endif\n"
                               "=== yes ===\n"
                               "-> exit\n";
    // Each key must write and read the same commands, and after every read the string table holds
    // "bob" only once.
    PuxArray<QuibCommand*>* commands = compile(source, "intro.quib");
    for (int32_t key : {1, 5, 1023, 1024, 4000}) {
        PuxData* data = QuibCompiler::writeCompiled(commands, key);
        expectSame(commands, QuibCompiler::readCompiled(data, key));
        // Strings are stored once: "bob" serves both spoken lines' actors.
        int32_t bobs = 0;
        for (PuxString* string : *QuibStringTable())
            bobs += std::strcmp(string->cString(), "bob") == 0;
        EXPECT_EQ(bobs, 1);
    }
}

TEST_F(QuibCompiledDataTest, StringTableInternsByBytes) {
    // The table is cleared first, since earlier calls in this fixture may have filled it.
    QuibClearStringTable();
    // Null is not interned and gives -1; equal bytes get the index of the first copy, so
    // PuxEmptyString() and a new empty PuxString share index 2.
    EXPECT_EQ(QuibInternString(nullptr), -1);
    EXPECT_EQ(QuibInternString(PuxNew<PuxString>("a")), 0);
    EXPECT_EQ(QuibInternString(PuxNew<PuxString>("b")), 1);
    EXPECT_EQ(QuibInternString(PuxNew<PuxString>("a")), 0);
    EXPECT_EQ(QuibInternString(PuxEmptyString()), 2);
    EXPECT_EQ(QuibInternString(PuxNew<PuxString>("")), 2);
    EXPECT_STREQ(QuibStringAt(1)->cString(), "b");
    // Indices below 0 or at the count return null.
    EXPECT_EQ(QuibStringAt(-1), nullptr);
    EXPECT_EQ(QuibStringAt(3), nullptr);
    QuibClearStringTable();
    EXPECT_EQ(QuibStringTable()->count(), 0);
}

// Patches a little-endian word into the bytes.
Bytes withWord(Bytes bytes, size_t at, uint32_t word) {
    // Writes the lowest byte first at offset at, followed by the next three bytes; bytes is taken
    // by value, so the caller's vector is left unchanged.
    for (int i = 0; i < 4; i++)
        bytes[at + i] = uint8_t(word >> (8 * i));
    return bytes;
}

TEST_F(QuibCompiledDataTest, MalformedDataIsRejected) {
    // The unmodified bytes must read, so each failure below comes from its own change.
    ASSERT_NE(read(BobBytes), nullptr);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each case is BobBytes cut short or with one word patched at a fixed offset; its label states
    // what the change stands for.
    std::vector<Case> cases = {
        {"empty", {}},
        {"magic alone", Bytes(BobBytes.begin(), BobBytes.begin() + 4)},
        {"seven bytes", Bytes(BobBytes.begin(), BobBytes.begin() + 7)},
        {"wrong magic", withWord(BobBytes, 0, 0xDCE67801)},
        {"string section past the end", withWord(BobBytes, 4, 48)},
        {"string section far past the end", withWord(BobBytes, 4, 0xFFFFFFF0)},
        {"no marker at the section", withWord(BobBytes, 4, 27)},
        {"a million strings", withWord(BobBytes, 35, 1000000)},
        {"more strings than bytes", withWord(BobBytes, 35, 3)},
        {"truncated in the closing marker", Bytes(BobBytes.begin(), BobBytes.end() - 1)},
        {"truncated after the strings", Bytes(BobBytes.begin(), BobBytes.end() - 4)},
        {"string cut before its 0 byte", Bytes(BobBytes.begin(), BobBytes.begin() + 45)},
        {"no magic behind the records", withWord(BobBytes, 27, 0)},
    };
    // A condition index that does not resolve: the record claims one condition (index 7).
    Bytes guarded = BobBytes;
    // The guarded and resolving copies differ only in the condition index, 7 against 1, so the
    // successful read of the resolving copy shows that index 7 alone makes the guarded case fail.
    guarded[17] = 1;
    guarded.insert(guarded.begin() + 18, {7, 0, 0, 0});
    guarded = withWord(guarded, 4, 35);
    cases.push_back({"unresolved condition", guarded});
    Bytes resolving = guarded;
    resolving[18] = 1;
    PuxArray<QuibCommand*>* resolved = read(resolving);
    ASSERT_NE(resolved, nullptr);
    EXPECT_STREQ(QuibConditionsText(resolved->objectAtIndex(0)->conditions.get())->cString(), "[hi]");
    // The string terminator replaced: the last string runs into the closing marker.
    Bytes unterminated = BobBytes;
    unterminated[45] = 'x';
    cases.push_back({"string without terminator", unterminated});
    // Two equal strings would shift every later index.
    Bytes repeated = BobBytes;
    // Turns the second string into "bob" and adds its 0 byte, so the table holds two equal
    // strings.
    repeated[43] = 'b';
    repeated[44] = 'o';
    repeated[45] = 'b';
    repeated.insert(repeated.begin() + 46, 0);
    cases.push_back({"repeated string", repeated});
    // A record that runs off the data before its 0 byte.
    cases.push_back({"records run off", Bytes(BobBytes.begin(), BobBytes.begin() + 20)});

    // Every case must also fail with key 9, so the checks do not rest on key 0 alone.
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.bytes), nullptr) << c.what;
        EXPECT_EQ(read(c.bytes, 9), nullptr) << c.what;
    }
    EXPECT_EQ(QuibCompiler::readCompiled(nullptr, 0), nullptr);
}

TEST_F(QuibCompiledDataTest, AConditionStaysAttachedThroughTheStoredForm) {
    // A single condition survives a write and a read with key 3 and keeps its text.
    PuxArray<QuibCommand*>* commands = compile("bob: \"guarded\" [debug]\n");
    PuxArray<QuibCommand*>* back = QuibCompiler::readCompiled(QuibCompiler::writeCompiled(commands, 3), 3);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->objectAtIndex(0)->conditions.get(), nullptr);
    EXPECT_STREQ(back->objectAtIndex(0)->conditions->objectAtIndex(0)->cString(), "debug");
}

} // namespace

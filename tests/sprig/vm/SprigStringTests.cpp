// Interned strings: the source hash, interning and its length rules, permanence and the
// promotion of an ordinary string asked for as permanent, the growth points of the table,
// removal, purge (of joined strings outside the buckets too) and byte access.
#include "SprigHeapTest.h"

#include "sprig/vm/SprigString.h"

#include <string>
#include <vector>

using namespace Sprig;

namespace {

class StringTest : public SprigHeapTest {};

TEST(SourceHash, KnownValues) {
    // Values computed apart from this code from the hash's definition (seed plus length, then
    // one shift-and-add round per sampled byte, high bytes sign-extended to 16 bits).
    struct Case {
        std::string text;
        uint64_t hash;
    } cases[] = {
        {"", 0x6C53A24A53B2CB79ull},      {"a", 0xC9DA939758F4E905ull},        {"abc", 0x0F66EE40DCF1BF13ull},
        {"hello", 0xC5F37530FD7BE2E1ull}, {"\xff\x80", 0xA4138447AC0E4BD7ull},
    };
    for (const Case& c : cases) {
        // The length is passed as a signed 32-bit count, the type sourceHash takes.
        EXPECT_EQ(sourceHash(c.text.data(), static_cast<int32_t>(c.text.size())), c.hash) << c.text;
    }
    std::string bytes;
    for (int repeat = 0; repeat < 2; repeat++) {
        for (int value = 0; value < 256; value++)
            bytes += static_cast<char>(value);
    }
    // Two passes over 0 to 255 make 512 bytes that include every byte value, the high ones
    // included.
    EXPECT_EQ(sourceHash(bytes.data(), 512), 0x95519AD593E9A4EFull);
    // The result is the empty text's hash minus 4. The length is folded into the seed even when
    // negative, and no byte is read.
    EXPECT_EQ(sourceHash("x", -4), 0x6C53A24A53B2CB79ull - 4) << "a negative length reads nothing";
}

TEST(SourceHash, LongTextsAreSampledFromTheStart) {
    // 600 bytes step by 3: the first 200 bytes decide.
    std::string first(600, 'x');
    std::string second = std::string(200, 'x') + std::string(400, 'y');
    // The two texts differ only from byte 200 on, which the sampling never reaches, so their
    // hashes match.
    EXPECT_EQ(sourceHash(first.data(), 600), sourceHash(second.data(), 600));
    EXPECT_EQ(sourceHash(first.data(), 600), 0xB9C717444F579651ull);
    std::string third = std::string(199, 'x') + std::string(401, 'y');
    // Moving the first 'y' to byte 199 puts a differing byte into the sampled range.
    EXPECT_NE(sourceHash(first.data(), 600), sourceHash(third.data(), 600));
}

TEST_F(StringTest, InterningGivesOneStringPerText) {
    // The table is built on the first intern, with 4096 buckets.
    EXPECT_FALSE(strings->initialized());
    String* first = internString("abc");
    EXPECT_TRUE(strings->initialized());
    EXPECT_EQ(strings->size(), 4096);
    EXPECT_EQ(internString("abc"), first);
    // The length bounds the text, so the first three bytes of "abcdef" find the existing "abc".
    EXPECT_EQ(internString("abcdef", 3), first);
    String* prefix = internString("abc", 2);
    EXPECT_STREQ(prefix->text, "ab");
    EXPECT_EQ(prefix->length, 2);
    EXPECT_NE(prefix, first);
    // The string's 32-bit hash is the low half of sourceHash("abc") = 0x0F66EE40DCF1BF13, that is
    // 0xDCF1BF13.
    EXPECT_EQ(first->hash(), 0xDCF1BF13u);
    // Two texts were interned, "abc" and "ab", whatever the number of requests.
    EXPECT_EQ(strings->count(), 2);
    EXPECT_EQ(internString(nullptr), nullptr);

    // An explicit length keeps the embedded zero byte, so this 3-byte string is not the same as
    // "a".
    String* withZero = internString("a\0b", 3);
    EXPECT_EQ(withZero->length, 3);
    EXPECT_NE(withZero, internString("a"));
    String* empty = internString("");
    EXPECT_EQ(empty->length, 0);
    EXPECT_STREQ(empty->text, "");
}

TEST_F(StringTest, LongTextsThatHashAlikeStayTwoStrings) {
    std::string first(600, 'x');
    std::string second = std::string(200, 'x') + std::string(400, 'y');
    String* a = internString(first.c_str());
    String* b = internString(second.c_str());
    EXPECT_NE(a, b);
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_EQ(strings->count(), 2);
    // The same 64-bit hash makes the second string a collision. It is still stored as a separate
    // string.
    EXPECT_EQ(strings->collisions(), 1);
    // With 4096 buckets, the bucket index is the hash masked with 4095.
    String* head = strings->bucket(static_cast<int32_t>(a->hash() & 4095));
    EXPECT_EQ(head, b) << "new strings go to the head of their bucket";
    EXPECT_EQ(head->next, a);
}

TEST_F(StringTest, PermanentStringsAreStatic) {
    String* fixed = internPermanentString("fixed");
    EXPECT_TRUE(fixed->isStatic());
    // A permanent string is not put in the collector's list of live objects.
    EXPECT_EQ(liveObjectCount(), 0);
    EXPECT_EQ(internString("fixed"), fixed) << "an ordinary request finds the permanent string";
    EXPECT_TRUE(fixed->isStatic());
}

TEST_F(StringTest, AnOrdinaryStringAskedForAsPermanentIsPromoted) {
    String* other = internString("other");
    String* key = internString("key");
    // A retain moves the string from the live count into the external count, as the next check
    // shows.
    RefCounted::retain(key);
    EXPECT_EQ(externalObjectCount(), 1);
    EXPECT_EQ(internPermanentString("key"), key);
    EXPECT_TRUE(key->isStatic());
    // Promotion drops the string from the collector's registry and from the external count. Only
    // "other" stays live, at registry index 0.
    EXPECT_FALSE(key->isRegistered()) << "the collector must no longer see it";
    EXPECT_EQ(liveObjectCount(), 1);
    EXPECT_EQ(externalObjectCount(), 0);
    EXPECT_EQ(liveObjectList()[0], other);
    EXPECT_EQ(other->registryIndex, 0);
    EXPECT_TRUE(app.errors.empty());
}

TEST_F(StringTest, TheTableGrowsPastThreeQuartersFull) {
    std::vector<std::string> texts;
    for (int i = 0; i < 6145; i++)
        texts.push_back("string " + std::to_string(i));
    // 3072 strings fill exactly three quarters of 4096 buckets, so the table does not grow yet.
    for (int i = 0; i < 3072; i++)
        internString(texts[i].c_str());
    EXPECT_EQ(strings->size(), 4096);
    // The 3073rd string passes three quarters and doubles the table to 8192.
    internString(texts[3072].c_str());
    EXPECT_EQ(strings->count(), 3073);
    EXPECT_EQ(strings->size(), 8192);
    for (int i = 3073; i < 6144; i++)
        internString(texts[i].c_str());
    EXPECT_EQ(strings->size(), 8192);
    // 6144 is three quarters of 8192, so string 6145 doubles the table again, to 16384.
    internString(texts[6144].c_str());
    EXPECT_EQ(strings->size(), 16384);
    // Interning each text again must find the string stored for it, not make a new one, after both
    // rebuilds.
    for (int i = 0; i < 6145; i++) {
        String* found = internString(texts[i].c_str());
        ASSERT_EQ(found->text, texts[i]) << i;
    }
    EXPECT_EQ(strings->count(), 6145);
}

TEST_F(StringTest, ResizeRebuildsTheChains) {
    String* a = internString("a");
    String* b = internString("b");
    // Resizing to the current size leaves the chains as they are.
    strings->resize(4096);
    EXPECT_EQ(strings->size(), 4096) << "the same size changes nothing";
    // With 2 buckets the two strings are re-linked by hash & 1. Counting the chains shows that
    // neither was lost or duplicated.
    strings->resize(2);
    EXPECT_EQ(strings->size(), 2);
    EXPECT_EQ(strings->count(), 2);
    EXPECT_EQ(internString("a"), a);
    EXPECT_EQ(internString("b"), b);
    int32_t chained = 0;
    for (int32_t index = 0; index < 2; index++) {
        for (String* s = strings->bucket(index); s != nullptr; s = s->next)
            chained++;
    }
    EXPECT_EQ(chained, 2);
}

TEST_F(StringTest, RemoveUnlinksFromTheMiddleOfAChain) {
    String* a = internString("a");
    String* b = internString("b");
    String* c = internString("c");
    // One bucket puts all three strings in a single chain, so the middle one has a node before it
    // and one after it.
    strings->resize(1);
    std::vector<String*> chain;
    for (String* s = strings->bucket(0); s != nullptr; s = s->next)
        chain.push_back(s);
    ASSERT_EQ(chain.size(), 3u);
    // The string is taken out of the collector's registry before it is removed from the table.
    RefCounted::unregisterForDeletion(chain[1]);
    strings->remove(chain[1]);
    EXPECT_EQ(strings->count(), 2);
    EXPECT_EQ(chain[0]->next, chain[2]);
    EXPECT_EQ(strings->size(), 1);
    for (String* kept : {a, b, c}) {
        if (kept != chain[1]) {
            EXPECT_EQ(internString(kept->text), kept);
        }
    }
    String* unknown = internString("unknown");
    // Removing null changes nothing: the count of 3 is the two kept strings plus "unknown".
    strings->remove(nullptr);
    EXPECT_EQ(strings->count(), 3);
    EXPECT_EQ(internString("unknown"), unknown);
}

TEST_F(StringTest, PurgeEmptiesEveryBucket) {
    internPermanentString("permanent");
    internString("ordinary");
    String* retained = internString("retained");
    RefCounted::retain(retained);
    // Purge drops permanent, ordinary and retained strings alike, and leaves no live or external
    // objects.
    strings->purge();
    EXPECT_EQ(strings->count(), 0);
    for (int32_t index = 0; index < strings->size(); index++)
        ASSERT_EQ(strings->bucket(index), nullptr);
    EXPECT_EQ(liveObjectCount(), 0);
    EXPECT_EQ(externalObjectCount(), 0);
}

TEST_F(StringTest, PurgeFreesJoinedStringsOutsideTheBuckets) {
    std::string half(20, 'h');
    // Joined strings are tracked in the outside count rather than in the buckets. Purge must still
    // free both of them, the retained one included.
    String* held = strings->join(half.data(), 20, half.data(), 20);
    strings->join(half.data(), 20, half.data(), 19);
    RefCounted::retain(held);
    ASSERT_EQ(strings->outsideCount(), 2);
    strings->purge();
    EXPECT_EQ(strings->outsideCount(), 0);
    EXPECT_EQ(liveObjectCount(), 0);
    EXPECT_EQ(externalObjectCount(), 0);
}

TEST_F(StringTest, PurgeWorksOnATableThatIsNotCurrent) {
    StringTable other;
    // Interning goes to the current table. "elsewhere" lands in other, and strings is made current
    // again before other is purged.
    setCurrentStringTable(&other);
    internString("elsewhere");
    setCurrentStringTable(strings);
    other.purge();
    EXPECT_EQ(other.count(), 0);
    EXPECT_EQ(liveObjectCount(), 0);
}

TEST_F(StringTest, DestroyingTheCurrentTableLeavesNoCurrentTable) {
    auto* table = new StringTable;
    setCurrentStringTable(table);
    internString("gone");
    // Deleting the table that is current clears the current pointer.
    delete table;
    EXPECT_EQ(currentStringTable(), nullptr);
    // With no current table, interning gives null instead of a string.
    EXPECT_EQ(internString("anything"), nullptr);
    // The fixture's table is made current again for the rest of the test and its teardown.
    setCurrentStringTable(strings);
}

TEST_F(StringTest, CharAtReadsBytesInRange) {
    String* text = internString("ab");
    char byte = 'z';
    // An index inside [0, length) returns 0 and writes the byte.
    EXPECT_EQ(text->charAt(1, &byte), 0);
    EXPECT_EQ(byte, 'b');
    byte = 'z';
    for (int32_t position : {-1, 2, 100}) {
        // Index 2 equals the length, so it is out of range like -1 and 100. Each gives -1007 and
        // leaves the output byte untouched.
        EXPECT_EQ(text->charAt(position, &byte), -1007) << position;
        EXPECT_EQ(byte, 'z');
    }
}

} // namespace

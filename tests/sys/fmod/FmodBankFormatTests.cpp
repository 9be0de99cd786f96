// The bank format: what the writer writes the reader takes back; a bank cut anywhere, or damaged
// in any of the ways a table lists, is refused with the right result; the digest is SHA-256.
#include "sys/fmod/FmodBankFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace FmodStandIn;

// A small bank of every part: two buses, a VCA, an event with a labelled parameter and both
// kinds of instrument, a global parameter, the paths and one sample.
BankContent smallBank() {
    // Strings are referred to by their index in this list: 0 speed, 1 slow, 2 fast, 3 beep, 4
    // programmer, 5 to 8 the four paths, 9 mood. The damage cases below push some of these indices
    // out of range.
    BankContent content;
    content.keyDigest = keyDigest("key");
    content.identity = bankIdentity("small");
    content.parts = BankPartsAll;
    content.strings = {"speed", "slow",     "fast",        "beep",     "programmer",
                       "bus:/", "bus:/sfx", "event:/beep", "vca:/all", "mood"};
    // A bus is its identity, the index of its parent bus (-1 for the root) and a volume. A parent
    // comes before its child in the table. One damage case swaps that order and another adds a
    // second root.
    content.buses = {{pathIdentity("bus:/"), -1, 1.0f}, {pathIdentity("bus:/sfx"), 0, 0.5f}};
    // The VCA lists bus indices, and {0} is the root bus. The structure case clears this along
    // with the buses, because otherwise it would fail on its own bus index first.
    content.vcas = {{pathIdentity("vca:/all"), {0}}};
    BankEvent event{};
    event.id = pathIdentity("event:/beep");
    event.flags = BankEvent3D;
    event.volume = 1.0f;
    event.minDistance = 1.0f;
    event.maxDistance = 10.0f;
    event.bus = 1;
    // The parameter names string 0 over a range of 0 to 1, with default 0 and labels strings 1 and
    // 2. The labels case lowers the maximum to 0, after which the reader refuses the two labels.
    event.parameters = {{0, 0.0f, 1.0f, 0.0f, {1, 2}}};
    // There is one plain instrument and one programmer instrument, naming strings 3 and 4. The
    // round trip checks the programmer flag on the second.
    event.instruments = {{false, 3}, {true, 4}};
    content.events = {event};
    // This global parameter runs over -1 to 1, so the damage case that sets its default to 2 puts
    // the default outside the range.
    content.globalParameters = {{9, -1.0f, 1.0f, 0.0f, {}}};
    // Each path ties a kind and an identity to the string holding the path text.
    content.paths = {{BankPathKind::Bus, content.buses[0].id, 5},
                     {BankPathKind::Bus, content.buses[1].id, 6},
                     {BankPathKind::Event, event.id, 7},
                     {BankPathKind::Vca, content.vcas[0].id, 8}};
    // These are mono frames at 8000 Hz. Frames 2 and 3 (-1000 and 32767) are the ones the round
    // trip reads back.
    const int16_t frames[] = {0, 1000, -1000, 32767};
    // The sample's format, built from the same values, is stored beside its block. The damage
    // cases edit the block's bytes so that the two disagree.
    content.samples = {{{1, 8000, 4}, makeSampleBlock(1, 8000, frames, 4)}};
    // This is one audio entry, pointing at sample 0, the only sample. Pointing it at 1 is the
    // out-of-table case.
    content.audio = {{3, 0}};
    return content;
}

// Reads into a content that is thrown away, for tests that need only the result and, optionally,
// the problem text.
FMOD_RESULT read(const std::vector<uint8_t>& bytes, std::string* problem = nullptr) {
    BankContent content;
    return readBank(bytes.data(), bytes.size(), content, problem);
}

TEST(FmodBankFormat, WhatTheWriterWritesTheReaderTakesBack) {
    const BankContent written = smallBank();
    const std::vector<uint8_t> bytes = writeBank(written);
    BankContent read;
    std::string problem;
    // The problem text is streamed on failure so the reader's reason shows in the test output.
    ASSERT_EQ(readBank(bytes.data(), bytes.size(), read, &problem), FMOD_OK) << problem;
    EXPECT_EQ(read.keyDigest, written.keyDigest);
    EXPECT_EQ(read.identity, written.identity);
    EXPECT_EQ(read.strings, written.strings);
    ASSERT_EQ(read.buses.size(), 2u);
    EXPECT_EQ(read.buses[1].parent, 0);
    EXPECT_EQ(read.buses[1].volume, 0.5f);
    ASSERT_EQ(read.events.size(), 1u);
    EXPECT_EQ(read.events[0].parameters[0].labels, (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(read.events[0].instruments[1].programmer);
    EXPECT_EQ(read.paths.size(), 4u);
    ASSERT_EQ(read.samples.size(), 1u);
    EXPECT_EQ(read.samples[0].format.frames, 4u);
    // Positions 3 and 2 of the mono block hold the last two frames written, so the exact 16-bit
    // values come back, the extreme 32767 included.
    EXPECT_EQ(sampleValue(read.samples[0].block.data(), 1, 3, 0), 32767);
    EXPECT_EQ(sampleValue(read.samples[0].block.data(), 1, 2, 0), -1000);
}

TEST(FmodBankFormat, ABankCutAnywhereIsRefused) {
    const std::vector<uint8_t> bytes = writeBank(smallBank());
    // Every proper prefix is tried, from empty to one byte short. The full length is left out
    // because it would read fine.
    for (size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        const FMOD_RESULT result = read(cut);
        // The first four bytes decide whether it is a bank at all.
        EXPECT_EQ(result, length < 4 ? FMOD_ERR_FORMAT : FMOD_ERR_FILE_BAD) << "cut at " << length;
    }
}

TEST(FmodBankFormat, DamagedContentIsRefusedWithWhatWasWrong) {
    struct Case {
        const char* name;
        std::function<void(BankContent&)> damage;
        const char* problem;
    };
    // Made once, and copied into the one lambda that captures it with [=].
    const float notANumber = std::nanf("");
    // Each case damages a fresh small bank, writes it and reads it back. The reader must refuse
    // with FMOD_ERR_FILE_BAD and a problem text that holds the case's phrase. The last case also
    // clears VCAs and events, since both point at bus indices; left in, they would fail on those
    // indices rather than on the missing master bus.
    const Case cases[] = {
        {"a parent after its child", [](BankContent& c) { c.buses[0].parent = 1; }, "parent"},
        {"a second root", [](BankContent& c) { c.buses[1].parent = -1; }, "parent"},
        {"a bus listed twice", [](BankContent& c) { c.buses[1].id = c.buses[0].id; }, "bus listed twice"},
        {"a negative volume", [](BankContent& c) { c.buses[1].volume = -1.0f; }, "out of range"},
        {"a volume that is not a number", [=](BankContent& c) { c.events[0].volume = notANumber; }, "finite"},
        {"a VCA bus beyond the table", [](BankContent& c) { c.vcas[0].buses = {2}; }, "VCA bus"},
        {"an event bus beyond the table", [](BankContent& c) { c.events[0].bus = 5; }, "event bus"},
        {"unknown event flags", [](BankContent& c) { c.events[0].flags = 8; }, "flags"},
        {"a zero minimum distance", [](BankContent& c) { c.events[0].minDistance = 0.0f; }, "distances"},
        {"a maximum below the minimum", [](BankContent& c) { c.events[0].maxDistance = 0.5f; }, "distances"},
        {"a string index beyond the table", [](BankContent& c) { c.events[0].instruments[0].text = 99; },
         "instrument text"},
        {"a default outside the range", [](BankContent& c) { c.globalParameters[0].defaultValue = 2.0f; },
         "default"},
        {"labels beyond the range", [](BankContent& c) { c.events[0].parameters[0].maximum = 0.0f; },
         "labels"},
        {"a parameter named twice",
         [](BankContent& c) { c.events[0].parameters.push_back(c.events[0].parameters[0]); }, "named twice"},
        {"an event listed twice", [](BankContent& c) { c.events.push_back(c.events[0]); },
         "event listed twice"},
        {"a path listed twice", [](BankContent& c) { c.paths.push_back(c.paths[0]); }, "path listed twice"},
        {"an audio sample beyond the table", [](BankContent& c) { c.audio[0].sample = 1; }, "audio sample"},
        {"an audio key listed twice", [](BankContent& c) { c.audio.push_back(c.audio[0]); }, "audio key"},
        {"a string holding a NUL byte", [](BankContent& c) { c.strings[0] = std::string("a\0b", 3); }, "NUL"},
        {"a sample of three channels", [](BankContent& c) { c.samples[0].block[4] = 3; }, "sample block"},
        {"a sample rate of zero", [](BankContent& c) { std::memset(&c.samples[0].block[8], 0, 4); },
         "sample block"},
        {"a sample longer than its frames", [](BankContent& c) { c.samples[0].block.push_back(0); },
         "sample block"},
        {"a structure without buses",
         [](BankContent& c) { c.buses.clear(), c.vcas.clear(), c.events.clear(); }, "master bus"},
    };
    // A fresh bank for each case, so damage never carries from one case to the next.
    for (const Case& test : cases) {
        BankContent content = smallBank();
        test.damage(content);
        std::string problem;
        EXPECT_EQ(read(writeBank(content), &problem), FMOD_ERR_FILE_BAD) << test.name;
        EXPECT_NE(problem.find(test.problem), std::string::npos) << test.name << ": " << problem;
        // Every problem text also says where in the bytes the reader stopped.
        EXPECT_NE(problem.find("at offset"), std::string::npos) << test.name << ": " << problem;
    }
}

TEST(FmodBankFormat, TheHeaderDecidesWhatTheFileIs) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        FMOD_RESULT result;
    };
    // Each case changes one byte of a freshly written bank. Byte 0 gives FMOD_ERR_FORMAT and byte
    // 4 gives FMOD_ERR_VERSION. Bytes 48, 52 and 56 are, by the case names, the parts mask, the
    // chunk count and the first chunk tag, and each gives FMOD_ERR_FILE_BAD. Declaring only
    // BankPartStructure leaves the written chunks of the other parts undeclared.
    const Case cases[] = {
        {"another magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, FMOD_ERR_FORMAT},
        {"another format version", [](std::vector<uint8_t>& b) { b[4] = 2; }, FMOD_ERR_VERSION},
        {"no parts", [](std::vector<uint8_t>& b) { b[48] = 0; }, FMOD_ERR_FILE_BAD},
        {"an unknown part", [](std::vector<uint8_t>& b) { b[48] |= 8; }, FMOD_ERR_FILE_BAD},
        {"a chunk of a part not declared", [](std::vector<uint8_t>& b) { b[48] = BankPartStructure; },
         FMOD_ERR_FILE_BAD},
        {"one chunk more than there are", [](std::vector<uint8_t>& b) { ++b[52]; }, FMOD_ERR_FILE_BAD},
        {"one chunk fewer", [](std::vector<uint8_t>& b) { --b[52]; }, FMOD_ERR_FILE_BAD},
        {"bytes after the last chunk", [](std::vector<uint8_t>& b) { b.push_back(0); }, FMOD_ERR_FILE_BAD},
        {"an unknown chunk", [](std::vector<uint8_t>& b) { b[56] = 'Q'; }, FMOD_ERR_FILE_BAD},
    };
    for (const Case& test : cases) {
        std::vector<uint8_t> bytes = writeBank(smallBank());
        test.change(bytes);
        EXPECT_EQ(read(bytes), test.result) << test.name;
    }
}

TEST(FmodBankFormat, EachPartStandsAlone) {
    // Each of the three parts alone, plus structure and audio together without the paths.
    const uint32_t parts[] = {BankPartStructure, BankPartPaths, BankPartAudio,
                              BankPartStructure | BankPartAudio};
    for (uint32_t part : parts) {
        BankContent content = smallBank();
        content.parts = part;
        BankContent read;
        const std::vector<uint8_t> bytes = writeBank(content);
        ASSERT_EQ(readBank(bytes.data(), bytes.size(), read, nullptr), FMOD_OK) << part;
        // A part that is left out must read back empty, and a part that is put in must not.
        EXPECT_EQ(read.events.empty(), (part & BankPartStructure) == 0);
        EXPECT_EQ(read.paths.empty(), (part & BankPartPaths) == 0);
        EXPECT_EQ(read.samples.empty(), (part & BankPartAudio) == 0);
    }
}

TEST(FmodDigest, IsSha256AndKeepsItsUsesApart) {
    // Formats the digest as lower-case hex, two digits per byte.
    auto hex = [](const Digest& digest) {
        std::string text;
        for (uint8_t byte : digest) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", byte);
            text += pair;
        }
        return text;
    };
    // These are well-known SHA-256 test vectors. Padding adds a 1 bit and an 8-byte length, so the
    // 56-byte message needs 56 + 1 + 8 = 65 bytes, more than one 64-byte block. That makes it a
    // test of the two-block path.
    EXPECT_EQ(hex(sha256("", 0)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(sha256("abc", 3)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(hex(sha256(twoBlocks.data(), twoBlocks.size())),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // keyDigest is not the bare SHA-256 of its text, and the path and bank identities of one text
    // differ, so a value made for one use never equals another use's. The same path always gives
    // the same identity.
    EXPECT_NE(keyDigest("bus:/"), sha256("bus:/", 5));
    EXPECT_NE(pathIdentity("a"), bankIdentity("a"));
    EXPECT_EQ(pathIdentity("bus:/sfx"), pathIdentity("bus:/sfx"));
}

} // namespace

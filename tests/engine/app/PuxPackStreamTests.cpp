// Streaming entries for the sound system: reads of odd sizes and seeks back and forth give the
// same bytes as a whole load, a stream stops at its entry's end, and without packs the loose
// file is streamed.
#include "PackTestSupport.h"

namespace {

// Builds the bytes from a fixed seed with one multiply-add step per byte, keeping bits 16 to 23 of
// the state. Every run gets the same content, and a read from a wrong offset would almost surely
// differ from the expected substring.
std::string patterned(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = char(state >> 16);
    }
    return bytes;
}

// Reads count bytes from the handle's current place.
std::string readBytes(PuxPackFileHandle* handle, uint32_t count) {
    // The buffer is sized to count and then cut to got. At the entry's end this returns only the
    // bytes delivered, so a request for 100 bytes with 10 left gives 10 and a later request gives
    // "".
    std::string out(count, '\0');
    uint32_t got = 0;
    EXPECT_EQ(PuxPackFileRead(handle, out.data(), count, &got), 0);
    out.resize(got);
    return out;
}

} // namespace

TEST_F(PackTest, StreamedEntryEqualsTheLoadedBytes) {
    // The sound is 102400 bytes, more than all the reads below, so none of them reaches the end by
    // accident.
    const std::string sound = patterned(100 * 1024);
    std::string longName = std::string(280, 'x') + ".bank";
    // Entries sit before and after the sound, so a stream that ran past its range would pull in
    // "ahead" or "tail" bytes. The long name is 285 characters.
    folder.write("Gloamrun.puxpack1",
                 makePack({{"before.bin", "ahead"}, {"Music.bank", sound}, {longName, "tail"}}));
    ASSERT_FALSE(PuxIsError(open("Gloamrun.puxpack1")));
    // The stored name is "Music.bank", but the lookups here use other cases, so names are matched
    // without regard to case.
    ASSERT_EQ(load("music.bank"), sound);

    uint32_t size = 0;
    PuxPackFileHandle* handle = nullptr;
    ASSERT_EQ(PuxPackFileOpen("MUSIC.bank", &size, &handle, nullptr), 0);
    EXPECT_EQ(size, sound.size());

    std::string streamed;
    // The odd counts add up to 14441 bytes and cross several 4096-byte boundaries, yet the result
    // must still match the start of the sound.
    for (uint32_t count : {1u, 7u, 4093u, 333u, 10007u})
        streamed += readBytes(handle, count);
    EXPECT_EQ(streamed, sound.substr(0, streamed.size()));

    struct Step {
        uint32_t seek;
        uint32_t count;
    };
    // The seeks go backwards and forwards. At 102399, the last byte, a read of 5 gives one byte.
    // Seeking to 77777 and reading 22222 ends at 99999, inside the entry.
    for (Step step : {Step{50000, 999}, Step{3, 17}, Step{102399, 5}, Step{0, 1}, Step{77777, 22222}}) {
        ASSERT_EQ(PuxPackFileSeek(handle, step.seek), 0);
        std::string expected = sound.substr(step.seek, step.count);
        EXPECT_EQ(readBytes(handle, step.count), expected) << "at " << step.seek;
    }
    // Seeking to 102390 leaves 10 bytes, so a read of 100 gives those 10 and the next read gives
    // nothing.
    ASSERT_EQ(PuxPackFileSeek(handle, 102400 - 10), 0);
    EXPECT_EQ(readBytes(handle, 100), sound.substr(102390)) << "a stream stops at its entry's end";
    EXPECT_EQ(readBytes(handle, 100), "");
    EXPECT_EQ(PuxPackFileClose(handle), 0);

    ASSERT_EQ(PuxPackFileOpen(longName.c_str(), &size, &handle, nullptr), 0);
    EXPECT_EQ(readBytes(handle, 10), "tail");
    EXPECT_EQ(PuxPackFileClose(handle), 0);

    // The loose file exists, but while a pack is open the open call answers 1 and leaves the
    // handle null.
    folder.write("loose.bank", "loose");
    EXPECT_EQ(PuxPackFileOpen("loose.bank", &size, &handle, nullptr), 1)
        << "loose files are not tried with packs";
    EXPECT_EQ(handle, nullptr);
}

// No pack is opened here, so the name is looked up in the folder itself.
TEST_F(PackTest, WithoutPacksTheLooseFileIsStreamed) {
    const std::string sound = patterned(5000);
    folder.write("sounds/loose.bank", sound);
    uint32_t size = 0;
    PuxPackFileHandle* handle = nullptr;
    ASSERT_EQ(PuxPackFileOpen("sounds/loose.bank", &size, &handle, nullptr), 0);
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(readBytes(handle, 100), sound.substr(0, 100));
    // Seeking to 4990 in a 5000-byte file leaves 10 bytes for the read of 100.
    ASSERT_EQ(PuxPackFileSeek(handle, 4990), 0);
    EXPECT_EQ(readBytes(handle, 100), sound.substr(4990));
    EXPECT_EQ(PuxPackFileClose(handle), 0);

    // Each call below answers 1 for a missing file or a null name or handle, and none of them
    // crashes.
    EXPECT_EQ(PuxPackFileOpen("missing.bank", &size, &handle, nullptr), 1);
    EXPECT_EQ(PuxPackFileOpen(nullptr, &size, &handle, nullptr), 1);
    EXPECT_EQ(PuxPackFileRead(nullptr, nullptr, 0, nullptr), 1);
    EXPECT_EQ(PuxPackFileSeek(nullptr, 0), 1);
    EXPECT_EQ(PuxPackFileClose(nullptr), 1);
}

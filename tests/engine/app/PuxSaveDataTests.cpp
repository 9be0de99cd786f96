// The save-data service: slot files in both forms, the enciphered slot against the independent
// reader's expectations, status while a job waits and after a failure, copies, absolute names, and
// the threads the hooks run on.
#include "tests/engine/app/SaveFolderTest.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxNumber.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

class SaveDataTest : public SaveFolderTest {
protected:
    // A small game value, level 4 and name "Wren", used by the slot tests.
    PuxDictionary* game() {
        PuxDictionary* value = PuxNew<PuxDictionary>();
        value->set(text("level"), PuxNumberWithInt(4));
        value->set(text("name"), text("Wren"));
        return value;
    }
    // Copies the string into new data of the same length; an embedded zero is kept.
    PuxData* bytes(const std::string& content) {
        PuxData* data = PuxDataWithLength(uint32_t(content.size()));
        std::memcpy(data->bytes, content.data(), content.size());
        return data;
    }
};

// A slot saved without a key is written as text with no braces. Saving without a thumbnail deletes
// the slot's old picture, so loading gives a null thumbnail.
TEST_F(SaveDataTest, PlainSlotIsTextWithoutBracesAndDropsTheOldThumbnail) {
    folder.write("Savegame2.png", "old picture");
    EXPECT_EQ(service->saveGame(text("Savegame"), 2, game(), nullptr, nullptr), 0);
    // waitUntilIdle answers false here, after jobs that succeed. The failing cases below expect
    // true.
    EXPECT_FALSE(service->waitUntilIdle());
    const std::string written = folder.read("Savegame2.save");
    EXPECT_EQ(written.find('{'), std::string::npos) << written;
    EXPECT_NE(written.find("level"), std::string::npos);
    EXPECT_FALSE(exists("Savegame2.png"));

    PuxData* thumbnail = nullptr;
    PuxObject* read = service->loadGame(text("Savegame"), 2, &thumbnail, nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<PuxDictionary*>(read)->intForKey("level", 0), 4);
    EXPECT_EQ(thumbnail, nullptr);
}

// With a key record the slot is enciphered in 8-byte blocks and does not start with the plain
// header. The thumbnail is stored as given.
TEST_F(SaveDataTest, EnciphersTheBinaryFormAndFailsWithAnotherRecord) {
    EXPECT_EQ(service->saveGame(text("Savegame"), 1, game(), bytes("PNG!"), &first), 0);
    service->waitUntilIdle();
    const std::string stored = folder.read("Savegame1.save");
    EXPECT_EQ(stored.size() % 8, 0u);
    EXPECT_NE(stored.substr(0, 4), std::string("\x01\x02\x03\x04", 4));
    EXPECT_EQ(folder.read("Savegame1.png"), "PNG!");

    // Loading with the same record gives back the deciphered bytes, which begin with the fixed
    // 8-byte header.
    PuxData* plain = service->loadData(text("Savegame1.save"), &first);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain->bytes), 8),
              std::string("\x01\x02\x03\x04\x01\x00\x00\x00", 8));

    // Another record does not decipher the file (its checksum fails). Without a record the raw
    // enciphered bytes go to the text reader, which can take random bytes for a value, so that
    // case is not a dependable refusal.
    hooks.taken();
    EXPECT_EQ(service->loadGame(text("Savegame"), 1, nullptr, &second), nullptr);
    const auto calls = hooks.taken();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].what, "failed");

    int status = 0;
    const std::string report =
        RunSaveFilesReader("--key " + KeyRecordHex(first) + " " + (folder / "Savegame1.save"), &status);
    ASSERT_EQ(status, 0) << report;
    EXPECT_NE(report.find("\"plaintext\": \"0102030401000000"), std::string::npos) << report;
    EXPECT_NE(report.find("\"level\": 4"), std::string::npos) << report;
    EXPECT_NE(report.find("\"name\": \"Wren\""), std::string::npos) << report;
    // The separate reader must also refuse the other record.
    RunSaveFilesReader("--key " + KeyRecordHex(second) + " " + (folder / "Savegame1.save"), &status);
    EXPECT_EQ(status, 1);

    PuxData* thumbnail = nullptr;
    ASSERT_NE(service->loadGame(text("Savegame"), 1, &thumbnail, &first), nullptr);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(thumbnail->bytes), thumbnail->length), "PNG!");
}

// Holds the worker inside its first job until the test opens the gate.
class GateHooks : public PuxSaveDataHooks {
public:
    // The predicate guards against spurious wakeups and lets the job through at once if release
    // came first.
    void saveDataBegan() override {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return open; });
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }

private:
    // Guards open and pairs with changed.
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
};

// The status is 0 while idle, 1 while a job is queued or held, and 2 after a failure.
// lastError(false) only looks at the error, while lastError(true) returns it and resets the status
// to 0.
TEST_F(SaveDataTest, StatusWhileAJobWaitsAndAfterAFailure) {
    GateHooks gate;
    PuxSaveData held(&gate);
    EXPECT_EQ(held.status(), 0);
    // A folder where the file should be makes the write fail.
    mkdir((folder / "blocked.save").c_str(), 0700);
    EXPECT_EQ(held.saveData(text("blocked.save"), bytes("x"), nullptr), 0);
    EXPECT_EQ(held.saveData(text("fine.save"), bytes("y"), nullptr), 0);
    EXPECT_EQ(held.status(), 1);
    gate.release();
    EXPECT_TRUE(held.waitUntilIdle());
    EXPECT_EQ(held.status(), 2);
    EXPECT_EQ(folder.read("fine.save"), "y");
    PuxObject* failure = held.lastError(false);
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(PuxIsError(failure));
    EXPECT_EQ(held.status(), 2);
    EXPECT_EQ(held.lastError(true), failure);
    EXPECT_EQ(held.status(), 0);
    EXPECT_EQ(held.lastError(false), nullptr);
}

TEST_F(SaveDataTest, CopiesSlotsAndTheirPictures) {
    // Copying a slot onto itself answers 0 and leaves the status at 0. A null base name answers 1.
    EXPECT_EQ(service->copyGame(text("Savegame"), 3, 3), 0);
    EXPECT_EQ(service->copyGame(nullptr, 1, 2), 1);
    EXPECT_EQ(service->status(), 0);

    folder.write("Savegame1.save", "level: 1\r\n");
    folder.write("Savegame1.png", "first picture");
    folder.write("Savegame2.save", "level: 2\r\n");
    folder.write("Savegame2.png", "second picture");
    folder.write("Savegame3.png", "third picture");
    // The target's own picture is replaced by the source's.
    EXPECT_EQ(service->copyGame(text("Savegame"), 1, 3), 0);
    service->waitUntilIdle();
    EXPECT_EQ(folder.read("Savegame3.save"), "level: 1\r\n");
    EXPECT_EQ(folder.read("Savegame3.png"), "first picture");

    // A source without a picture leaves the target without one, not with its old one.
    std::remove((folder / "Savegame1.png").c_str());
    EXPECT_EQ(service->copyGame(text("Savegame"), 1, 2), 0);
    EXPECT_FALSE(service->waitUntilIdle());
    EXPECT_EQ(folder.read("Savegame2.save"), "level: 1\r\n");
    EXPECT_FALSE(exists("Savegame2.png"));

    // A missing source fails the job.
    EXPECT_EQ(service->copyGame(text("Savegame"), 7, 2), 0);
    EXPECT_TRUE(service->waitUntilIdle());
    EXPECT_EQ(service->status(), 2);
}

// A folder at the picture's path fails only the picture. The slot file is still written, and the
// error names the picture.
TEST_F(SaveDataTest, AThumbnailThatCannotBeWrittenLeavesTheSlotAndAnError) {
    mkdir((folder / "Savegame5.png").c_str(), 0700);
    EXPECT_EQ(service->saveGame(text("Savegame"), 5, game(), bytes("PNG"), nullptr), 0);
    EXPECT_TRUE(service->waitUntilIdle());
    EXPECT_EQ(service->status(), 2);
    EXPECT_TRUE(exists("Savegame5.save"));
    PuxObject* failure = service->lastError(true);
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(std::string(PuxErrorMessage(failure)).find("Savegame5.png"), std::string::npos);
}

TEST_F(SaveDataTest, AbsoluteBaseNamesWriteNothing) {
    // Both drive-letter and rooted names are refused at once with an error, and no file names are
    // built for them.
    for (const char* base : {"C:/x", "/x"}) {
        app.errors.clear();
        EXPECT_EQ(service->saveGame(text(base), 1, game(), nullptr, nullptr), 1) << base;
        ASSERT_FALSE(app.errors.empty()) << base;
        EXPECT_NE(app.errors.back().find("Absolute paths are not supported for save game filenames"),
                  std::string::npos);
        EXPECT_EQ(PuxSaveData::slotFileNames(text(base), 1, nullptr), nullptr);
    }
    service->waitUntilIdle();
    EXPECT_FALSE(PuxFileExists("/x1.save"));
}

// The job hooks run on one worker thread, not on the caller. The load and exists calls report on
// the caller's thread, six calls in all.
TEST_F(SaveDataTest, JobHooksRunOnTheWorkerAndReadHooksOnTheCaller) {
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_EQ(service->saveDictionary(text("values.txt"), game(), nullptr, false, true), 0);
    service->waitUntilIdle();
    auto calls = hooks.taken();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "began");
    EXPECT_EQ(calls[1].what, "succeeded");
    EXPECT_NE(calls[0].thread, caller);
    EXPECT_EQ(calls[0].thread, calls[1].thread);

    ASSERT_NE(service->loadDictionary(text("values.txt"), nullptr), nullptr);
    EXPECT_TRUE(service->fileExists(text("values.txt")));
    EXPECT_FALSE(service->slotExists(text("Savegame"), 9));
    calls = hooks.taken();
    ASSERT_EQ(calls.size(), 6u);
    for (const auto& call : calls)
        EXPECT_EQ(call.thread, caller) << call.what;
}

// The value is copied when the job is queued, so changing it afterwards still saves level 4. A
// null name or null data answers 1.
TEST_F(SaveDataTest, SavedDictionaryIsACopyMadeWhenQueued) {
    PuxDictionary* value = game();
    EXPECT_EQ(service->saveDictionary(text("copy.txt"), value, nullptr, false, false), 0);
    value->set(text("level"), PuxNumberWithInt(99));
    service->waitUntilIdle();
    PuxObject* read = service->loadDictionary(text("copy.txt"), nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<PuxDictionary*>(read)->intForKey("level", 0), 4);
    EXPECT_EQ(service->saveDictionary(nullptr, value, nullptr, false, false), 1);
    EXPECT_EQ(service->saveData(text("x"), nullptr, nullptr), 1);
}

// The fixture picture is saved with a key. The reader must still find it a valid PNG, so
// thumbnails are not enciphered.
TEST_F(SaveDataTest, ThumbnailsAreStoredAsGivenAndReadAsPng) {
    const std::string picture = [] {
        FILE* file = std::fopen(GLOAMRUN_FIXTURES "/textures/box.png", "rb");
        std::string bytes;
        if (file == nullptr) return bytes;
        char buffer[4096];
        size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, count);
        std::fclose(file);
        return bytes;
    }();
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(service->saveGame(text("Savegame"), 4, game(), bytes(picture), &first), 0);
    service->waitUntilIdle();
    int status = 0;
    std::string report = RunSaveFilesReader("--png " + (folder / "Savegame4.png"), &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("IHDR"), std::string::npos);

    std::string damaged = picture;
    // Flipping one bit at byte 20 must make the reader reject the picture.
    damaged[20] = char(damaged[20] ^ 1);
    folder.write("damaged.png", damaged);
    report = RunSaveFilesReader("--png " + (folder / "damaged.png"), &status);
    EXPECT_EQ(status, 1) << report;
}

} // namespace

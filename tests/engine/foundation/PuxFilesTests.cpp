// Whole-file strings, data and lines in a temporary folder, and (below) dictionary files in
// both forms, plain and enciphered.
#include "RecordingApp.h"
#include "TemporaryFolder.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCipher.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxFiles.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

PuxData* dataOf(const std::string& bytes) {
    PuxData* data = PuxDataWithLength(uint32_t(bytes.size()));
    if (data != nullptr && !bytes.empty()) std::memcpy(data->bytes, bytes.data(), bytes.size());
    return data;
}

std::vector<std::string> textsOf(PuxArray<PuxString*>* array) {
    std::vector<std::string> texts;
    for (PuxString* string : *array)
        texts.push_back(string->cString());
    return texts;
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        ASSERT_FALSE(folder.path.empty());
    }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    PuxString* pathOf(const std::string& name) { return PuxNew<PuxString>((folder / name).c_str()); }

    TemporaryFolder folder;
    RecordingApp app;
};

TEST_F(FilesTest, AppendingStringsAndData) {
    PuxString* path = pathOf("log.txt");
    EXPECT_TRUE(PuxAppendStringToFile(path, PuxNew<PuxString>("one\r\n")));
    EXPECT_TRUE(PuxAppendDataObjectToFile(path, dataOf(std::string("t\0o", 3))));
    EXPECT_TRUE(PuxAppendDataObjectToFile(path, PuxNew<PuxData>()));
    EXPECT_EQ(folder.read("log.txt"), std::string("one\r\nt\0o", 8));

    EXPECT_FALSE(PuxAppendStringToFile(path, nullptr));
    EXPECT_FALSE(PuxAppendStringToFile(nullptr, PuxNew<PuxString>("x")));
    EXPECT_FALSE(PuxAppendDataObjectToFile(path, nullptr));
    EXPECT_FALSE(PuxAppendDataObjectToFile(pathOf("no/folder.txt"), dataOf("x")));
}

TEST_F(FilesTest, WritingAndReadingStringsDataAndLines) {
    PuxString* path = pathOf("notes.txt");
    ASSERT_TRUE(PuxSaveStringToFile(path, PuxNew<PuxString>("first\r\nsecond\nthird"), nullptr));
    EXPECT_EQ(folder.read("notes.txt"), "first\r\nsecond\nthird");
    EXPECT_STREQ(PuxLoadStringFromFile(path)->cString(), "first\r\nsecond\nthird");
    EXPECT_EQ(textsOf(PuxLoadLinesFromFile(path)), (std::vector<std::string>{"first", "second", "third"}));

    ASSERT_TRUE(PuxWriteDataToFile(path, dataOf("replaced"), nullptr));
    EXPECT_EQ(folder.read("notes.txt"), "replaced");
    ASSERT_TRUE(PuxWriteDataToFile(path, PuxNew<PuxData>(), nullptr)) << "empty data makes an empty file";
    EXPECT_EQ(folder.read("notes.txt"), "");

    EXPECT_FALSE(PuxWriteDataToFile(path, nullptr, nullptr));
    EXPECT_FALSE(PuxWriteDataToFile(nullptr, dataOf("x"), nullptr));
    EXPECT_FALSE(PuxSaveStringToFile(path, nullptr, nullptr));

    PuxString* missing = pathOf("missing.txt");
    EXPECT_EQ(PuxLoadStringFromFile(missing), nullptr);
    PuxArray<PuxString*>* noLines = PuxLoadLinesFromFile(missing);
    ASSERT_NE(noLines, nullptr);
    EXPECT_EQ(noLines->count(), 0);
    EXPECT_EQ(app.warnings.size(), 2u);
}

TEST_F(FilesTest, EncipheredStringsReadBackOnlyWithTheirKey) {
    PuxCipherKey key{};
    for (int index = 0; index < 16; ++index)
        key.bytes[index] = uint8_t(3 * index + 1);
    key.bytes[PuxCipherKeyModeIndex] = 0;
    PuxString* path = pathOf("secret.dat");
    ASSERT_TRUE(PuxSaveStringToFile(path, PuxNew<PuxString>("the hidden door"), &key));
    EXPECT_EQ(folder.read("secret.dat").find("hidden"), std::string::npos);
    PuxData* plain = PuxLoadDataFromFile(path, &key, 0, -1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain->bytes), plain->length), "the hidden door");
}

TEST_F(FilesTest, LoadDataWithExtensionReadsTheSiblingFile) {
    folder.write("maps/level.bin", "0123456789");
    PuxString* source = pathOf("maps/level.tmx");
    PuxData* part = source->loadDataWithExtension(PuxNew<PuxString>(".bin"), 2, 3);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(part->bytes), part->length), "234");
    EXPECT_EQ(source->loadDataWithExtension(PuxNew<PuxString>(".none"), 0, -1), nullptr);
}

} // namespace

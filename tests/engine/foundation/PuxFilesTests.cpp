// Whole-file strings, data and lines in a temporary folder, and (below) dictionary files in
// both forms, plain and enciphered.
#include "tests/support/RecordingApp.h"
#include "tests/support/TemporaryFolder.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCipher.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxFiles.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Makes a PuxData of the string's length and copies the bytes in, embedded zeros included; for an
// empty string the copy is skipped.
PuxData* filesDataOf(const std::string& bytes) {
    PuxData* data = PuxDataWithLength(uint32_t(bytes.size()));
    if (data != nullptr && !bytes.empty()) std::memcpy(data->bytes, bytes.data(), bytes.size());
    return data;
}

// Copies each element's text into a std::string, so whole lists can be compared with EXPECT_EQ.
std::vector<std::string> textsOf(PuxArray<PuxString*>* array) {
    std::vector<std::string> texts;
    for (PuxString* string : *array)
        texts.push_back(string->cString());
    return texts;
}

// The names in a folder, sorted: what a replacement may have left behind shows here.
std::vector<std::string> namesIn(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    // Sorted because directory order is not fixed and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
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
    // The string's CR LF is written as is, with no change of line ending.
    EXPECT_TRUE(PuxAppendStringToFile(path, PuxNew<PuxString>("one\r\n")));
    EXPECT_TRUE(PuxAppendDataObjectToFile(path, filesDataOf(std::string("t\0o", 3))));
    // Empty data appends nothing and still counts as success.
    EXPECT_TRUE(PuxAppendDataObjectToFile(path, PuxNew<PuxData>()));
    // 5 bytes of string plus 3 of data give 8, with the zero byte among them.
    EXPECT_EQ(folder.read("log.txt"), std::string("one\r\nt\0o", 8));

    EXPECT_FALSE(PuxAppendStringToFile(path, nullptr));
    EXPECT_FALSE(PuxAppendStringToFile(nullptr, PuxNew<PuxString>("x")));
    EXPECT_FALSE(PuxAppendDataObjectToFile(path, nullptr));
    // A path inside a missing folder is refused; the folder is not made.
    EXPECT_FALSE(PuxAppendDataObjectToFile(pathOf("no/folder.txt"), filesDataOf("x")));
}

TEST_F(FilesTest, WritingAndReadingStringsDataAndLines) {
    PuxString* path = pathOf("notes.txt");
    // Saving a string stores its bytes unchanged, mixed line endings included.
    ASSERT_TRUE(PuxSaveStringToFile(path, PuxNew<PuxString>("first\r\nsecond\nthird"), nullptr));
    EXPECT_EQ(folder.read("notes.txt"), "first\r\nsecond\nthird");
    EXPECT_STREQ(PuxLoadStringFromFile(path)->cString(), "first\r\nsecond\nthird");
    // Lines split at both CR LF and LF with the endings dropped, and the last line counts though
    // no ending closes it.
    EXPECT_EQ(textsOf(PuxLoadLinesFromFile(path)), (std::vector<std::string>{"first", "second", "third"}));

    // Writing data replaces the whole file: the 8-byte write leaves no trace of the 19 bytes
    // before it.
    ASSERT_TRUE(PuxWriteDataToFile(path, filesDataOf("replaced"), nullptr));
    EXPECT_EQ(folder.read("notes.txt"), "replaced");
    ASSERT_TRUE(PuxWriteDataToFile(path, PuxNew<PuxData>(), nullptr)) << "empty data makes an empty file";
    EXPECT_EQ(folder.read("notes.txt"), "");

    EXPECT_FALSE(PuxWriteDataToFile(path, nullptr, nullptr));
    EXPECT_FALSE(PuxWriteDataToFile(nullptr, filesDataOf("x"), nullptr));
    EXPECT_FALSE(PuxSaveStringToFile(path, nullptr, nullptr));

    PuxString* missing = pathOf("missing.txt");
    EXPECT_EQ(PuxLoadStringFromFile(missing), nullptr);
    // For a missing file the line loader gives an empty array, not null, while the string loader
    // gives null.
    PuxArray<PuxString*>* noLines = PuxLoadLinesFromFile(missing);
    ASSERT_NE(noLines, nullptr);
    EXPECT_EQ(noLines->count(), 0);
    EXPECT_EQ(app.warnings.size(), 2u);
}

// The string members: a file written, appended to and read back, with nothing left beside it.
TEST_F(FilesTest, StringsWriteAppendAndReadTheirFiles) {
    PuxString* path = pathOf("story.txt");
    // writeToFile replaces the file's contents, and appendToFile adds to the end.
    ASSERT_TRUE(PuxNew<PuxString>("first line\r\n")->writeToFile(path));
    EXPECT_TRUE(PuxNew<PuxString>("second")->appendToFile(path));
    EXPECT_STREQ(PuxStringWithContentsOfFile(path)->cString(), "first line\r\nsecond");

    ASSERT_TRUE(PuxNew<PuxString>("short")->writeToFile(path)) << "a shorter text replaces the file";
    EXPECT_EQ(folder.read("story.txt"), "short");
    // A string with no text writes an empty file, and appending it to a missing path creates an
    // empty file.
    ASSERT_TRUE(PuxString::mutableCopy(nullptr)->writeToFile(path)) << "a string without text";
    EXPECT_EQ(folder.read("story.txt"), "");
    EXPECT_TRUE(PuxString::mutableCopy(nullptr)->appendToFile(pathOf("new.txt")));
    EXPECT_EQ(folder.read("new.txt"), "");

    // Only the two written files remain, so neither member left a temporary file beside them.
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"new.txt", "story.txt"}));
    EXPECT_TRUE(app.warnings.empty());
}

// Paths that cannot be read: null with the reader's warning. A folder can be neither replaced
// nor appended to, and stays as it was; a missing file is created by both writers.
TEST_F(FilesTest, StringFileMembersOnPathsThatCannotBeRead) {
    folder.write("shelf/kept.txt", "kept");
    struct Case {
        const char* name;
        std::string path;
        // Whether both writers are expected to succeed on the path.
        bool writable;
    };
    const Case cases[] = {
        {"missing file", folder / "missing.txt", true},
        {"folder", folder / "shelf", false},
        {"folder with a separator", folder / "shelf/", false},
        {"file in a missing folder", folder / "none/missing.txt", false},
    };
    for (const Case& c : cases) {
        // Cleared per case, so each case's single reader warning is compared alone.
        app.warnings.clear();
        PuxString* path = PuxNew<PuxString>(c.path.c_str());
        EXPECT_EQ(PuxStringWithContentsOfFile(path), nullptr) << c.name;
        // "Can't open file" is the warning for all four kinds of path, folders included.
        EXPECT_EQ(app.warnings, (std::vector<std::string>{"Can't open file '" + c.path + "'"})) << c.name;
        EXPECT_EQ(PuxNew<PuxString>("text")->writeToFile(path), c.writable) << c.name;
        EXPECT_EQ(PuxNew<PuxString>("more")->appendToFile(path), c.writable) << c.name;
        if (c.writable) {
            // The write made the file and the append extended it: "text" then "more".
            EXPECT_STREQ(PuxStringWithContentsOfFile(path)->cString(), "textmore") << c.name;
        }
    }
    // Only the writable case left a file; the folder cases created nothing.
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"missing.txt", "shelf"}));
    EXPECT_EQ(namesIn(folder / "shelf"), (std::vector<std::string>{"kept.txt"}));
    // The folder's file was neither replaced nor appended to.
    EXPECT_EQ(folder.read("shelf/kept.txt"), "kept");

    // A null path gives null from the reader and false from both writers.
    EXPECT_EQ(PuxStringWithContentsOfFile(nullptr), nullptr);
    EXPECT_FALSE(PuxNew<PuxString>("text")->writeToFile(nullptr));
    EXPECT_FALSE(PuxNew<PuxString>("text")->appendToFile(nullptr));
}

TEST_F(FilesTest, EncipheredStringsReadBackOnlyWithTheirKey) {
    // Key bytes run 1, 4, 7, ... (3 × index + 1), and the mode byte is then set to 0.
    PuxCipherKey key{};
    for (int index = 0; index < 16; ++index)
        key.bytes[index] = uint8_t(3 * index + 1);
    key.bytes[PuxCipherKeyModeIndex] = 0;
    PuxString* path = pathOf("secret.dat");
    ASSERT_TRUE(PuxSaveStringToFile(path, PuxNew<PuxString>("the hidden door"), &key));
    EXPECT_EQ(folder.read("secret.dat").find("hidden"), std::string::npos);
    // The data loader with the same key reads back what the string saver enciphered.
    PuxData* plain = PuxLoadDataFromFile(path, &key, 0, -1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain->bytes), plain->length), "the hidden door");
}

TEST_F(FilesTest, LoadDataWithExtensionReadsTheSiblingFile) {
    folder.write("maps/level.bin", "0123456789");
    // level.tmx itself does not exist; only its sibling with the .bin extension was written.
    PuxString* source = pathOf("maps/level.tmx");
    // The extension replaces ".tmx", and offset 2 with length 3 of "0123456789" gives "234".
    PuxData* part = source->loadDataWithExtension(PuxNew<PuxString>(".bin"), 2, 3);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(part->bytes), part->length), "234");
    EXPECT_EQ(source->loadDataWithExtension(PuxNew<PuxString>(".none"), 0, -1), nullptr);
}

// Like the key above but stepping by 5 from first: keyWithMode(21, m) starts 21, 26, 31, and the
// mode byte is set last.
PuxCipherKey keyWithMode(uint8_t first, uint8_t mode) {
    PuxCipherKey key{};
    for (int index = 0; index < 16; ++index)
        key.bytes[index] = uint8_t(first + 5 * index);
    key.bytes[PuxCipherKeyModeIndex] = mode;
    return key;
}

// A save-like dictionary with a nested dictionary, an array, text, integer and float values.
PuxDictionary* sampleDictionary() {
    PuxDictionary* dictionary = PuxNew<PuxDictionary>();
    dictionary->set(PuxStringIntern("name"), PuxNew<PuxString>("hero"));
    dictionary->setIntForKey("hp", 12);
    dictionary->setFloatForKey("speed", 2.5f);
    PuxArray<PuxObject*>* items = PuxNew<PuxArray<PuxObject*>>();
    items->addObject(PuxNew<PuxString>("lantern"));
    items->addObject(PuxNew<PuxString>("key"));
    dictionary->set(PuxStringIntern("items"), items);
    PuxDictionary* position = PuxNew<PuxDictionary>();
    position->setIntForKey("x", 3);
    position->setIntForKey("y", -4);
    dictionary->set(PuxStringIntern("position"), position);
    return dictionary;
}

void expectSample(PuxObject* object) {
    ASSERT_NE(object, nullptr);
    // A wrong type fails at once, with the object's own text as the message.
    ASSERT_EQ(object->typeId(), PuxTypeDictionary) << object->cString();
    PuxDictionary* dictionary = static_cast<PuxDictionary*>(object);
    // Exactly five keys, so the round trip added nothing and lost nothing.
    EXPECT_EQ(dictionary->count(), 5);
    EXPECT_STREQ(dictionary->stringForKey("name", nullptr)->cString(), "hero");
    EXPECT_EQ(dictionary->intForKey("hp", 0), 12);
    EXPECT_FLOAT_EQ(dictionary->floatForKey("speed", 0), 2.5f);
    PuxArray<PuxObject*>* items = dictionary->arrayForKey("items", nullptr);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->count(), 2);
    // The second element checks that the array kept its order.
    EXPECT_STREQ(items->objectAtIndex(1)->cString(), "key");
    PuxDictionary* position = dictionary->dictionaryForKey("position", nullptr);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->intForKey("y", 0), -4);
}

TEST_F(FilesTest, DictionaryFilesRoundTripInBothFormsWithAndWithoutKeys) {
    const PuxCipherKey blockKey = keyWithMode(21, 0);
    const PuxCipherKey scramblerKey = keyWithMode(21, PuxCipherModeScrambler);
    const struct {
        const char* label;
        const PuxCipherKey* key;
    } keys[] = {{"plain", nullptr}, {"block cipher", &blockKey}, {"scrambler", &scramblerKey}};
    for (const auto& entry : keys) {
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::string(entry.label) + (binary ? ", binary form" : ", text form"));
            PuxString* path = pathOf("world.save");
            // The form is chosen only when writing; the loader below is given no form and must
            // tell it from the stored bytes.
            ASSERT_TRUE(PuxWriteDictionaryToFile(path, sampleDictionary(), entry.key, binary));
            const std::string stored = folder.read("world.save");
            if (entry.key == nullptr && binary) {
                // Without a key, the binary form begins with its four-byte mark.
                EXPECT_EQ(stored.substr(0, 4), std::string("\x01\x02\x03\x04"));
            } else if (entry.key == nullptr) {
                // The text form: no enclosing braces, lines ended with CR LF.
                EXPECT_NE(stored[0], '{');
                EXPECT_NE(stored.find("hero"), std::string::npos);
                EXPECT_NE(stored.find("\r\n"), std::string::npos);
            } else {
                // With either key, no plain word shows in either form.
                EXPECT_EQ(stored.find("hero"), std::string::npos);
                EXPECT_EQ(stored.find("lantern"), std::string::npos);
            }
            expectSample(PuxLoadDictionaryFile(path, entry.key));
        }
    }
    EXPECT_TRUE(app.warnings.empty());
}

TEST_F(FilesTest, WrongKeyOrUnreadableFilesGiveNull) {
    const PuxCipherKey key = keyWithMode(40, 0);
    const PuxCipherKey wrongKey = keyWithMode(41, 0);
    PuxString* text = pathOf("text.save");
    PuxString* binary = pathOf("binary.save");
    // Both files use mode 0; the wrong key differs from the right one by one in every non-mode
    // byte.
    ASSERT_TRUE(PuxWriteDictionaryToFile(text, sampleDictionary(), &key, false));
    ASSERT_TRUE(PuxWriteDictionaryToFile(binary, sampleDictionary(), &key, true));
    // The wrong key gives null in both forms, and silently, as the warnings check shows.
    EXPECT_EQ(PuxLoadDictionaryFile(text, &wrongKey), nullptr);
    EXPECT_EQ(PuxLoadDictionaryFile(binary, &wrongKey), nullptr);
    EXPECT_TRUE(app.warnings.empty());

    // A missing file and a null path give null as well.
    EXPECT_EQ(PuxLoadDictionaryFile(pathOf("missing.save"), nullptr), nullptr);
    EXPECT_EQ(PuxLoadDictionaryFile(nullptr, nullptr), nullptr);
    // The binary form's mark followed by bytes that are no binary form.
    folder.write("damaged.save", std::string("\x01\x02\x03\x04\xFF\xFF\xFF\xFF garbage", 17));
    // The mark alone is not enough: the bytes after it must parse, or the result is null.
    EXPECT_EQ(PuxLoadDictionaryFile(pathOf("damaged.save"), nullptr), nullptr);
}

TEST_F(FilesTest, MalformedTextGivesItsErrorAndArraysComeBackAsArrays) {
    // The array in the second line is never closed.
    folder.write("broken.json", "name = \"hero\"\r\nitems = [1, 2\r\n");
    // Malformed text gives an error object rather than null, so a caller has to test for it.
    PuxObject* broken = PuxLoadDictionaryFile(pathOf("broken.json"), nullptr);
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(PuxIsError(broken));
    EXPECT_EQ(broken->typeId(), PuxTypeError);

    folder.write("list.json", "[\"a\", \"b\", 3]");
    PuxObject* list = PuxLoadDictionaryFile(pathOf("list.json"), nullptr);
    ASSERT_NE(list, nullptr);
    // The loader returns whatever the file holds at its top level, here an array of three, not
    // only dictionaries.
    ASSERT_EQ(list->typeId(), PuxTypeArray);
    EXPECT_EQ(static_cast<PuxArray<PuxObject*>*>(list)->count(), 3);
}

TEST_F(FilesTest, LoadedDictionaryLivesInTheCallersPool) {
    PuxString* path = pathOf("pool.save");
    // The file and sampleDictionary's objects are made before the pool is pushed, so they stay out
    // of the pool counted below.
    ASSERT_TRUE(PuxWriteDictionaryToFile(path, sampleDictionary(), nullptr, true));
    PuxAutoreleasePoolPush();
    const int32_t depth = PuxAutoreleasePoolTopIndex();
    PuxObject* loaded = PuxLoadDictionaryFile(path, nullptr);
    EXPECT_EQ(PuxAutoreleasePoolTopIndex(), depth) << "the loader's own pool is gone";
    ASSERT_NE(loaded, nullptr);
    // The result is held once and listed once in the caller's pool, so popping that pool is what
    // frees it.
    EXPECT_EQ(loaded->retainCount(), 1u);
    EXPECT_EQ(PuxAutoreleasePoolCurrent()->count(), 1u) << "only the result reaches the caller's pool";
    expectSample(loaded);
    PuxAutoreleasePoolPop();
}

TEST_F(FilesTest, DictionaryThatHasNoBinaryFormWritesNothing) {
    folder.write("keep.save", "previous");
    PuxDictionary* dictionary = sampleDictionary();
    int marker = 0;
    // The pointer value is what the binary form cannot hold.
    dictionary->set(PuxStringIntern("pointer"), PuxPointerWith(&marker));
    // The write fails before touching the file, which keeps its previous bytes.
    EXPECT_FALSE(PuxWriteDictionaryToFile(pathOf("keep.save"), dictionary, nullptr, true));
    EXPECT_EQ(folder.read("keep.save"), "previous");
    // The refusal logs exactly one warning.
    EXPECT_EQ(app.warnings.size(), 1u);

    // A null dictionary or a null path is refused, and no file is made.
    EXPECT_FALSE(PuxWriteDictionaryToFile(pathOf("none.save"), nullptr, nullptr, false));
    EXPECT_FALSE(PuxWriteDictionaryToFile(nullptr, sampleDictionary(), nullptr, false));
    EXPECT_FALSE(std::filesystem::exists(folder / "none.save"));
}

} // namespace

// Opening packs and loading through them: packs written by the Python reader and by puxpack,
// patch packs overriding numbered ones, every opening error, damaged directories, language and
// image variants, hotload folders, the byte-order mark, caching and the trace messages.
#include "PackTestSupport.h"

#include "engine/app/PuxPackedFile.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace {

// compressBound gives room for the largest possible output; compress writes the real length back
// into length, and the string is cut to it.
std::string zlibCompressed(const std::string& bytes) {
    uLongf length = compressBound(uLong(bytes.size()));
    std::string out(length, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()),
             uLong(bytes.size()));
    out.resize(length);
    return out;
}

// The same bytes as a gzip stream made by the engine's own PuxData, so the language test can pack
// one entry of each format.
std::string gzipCompressed(const std::string& bytes) {
    PuxData* data = PuxDataWithLength(uint32_t(bytes.size()));
    std::memcpy(data->bytes, bytes.data(), bytes.size());
    return bytesOf(data->gzip());
}

// The running test binary's folder, found through /proc/self/exe, where the puxpack tool is looked
// for.
std::string programFolder() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

// Wraps text in single quotes for both the shell commands and the Python literals built from it.
std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

} // namespace

// Writes a first pack with the Python writer and a patch pack with the puxpack tool, then opens
// both in order so the patch pack becomes number 2.
TEST_F(PackTest, PythonPackAndToolPatchPack) {
    // 3000 bytes of index * 7 kept to its low byte, so the content is not one repeated value.
    std::string hero(3000, '\0');
    for (size_t index = 0; index < hero.size(); ++index)
        hero[index] = char(index * 7);
    folder.write("hero.bin", hero);
    std::string script = "import sys; sys.path.insert(0, " +
                         quoted(std::string(GLOAMRUN_FIXTURES) + "/../tools") +
                         "); import puxpack; puxpack.write_pack(" + quoted(folder / "Gloamrun.puxpack1") +
                         ", [('Sprites/Hero.png', open(" + quoted(folder / "hero.bin") +
                         ", 'rb').read(), 3), ('boot.sprk', b'first boot')])";
    ASSERT_EQ(std::system(("python3 -c \"" + script + "\"").c_str()), 0);
    folder.write("patch/boot.sprk", "patched boot");
    ASSERT_EQ(std::system((programFolder() + "/puxpack build " + quoted(folder / "patch") + " -o " +
                           quoted(folder / "Gloamrun.puxpack1a"))
                              .c_str()),
              0);

    ASSERT_FALSE(PuxIsError(open("Gloamrun.puxpack1")));
    ASSERT_FALSE(PuxIsError(open("Gloamrun.puxpack1a")));
    EXPECT_EQ(PuxPackFileCount(), 2);
    EXPECT_TRUE(PuxUsingPackFiles());
    // Lookup ignores case: the entry written as Sprites/Hero.png is found from SPRITES/hero.PNG
    // and loaded from sprites/HERO.png.
    PuxPackedFile* entry = PuxFindPackedFile("SPRITES/hero.PNG");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->offset, 48);
    EXPECT_EQ(entry->packNumber, 1);
    EXPECT_EQ(load("sprites/HERO.png"), hero);
    // boot.sprk is in both packs. The later-opened pack's entry replaces the first, so the patched
    // bytes load and the entry names pack 2.
    EXPECT_EQ(load("boot.sprk"), "patched boot");
    EXPECT_EQ(PuxFindPackedFile("boot.sprk")->packNumber, 2);
}

// Once a pack is open, a relative name the pack lacks is an error even when a loose file of that
// name exists; an absolute path still reads the file from disk.
TEST_F(PackTest, WithPacksOpenOnlyAbsolutePathsAndHotloadFilesBypassThem) {
    folder.write("Gloamrun.puxpack1", makePack({{"boot.sprk", "boot"}}, "guid-7"));
    folder.write("loose.txt", "loose bytes");
    folder.write("hot/a/b/hero.png", "hot hero");
    ASSERT_FALSE(PuxIsError(open("Gloamrun.puxpack1")));
    EXPECT_STREQ(PuxPackGuid()->cString(), "guid-7");

    EXPECT_EQ(load("loose.txt"), "error: Packfile data loose.txt not found.");
    EXPECT_FALSE(exists("loose.txt"));
    EXPECT_EQ(load((folder / "loose.txt").c_str()), "loose bytes");
    EXPECT_TRUE(exists((folder / "loose.txt").c_str()));

    // The folder list is split at ';' and each entry is trimmed of spaces and tabs; a missing
    // folder is reported.
    PuxSetHotloadFolders(PuxNew<PuxString>((" " + (folder / "hot") + "\t;" + (folder / "missing")).c_str()));
    EXPECT_TRUE(heard("Hotload folder " + (folder / "missing") + " doesn't exist."));
    // A file two folders deep in the hotload folder is found by its bare name, with or without its
    // extension, ahead of the packs.
    for (const char* name : {"hero.png", "hero"}) {
        EXPECT_EQ(load(name), "hot hero") << name;
        EXPECT_TRUE(exists(name)) << name;
        EXPECT_TRUE(PuxIsHotloadFile(PuxNew<PuxString>(name))) << name;
    }
    EXPECT_EQ(PuxLoadResource(nullptr), nullptr);
    EXPECT_FALSE(PuxResourceExists(nullptr));
}

// A pack with no entries and one with a guid but no file table both count as empty. A missing file
// is named as asked, and every other case by its full path. Five bytes is too short to be a pack,
// and eight header bytes, 24 zero bytes and the text notadict give a read error.
TEST_F(PackTest, OpeningFailuresNameTheirCause) {
    folder.write("empty.puxpack1", makePack({}));
    folder.write("nofiles.puxpack1", makePack({}, "only-guid", false));
    folder.write("cut.puxpack1", makePack({{"a", "abc"}}).substr(0, 5));
    std::string garbage = makePack({{"a", "abc"}});
    garbage[garbage.size() - 3] ^= 0x55;
    garbage.replace(16 + 16, 4, scrambled("XXXX"));
    folder.write("garbage.puxpack1",
                 std::string("\x20\0\0\0\x08\0\0\0", 8) + std::string(24, '\0') + "notadict");

    struct Case {
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"empty.puxpack1", "Packfile " + (folder / "empty.puxpack1") + " is empty"},
        {"nofiles.puxpack1", "Packfile " + (folder / "nofiles.puxpack1") + " is empty"},
        {"nothere.puxpack1", "Packfile nothere.puxpack1 not found"},
        {"cut.puxpack1", "Packfile " + (folder / "cut.puxpack1") + " corrupt."},
        {"garbage.puxpack1", "Packfile " + (folder / "garbage.puxpack1") + " read error"},
    };
    for (const Case& testCase : cases) {
        PuxObject* result = open(testCase.name);
        ASSERT_TRUE(PuxIsError(result)) << testCase.name;
        EXPECT_EQ(PuxErrorMessage(result), testCase.expected) << testCase.name;
    }
    // Only the empty case is checked for its log line. Failed opens register nothing, so the count
    // stays 0 and packs stay unused.
    EXPECT_TRUE(heard("Can't load puxpack " + (folder / "empty.puxpack1") + "."));
    EXPECT_EQ(PuxErrorMessage(PuxOpenPackFileNamed(nullptr, false)), std::string("nullptr filename"));
    EXPECT_EQ(PuxPackFileCount(), 0);
    EXPECT_FALSE(PuxUsingPackFiles());
}

TEST_F(PackTest, RangesOutsideThePackMakeItCorruptAndRegisterNothing) {
    struct Case {
        const char* what;
        std::string pack;
    };
    std::string headerPastEnd = makePack({{"a.txt", "abc"}});
    // The header's second 32-bit word becomes 0x7FFFFFF0, for the directory past the end case.
    uint32_t hugeSize = 0x7FFFFFF0;
    std::memcpy(headerPastEnd.data() + 4, &hugeSize, 4);
    std::string negativeHeader = makePack({{"a.txt", "abc"}});
    int32_t negative = -8;
    // The header's first word becomes -8, for the negative directory offset case.
    std::memcpy(negativeHeader.data(), &negative, 4);
    const Case cases[] = {
        {"entry past the end", makePack({{"good.txt", "fine"}, {"a.txt", "abc", std::nullopt, 100000}})},
        {"negative size", makePack({{"good.txt", "fine"}, {"a.txt", "abc", std::nullopt, -1}})},
        // 0x10000001 units is 0x100000010 bytes: past the file, not a wrapped 32-bit product.
        {"offset that wraps in 32 bits", makePack({{"good.txt", "fine"}, {"a.txt", "", 0x10000001}})},
        {"negative offset", makePack({{"good.txt", "fine"}, {"a.txt", "", -4}})},
        {"directory past the end", headerPastEnd},
        {"negative directory offset", negativeHeader},
    };
    // Each case rewrites bad.puxpack1 and must fail as a whole: good.txt, a sound entry in the
    // same pack, is never registered either.
    for (const Case& testCase : cases) {
        folder.write("bad.puxpack1", testCase.pack);
        PuxObject* result = open("bad.puxpack1");
        EXPECT_EQ(bytesOf(result), "error: Packfile " + (folder / "bad.puxpack1") + " corrupt.")
            << testCase.what;
    }
    EXPECT_EQ(PuxPackFileCount(), 0);
    EXPECT_EQ(PuxFindPackedFile("good.txt"), nullptr);
}

// With the language set to fr, a name ending in _en loads its _fr variant, and falls back to the
// _en file when no _fr exists.
TEST_F(PackTest, LanguageVariantsFollowTheCurrentLanguage) {
    std::string inner = zlibCompressed("the texture");
    folder.write("Gloamrun.puxpack1", makePack({{"ui_en.png", "english"},
                                                {"ui_fr.png", "french"},
                                                {"only_en.png", "only english"},
                                                {"tex_fr.ktxbz", zlibCompressed(inner)},
                                                {"tex_en.ktxaz", gzipCompressed(inner)}}));
    ASSERT_FALSE(PuxIsError(open("Gloamrun.puxpack1")));

    EXPECT_EQ(load("ui_en.png"), "english");
    PuxSetCurrentLanguage(PuxNew<PuxString>("fr"));
    EXPECT_EQ(load("ui_en.png"), "french");
    EXPECT_EQ(load("only_en.png"), "only english");
    // Inflated once: what was compressed twice comes back compressed once.
    EXPECT_EQ(load("tex_en.ktxbz"), inner);
    // The fr variant of the ktxbz name is zlib inside zlib. With de there is no variant, so
    // tex_en.ktxaz, gzip around the zlib, loads; each loses one layer.
    PuxSetCurrentLanguage(PuxNew<PuxString>("de"));
    EXPECT_EQ(load("tex_en.ktxaz"), inner);
}

// Loose files follow the same variant rule, and a miss is reported under the name asked for.
TEST_F(PackTest, LanguageVariantsOfLooseFiles) {
    folder.write("ui_en.png", "english");
    folder.write("ui_fr.png", "french");
    folder.write("only_en.png", "only english");
    PuxSetCurrentLanguage(PuxNew<PuxString>("fr"));
    EXPECT_EQ(load("ui_en.png"), "french");
    EXPECT_EQ(load("only_en.png"), "only english");
    EXPECT_EQ(load("none_en.png"), "error: File none_en.png not found.");
}

// At asset quality 1, a plain name prefers -hd (scale 1.5), then -sd, then itself at scale 1. An
// explicit -sd name resolves only to itself; when it is absent, the result is null with the scale
// left at 0.
TEST_F(PackTest, ImageVariantsSeeThePacks) {
    struct Case {
        std::vector<PackEntrySpec> entries;
        const char* asked;
        const char* resolved;
        float scale;
    };
    const Case cases[] = {
        {{{"hero-hd.png", "h"}, {"hero-sd.png", "s"}, {"hero.png", "p"}}, "hero.png", "hero-hd.png", 1.5f},
        {{{"hero-sd.png", "s"}, {"hero.png", "p"}}, "hero.png", "hero-sd.png", 1.0f},
        {{{"hero.png", "p"}}, "hero.png", "hero.png", 1.0f},
        {{{"hero-sd.png", "s"}, {"hero-hd.png", "h"}}, "hero-sd.png", "hero-sd.png", 1.0f},
        {{{"hero-hd.png", "h"}}, "hero-sd.png", "(none)", 0.0f},
    };
    PuxSetAssetQualityClass(1);
    for (const Case& testCase : cases) {
        // Packs are reset so each case sees only its own pack.
        PuxResetPackFiles();
        folder.write("Gloamrun.puxpack1", makePack(testCase.entries));
        ASSERT_FALSE(PuxIsError(open("Gloamrun.puxpack1")));
        float scale = 0.0f;
        PuxString* resolved = PuxResolveImageVariant(PuxNew<PuxString>(testCase.asked), nullptr, &scale);
        EXPECT_STREQ(resolved != nullptr ? resolved->cString() : "(none)", testCase.resolved)
            << testCase.asked;
        EXPECT_EQ(scale, testCase.scale) << testCase.asked;
    }
    // Restores quality 0 so later tests resolve images without it.
    PuxSetAssetQualityClass(0);
}

// The mark is dropped only when text follows it; a file holding just the mark keeps it. Lines
// split at \r\n, \r and \n alike, and a missing file gives null.
TEST_F(PackTest, TextSkipsAByteOrderMarkOnlyBeforeText) {
    folder.write("bom.txt", "\xEF\xBB\xBF"
                            "A");
    folder.write("mark.txt", "\xEF\xBB\xBF");
    folder.write("lines.txt", "one\r\ntwo\rthree\nfour");
    EXPECT_STREQ(PuxLoadResourceText(PuxNew<PuxString>("bom.txt"))->cString(), "A");
    EXPECT_STREQ(PuxLoadResourceText(PuxNew<PuxString>("mark.txt"))->cString(), "\xEF\xBB\xBF");
    PuxArray<PuxString*>* lines = PuxLoadResourceLines(PuxNew<PuxString>("lines.txt"));
    ASSERT_NE(lines, nullptr);
    std::vector<std::string> got;
    for (PuxString* line : *lines)
        got.emplace_back(line->cString());
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(PuxLoadResourceLines(PuxNew<PuxString>("missing.txt")), nullptr);
}

// Only one pack can be cached. The second request is refused with a message, but that pack still
// opens and its entries are read from the file.
TEST_F(PackTest, CachedPackServesEntriesAndASecondCacheIsRefused) {
    folder.write("one.puxpack1", makePack({{"a.txt", "from one"}}));
    folder.write("two.puxpack1", makePack({{"b.txt", "from two"}}));
    ASSERT_FALSE(PuxIsError(PuxOpenPackFileNamed("one.puxpack1", true)));
    ASSERT_FALSE(PuxIsError(PuxOpenPackFileNamed("two.puxpack1", true)));
    EXPECT_TRUE(heard("Trying to cache multi packfiles."));
    EXPECT_TRUE(PuxFindPackedFile("a.txt")->cached);
    EXPECT_FALSE(PuxFindPackedFile("b.txt")->cached);
    // The cached pack is read from memory: the file can go.
    std::filesystem::remove(folder / "one.puxpack1");
    EXPECT_EQ(load("a.txt"), "from one");
    EXPECT_EQ(load("b.txt"), "from two");
}

TEST_F(PackTest, TraceFlagsAndPackHitsAreLogged) {
    // Debug messages reach the debug output (standard error here), not the listener.
    PuxLogSetDebugEnabled(true);
    folder.write("Gloamrun.puxpack1", makePack({{"a.txt", "a"}, {"t.ktxbz", zlibCompressed("t")}}));
    folder.write("second.puxpack1", makePack({{"A.txt", "again"}}));
    PuxSetResourceTraceFlags(PuxTraceLoads | PuxTracePackEntries);
    PuxSetLogPackHits(true);
    testing::internal::CaptureStderr();
    ASSERT_FALSE(PuxIsError(open("Gloamrun.puxpack1")));
    ASSERT_FALSE(PuxIsError(open("second.puxpack1")));
    EXPECT_EQ(load("t.ktxbz"), "t");
    EXPECT_EQ(load("a.txt"), "again");
    std::string logged = testing::internal::GetCapturedStderr();
    PuxLogSetDebugEnabled(false);
    for (const std::string& line :
         {std::string("Adding packed file t.ktxbz"),
          "Updating packed file a.txt from " + (folder / "second.puxpack1"),
          std::string("Loading t.ktxbz (unzipping)"), std::string("Found t.ktxbz in puxpack file."),
          std::string("Found a.txt in puxpack file.")})
        EXPECT_NE(logged.find(line), std::string::npos) << line;
    EXPECT_EQ(logged.find("Loading a.txt"), std::string::npos) << "plain pack entries are not traced";
}

// Directory names are lowercased and a 300-character name is kept whole, so it can still be
// loaded. The pack has no guid, so PuxPackGuid gives null.
TEST_F(PackTest, DirectoryQueriesAndKeys) {
    std::string longName(300, 'n');
    longName += ".TXT";
    folder.write("Gloamrun.puxpack1", makePack({{"One.txt", "1"}, {longName, "long"}}));
    ASSERT_FALSE(PuxIsError(open("Gloamrun.puxpack1")));
    EXPECT_EQ(PuxPackGuid(), nullptr);
    std::vector<std::string> names;
    PuxEnumeratePackedFiles([&](PuxString* name) { names.emplace_back(name->cString()); });
    std::sort(names.begin(), names.end());
    std::string lowered(300, 'n');
    EXPECT_EQ(names, (std::vector<std::string>{lowered + ".txt", "one.txt"}));
    EXPECT_EQ(load(longName.c_str()), "long");
    EXPECT_EQ(PuxFindPackedFile(nullptr), nullptr);

    std::string sample = "the same bytes scrambled twice";
    // scrambled is its own inverse: applying it twice restores the text.
    EXPECT_NE(scrambled(sample), sample);
    EXPECT_EQ(scrambled(scrambled(sample)), sample);

    EXPECT_EQ(PuxGetUserData(), nullptr);
    PuxDictionary* user = PuxNew<PuxDictionary>();
    // A 16-character key is refused, and so is a 32-character key with a second key of "short".
    // Only the 32-character key with no second key is taken, which sets the user data. The
    // built-in table is restored at the end so later tests read packs with it.
    PuxSetupPackKeys("0123456789abcdef", nullptr, user);
    EXPECT_EQ(PuxGetUserData(), nullptr);
    PuxSetupPackKeys("0123456789abcdef0123456789abcdef", "short", user);
    EXPECT_EQ(PuxGetUserData(), nullptr);
    PuxSetupPackKeys("0123456789abcdef0123456789abcdef", nullptr, user);
    EXPECT_EQ(PuxGetUserData(), user);
    EXPECT_NE(scrambled(sample), sample);
    PuxSetPackKeyTable(PuxBuiltInPackKeyTable());
}

// tree/self links to itself and cannot be read, so the tool exits with status 1 and names that
// path on standard error.
TEST_F(PackTest, ToolReportsAnUnreadableEntryByName) {
    folder.write("tree/a.txt", "a");
    std::filesystem::create_symlink("self", folder / "tree/self");
    std::filesystem::create_symlink("missing", folder / "tree/dangling");
    int status = std::system((programFolder() + "/puxpack build " + quoted(folder / "tree") + " -o " +
                              quoted(folder / "out.puxpack1") + " 2>" + quoted(folder / "err.txt"))
                                 .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(folder.read("err.txt").find("puxpack: cannot read " + (folder / "tree/self")),
              std::string::npos)
        << folder.read("err.txt");
}

// The pack is resized to 5 GiB, so its cache read fails and a.txt is still read from the file.
// Because the first pack ended uncached, the second cache request is accepted, unlike in the test
// where the first cache succeeded.
TEST_F(PackTest, AFailedWholePackReadLeavesItsEntriesUncached) {
    // A pack past 4 GiB cannot be held in memory; the tail is a hole, so nothing is written.
    std::string first = makePack({{"a.txt", "from one"}});
    folder.write("one.puxpack1", first);
    std::filesystem::resize_file(folder / "one.puxpack1", (uintmax_t(5) << 30));
    folder.write("two.puxpack1", makePack({{"b.txt", "from two"}}));
    ASSERT_FALSE(PuxIsError(PuxOpenPackFileNamed("one.puxpack1", true)));
    ASSERT_FALSE(PuxIsError(PuxOpenPackFileNamed("two.puxpack1", true)));
    EXPECT_FALSE(PuxFindPackedFile("a.txt")->cached);
    EXPECT_TRUE(PuxFindPackedFile("b.txt")->cached);
    EXPECT_EQ(load("a.txt"), "from one");
    EXPECT_EQ(load("b.txt"), "from two");
}

// The scan maps each file name to its full path but does not follow folder links. up points back
// at the parent and linked at elsewhere, so villain.png is never reached.
TEST_F(PackTest, HotloadScanDoesNotEnterLinkedFolders) {
    folder.write("hot/hero.png", "hot hero");
    folder.write("elsewhere/villain.png", "villain");
    std::filesystem::create_symlink("..", folder / "hot/up");
    std::filesystem::create_symlink(folder / "elsewhere", folder / "hot/linked");
    PuxDictionary* map = PuxNew<PuxDictionary>();
    PuxScanHotloadFolder(PuxNew<PuxString>((folder / "hot").c_str()), map);
    PuxObject* path = map->objectForCStringKey("hero.png");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(static_cast<PuxString*>(path)->cString()), folder / "hot/hero.png");
    EXPECT_EQ(map->objectForCStringKey("villain.png"), nullptr);
}

// A load that finds nothing writes no Loading trace, while the fr variant of a pack entry is
// traced under the variant's name. Debug output and listener logs are joined so either can hold
// the line.
TEST_F(PackTest, LanguageVariantsAreTracedAndMissingFilesAreNot) {
    PuxLogSetDebugEnabled(true);
    folder.write("Gloamrun.puxpack1", makePack({{"ui_en.png", "english"}, {"ui_fr.png", "french"}}));
    folder.write("loose_fr.txt", "loose french");
    PuxSetResourceTraceFlags(PuxTraceLoads);
    PuxSetCurrentLanguage(PuxNew<PuxString>("fr"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(load("missing.txt"), "error: File missing.txt not found.");
    EXPECT_EQ(load("loose_en.txt"), "loose french");
    ASSERT_FALSE(PuxIsError(open("Gloamrun.puxpack1")));
    EXPECT_EQ(load("ui_en.png"), "french");
    std::string logged = testing::internal::GetCapturedStderr();
    PuxSetResourceTraceFlags(0);
    PuxLogSetDebugEnabled(false);
    std::vector<std::string> lines = heardLogs();
    for (const std::string& line : lines)
        logged += line + "\n";
    EXPECT_EQ(logged.find("Loading missing.txt"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Loading ui_fr.png"), std::string::npos) << logged;
}

// One thread loads without pause while this one flips the language and the hotload folder 2000
// times. Each load must return one of the two valid results for its name.
TEST_F(PackTest, LanguageAndHotloadChangesDoNotDisturbLoadsOnOtherThreads) {
    folder.write("ui_en.png", "english");
    folder.write("ui_fr.png", "french");
    folder.write("hot/hero.png", "hot hero");
    std::atomic<bool> done{false};
    std::thread loader([&] {
        // The new thread needs its own pool set up. It is drained each pass so its temporaries do
        // not pile up, and drained fully before the thread ends.
        PuxAutoreleasePoolSetUpThread();
        while (!done.load()) {
            std::string text = bytesOf(PuxLoadResource(PuxNew<PuxString>("ui_en.png")));
            EXPECT_TRUE(text == "english" || text == "french") << text;
            std::string hero = bytesOf(PuxLoadResource(PuxNew<PuxString>("hero.png")));
            EXPECT_TRUE(hero == "hot hero" || hero == "error: File hero.png not found.") << hero;
            PuxAutoreleasePoolDrain();
        }
        PuxAutoreleasePoolDrainAll();
    });
    PuxString* hotFolder = PuxNewKept<PuxString>((folder / "hot").c_str());
    for (int round = 0; round < 2000; ++round) {
        // Only the store holds each code, so a set that replaces it frees it at once.
        PuxString* code = PuxNewKept<PuxString>(round % 2 == 0 ? "fr" : "en");
        PuxSetCurrentLanguage(code);
        PuxRelease(code);
        // Round 1999 is odd, so the last call passes nullptr; hotFolder is released only after the
        // loader has finished.
        PuxSetHotloadFolders(round % 2 == 0 ? hotFolder : nullptr);
    }
    done = true;
    loader.join();
    PuxRelease(hotFolder);
}

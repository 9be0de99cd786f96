// Whole runs of the gloamrun program in the X server this process runs in (with-xvfb), on
// lavapipe with the validation layer (its log must stay empty): each run gets its own
// XDG_DATA_HOME holding its "Prefs.json", "Log.txt" and "save.bin", and its window is found
// by process id, read (title, size) and closed the way a window manager would close it.
#include "tests/support/TemporaryFolder.h"
#include "tests/support/game/GameChildProcess.h"
#include "tests/support/vulkan/VulkanTestEnvironment.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

[[maybe_unused]] ::testing::Environment* const gameRunEnvironment =
    ::testing::AddGlobalTestEnvironment(new VulkanTestEnvironment);

std::string gameRunRead(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// A pack made by puxpack from (name, bytes) files and the fixture's boot scripts (its
// "defines.sprig" and compiled "Gloamrun.sprk"); answers its base name.
std::string gameRunPack(const TemporaryFolder& folder,
                        const std::vector<std::pair<std::string, std::string>>& files) {
    TemporaryFolder tree;
    tree.write("defines.sprig", gameRunRead(GLOAMRUN_GAME_BOOT_DEFINES));
    tree.write("Gloamrun.sprk", gameRunRead(GLOAMRUN_GAME_BOOT_BUNDLE));
    for (const auto& [name, bytes] : files)
        tree.write(name, bytes);
    const std::string base = folder / "Fixture";
    const std::string command =
        std::string(GLOAMRUN_PUXPACK) + " build " + tree.path + " -o " + base + ".puxpack1 > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return base;
}

// What the X server knows of a run's window.
struct GameRunWindow {
    Window id = 0;
    std::string title;
    int width = 0;
    int height = 0;
};

// One run of the program: started with its preferences (the Vulkan renderer added), watched
// through its standard error and its window, and ended by closing the window or by itself.
class GameRun {
public:
    // files: (name, bytes) written into the save folder before the run.
    GameRun(const std::string& preferences, const std::vector<std::string>& arguments,
            const std::vector<std::pair<std::string, std::string>>& environment = {},
            const std::vector<std::pair<std::string, std::string>>& files = {}) {
        data.write("Brindlewick/Gloamrun/Prefs.json", "{\"renderer\": \"vulkan\", " + preferences + "}");
        for (const auto& [name, bytes] : files)
            data.write("Brindlewick/Gloamrun/" + name, bytes);
        output = data / "output.txt";
        process.start(GLOAMRUN_GAME, arguments, data.path, output, environment);
    }

    std::string file(const std::string& name) const {
        return gameRunRead(data / ("Brindlewick/Gloamrun/" + name));
    }
    std::string errors() const { return gameRunRead(output); }

    // The exit status once the process ended within the time, else nothing.
    std::optional<int> wait(int seconds) { return process.wait(seconds); }

    // True once the first frame was drawn (the process logs its start-up time then).
    bool waitForFirstFrame(int seconds) {
        for (int step = 0; step < seconds * 20; ++step) {
            if (errors().find("Startup Time") != std::string::npos) return true;
            if (wait(0)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The top-level window whose _NET_WM_PID is the run's process.
    std::optional<GameRunWindow> window(Display* display) const {
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        const Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
            return {};
        std::optional<GameRunWindow> found;
        for (unsigned index = 0; index < count && !found; ++index) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* value = nullptr;
            if (XGetWindowProperty(display, children[index], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &value) == Success &&
                value != nullptr && items == 1 &&
                *reinterpret_cast<unsigned long*>(value) == static_cast<unsigned long>(process.id())) {
                GameRunWindow result;
                result.id = children[index];
                unsigned char* name = nullptr;
                if (XGetWindowProperty(display, children[index], nameAtom, 0, 256, False, utf8, &type,
                                       &format, &items, &after, &name) == Success &&
                    name != nullptr)
                    result.title.assign(reinterpret_cast<char*>(name), items);
                if (name != nullptr) XFree(name);
                XWindowAttributes attributes{};
                XGetWindowAttributes(display, children[index], &attributes);
                result.width = attributes.width;
                result.height = attributes.height;
                found = result;
            }
            if (value != nullptr) XFree(value);
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    // Asks the window to close as a window manager does.
    static void close(Display* display, Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }

    TemporaryFolder data;
    std::string output;
    GameChildProcess process;
};

// How long a sanitized run may take to start or to end.
constexpr int gameRunSeconds = 90;

class GameRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The development road's folder holds the fixture's boot scripts as source.
        packs.write("scripts/defines.sprig", gameRunRead(GLOAMRUN_GAME_BOOT_DEFINES));
        packs.write("scripts/boot.sprig", gameRunRead(GLOAMRUN_GAME_BOOT_SOURCE));
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display != nullptr) XCloseDisplay(display);
    }

    // Runs until the first frame, reads the window, closes it and expects a clean exit.
    GameRunWindow runToFirstFrame(GameRun& run) {
        EXPECT_TRUE(run.waitForFirstFrame(gameRunSeconds)) << run.errors();
        std::optional<GameRunWindow> window = run.window(display);
        EXPECT_TRUE(window.has_value()) << run.errors();
        if (!window) return {};
        GameRun::close(display, window->id);
        EXPECT_EQ(run.wait(gameRunSeconds), std::optional<int>(0)) << run.errors();
        return *window;
    }

    TemporaryFolder packs;
    Display* display = nullptr;
};

TEST_F(GameRunTest, APackRunLogsItsTagsAndBuildAndShowsTheGameTitle) {
    const std::string base = gameRunPack(packs, {{"UserInfo.json", "{\"build\": 7}"}});
    GameRun run("\"packFiles\": \"" + base + "\", \"windowFullscreen\": 0", {});
    const GameRunWindow window = runToFirstFrame(run);
    EXPECT_EQ(window.title, "Gloamrun");
    const std::string log = run.file("Log.txt");
    size_t at = 0;
    for (const char* line : {"RELEASE", "RETAIL", "Using packfiles.", "Version 1.0 build 7 (Windows)"}) {
        at = log.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << " in\n" << log;
        if (at == std::string::npos) break;
    }
}

TEST_F(GameRunTest, TheTitleTellsAPackWithoutUserInfoAndTheDevelopmentRoad) {
    const std::string base = gameRunPack(packs, {{"other.json", "{}"}});
    struct Case {
        std::string preferences;
        std::vector<std::pair<std::string, std::string>> environment;
        const char* title;
    };
    const Case cases[] = {
        {"\"packFiles\": \"" + base + "\"", {}, "Gloamrun 1.0.0"},
        {"\"gameDevPath\": \"" + packs.path + "\"", {{"GLOAMRUN_DEBUG", "1"}}, "Gloamrun 1.0.0 (dev)"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.title);
        GameRun run(entry.preferences + ", \"windowFullscreen\": 0", {}, entry.environment);
        EXPECT_EQ(runToFirstFrame(run).title, entry.title);
    }
}

TEST_F(GameRunTest, WithoutPacksOrTheSwitchTheRunEndsOnTheFatalPathBeforeAnyFrame) {
    GameRun run("\"packFiles\": \"" + (packs / "Missing") + "\", \"gameDevPath\": \"" + packs.path +
                    "\", \"windowFullscreen\": 0",
                {});
    EXPECT_EQ(run.wait(gameRunSeconds), std::optional<int>(1)) << run.errors();
    EXPECT_NE(run.file("Log.txt").find("PackFiles not found (3)."), std::string::npos) << run.file("Log.txt");
    EXPECT_EQ(run.errors().find("Startup Time"), std::string::npos) << run.errors();
}

TEST_F(GameRunTest, TheScreenPresetAndTheCommandLineSizeTheWindow) {
    const std::string base = gameRunPack(packs, {{"UserInfo.json", "{\"build\": 1}"}});
    struct Case {
        const char* emulateScreen;
        const char* argument;
        int width;
        int height;
    };
    // Full screen fills the X server's 1280 x 1024 screen; "-W" is no windowed option.
    const Case cases[] = {
        {"1080", "-w", 1920, 1080},
        {"1080 ", "--windowed", 1280, 720},
        {"720", "-W", 1280, 1024},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::string(entry.emulateScreen) + " " + entry.argument);
        GameRun run("\"packFiles\": \"" + base + "\", \"emulateScreen\": \"" + entry.emulateScreen + "\"",
                    {entry.argument});
        const GameRunWindow window = runToFirstFrame(run);
        EXPECT_EQ(window.width, entry.width);
        EXPECT_EQ(window.height, entry.height);
    }
}

TEST_F(GameRunTest, RmprefsEmptiesThePreferencesAndExitsWithOneBeforeAnyWindow) {
    GameRun run("\"packFiles\": \"" + (packs / "Missing") + "\", \"keptScore\": 41", {"--rmprefs"});
    EXPECT_EQ(run.wait(gameRunSeconds), std::optional<int>(1)) << run.errors();
    const std::string preferences = run.file("Prefs.json");
    EXPECT_EQ(preferences.find("keptScore"), std::string::npos) << preferences;
    EXPECT_EQ(preferences.find("packFiles"), std::string::npos) << preferences;
    EXPECT_EQ(preferences.find("renderer"), std::string::npos) << preferences;
    EXPECT_EQ(run.file("Log.txt").find("Selecting Vulkan renderer"), std::string::npos)
        << run.file("Log.txt");
}

TEST_F(GameRunTest, DiddleKeepsThePrivateStorePlainOnlyUnderTheDeveloperSwitch) {
    const std::string base = gameRunPack(packs, {{"UserInfo.json", "{\"build\": 1}"}});
    struct Case {
        const char* debugSwitch;
        int diddle;
        bool plain;
    };
    const Case cases[] = {{"0", 7836, false}, {"1", 0, false}, {"1", 7836, true}};
    const std::string plainStore = "{\"secretWord\": \"lanternlight\"}";
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::string(entry.debugSwitch) + " " + std::to_string(entry.diddle));
        // In plain mode a plain store from an earlier run reads cleanly and stays as it is; the
        // enciphered mode writes its empty store enciphered at the end of the run.
        std::vector<std::pair<std::string, std::string>> files;
        if (entry.plain) files.emplace_back("save.bin", plainStore);
        GameRun run("\"packFiles\": \"" + base + "\", \"diddle\": " + std::to_string(entry.diddle) +
                        ", \"windowFullscreen\": 0",
                    {}, {{"GLOAMRUN_DEBUG", entry.debugSwitch}}, files);
        runToFirstFrame(run);
        const std::string stored = run.file("save.bin");
        ASSERT_FALSE(stored.empty());
        if (entry.plain) {
            EXPECT_EQ(stored, plainStore);
        } else {
            const bool printable = std::all_of(stored.begin(), stored.end(), [](char c) {
                return (c >= 0x20 && c < 0x7f) || c == '\n' || c == '\r' || c == '\t';
            });
            EXPECT_FALSE(printable) << stored.substr(0, 40);
        }
        EXPECT_TRUE(run.file("save.bin.bad").empty());
    }
}

TEST_F(GameRunTest, TheDemoPackBootsAndItsScriptsWriteTheBootLineToTheLog) {
    const std::string pack = GLOAMRUN_DEMO_PACK;
    const std::string base = pack.substr(0, pack.size() - std::string(".puxpack1").size());
    GameRun run("\"packFiles\": \"" + base + "\"", {"-w"});
    runToFirstFrame(run);
    const std::string log = run.file("Log.txt");
    const size_t at = log.find("Gloamrun demo boot: build ");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    for (const char* fact : {"(Windows 2) retail", "screen 1280x720", "1 arguments"})
        EXPECT_NE(line.find(fact), std::string::npos) << fact << " in " << line;
}

} // namespace

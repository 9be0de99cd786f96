// The game test harness: the game application launched in-process and headless, on the Win32
// stand-in's headless back end with its virtual clock, the recording graphics device, the sound
// stand-in's null output and no Steam file, with a temporary save folder that holds the test's
// preferences. A test launches on a pack that puxpack makes or on loose files under the developer
// switch, then steps frames of 1/60 s, injects input and reads the log and the scripts' output.
#pragma once

#include "game/GameApp.h"

#include "tests/support/TemporaryFolder.h"

#include "sprig/vm/SprigValue.h"
#include "sys/win32/base/Win32Types.h"

#include <gtest/gtest.h>

#include <SDL_scancode.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Sprig {
class Thread;
}

// Files of a pack or a folder: name (with its folders) and bytes.
using GameHarnessFiles = std::vector<std::pair<std::string, std::string>>;

// A value as the tests compare it: 7, 0.5f, "text" without quotes, (1, 2), null; other types by
// their type name.
std::string GameHarnessValueText(const Sprig::Value& value);
// The native "record"(a, b, ...): appends the texts of its arguments, joined by spaces, to
// GameHarnessRecorded. Registered by the harness's natives registration.
int32_t GameHarnessRecordNative(Sprig::Thread* thread, int32_t count);
std::vector<std::string>& GameHarnessRecorded();
// The whole bytes of a file; empty when it cannot be read.
std::string GameHarnessReadFile(const std::string& path);

// Sets an environment variable (null removes it) for the helper's life and puts the old value back.
class GameEnvironmentVariable {
public:
    GameEnvironmentVariable(const char* name, const char* value);
    ~GameEnvironmentVariable();
    GameEnvironmentVariable(const GameEnvironmentVariable&) = delete;
    GameEnvironmentVariable& operator=(const GameEnvironmentVariable&) = delete;

private:
    std::string name;
    std::optional<std::string> old;
};

// One line of the engine log as the harness heard it.
struct GameHarnessLogLine {
    int32_t level;
    std::string text;
};

class GameHarness {
public:
    // The length of one frame on the virtual clock: 1/60 s in counter ticks (nanoseconds).
    static constexpr int64_t FrameTicks = 16666667;

    GameHarness() = default;
    virtual ~GameHarness() = default;
    GameHarness(const GameHarness&) = delete;
    GameHarness& operator=(const GameHarness&) = delete;

    // Makes the environment and a fresh GameApp (not launched): the headless back end with the
    // virtual clock, the save folder, the log and exit capture, the graphics device, the game's
    // natives with "record" and the scripts' print captured, the null sound output, no Steam file,
    // the developer and console switches off, and the dialogues' once memories empty, as in a new
    // process.
    virtual void setUp();
    // Stops the scene and the script machine, deletes the application and puts the process-wide
    // state back as setUp found it.
    virtual void tearDown();

    // Writes the public preferences ("Prefs.json" of the save folder) as this relaxed-JSON
    // dictionary text; only before anything has read a preference.
    void writePreferences(const std::string& dictionaryText);
    // A pack made by puxpack of the fixture folder's files (with its subfolders; none for an empty
    // name) and then these files; answers its base name (without ".puxpack1").
    std::string makePack(const std::string& fixtureFolder, const GameHarnessFiles& files);
    // Sets the preference "packFiles" to the base name.
    void usePack(const std::string& base);
    // Writes the files into the development folder and points "gameDevPath" at it with the
    // developer switch on, so that launch takes the loose files (scripts in "scripts/").
    void useLooseFiles(const GameHarnessFiles& files);

    // The application's launch with the arguments after the program name; on success the window
    // takes input from then on, as after the real start-up.
    bool launch(const std::vector<std::string>& arguments = {});

    // Frames of the main loop, each 1/60 s on the virtual clock: the window's messages are
    // dispatched (injected input becomes the window's events), then the window ticks.
    void step(int32_t frames = 1);
    // Dispatches the window's pending messages without a tick.
    static void pump();
    // A key press or release by position, injected through the headless back end.
    void key(SDL_Scancode scancode, bool down);
    // The mouse moved to (x, y) in window pixels, injected through the headless back end.
    void mouseMove(int x, int y);
    // A mouse button (1 left, 2 middle, 3 right) pressed or released at (x, y) in window pixels.
    void mouseButton(int button, bool down, int x, int y);
    HWND hwnd() const;

    // The log heard since setUp (or the last clear), texts only or at one level.
    std::vector<std::string> logLines() const;
    std::vector<std::string> logLines(int32_t level) const;
    bool logged(const std::string& line) const;
    // Lines holding the text.
    int32_t logCount(const std::string& text) const;
    // Listens to the log again (a debug console takes the log's listener when the scripts start).
    void captureLog();
    // What the scripts printed, one entry per line, and what they passed to "record".
    std::vector<std::string> takeOutput();
    static std::vector<std::string> takeRecorded();
    // The text of a global of the running script machine ("absent" when it is not there).
    static std::string global(const char* name);
    // Sets a global of the running script machine (nothing without one).
    static void setGlobal(const char* name, const Sprig::Value& value);
    // The window's title, "(no window)" without one.
    std::string windowTitle() const;

    TemporaryFolder saveFolder;
    TemporaryFolder packFolder;
    TemporaryFolder developmentFolder;
    GameApp* app = nullptr;
    // The exit statuses asked for through the application's exit function.
    std::vector<int32_t> exits;
    std::vector<GameHarnessLogLine> log;
    std::vector<std::string> output;

protected:
    // Starts the Win32 stand-in's back end the windows run on: the headless one. A variant that
    // draws in an X server starts the SDL back end instead.
    virtual bool startBackEnd();
    // The graphics device the game draws with: the recording device. A Vulkan variant (for
    // rendering tests in an X server) overrides this to install the real back end instead.
    virtual void installGraphics();

private:
    bool fileLogging = false;
    std::vector<std::unique_ptr<GameEnvironmentVariable>> environment;
};

// A GoogleTest fixture that is the harness, set up and torn down around each test.
class GameHarnessTest : public ::testing::Test, public GameHarness {
protected:
    void SetUp() override { setUp(); }
    void TearDown() override { tearDown(); }
};

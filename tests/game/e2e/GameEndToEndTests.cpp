// The demo played end to end: gloamrun runs as a child process on the demo pack in the X server
// of this process (with-xvfb), gets real key and pointer input through XTest, and is checked by
// the milestone lines ("DEMO ...") it writes to "Log.txt" and by the frames read back from its
// window. No window manager runs, so the test gives the window the input focus itself.
#include "tests/support/TemporaryFolder.h"
#include "tests/support/game/GameChildProcess.h"
#include "tests/support/vulkan/VulkanTestEnvironment.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

[[maybe_unused]] ::testing::Environment* const e2eEnvironment =
    ::testing::AddGlobalTestEnvironment(new VulkanTestEnvironment);

// Every wait of a sanitized run on two cores stays inside this.
constexpr int e2eSeconds = 60;
constexpr int e2eWidth = 1280;
constexpr int e2eHeight = 720;
// The colour tolerance of a frame against another picture of the same moment.
constexpr int e2eTolerance = 2;

std::string e2eRead(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

void e2eSleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// An RGB picture, row by row from the top.
struct E2eFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }

    // The mean of the three channels over the box, clipped to the picture.
    double brightness(int left, int top, int right, int bottom) const {
        double sum = 0;
        size_t count = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, width); ++x, ++count)
                sum += at(x, y)[0] + at(x, y)[1] + at(x, y)[2];
        return count == 0 ? 0 : sum / (3.0 * double(count));
    }
};

std::optional<E2eFrame> e2eReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    E2eFrame frame;
    frame.width = int(image.width);
    frame.height = int(image.height);
    frame.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, frame.rgb.data(), 0, nullptr)) return {};
    return frame;
}

bool e2eWritePng(const std::string& path, const E2eFrame& frame) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(frame.width);
    image.height = png_uint_32(frame.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, frame.rgb.data(), 0, nullptr) != 0;
}

// A box of a frame left out of comparisons (animated parts of the picture).
struct E2eBox {
    int left, top, right, bottom;
};

// Describes where two pictures of the same moment differ by more than the tolerance outside the
// boxes; empty when they match.
std::string e2eDifference(const E2eFrame& actual, const E2eFrame& expected,
                          const std::vector<E2eBox>& skipped) {
    if (actual.width != expected.width || actual.height != expected.height)
        return "sizes differ: " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
               " against " + std::to_string(expected.width) + "x" + std::to_string(expected.height);
    size_t differing = 0;
    std::string first;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            bool inside = false;
            for (const E2eBox& box : skipped)
                inside = inside || (x >= box.left && x < box.right && y >= box.top && y < box.bottom);
            if (inside) continue;
            for (int channel = 0; channel < 3; ++channel)
                if (std::abs(int(actual.at(x, y)[channel]) - int(expected.at(x, y)[channel])) >
                    e2eTolerance) {
                    if (differing++ == 0)
                        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                                std::to_string(channel) + ": " + std::to_string(actual.at(x, y)[channel]) +
                                " against " + std::to_string(expected.at(x, y)[channel]);
                    break;
                }
        }
    return differing == 0 ? std::string() : std::to_string(differing) + " pixels differ, first at " + first;
}

// The files of a folder whose names end in ".png".
std::vector<std::string> e2ePictures(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str())) {
        while (dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
                names.push_back(folder + "/" + name);
        }
        closedir(directory);
    }
    return names;
}

// One run of the game on the demo pack with a save folder and a screenshot folder of its own.
class E2eGame {
public:
    explicit E2eGame(const std::vector<std::string>& arguments) {
        // The pack is named outright: the test configuration puts it beside the program too, but
        // the test must not depend on where it is started from.
        std::string pack = GLOAMRUN_DEMO_PACK;
        pack = pack.substr(0, pack.rfind('.'));
        data.write("Brindlewick/Gloamrun/Prefs.json",
                   "{\"windowFullscreen\": false, \"runNoFocus\": true, \"language\": \"en\", "
                   "\"renderQuality\": 1, \"screenshotPath\": \"" +
                       shots.path + "\", \"packFiles\": \"" + pack + "\"}");
        output = data / "output.txt";
        process.start(GLOAMRUN_GAME, arguments, data.path, output);
    }

    E2eGame(const E2eGame&) = delete;
    E2eGame& operator=(const E2eGame&) = delete;

    std::string log() const { return e2eRead(data / "Brindlewick/Gloamrun/Log.txt"); }
    std::string errors() const { return e2eRead(output); }

    // The exit status once the process ended within the time, else nothing.
    std::optional<int> wait(int seconds) { return process.wait(seconds); }

    // Waits for a log line holding the text after the cursor, which then moves past that line.
    // `pulse` runs between looks (it may send input again); false when the time ran out or the
    // game ended first.
    template <typename Pulse>
    bool waitForLine(const std::string& text, int seconds, Pulse pulse) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            // Whether the game ended is asked before the log is read, so no last line is missed.
            const bool ended = wait(0).has_value();
            const std::string all = log();
            const size_t at = all.find(text, cursor);
            if (at != std::string::npos) {
                const size_t next = all.find('\n', at);
                cursor = next == std::string::npos ? all.size() : next + 1;
                return true;
            }
            if (ended || std::chrono::steady_clock::now() >= end) return false;
            pulse();
            e2eSleep(100);
        }
    }
    bool waitForLine(const std::string& text, int seconds) {
        return waitForLine(text, seconds, [] {});
    }

    // The words after the last line starting with the text (after the date stamp), "" when none.
    std::string lastLine(const std::string& text) const {
        const std::string all = log();
        const size_t at = all.rfind(text);
        if (at == std::string::npos) return {};
        const size_t end = all.find_first_of("\r\n", at);
        return all.substr(at + text.size(),
                          end == std::string::npos ? std::string::npos : end - at - text.size());
    }

    TemporaryFolder data;
    TemporaryFolder shots;
    std::string output;
    GameChildProcess process;
    size_t cursor = 0;
};

// The X server side: finds the game's window, gives it the focus, sends input and reads frames.
class E2eScreen {
public:
    E2eScreen() : display(XOpenDisplay(nullptr)) {}
    ~E2eScreen() {
        if (display != nullptr) XCloseDisplay(display);
    }
    E2eScreen(const E2eScreen&) = delete;
    E2eScreen& operator=(const E2eScreen&) = delete;

    // The mapped top-level window with the title, waited for while the game runs.
    bool findWindow(const std::string& title, E2eGame& game) {
        for (int step = 0; step < e2eSeconds * 10 && !game.wait(0); ++step) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
                for (unsigned index = 0; index < count && window == 0; ++index) {
                    char* name = nullptr;
                    XWindowAttributes attributes{};
                    if (XFetchName(display, children[index], &name) != 0 && name != nullptr &&
                        title == name && XGetWindowAttributes(display, children[index], &attributes) != 0 &&
                        attributes.map_state == IsViewable)
                        window = children[index];
                    if (name != nullptr) XFree(name);
                }
                if (children != nullptr) XFree(children);
            }
            if (window != 0) return true;
            e2eSleep(100);
        }
        return false;
    }

    void focus() {
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }

    void key(KeySym symbol, bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down ? True : False, CurrentTime);
        XSync(display, False);
    }
    void tap(KeySym symbol, bool control = false) {
        if (control) key(XK_Control_L, true);
        key(symbol, true);
        e2eSleep(60);
        key(symbol, false);
        if (control) key(XK_Control_L, false);
    }

    // A left click at the point of the window.
    void click(int x, int y) {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
        XSync(display, False);
        e2eSleep(100);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        e2eSleep(60);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }

    // What the window shows now.
    E2eFrame grab() {
        E2eFrame frame;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0) return frame;
        XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                                  unsigned(attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr) return frame;
        frame.width = attributes.width;
        frame.height = attributes.height;
        frame.rgb.resize(size_t(frame.width) * size_t(frame.height) * 3);
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            return mask == 0 ? uint8_t(0) : uint8_t((pixel & mask) >> __builtin_ctzl(mask));
        };
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                uint8_t* out = &frame.rgb[(size_t(y) * size_t(frame.width) + size_t(x)) * 3];
                out[0] = channel(pixel, image->red_mask);
                out[1] = channel(pixel, image->green_mask);
                out[2] = channel(pixel, image->blue_mask);
            }
        XDestroyImage(image);
        return frame;
    }

    Display* display;
    Window window = 0;
};

// Lines of the log or of the child's output that no run may show.
void e2eExpectClean(const E2eGame& game) {
    // Direct3D 12 has no adapter on this platform: its failed selection before Vulkan's is expected.
    const std::string log = game.log();
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Selecting DirectX 12 renderer FAILED") != std::string::npos) continue;
        for (const char* bad : {"Fatal", "FATAL", "Script error", "script error", "FAILED", "not found"})
            EXPECT_EQ(line.find(bad), std::string::npos) << "the log holds \"" << bad << "\":\n" << log;
    }
    const std::string errors = game.errors();
    // The children share the validation layer's log, which each opens afresh.
    const std::string validation = VulkanTestEnvironment::loggedMessages();
    EXPECT_TRUE(validation.empty()) << "the validation layer reported:\n" << validation;
    for (const char* bad :
         {"AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"})
        EXPECT_EQ(errors.find(bad), std::string::npos) << "standard error holds \"" << bad << "\":\n"
                                                       << errors;
}

// One step of play: input, then the milestone line it leads to.
enum class E2eInput { Tap, Hold, Click };
struct E2eStep {
    const char* what;
    E2eInput input;
    std::vector<KeySym> keys; // tapped in turn, again and again, until the line comes
    const char* line;
    const char* grabBefore; // a frame taken before the input, under this name
    const char* grabAfter;  // a frame taken once the line came
};

// Where the demo's Quit button is, in window pixels.
constexpr int e2eQuitX = 1190;
constexpr int e2eQuitY = 50;

// A play through, in order: the sign and its dialogue, the first lamp, a pause, a restart that
// finds the lamp lit again from the save, and the Quit button.
const std::vector<E2eStep>& e2ePlay() {
    static const std::vector<E2eStep> steps = {
        {"walk into the sign", E2eInput::Hold, {XK_Right}, "DEMO TRIGGER sign 1", nullptr, nullptr},
        {"read the sign to its choice", E2eInput::Tap, {XK_Return, XK_1}, "DEMO CHOICE", nullptr, nullptr},
        {"end the dialogue", E2eInput::Tap, {XK_Return}, "DEMO QUIB END", nullptr, nullptr},
        {"walk to the first lamp", E2eInput::Hold, {XK_Right}, "DEMO NEAR lamp1 1", nullptr, "unlit"},
        {"light it", E2eInput::Tap, {XK_Return}, "DEMO LAMP 1 LIT", nullptr, "lit"},
        {"pause", E2eInput::Tap, {XK_p}, "DEMO PAUSED 1", "running", "paused"},
        {"resume", E2eInput::Tap, {XK_p}, "DEMO PAUSED 0", nullptr, nullptr},
        {"restart", E2eInput::Tap, {XK_r}, "DEMO READY lamps=1 restarting=1", nullptr, nullptr},
        {"click Quit", E2eInput::Click, {}, "DEMO QUIT", nullptr, nullptr},
    };
    return steps;
}

// Sends the step's input until its line comes; false when it never came.
bool e2eRunStep(const E2eStep& step, E2eScreen& screen, E2eGame& game) {
    size_t turn = 0;
    int pulses = 0;
    if (step.input == E2eInput::Hold) {
        screen.key(step.keys[0], true);
        const bool seen = game.waitForLine(step.line, e2eSeconds);
        screen.key(step.keys[0], false);
        return seen;
    }
    if (step.input == E2eInput::Click)
        return game.waitForLine(step.line, e2eSeconds, [&] {
            if (pulses++ % 10 == 0) screen.click(e2eQuitX, e2eQuitY);
        });
    return game.waitForLine(step.line, e2eSeconds, [&] {
        if (pulses++ % 5 == 0) screen.tap(step.keys[turn++ % step.keys.size()]);
    });
}

// Parts of the picture that move by themselves and are left out of comparisons: the pond.
const std::vector<E2eBox> e2eAnimated = {{640, 40, 1240, 320}};

// The share of the frame in its most common colour, which must be a green (the meadow's grass).
double e2eGrassShare(const E2eFrame& frame) {
    std::map<uint32_t, size_t> counts;
    for (size_t at = 0; at + 2 < frame.rgb.size(); at += 3)
        ++counts[uint32_t(frame.rgb[at]) << 16 | uint32_t(frame.rgb[at + 1]) << 8 | frame.rgb[at + 2]];
    uint32_t colour = 0;
    size_t most = 0;
    for (const auto& [key, count] : counts)
        if (count > most) colour = key, most = count;
    const int red = int(colour >> 16), green = int(colour >> 8 & 0xff), blue = int(colour & 0xff);
    if (green <= red || green <= blue || frame.rgb.empty()) return 0;
    return double(most) * 3.0 / double(frame.rgb.size());
}

// True when the hero's blue tunic shows within the distance of the point (window pixels): enough
// pixels of its colour under the dusk light, which nothing else in the meadow has.
bool e2eHeroNear(const E2eFrame& frame, int x, int y, int distance) {
    constexpr int tunic[3] = {32, 68, 119};
    int found = 0;
    for (int row = std::max(y - distance, 0); row <= std::min(y + distance, frame.height - 1); ++row)
        for (int column = std::max(x - distance, 0); column <= std::min(x + distance, frame.width - 1);
             ++column) {
            const uint8_t* pixel = frame.at(column, row);
            if (std::abs(pixel[0] - tunic[0]) <= 10 && std::abs(pixel[1] - tunic[1]) <= 10 &&
                std::abs(pixel[2] - tunic[2]) <= 10)
                ++found;
        }
    return found >= 20;
}

// The hero's point on screen from the last "DEMO HERO x y" line (design units, y up), in window
// pixels.
std::optional<std::pair<int, int>> e2eHeroPoint(const E2eGame& game) {
    std::istringstream hero(game.lastLine("DEMO HERO "));
    int x = 0, y = 0;
    if (!(hero >> x >> y)) return {};
    return std::make_pair(x, e2eHeight - y);
}

// Whether the frame taken after a step already shows what the step changed, as the checks at the
// end of the play test it: the box round the lamp brighter once lit, the paused frame darker
// than the one taken just before the pause. Frames without a check show it at once.
bool e2eShowsNewState(const std::string& name, const std::map<std::string, E2eFrame>& frames,
                      const std::map<std::string, std::optional<std::pair<int, int>>>& heroAt) {
    const auto frame = [&](const char* which) -> const E2eFrame* {
        const auto found = frames.find(which);
        return found != frames.end() ? &found->second : nullptr;
    };
    if (name == "lit") {
        const auto hero = heroAt.find("unlit");
        const E2eFrame* lit = frame("lit");
        const E2eFrame* unlit = frame("unlit");
        if (hero == heroAt.end() || !hero->second || lit == nullptr || unlit == nullptr) return false;
        const auto [x, y] = *hero->second;
        const double before = unlit->brightness(x - 120, y - 120, x + 120, y + 120);
        const double after = lit->brightness(x - 120, y - 120, x + 120, y + 120);
        return after > before + 2.0;
    }
    if (name == "paused") {
        const E2eFrame* paused = frame("paused");
        const E2eFrame* running = frame("running");
        if (paused == nullptr || running == nullptr) return false;
        return paused->brightness(0, 0, e2eWidth, e2eHeight) <
               running->brightness(0, 0, e2eWidth, e2eHeight) - 5.0;
    }
    return true;
}

} // namespace

// Starts the demo, checks the first frame against the reference picture and the built-in
// screenshot against the window, plays the demo through with real input and quits with the mouse.
TEST(GameEndToEnd, TheDemoPlaysThroughWithRealInput) {
    E2eScreen screen;
    ASSERT_NE(screen.display, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(screen.display, &event, &error, &major, &minor));

    E2eGame game({"-w"});
    ASSERT_TRUE(screen.findWindow("Gloamrun", game)) << game.errors() << game.log();
    screen.focus();
    ASSERT_TRUE(game.waitForLine(" boot: ", e2eSeconds)) << game.errors() << game.log();
    ASSERT_TRUE(game.waitForLine("DEMO READY lamps=0 restarting=0", e2eSeconds))
        << game.errors() << game.log();
    // The first frame is drawn after the boot scripts ran; a moment later the picture has settled.
    for (int step = 0; step < e2eSeconds * 10 && game.errors().find("Startup Time") == std::string::npos;
         ++step)
        e2eSleep(100);
    e2eSleep(1000);

    std::map<std::string, E2eFrame> frames;
    frames["ready"] = screen.grab();
    const E2eFrame& ready = frames["ready"];
    EXPECT_EQ(ready.width, e2eWidth);
    EXPECT_EQ(ready.height, e2eHeight);
    const std::string reference = std::string(GLOAMRUN_E2E_FIXTURES) + "/ready.png";
    if (std::getenv("GLOAMRUN_E2E_WRITE_REFERENCE") != nullptr) {
        EXPECT_TRUE(e2eWritePng(reference, ready)) << reference;
    } else {
        const std::optional<E2eFrame> expected = e2eReadPng(reference);
        ASSERT_TRUE(expected) << "cannot read " << reference;
        EXPECT_EQ(e2eDifference(ready, *expected, e2eAnimated), "") << "against " << reference;
    }

    EXPECT_GE(e2eGrassShare(ready), 0.4);
    const auto start = e2eHeroPoint(game);
    ASSERT_TRUE(start) << game.log();
    EXPECT_TRUE(e2eHeroNear(ready, start->first, start->second, 24))
        << "no hero near (" << start->first << ", " << start->second << ")";

    // Control+S: the built-in screenshot is the picture of the window.
    screen.tap(XK_s, true);
    std::vector<std::string> pictures;
    for (int step = 0; step < e2eSeconds * 10 && pictures.empty(); ++step, e2eSleep(100))
        pictures = e2ePictures(game.shots.path);
    ASSERT_EQ(pictures.size(), 1u) << game.log();
    e2eSleep(500);
    const std::optional<E2eFrame> shot = e2eReadPng(pictures[0]);
    ASSERT_TRUE(shot) << "cannot read " << pictures[0];
    EXPECT_EQ(e2eDifference(*shot, ready, e2eAnimated), "") << pictures[0];

    // The hero's point on screen when each frame after a step was taken.
    std::map<std::string, std::optional<std::pair<int, int>>> heroAt;
    for (const E2eStep& step : e2ePlay()) {
        SCOPED_TRACE(step.what);
        if (step.grabBefore != nullptr) frames[step.grabBefore] = screen.grab();
        ASSERT_TRUE(e2eRunStep(step, screen, game)) << "no \"" << step.line << "\" in:\n"
                                                    << game.log() << game.errors();
        if (step.grabAfter != nullptr) {
            // The software renderer is slow, and the frames already on their way to the window
            // come first: two seconds let the new state reach it. On a loaded machine it can take
            // longer, so a frame checked below is taken again until it shows the new state or
            // the time is up (the checks below then report it).
            e2eSleep(2000);
            heroAt[step.grabAfter] = e2eHeroPoint(game);
            frames[step.grabAfter] = screen.grab();
            for (int tries = 0; tries < 30 && !e2eShowsNewState(step.grabAfter, frames, heroAt); ++tries) {
                e2eSleep(500);
                frames[step.grabAfter] = screen.grab();
            }
        }
    }

    if (const char* folder = std::getenv("GLOAMRUN_E2E_FRAMES"))
        for (const auto& [name, frame] : frames)
            e2eWritePng(std::string(folder) + "/" + name + ".png", frame);

    // The lamp stands beside the hero, who stopped next to it: the box round the hero is
    // brighter once it is lit.
    const auto hero = heroAt["unlit"];
    ASSERT_TRUE(hero) << game.log();
    const auto [x, y] = *hero;
    EXPECT_GT(frames["lit"].brightness(x - 120, y - 120, x + 120, y + 120),
              frames["unlit"].brightness(x - 120, y - 120, x + 120, y + 120) + 2.0);
    EXPECT_LT(frames["paused"].brightness(0, 0, e2eWidth, e2eHeight),
              frames["running"].brightness(0, 0, e2eWidth, e2eHeight) - 5.0);

    // The game ends within ten seconds of the click that quit it.
    EXPECT_EQ(game.wait(10), std::optional<int>(0)) << game.errors();
    EXPECT_TRUE(game.waitForLine("Game quit.", 0)) << game.log();
    e2eExpectClean(game);
}

// The demo plays itself: every milestone of a play through in order, two screenshots and a clean end.
TEST(GameEndToEnd, AutoplayPlaysTheDemoThroughByItself) {
    E2eGame game({"-w", "--autoplay"});
    const std::optional<int> status = game.wait(2 * e2eSeconds);
    ASSERT_TRUE(status) << "still playing:\n" << game.log();
    EXPECT_EQ(*status, 0) << game.errors();
    for (const char* line : {"DEMO READY lamps=0 restarting=0", "DEMO TRIGGER sign 1", "DEMO SAY",
                             "DEMO CHOICE", "DEMO QUIB END", "DEMO LAMP 1 LIT", "DEMO RESTART",
                             "DEMO READY lamps=1 restarting=1", "DEMO QUIT", "Game quit."})
        EXPECT_TRUE(game.waitForLine(line, 0)) << "no \"" << line << "\" in order in:\n" << game.log();
    const std::vector<std::string> pictures = e2ePictures(game.shots.path);
    ASSERT_EQ(pictures.size(), 2u) << game.log();
    for (const std::string& picture : pictures) {
        const std::optional<E2eFrame> shot = e2eReadPng(picture);
        ASSERT_TRUE(shot) << "cannot read " << picture;
        EXPECT_EQ(shot->width, e2eWidth);
        EXPECT_EQ(shot->height, e2eHeight);
    }
    e2eExpectClean(game);
}

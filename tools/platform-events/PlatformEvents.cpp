// platform-events: runs the platform layer's main loop over the Win32 stand-in's SDL back end with
// the application window controller, and prints every event its ticks take, one line each, so
// that the road of real (or injected) input from SDL to a window tick can be seen end to end.
#include "tools/common/ToolArguments.h"
#include "tools/common/ToolFiles.h"

#include "platform/QYApplication.h"
#include "platform/QYEvent.h"
#include "platform/QYEventWindowController.h"
#include "platform/QYKeys.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYVector.h"
#include "platform/QYWindowController.h"
#include "runtime/KZClass.h"
#include "runtime/KZInterface.h"
#include "runtime/KZRuntime.h"
#include "sys/win32/Win32.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Prefixes every message and also becomes the window's title.
constexpr const char* program = "platform-events";

int usage() {
    std::printf(
        "usage: platform-events [--ticks N] [--inject FILE]\n"
        "Opens a 640 x 480 window through the platform layer's main loop and the SDL back end and\n"
        "prints each event a window tick takes, one line each:\n"
        "  tick=T type=0xTYPE key=NAME(NUMBER) bytes=HEX location=X,Y touch=N\n"
        "(\"-\" where a field does not belong to the event). The window ticks whether or not it has\n"
        "the focus.\n"
        "  --ticks N       quit after N ticks (default: when the window is closed)\n"
        "  --inject FILE   push the SDL input the file lists once the window exists, one per line:\n"
        "                    key down NAME | key up NAME     (an SDL scancode name: A, Return, Space)\n"
        "                    text UTF8                       (the rest of the line)\n"
        "                    move X Y                        (client pixels)\n"
        "                    click BUTTON X Y                (SDL button 1 left, 2 middle, 3 right)\n"
        "                    wheel NOTCHES                   (away from the user is positive)\n"
        "                    finger down|up ID X Y           (X and Y from 0 to 1 across the window)\n"
        "                  Empty lines and lines starting with '#' are skipped.\n"
        "  -h, --help      this text\n"
        "SDL_VIDEODRIVER picks SDL's video driver.\n"
        "Exit status: 0 done, 1 the window could not be opened, 2 a wrong command line or input file.\n");
    return 0;
}

// One line of the input file, as the SDL event it becomes.
struct Injection {
    SDL_Event event;
};

// The whole text must be consumed: "12" is accepted, while "" and "12x" are refused.
bool parseInteger(const std::string& text, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && end != text.c_str() && *end == 0;
}

bool parseFloat(const std::string& text, float& value) {
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return !text.empty() && end != text.c_str() && *end == 0;
}

// The whole union is zeroed, so fields left unset stay 0, including the window ID until
// pushInjections fills it in.
SDL_Event blankEvent(Uint32 type) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    return event;
}

// Appends the events of one line; false with the reason when the line is not understood.
bool parseLine(const std::string& line, std::vector<Injection>& out, std::string& error) {
    // The first word is the verb and the rest are split on whitespace. Only "text" looks back at
    // the raw line.
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    std::vector<std::string> rest;
    for (std::string word; words >> word;)
        rest.push_back(word);
    if (verb == "key" && rest.size() == 2 && (rest[0] == "down" || rest[0] == "up")) {
        const SDL_Scancode scancode = SDL_GetScancodeFromName(rest[1].c_str());
        if (scancode == SDL_SCANCODE_UNKNOWN) {
            error = "unknown key '" + rest[1] + "'";
            return false;
        }
        const bool down = rest[0] == "down";
        SDL_Event event = blankEvent(down ? SDL_KEYDOWN : SDL_KEYUP);
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        // The key code is derived from the scancode through SDL's current keyboard layout.
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        out.push_back(Injection{event});
        return true;
    }
    if (verb == "text") {
        // Taken from the raw line so that inner spaces survive: "text  hello world" yields "hello
        // world". parseInjections has already trimmed leading blanks, so "text" is found at the
        // verb.
        const size_t start = line.find_first_not_of(" \t", line.find("text") + 4);
        const std::string text = start == std::string::npos ? std::string() : line.substr(start);
        SDL_Event event = blankEvent(SDL_TEXTINPUT);
        // The array keeps its last byte zero from blankEvent, which terminates the text, so at
        // most one byte less than its size fits.
        if (text.empty() || text.size() >= sizeof event.text.text) {
            error = "text needs 1 to 31 bytes";
            return false;
        }
        std::memcpy(event.text.text, text.data(), text.size());
        out.push_back(Injection{event});
        return true;
    }
    // Shared by move and click.
    long x = 0;
    long y = 0;
    if (verb == "move" && rest.size() == 2 && parseInteger(rest[0], x) && parseInteger(rest[1], y)) {
        SDL_Event event = blankEvent(SDL_MOUSEMOTION);
        event.motion.x = static_cast<Sint32>(x);
        event.motion.y = static_cast<Sint32>(y);
        out.push_back(Injection{event});
        return true;
    }
    long button = 0;
    // Buttons 1 to 5 are accepted. A click becomes a press followed by a release at the same
    // point, each with one click.
    if (verb == "click" && rest.size() == 3 && parseInteger(rest[0], button) && button >= 1 && button <= 5 &&
        parseInteger(rest[1], x) && parseInteger(rest[2], y)) {
        for (const bool down : {true, false}) {
            SDL_Event event = blankEvent(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
            event.button.button = static_cast<Uint8>(button);
            event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = static_cast<Sint32>(x);
            event.button.y = static_cast<Sint32>(y);
            out.push_back(Injection{event});
        }
        return true;
    }
    long notches = 0;
    if (verb == "wheel" && rest.size() == 1 && parseInteger(rest[0], notches)) {
        SDL_Event event = blankEvent(SDL_MOUSEWHEEL);
        // Only vertical notches are given; positive means away from the user.
        event.wheel.y = static_cast<Sint32>(notches);
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        out.push_back(Injection{event});
        return true;
    }
    long finger = 0;
    float fx = 0.0f;
    float fy = 0.0f;
    // Coordinates must lie from 0 to 1 inclusive. Every finger uses touch device 1, with pressure
    // 1 on down and 0 on up.
    if (verb == "finger" && rest.size() == 4 && (rest[0] == "down" || rest[0] == "up") &&
        parseInteger(rest[1], finger) && parseFloat(rest[2], fx) && parseFloat(rest[3], fy) && fx >= 0.0f &&
        fx <= 1.0f && fy >= 0.0f && fy <= 1.0f) {
        SDL_Event event = blankEvent(rest[0] == "down" ? SDL_FINGERDOWN : SDL_FINGERUP);
        event.tfinger.touchId = 1;
        event.tfinger.fingerId = finger;
        event.tfinger.x = fx;
        event.tfinger.y = fy;
        event.tfinger.pressure = rest[0] == "down" ? 1.0f : 0.0f;
        out.push_back(Injection{event});
        return true;
    }
    // A known verb with the wrong word count or a bad number also ends up here, and the whole line
    // is quoted.
    error = "cannot read '" + line + "'";
    return false;
}

bool parseInjections(const std::string& path, const std::string& text, std::vector<Injection>& out,
                     std::string& error) {
    std::istringstream lines(text);
    int number = 0;
    // Every line is counted, skipped ones included, so that the number in an error matches the
    // file. A trailing CR is removed so CRLF files read the same. Parsing stops at the first bad
    // line.
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::string reason;
        if (!parseLine(line.substr(first), out, reason)) {
            error = path + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    return true;
}

// What the run was asked for, read by the controller's operations.
struct Run {
    // Counted down by tick; a negative value never reaches the zero test there.
    long ticksLeft = -1; // negative: until the window closes
    long tick = 0;
    std::vector<Injection> injections;
};

// A function-local static shared by main, which fills it before the loop starts, and by the
// controller callbacks.
Run& run() {
    static Run state;
    return state;
}

// The first parameter is the context, null as given at registration.
void printEvent(void*, QYEvent* event) {
    const int32_t type = QYEventGetType(event);
    const int32_t category = type & QYEventCategoryMask;
    std::string key = "-";
    if (type == QYEventKeyDown || type == QYEventKeyUp) {
        const int32_t code = QYEventGetKeyCode(event);
        key = std::string(QYKeyGetName(code)) + "(" + std::to_string(code) + ")";
    }
    std::string bytes = "-";
    if (type == QYEventKeyCharacter) {
        bytes.clear();
        // Each byte of the character appears as two uppercase hex digits: the UTF-8 of "é" prints
        // as "C3A9".
        for (const char* c = QYEventGetCharacter(event); *c != 0; ++c) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(*c));
            bytes += hex;
        }
    }
    std::string touch = "-";
    if (category == QYEventCategoryTouch) touch = std::to_string(QYEventGetTouchID(event));
    const Vector2 location = QYEventGetLocation(event);
    std::printf("tick=%ld type=0x%X key=%s bytes=%s location=%.3f,%.3f touch=%s\n", run().tick, type,
                key.c_str(), bytes.c_str(), static_cast<double>(location.x), static_cast<double>(location.y),
                touch.c_str());
    // Flushed line by line so that a reader on a pipe sees each event as it happens.
    std::fflush(stdout);
    // The window raises its close as an event and stays open: the run ends here instead.
    if (type == QYEventWindowClose) QYApplicationQuit();
}

void pushInjections(HWND window) {
    SDL_Window* sdlWindow = Win32GetSdlWindow(window);
    // The window ID is filled in only here, because the SDL window exists only once the window has
    // loaded. Without one the ID is 0.
    const Uint32 windowID = sdlWindow != nullptr ? SDL_GetWindowID(sdlWindow) : 0;
    for (Injection& injection : run().injections) {
        SDL_Event& event = injection.event;
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            event.key.windowID = windowID;
            break;
        case SDL_TEXTINPUT:
            event.text.windowID = windowID;
            break;
        case SDL_MOUSEMOTION:
            event.motion.windowID = windowID;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            event.button.windowID = windowID;
            break;
        case SDL_MOUSEWHEEL:
            event.wheel.windowID = windowID;
            break;
        // parseLine produces finger down and finger up as its only other types, so this branch
        // covers both.
        default:
            event.tfinger.windowID = windowID;
            break;
        }
        SDL_PushEvent(&event);
    }
    // Cleared so that the events are pushed once only.
    run().injections.clear();
}

// Ticks while active and while inactive, from the moment the window exists.
void windowDidLoad(QYWindowController* controller) {
    // The handler is installed before ticking starts so that no event goes unprinted. Injections
    // are pushed last and are taken by later ticks.
    QYEventWindowControllerSetHandler(reinterpret_cast<QYEventWindowController*>(controller), printEvent,
                                      nullptr);
    QYWindowControllerSetTickPolicy(controller, QYTickPolicyWhileActive | QYTickPolicyWhileInactive);
    QYWindowControllerStartTicking(controller);
    pushInjections(controller->hWnd);
}

void tick(QYWindowController* controller) {
    // The counter goes up before the controller's tick, so printed lines carry the current tick,
    // counting from 1. With --ticks 3, the third tick brings ticksLeft to 0 and posts the quit.
    ++run().tick;
    QYEventWindowControllerTick(controller);
    if (run().ticksLeft > 0 && --run().ticksLeft == 0) PostQuitMessage(0);
}

// Only windowDidLoad and tick are filled in this interface.
void installInterface(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYWindowController());
    auto* slots = reinterpret_cast<QYWindowControllerInterface*>(interface);
    slots->windowDidLoad = windowDidLoad;
    slots->tick = tick;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Built lazily on first call as a subclass of QYEventWindowController with the same instance size,
// so it adds no fields.
KZClass* controllerClass() {
    static KZLazyClass lazy;
    static const KZClassDefinition definition{"PlatformEventsController",
                                              QYEventWindowControllerClass,
                                              sizeof(QYEventWindowController),
                                              0,
                                              nullptr,
                                              nullptr,
                                              installInterface};
    return KZGetLazyClass(&lazy, definition);
}

} // namespace

int main(int argc, char** argv) {
    static const Tools::ToolOption options[] = {{"--ticks", nullptr, true}, {"--inject", nullptr, true}};
    const Tools::ToolArguments arguments =
        Tools::parseToolArguments(argc, argv, 1, options, sizeof options / sizeof options[0]);
    if (arguments.help) return usage();
    if (!arguments.error.empty()) return Tools::reportUsageError(program, arguments.error);
    // The tool takes no operands at all.
    if (!arguments.operands.empty())
        return Tools::reportUsageError(program, "unexpected operand '" + arguments.operands.front() + "'");
    if (const char* ticks = arguments.value("--ticks")) {
        long count = 0;
        // "0", negatives and trailing text are refused, so a run always has at least one tick when
        // the option is given.
        if (!parseInteger(ticks, count) || count < 1)
            return Tools::reportUsageError(
                program, std::string("--ticks takes a whole number above 0, not '") + ticks + "'");
        run().ticksLeft = count;
    }
    if (const char* path = arguments.value("--inject")) {
        std::string text;
        std::string error;
        // A path of "-" reads the list from standard input. A bad file ends the run with status 2
        // before SDL is started.
        if (!Tools::readWholeFile(path, text, error) ||
            !parseInjections(path, text, run().injections, error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return 2;
        }
    }

    // Runtime, report recorder and SDL back end are started before the window class is registered
    // and the main loop begins.
    KZRuntimeInit(1);
    QYInstallReportRecorder(true);
    if (!Win32StartSdlBackEnd()) {
        std::fprintf(stderr, "%s: cannot start SDL: %s\n", program, SDL_GetError());
        return 1;
    }
    QYWindowConfig config{};
    // The registration fills in the config; only the title is then overridden.
    QYWindowControllerRegisterWindowClass(&config);
    config.title = program;
    const intptr_t status =
        QYApplicationMain(GetModuleHandleW(nullptr), nullptr, nullptr, controllerClass(), &config);
    // The back end is stopped whatever status the loop returned.
    Win32StopBackEnd();
    // A run that never ticked ends with status 1, whatever the loop answered.
    if (run().tick == 0) {
        std::fprintf(stderr, "%s: the window never ticked\n", program);
        return 1;
    }
    return static_cast<int>(status);
}

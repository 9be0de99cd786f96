// Fuzzes the window procedure's input rows: the input is a script of input for one window of the
// headless back end (raw input packets of any bytes, UTF-16 units of WM_CHAR, key messages, mouse
// messages with any parameters, fingers and gestures) under options the script also chooses. The
// rows must survive every packet and every sequence.
#include "platform/QYApplication.h"
#include "platform/QYReport.h"
#include "platform/QYWindowController.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZThreadContext.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32Headless.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Throws away each platform report, so a report raised by damaged input does not end the run.
void quietReport(uint32_t, uint32_t, uintptr_t, const char*) {}
// Prints nothing for a runtime error or warning and returns 0.
int quiet(const char*, va_list) {
    return 0;
}

// The option bits a script may turn on or off.
constexpr uint32_t scriptedOptions =
    QYWindowOptionKeyEvents | QYWindowOptionMouseMovedEvents | QYWindowOptionMouseEvents |
    QYWindowOptionScrollEvents | QYWindowOptionTouchEvents | QYWindowOptionTapEvents |
    QYWindowOptionAltEnterFullscreen | QYWindowOptionRawMouse | QYWindowOptionCaptureMouse |
    QYWindowOptionPointerMouse | QYWindowOptionPointerTouch;

// Reads the fuzz input front to back; once the input is used up every read yields 0 without
// advancing, so at_ never passes size_ and a step cut short still runs with zero operands.
class Script {
public:
    Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Joins two byte reads into one 16-bit value; dword joins two words the same way.
    uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    uint32_t dword() { return static_cast<uint32_t>(word() | (static_cast<uint32_t>(word()) << 16)); }
    // Returns at most count bytes, fewer when the input runs out: asking for 5 with 3 left gives
    // 3.
    std::vector<BYTE> bytes(size_t count) {
        std::vector<BYTE> out;
        while (count-- > 0 && !done())
            out.push_back(byte());
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Picked with byte % 4, so each of the four key messages can be reached.
constexpr UINT keyMessages[] = {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP};
// Classic mouse and pointer messages, 21 entries; step 3 picks one with a byte modulo the array
// length, so every entry can be reached.
constexpr UINT mouseMessages[] = {
    WM_MOUSEMOVE,      WM_LBUTTONDOWN,   WM_LBUTTONUP,     WM_RBUTTONDOWN,       WM_RBUTTONUP,
    WM_MBUTTONDOWN,    WM_MBUTTONUP,     WM_XBUTTONDOWN,   WM_XBUTTONUP,         WM_MOUSEWHEEL,
    WM_MOUSELEAVE,     WM_POINTERUPDATE, WM_POINTERDOWN,   WM_POINTERUP,         WM_POINTERENTER,
    WM_POINTERLEAVE,   WM_POINTERWHEEL,  WM_POINTERHWHEEL, WM_POINTERROUTEDAWAY, WM_POINTERROUTEDRELEASED,
    WM_NCPOINTERUPDATE};

// Delivers every queued message before the next step, including those posted by step 3.
// TranslateMessage lets key-down messages produce the WM_CHAR that follows them.
void pump() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Each step reads a selector byte and then its operands; selector % 8 picks one of eight kinds, so
// selector 0x0B gives 3, a mouse message.
void runStep(Script& script, HWND window, QYWindowController* controller) {
    switch (script.byte() % 8) {
    case 0: {
        // The length is one byte, so a raw packet holds at most 255 bytes, or fewer when the
        // script ends.
        const size_t length = script.byte();
        Win32HeadlessRawInput(window, script.bytes(length));
        break;
    }
    case 1:
        // The full 16-bit unit goes through, so lone surrogate halves reach the WM_CHAR handling.
        SendMessageW(window, WM_CHAR, script.word(), 0);
        break;
    case 2: {
        const UINT message = keyMessages[script.byte() % 4];
        const WPARAM key = script.byte();
        SendMessageW(window, message, key, static_cast<LPARAM>(script.dword()));
        break;
    }
    case 3: {
        // Taking the modulo over the table length keeps the index inside the table.
        const UINT message = mouseMessages[script.byte() % (sizeof mouseMessages / sizeof mouseMessages[0])];
        const WPARAM wParam = script.dword();
        const LPARAM lParam = static_cast<LPARAM>(script.dword());
        // Posted rather than sent, so it reaches the window only in pump(); a third dword is the
        // last argument.
        Win32HeadlessPostMessage(window, message, wParam, lParam, static_cast<LPARAM>(script.dword()));
        break;
    }
    case 4: {
        const int64_t finger = script.byte() % 4;
        const auto phase = static_cast<Win32HeadlessTouchPhase>(script.byte() % 3);
        // The modulo keeps the sign of the int16_t: 0xFFFF is -1 and stays -1, so x spans
        // -799..799 and y spans -599..599.
        const int x = static_cast<int16_t>(script.word()) % 800;
        const int y = static_cast<int16_t>(script.word()) % 600;
        Win32HeadlessTouch(window, finger, phase, x, y);
        break;
    }
    case 5: {
        const DWORD id = script.byte() % 8;
        Win32HeadlessGesture(window, id, static_cast<int16_t>(script.word()),
                             static_cast<int16_t>(script.word()));
        break;
    }
    case 6: {
        // Only the bits in scriptedOptions change; every other option bit of the controller keeps
        // its value.
        const uint32_t on = script.dword() & scriptedOptions;
        controller->options = (controller->options & ~scriptedOptions) | on;
        break;
    }
    default: {
        RAWMOUSE mouse{};
        // Only the low two bits of the byte become the flags.
        mouse.usFlags = script.byte() & 0x3;
        mouse.usButtonFlags = script.word();
        mouse.usButtonData = script.word();
        mouse.lLastX = static_cast<int16_t>(script.word());
        mouse.lLastY = static_cast<int16_t>(script.word());
        controller->mouseInside = true;
        Win32HeadlessRawMouse(window, mouse);
        break;
    }
    }
    // Pumping after each step makes every message from this step arrive before the next step reads
    // its input.
    pump();
}

// Runs once per process, through the static in LLVMFuzzerTestOneInput. It sets up the runtime and
// silences its errors, its warnings and platform reports.
bool start() {
    KZRuntimeInit(1);
    KZSetErrorCallback(quiet);
    KZSetWarningCallback(quiet);
    QYSetReportCallback(quietReport);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = start();
    (void)started;
    // The headless back end starts for each input and stops at the end, so each script meets a
    // fresh one.
    if (!Win32StartHeadlessBackEnd()) std::abort();
    KZPushAutoreleasePool();
    QYWindowConfig config{};
    QYWindowControllerRegisterWindowClass(&config);
    QYWindowController* controller = QYApplicationNewWindow(QYWindowControllerClass(), &config);
    HWND window = QYWindowControllerGetHWND(controller);
    // Delivers the messages queued while the window was made before any scripted step runs.
    pump();
    Script script(data, size);
    // Runs at most 64 steps, and stops early when the script is used up or a step has destroyed
    // the window.
    for (int steps = 0; steps < 64 && !script.done() && IsWindow(window); ++steps)
        runStep(script, window, controller);
    // Releases the controller while the back end is still running, before the pool is popped and
    // the back end stops.
    KZRelease(controller);
    KZPopAutoreleasePool();
    Win32StopBackEnd();
    return 0;
}

// win32-trace: opens a window through the Win32 stand-in's SDL back end and prints every message its
// window procedure receives, one line each (name, wParam and lParam in hex), so that a person can
// check the back end against real input on a desktop. Closing the window ends it.
#include "tools/common/ToolArguments.h"

#include "sys/win32/Win32.h"

#include <SDL.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* program = "win32-trace";

// Messages still to print before the trace asks to quit; negative for no limit.
long long messagesLeft = -1;

// Prints the help text and returns 0, so -h or --help ends the run with status 0 before any window
// is opened.
int usage() {
    std::printf("usage: win32-trace [--exit-after N]\n"
                "Opens a 640 x 480 window with the SDL back end and prints each message its window\n"
                "procedure receives: the message's name (or number), wParam and lParam in hex.\n"
                "  --exit-after N   quit after N messages have been printed (default: when closed)\n"
                "  -h, --help       this text\n"
                "GLOAMRUN_WIN32_DPI sets the DPI the window reports; SDL_VIDEODRIVER picks SDL's driver.\n"
                "Exit status: 0 done, 1 the window could not be opened, 2 a wrong command line.\n");
    return 0;
}

// Prints one line per message and then hands the message to DefWindowProcW, so default handling
// such as closing and sizing still takes place while the trace is running.
LRESULT traceProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const char* name = Win32MessageName(message);
    // "0x" plus eight hex digits and the terminating NUL fit in 16 bytes, which covers any 32-bit
    // message number.
    char number[16];
    if (name == nullptr) {
        std::snprintf(number, sizeof number, "0x%04X", message);
        name = number;
    }
    std::printf("%s wParam=0x%" PRIXPTR " lParam=0x%" PRIXPTR "\n", name, static_cast<uintptr_t>(wParam),
                static_cast<uintptr_t>(lParam));
    // Flushing each line makes it appear at once, even when standard output is piped.
    std::fflush(stdout);
    // A negative limit skips the countdown. With --exit-after 3, the third message takes
    // messagesLeft from 1 to 0, and a quit is posted.
    if (messagesLeft > 0 && --messagesLeft == 0) PostQuitMessage(0);
    // Closing the window destroys it, and this quit ends the message loop in main.
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int main(int argc, char** argv) {
    static const Tools::ToolOption options[] = {{"--exit-after", nullptr, true}};
    const Tools::ToolArguments arguments =
        Tools::parseToolArguments(argc, argv, 1, options, sizeof options / sizeof options[0]);
    if (arguments.help) return usage();
    if (!arguments.error.empty()) return Tools::reportUsageError(program, arguments.error);
    if (!arguments.operands.empty())
        return Tools::reportUsageError(program, "unexpected operand '" + arguments.operands.front() + "'");
    // Rejects an empty value, trailing text and anything below 1. For example, "5x" leaves end at
    // 'x', and "0" fails the minimum.
    if (const char* limit = arguments.value("--exit-after")) {
        char* end = nullptr;
        messagesLeft = std::strtoll(limit, &end, 10);
        if (end == limit || *end != 0 || messagesLeft < 1)
            return Tools::reportUsageError(
                program, std::string("--exit-after takes a whole number above 0, not '") + limit + "'");
    }

    if (!Win32StartSdlBackEnd()) {
        std::fprintf(stderr, "%s: cannot start SDL: %s\n", program, SDL_GetError());
        return 1;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = traceProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = u"Win32Trace";
    const ATOM atom = RegisterClassExW(&windowClass);
    const HWND window = CreateWindowExW(WS_EX_APPWINDOW, MAKEINTATOM(atom), u"win32-trace",
                                        WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    // The back end is already running here, so it is stopped before returning status 1.
    if (window == nullptr) {
        std::fprintf(stderr, "%s: cannot open the window: %s\n", program, SDL_GetError());
        Win32StopBackEnd();
        return 1;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    MSG message{};
    // GetMessageW returns 0 once a posted quit arrives and a negative value on failure, and either
    // one ends the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // After a countdown quit the window still exists and is destroyed here. After WM_DESTROY,
    // IsWindow is false and this step is skipped.
    if (IsWindow(window)) DestroyWindow(window);
    Win32StopBackEnd();
    return 0;
}

// The recording window class and the pump of the window tests, and the keyboard vectors that the
// headless and the SDL back ends must both produce.
#include "Win32TestWindows.h"

#include <utility>

namespace {

// The reaction shared by every test window, held in a function-local static. An empty one means no
// reaction.
ProcedureReaction& reaction() {
    static ProcedureReaction current;
    return current;
}

LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Each message is recorded before the reaction sees it, so messages the reaction answers are
    // recorded too.
    recordedMessages().push_back(RecordedMessage{window, message, wParam, lParam});
    if (reaction())
        if (const std::optional<LRESULT> answer = reaction()(window, message, wParam, lParam)) return *answer;
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// A function-local static, so every test window appends to one list until clearRecorded empties
// it.
std::vector<RecordedMessage>& recordedMessages() {
    static std::vector<RecordedMessage> messages;
    return messages;
}

void setProcedureReaction(ProcedureReaction next) {
    reaction() = std::move(next);
}

// The class is registered once, on the first call, through the static initializer. Later calls
// return the same atom.
ATOM testWindowClass() {
    static const ATOM atom = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = recordingProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = u"Win32TestWindow";
        return RegisterClassExW(&windowClass);
    }();
    return atom;
}

// WS_OVERLAPPEDWINDOW without WS_VISIBLE: the window starts hidden, titled "Test".
HWND createTestWindow(int x, int y, int width, int height, void* parameter) {
    return CreateWindowExW(WS_EX_APPWINDOW, MAKEINTATOM(testWindowClass()), u"Test", WS_OVERLAPPEDWINDOW, x,
                           y, width, height, nullptr, nullptr, GetModuleHandleW(nullptr), parameter);
}

// Returns the removed messages in the order they were retrieved. Each is copied before translation
// and dispatch, so any WM_CHAR that TranslateMessage queues is taken by a later pass of the same
// loop.
std::vector<MSG> pumpMessages() {
    std::vector<MSG> taken;
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        taken.push_back(message);
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return taken;
}

std::vector<RecordedMessage> recordedOf(UINT number) {
    std::vector<RecordedMessage> found;
    for (const RecordedMessage& message : recordedMessages())
        if (message.message == number) found.push_back(message);
    return found;
}

std::vector<UINT> recordedNumbers() {
    std::vector<UINT> numbers;
    for (const RecordedMessage& message : recordedMessages())
        numbers.push_back(message.message);
    return numbers;
}

void clearRecorded() {
    recordedMessages().clear();
}

void HeadlessWindows::SetUp() {
    // A failed start stops the test before its body runs.
    ASSERT_TRUE(Win32StartHeadlessBackEnd());
    clearRecorded();
}

void HeadlessWindows::TearDown() {
    Win32StopBackEnd();
    // The reaction is cleared so a lambda from a finished test is never called again.
    setProcedureReaction({});
    clearRecorded();
}

// Each lParam packs a repeat count of 1 in the low word, the scan code in bits 16 to 23, the
// extended flag in bit 24, Alt held in bit 29, the previous state in bit 30 and the transition in
// bit 31. So 0x401E0001 is A repeating, 0xC01E0001 is A released, and 0xE01C0001 is Enter released
// with Alt.
const std::vector<KeyVector> keyVectors = {
    {"A down", SDL_SCANCODE_A, true, false, false, WM_KEYDOWN, 0x41, 0x001E0001},
    {"A repeat", SDL_SCANCODE_A, true, true, false, WM_KEYDOWN, 0x41, 0x401E0001},
    {"A up", SDL_SCANCODE_A, false, false, false, WM_KEYUP, 0x41, 0xC01E0001},
    {"right Ctrl down", SDL_SCANCODE_RCTRL, true, false, false, WM_KEYDOWN, 0x11, 0x011D0001},
    {"numpad Enter down", SDL_SCANCODE_KP_ENTER, true, false, false, WM_KEYDOWN, 0x0D, 0x011C0001},
    {"Enter with Alt held", SDL_SCANCODE_RETURN, true, false, true, WM_SYSKEYDOWN, 0x0D, 0x201C0001},
    {"Enter up with Alt held", SDL_SCANCODE_RETURN, false, false, true, WM_SYSKEYUP, 0x0D, 0xE01C0001},
    {"F10 down", SDL_SCANCODE_F10, true, false, false, WM_SYSKEYDOWN, 0x79, 0x00440001},
    {"left Shift down", SDL_SCANCODE_LSHIFT, true, false, false, WM_KEYDOWN, 0x10, 0x002A0001},
    {"right Alt down", SDL_SCANCODE_RALT, true, false, true, WM_SYSKEYDOWN, 0x12, 0x21380001},
    {"left Windows down", SDL_SCANCODE_LGUI, true, false, false, WM_KEYDOWN, 0x5B, 0x015B0001},
    {"Left arrow down", SDL_SCANCODE_LEFT, true, false, false, WM_KEYDOWN, 0x25, 0x014B0001},
    {"numpad Divide down", SDL_SCANCODE_KP_DIVIDE, true, false, false, WM_KEYDOWN, 0x6F, 0x01350001},
    {"numpad 7 down", SDL_SCANCODE_KP_7, true, false, false, WM_KEYDOWN, 0x67, 0x00470001},
    {"digit 1 down", SDL_SCANCODE_1, true, false, false, WM_KEYDOWN, 0x31, 0x00020001},
    {"semicolon down", SDL_SCANCODE_SEMICOLON, true, false, false, WM_KEYDOWN, 0xBA, 0x00270001},
    {"F13 down", SDL_SCANCODE_F13, true, false, false, WM_KEYDOWN, 0x7C, 0x00640001},
};

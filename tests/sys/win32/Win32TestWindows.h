// What the window tests of the Win32 stand-in share: a window class whose procedure records every
// message it receives (and may be given a per-test reaction), and helpers that pump the queue the
// way the platform's main loop does.
#pragma once

#include "sys/win32/Win32.h"
#include "sys/win32/Win32Headless.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

struct RecordedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message the test class's procedure received, oldest first.
std::vector<RecordedMessage>& recordedMessages();
// Runs before DefWindowProcW for each message; an answer replaces DefWindowProcW's.
using ProcedureReaction = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;
void setProcedureReaction(ProcedureReaction reaction);

// The atom of the recording class, registered on first use.
ATOM testWindowClass();
HWND createTestWindow(int x, int y, int width, int height, void* parameter = nullptr);
// Takes, translates and dispatches until PeekMessageW finds nothing; answers the messages taken.
std::vector<MSG> pumpMessages();
// The recorded messages with this number, and the recorded numbers in order (for sequences).
std::vector<RecordedMessage> recordedOf(UINT message);
std::vector<UINT> recordedNumbers();
void clearRecorded();

// A key of the shared keyboard vectors: a key by position, with Alt held around it when asked, and
// the message it must give.
struct KeyVector {
    const char* name;
    SDL_Scancode scancode;
    bool down;
    bool repeat;
    bool altHeld;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
extern const std::vector<KeyVector> keyVectors;

// Each test starts the headless back end afresh and stops it, forgetting its windows.
class HeadlessWindows : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

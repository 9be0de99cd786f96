// The mouse in pointer mode under the headless back end: the pointer messages of moves, buttons,
// chords, wheels, entering and leaving with their flags and screen points, GetPointerType, and the
// legacy messages DefWindowProcW makes of the pointer messages a window leaves unhandled.
#include "Win32TestWindows.h"

#include <gtest/gtest.h>

namespace {

// The flags of the mouse pointer with no button down: in range and primary.
constexpr WORD hovering = POINTER_MESSAGE_FLAG_INRANGE | POINTER_MESSAGE_FLAG_PRIMARY;
// Adds contact and the first button to the hover flags, as while the left button is held.
constexpr WORD leftHeld = hovering | POINTER_MESSAGE_FLAG_INCONTACT | POINTER_MESSAGE_FLAG_FIRSTBUTTON;

// The pointer id goes in the low word and the high word goes above it. The high word holds flags,
// or the wheel delta for WM_POINTERWHEEL, so pointerWParam(120) is one notch.
WPARAM pointerWParam(WORD high) {
    return WIN32_MOUSE_POINTER_ID | (static_cast<WPARAM>(high) << 16);
}

// The messages taken from the queue, and the legacy ones sent while they were dispatched.
struct Pumped {
    // Message numbers in the order the pump took them from the queue.
    std::vector<UINT> taken;
    // The legacy mouse messages, WM_MOUSEMOVE through WM_MOUSEHWHEEL, that the procedure received
    // during the pump.
    std::vector<RecordedMessage> legacy;
};

Pumped pumpPointer() {
    // Clearing first keeps the legacy list to what this pump's dispatches produced.
    clearRecorded();
    Pumped pumped;
    for (const MSG& message : pumpMessages())
        pumped.taken.push_back(message.message);
    for (const RecordedMessage& message : recordedMessages())
        if (message.message >= WM_MOUSEMOVE && message.message <= WM_MOUSEHWHEEL)
            pumped.legacy.push_back(message);
    return pumped;
}

class PointerMouse : public HeadlessWindows {
protected:
    void SetUp() override {
        HeadlessWindows::SetUp();
        // Pointer mode is turned on before the window exists, and the creation messages are
        // drained, so each test starts from an empty queue.
        ASSERT_TRUE(EnableMouseInPointer(TRUE));
        window = createTestWindow(100, 50, 640, 480);
        ASSERT_NE(window, nullptr);
        pumpMessages();
    }

    // The window every PointerMouse test injects into, at screen (100,50) with a 640 by 480
    // client.
    HWND window = nullptr;
};

TEST_F(PointerMouse, MovesButtonsAndWheelsArriveAsPointerOneWithScreenPoints) {
    Win32HeadlessMouseMove(window, 10, 20);
    Win32HeadlessMouseButton(window, 1, true, 10, 20);
    Win32HeadlessMouseButton(window, 3, true, 10, 20);
    Win32HeadlessMouseButton(window, 3, false, 10, 20);
    Win32HeadlessMouseButton(window, 1, false, 10, 20);
    Win32HeadlessMouseWheel(window, 1.0f);
    Win32HeadlessMouseHorizontalWheel(window, -1.0f);
    Win32HeadlessMouseMove(window, 700, 20);
    const std::vector<MSG> messages = pumpMessages();
    const struct {
        UINT message;
        WPARAM wParam;
    } expected[] = {
        {WM_POINTERENTER, pointerWParam(hovering)},
        {WM_POINTERUPDATE, pointerWParam(hovering)},
        {WM_POINTERDOWN, pointerWParam(leftHeld)},
        // A second button joins a chord as an update; only the last release is an up.
        {WM_POINTERUPDATE, pointerWParam(leftHeld | POINTER_MESSAGE_FLAG_SECONDBUTTON)},
        {WM_POINTERUPDATE, pointerWParam(leftHeld)},
        {WM_POINTERUP, pointerWParam(hovering)},
        {WM_POINTERWHEEL, pointerWParam(120)},
        {WM_POINTERHWHEEL, pointerWParam(static_cast<WORD>(-120))},
        {WM_POINTERLEAVE, pointerWParam(hovering)},
    };
    // One message per injection, except that the first move gives both an enter and an update,
    // which makes nine.
    ASSERT_EQ(messages.size(), std::size(expected));
    for (size_t index = 0; index < messages.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(messages[index].message, expected[index].message);
        EXPECT_EQ(messages[index].wParam, expected[index].wParam);
        // The leave's lParam is left unchecked.
        if (messages[index].message != WM_POINTERLEAVE) {
            // Pointer messages carry screen points: client (10,20) plus origin (100,50) gives
            // (110,70), or 0x0046006E.
            EXPECT_EQ(messages[index].lParam, 0x0046006E);
        }
    }
    POINTER_INPUT_TYPE type = PT_POINTER;
    // GET_POINTERID_WPARAM takes the low word, WIN32_MOUSE_POINTER_ID, which GetPointerType
    // reports as a mouse.
    ASSERT_TRUE(GetPointerType(GET_POINTERID_WPARAM(messages[0].wParam), &type));
    EXPECT_EQ(type, PT_MOUSE);
}

TEST_F(PointerMouse, UnhandledPointerMessagesBecomeTheLegacyMessagesAtOnce) {
    const struct {
        const char* name;
        std::function<void()> inject;
        std::vector<UINT> taken;
        std::vector<UINT> legacy;
        WPARAM lastWParam;
        LPARAM lastLParam;
    } cases[] = {
        {"move",
         [&] { Win32HeadlessMouseMove(window, 10, 20); },
         {WM_POINTERENTER, WM_POINTERUPDATE},
         {WM_MOUSEMOVE},
         0,
         0x0014000A},
        {"left down",
         [&] { Win32HeadlessMouseButton(window, 1, true, 10, 20); },
         {WM_POINTERDOWN},
         {WM_LBUTTONDOWN},
         MK_LBUTTON,
         0x0014000A},
        {"right joins",
         [&] { Win32HeadlessMouseButton(window, 3, true, 10, 20); },
         {WM_POINTERUPDATE},
         {WM_RBUTTONDOWN},
         MK_LBUTTON | MK_RBUTTON,
         0x0014000A},
        {"held move",
         [&] { Win32HeadlessMouseMove(window, 11, 20); },
         {WM_POINTERUPDATE},
         {WM_MOUSEMOVE},
         MK_LBUTTON | MK_RBUTTON,
         0x0014000B},
        {"right leaves",
         [&] { Win32HeadlessMouseButton(window, 3, false, 11, 20); },
         {WM_POINTERUPDATE},
         {WM_RBUTTONUP},
         MK_LBUTTON,
         0x0014000B},
        {"left up",
         [&] { Win32HeadlessMouseButton(window, 1, false, 11, 20); },
         {WM_POINTERUP},
         {WM_LBUTTONUP},
         0,
         0x0014000B},
        {"first extra",
         [&] { Win32HeadlessMouseButton(window, 4, true, 11, 20); },
         {WM_POINTERDOWN},
         {WM_XBUTTONDOWN},
         0x00010020,
         0x0014000B},
        {"first extra up",
         [&] { Win32HeadlessMouseButton(window, 4, false, 11, 20); },
         {WM_POINTERUP},
         {WM_XBUTTONUP},
         0x00010000,
         0x0014000B},
        // Wheels keep the screen point, as the legacy wheel messages do.
        {"wheel",
         [&] { Win32HeadlessMouseWheel(window, -1.0f); },
         {WM_POINTERWHEEL},
         {WM_MOUSEWHEEL},
         static_cast<WPARAM>(static_cast<WORD>(-120)) << 16,
         0x0046006F},
        {"horizontal wheel",
         [&] { Win32HeadlessMouseHorizontalWheel(window, 2.0f); },
         {WM_POINTERHWHEEL},
         {WM_MOUSEHWHEEL},
         static_cast<WPARAM>(240) << 16,
         0x0046006F},
    };
    // The steps share the cursor position and held buttons, so each case starts where the one
    // before left off and the order matters.
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        step.inject();
        const Pumped pumped = pumpPointer();
        EXPECT_EQ(pumped.taken, step.taken);
        std::vector<UINT> legacy;
        for (const RecordedMessage& message : pumped.legacy)
            legacy.push_back(message.message);
        EXPECT_EQ(legacy, step.legacy);
        ASSERT_FALSE(pumped.legacy.empty());
        // Legacy button and move messages carry client points, e.g. (11,20) as 0x0014000B. The
        // wheels carry screen point (111,70), as 0x0046006F.
        EXPECT_EQ(pumped.legacy.back().wParam, step.lastWParam);
        EXPECT_EQ(pumped.legacy.back().lParam, step.lastLParam);
    }
}

TEST_F(PointerMouse, HandledPointerMessagesMakeNoLegacyMessagesAndModeOffGivesLegacyOnly) {
    setProcedureReaction([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Returning 0 for the whole pointer range keeps those messages from DefWindowProcW, which
        // is what makes the legacy messages.
        if (message >= WM_NCPOINTERUPDATE && message <= WM_POINTERROUTEDRELEASED) return 0;
        return std::nullopt;
    });
    Win32HeadlessMouseMove(window, 10, 20);
    Win32HeadlessMouseButton(window, 1, true, 10, 20);
    Pumped pumped = pumpPointer();
    EXPECT_EQ(pumped.taken, (std::vector<UINT>{WM_POINTERENTER, WM_POINTERUPDATE, WM_POINTERDOWN}));
    EXPECT_TRUE(pumped.legacy.empty());

    // Turning the mode off mid-press makes the release arrive in the queue as a plain
    // WM_LBUTTONUP, with no pointer message.
    ASSERT_TRUE(EnableMouseInPointer(FALSE));
    Win32HeadlessMouseButton(window, 1, false, 10, 20);
    pumped = pumpPointer();
    EXPECT_EQ(pumped.taken, (std::vector<UINT>{WM_LBUTTONUP}));
}

TEST_F(PointerMouse, CaptureKeepsThePointerAndTheModeEndsWithTheBackEnd) {
    Win32HeadlessMouseMove(window, 10, 20);
    pumpMessages();
    SetCapture(window);
    // Client x of -30 is outside the window, but under capture the update still comes. Its lParam
    // is a screen point, 100 - 30 = 70.
    Win32HeadlessMouseMove(window, -30, 20);
    std::vector<MSG> messages = pumpMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_POINTERUPDATE);
    EXPECT_EQ(GET_X_LPARAM(messages[0].lParam), 70);

    // Restarting the back end turns pointer mode off.
    Win32StopBackEnd();
    ASSERT_TRUE(Win32StartHeadlessBackEnd());
    EXPECT_FALSE(IsMouseInPointerEnabled());
}

TEST_F(HeadlessWindows, GetPointerTypeFailsForUnknownPointers) {
    POINTER_INPUT_TYPE type = PT_POINTER;
    // Cleared first, so the error checked below must come from GetPointerType.
    SetLastError(ERROR_SUCCESS);
    // Only the mouse's id is known, so id 2 fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(GetPointerType(2, &type));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetPointerType(WIN32_MOUSE_POINTER_ID, nullptr));
    EXPECT_TRUE(GetPointerType(WIN32_MOUSE_POINTER_ID, &type));
    EXPECT_EQ(type, PT_MOUSE);
}

} // namespace

// Touch and gestures under the headless back end: fingers as touch pointers with their ids, flags
// and screen points, the legacy mouse messages marked as touch or the WM_TOUCH packets that
// DefWindowProcW makes of them, cancelling on focus loss, and WM_GESTURE with its info handle.
#include "Win32TestWindows.h"

#include <gtest/gtest.h>

namespace {

using Phase = Win32HeadlessTouchPhase;

// The flags every pointer message of a finger in contact carries: in range, in contact and the
// first button, combined below with NEW on the first message and PRIMARY for the primary contact.
constexpr WORD touching =
    POINTER_MESSAGE_FLAG_INRANGE | POINTER_MESSAGE_FLAG_INCONTACT | POINTER_MESSAGE_FLAG_FIRSTBUTTON;

// Pointer messages pack the flags into the high word of wParam and the pointer id into the low
// word, which GET_POINTERID_WPARAM reads.
WORD flagsOf(const MSG& message) {
    return HIWORD(message.wParam);
}

// Points are screen pixels packed y high, x low: the window sits at (100, 50), so a finger at (10,
// 20) gives (110, 70), which is 0x0046006E. SDL fingers 70 and 71 become pointer ids 2 and 3, and
// only the first one down is primary.
TEST_F(HeadlessWindows, FingersBecomeTouchPointersWithSmallIdsAndScreenPoints) {
    const HWND window = createTestWindow(100, 50, 640, 480);
    const HWND other = createTestWindow(900, 50, 200, 200);
    Win32HeadlessTouch(window, 70, Phase::Down, 10, 20);
    Win32HeadlessTouch(window, 71, Phase::Down, 30, 40);
    // A finger stays with the window where it went down, wherever SDL reports it.
    Win32HeadlessTouch(other, 70, Phase::Move, 5, 6);
    Win32HeadlessTouch(window, 70, Phase::Up, 12, 22);
    // Finger 99 never went down, so its move makes no message; the expected list has no entry for
    // it.
    Win32HeadlessTouch(window, 99, Phase::Move, 1, 1);
    Win32HeadlessTouch(window, 71, Phase::Up, 30, 40);
    // (0, 0) in the window is the screen point (100, 50), which is 0x00320064.
    Win32HeadlessTouch(window, 72, Phase::Down, 0, 0);
    const std::vector<MSG> messages = pumpMessages();
    const struct {
        UINT message;
        UINT32 id;
        WORD flags;
        LPARAM lParam;
    } expected[] = {
        {WM_POINTERDOWN, 2, POINTER_MESSAGE_FLAG_NEW | touching | POINTER_MESSAGE_FLAG_PRIMARY, 0x0046006E},
        {WM_POINTERDOWN, 3, POINTER_MESSAGE_FLAG_NEW | touching, 0x005A0082},
        {WM_POINTERUPDATE, 2, touching | POINTER_MESSAGE_FLAG_PRIMARY, 0x00380389},
        {WM_POINTERUP, 2, POINTER_MESSAGE_FLAG_PRIMARY, 0x00480070},
        {WM_POINTERUP, 3, 0, 0x005A0082},
        // Every finger was up, so the next takes the smallest id again and is primary.
        {WM_POINTERDOWN, 2, POINTER_MESSAGE_FLAG_NEW | touching | POINTER_MESSAGE_FLAG_PRIMARY, 0x00320064},
    };
    // The size is asserted first so the loop below never indexes past the expected table.
    ASSERT_EQ(messages.size(), std::size(expected));
    for (size_t index = 0; index < messages.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(messages[index].hwnd, window);
        EXPECT_EQ(messages[index].message, expected[index].message);
        EXPECT_EQ(GET_POINTERID_WPARAM(messages[index].wParam), expected[index].id);
        EXPECT_EQ(flagsOf(messages[index]), expected[index].flags);
        EXPECT_EQ(messages[index].lParam, expected[index].lParam);
    }
    // The type starts as PT_POINTER, so PT_TOUCH afterwards proves the call wrote it. Id 3 still
    // answers after its finger lifted, while id 4 was never handed out and is refused.
    POINTER_INPUT_TYPE type = PT_POINTER;
    ASSERT_TRUE(GetPointerType(3, &type));
    EXPECT_EQ(type, PT_TOUCH);
    EXPECT_FALSE(GetPointerType(4, &type));
}

// Finger 1 was down on the doomed window when it was destroyed. The same SDL finger going down
// again gets id 2 and is primary again, so destruction released the old contact. It also left no
// message of its own behind: exactly one message is taken.
TEST_F(HeadlessWindows, ADestroyedWindowTakesItsFingersAlong) {
    const HWND doomed = createTestWindow(0, 0, 100, 100);
    const HWND window = createTestWindow(200, 0, 100, 100);
    Win32HeadlessTouch(doomed, 1, Phase::Down, 10, 10);
    pumpMessages();
    DestroyWindow(doomed);
    Win32HeadlessTouch(window, 1, Phase::Down, 10, 10);
    const std::vector<MSG> messages = pumpMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].hwnd, window);
    EXPECT_EQ(GET_POINTERID_WPARAM(messages[0].wParam), 2u);
    EXPECT_TRUE(IS_POINTER_PRIMARY_WPARAM(messages[0].wParam));
}

TEST_F(HeadlessWindows, UnhandledTouchGivesLegacyMouseMessagesMarkedAsTouchForThePrimaryFinger) {
    const HWND window = createTestWindow(100, 50, 640, 480);
    std::vector<std::pair<UINT, LPARAM>> extraInfo;
    // The reaction notes GetMessageExtraInfo for every message the procedure sees, before
    // DefWindowProcW runs.
    setProcedureReaction([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        extraInfo.emplace_back(message, GetMessageExtraInfo());
        return std::nullopt;
    });
    // Only finger 1, which is primary, may give mouse messages. Finger 2's down, move and up must
    // add nothing to the legacy list.
    Win32HeadlessTouch(window, 1, Phase::Down, 10, 20);
    Win32HeadlessTouch(window, 2, Phase::Down, 50, 60);
    Win32HeadlessTouch(window, 2, Phase::Move, 51, 60);
    Win32HeadlessTouch(window, 1, Phase::Move, 11, 20);
    Win32HeadlessTouch(window, 1, Phase::Up, 11, 20);
    Win32HeadlessTouch(window, 2, Phase::Up, 51, 60);
    pumpMessages();

    std::vector<RecordedMessage> legacy;
    // The range from WM_MOUSEMOVE to WM_MOUSEHWHEEL keeps every client-area mouse message and
    // drops the pointer messages.
    for (const RecordedMessage& message : recordedMessages())
        if (message.message >= WM_MOUSEMOVE && message.message <= WM_MOUSEHWHEEL) legacy.push_back(message);
    // Legacy points are client coordinates, y high and x low: (10, 20) is 0x0014000A. A move comes
    // first without buttons, then the button goes down. The later move carries MK_LBUTTON because
    // the button is still held.
    const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } expected[] = {
        {WM_MOUSEMOVE, 0, 0x0014000A},
        {WM_LBUTTONDOWN, MK_LBUTTON, 0x0014000A},
        {WM_MOUSEMOVE, MK_LBUTTON, 0x0014000B},
        {WM_LBUTTONUP, 0, 0x0014000B},
    };
    ASSERT_EQ(legacy.size(), std::size(expected));
    for (size_t index = 0; index < legacy.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(legacy[index].message, expected[index].message);
        EXPECT_EQ(legacy[index].wParam, expected[index].wParam);
        EXPECT_EQ(legacy[index].lParam, expected[index].lParam);
    }
    // Mouse messages made from touch carry MI_WP_SIGNATURE in the upper 24 bits of the extra info.
    // The low byte is masked off by the check. Every other message must see 0.
    for (const auto& [message, extra] : extraInfo) {
        SCOPED_TRACE(Win32MessageName(message));
        if (message >= WM_MOUSEMOVE && message <= WM_MOUSEHWHEEL)
            EXPECT_EQ(extra & 0xFFFFFF00, MI_WP_SIGNATURE);
        else
            EXPECT_EQ(extra, 0);
    }
}

// The records of each WM_TOUCH packet the window received, read and closed by its procedure.
std::vector<std::vector<TOUCHINPUT>> readTouchPackets(bool close) {
    // The vector is filled by the reaction while pumpMessages runs below, so the touches must be
    // injected before this call.
    std::vector<std::vector<TOUCHINPUT>> packets;
    setProcedureReaction(
        [&packets, close](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            // Messages other than WM_TOUCH fall through to DefWindowProcW unchanged.
            if (message != WM_TOUCH) return std::nullopt;
            const auto handle = reinterpret_cast<HTOUCHINPUT>(lParam);
            // The low word of WM_TOUCH's wParam is the number of records in the packet; the vector
            // is sized to take them all.
            std::vector<TOUCHINPUT> records(LOWORD(wParam));
            EXPECT_TRUE(GetTouchInputInfo(handle, static_cast<UINT>(records.size()), records.data(),
                                          sizeof(TOUCHINPUT)));
            packets.push_back(records);
            // With close false the handle is left open and DefWindowProcW gets it.
            if (!close) return std::nullopt;
            EXPECT_TRUE(CloseTouchInputHandle(handle));
            // The handle is closed here, so 0 is answered and DefWindowProcW is never given it.
            return 0;
        });
    pumpMessages();
    return packets;
}

// TOUCHINPUT points are screen coordinates in hundredths of a pixel. Finger 1 at (10, 20) in the
// window at (100, 50) is (11000, 7000). Each change sends one packet that lists every contact
// still down; unchanged contacts are marked as moves.
TEST_F(HeadlessWindows, ATouchWindowGetsOnePacketPerChangeHoldingEveryContactStillDown) {
    static_assert(sizeof(TOUCHINPUT) == 48);
    const HWND window = createTestWindow(100, 50, 640, 480);
    // Once the window is registered for touch, the touches arrive as WM_TOUCH and give no mouse
    // messages, as the checks on WM_LBUTTONDOWN and WM_MOUSEMOVE show.
    ASSERT_TRUE(RegisterTouchWindow(window, 0));
    Win32HeadlessTouch(window, 1, Phase::Down, 10, 20);
    Win32HeadlessTouch(window, 2, Phase::Down, 30, 40);
    Win32HeadlessTouch(window, 1, Phase::Move, 12, 22);
    Win32HeadlessTouch(window, 1, Phase::Up, 12, 22);
    Win32HeadlessTouch(window, 2, Phase::Up, 31, 40);
    const std::vector<std::vector<TOUCHINPUT>> packets = readTouchPackets(true);
    EXPECT_TRUE(recordedOf(WM_LBUTTONDOWN).empty());
    EXPECT_TRUE(recordedOf(WM_MOUSEMOVE).empty());

    // Down and move records are in range. An up record carries TOUCHEVENTF_UP alone, plus PRIMARY
    // for the primary contact.
    constexpr DWORD down = TOUCHEVENTF_DOWN | TOUCHEVENTF_INRANGE;
    constexpr DWORD move = TOUCHEVENTF_MOVE | TOUCHEVENTF_INRANGE;
    constexpr DWORD primary = TOUCHEVENTF_PRIMARY;
    struct Expected {
        DWORD id;
        DWORD flags;
        LONG x;
        LONG y;
    };
    // In the fourth packet finger 1's up record still lists finger 2 as a move. The last packet
    // holds finger 2 alone, lifted at (31, 40), which is 13100.
    const std::vector<std::vector<Expected>> expected = {
        {{2, down | primary, 11000, 7000}},
        {{2, move | primary, 11000, 7000}, {3, down, 13000, 9000}},
        {{2, move | primary, 11200, 7200}, {3, move, 13000, 9000}},
        {{2, TOUCHEVENTF_UP | primary, 11200, 7200}, {3, move, 13000, 9000}},
        {{3, TOUCHEVENTF_UP, 13100, 9000}},
    };
    ASSERT_EQ(packets.size(), expected.size());
    for (size_t packet = 0; packet < packets.size(); ++packet) {
        ASSERT_EQ(packets[packet].size(), expected[packet].size()) << packet;
        for (size_t index = 0; index < packets[packet].size(); ++index) {
            SCOPED_TRACE(testing::Message() << packet << "/" << index);
            const TOUCHINPUT& record = packets[packet][index];
            EXPECT_EQ(record.dwID, expected[packet][index].id);
            EXPECT_EQ(record.dwFlags, expected[packet][index].flags);
            EXPECT_EQ(record.x, expected[packet][index].x);
            EXPECT_EQ(record.y, expected[packet][index].y);
            EXPECT_NE(record.hSource, nullptr);
        }
    }
}

// The procedure reads the handle but leaves it open and answers nullopt, so only DefWindowProcW
// can close it. Afterwards the kept handle must be refused.
TEST_F(HeadlessWindows, TouchHandlesAreCheckedAndClosedByDefWindowProc) {
    const HWND window = createTestWindow(100, 50, 640, 480);
    ASSERT_TRUE(RegisterTouchWindow(window, TWF_WANTPALM));
    HTOUCHINPUT kept = nullptr;
    setProcedureReaction([&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_TOUCH) return std::nullopt;
        kept = reinterpret_cast<HTOUCHINPUT>(lParam);
        TOUCHINPUT record{};
        // The last error is cleared first, so the check that follows proves the failing call set
        // ERROR_INVALID_PARAMETER.
        SetLastError(ERROR_SUCCESS);
        // A record size 8 bytes short of sizeof(TOUCHINPUT) is refused, and so is a count of zero.
        // Only the exact size with one record succeeds.
        EXPECT_FALSE(GetTouchInputInfo(kept, 1, &record, sizeof(TOUCHINPUT) - 8));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_FALSE(GetTouchInputInfo(kept, 0, &record, sizeof(TOUCHINPUT)));
        EXPECT_TRUE(GetTouchInputInfo(kept, 1, &record, sizeof(TOUCHINPUT)));
        return std::nullopt;
    });
    Win32HeadlessTouch(window, 1, Phase::Down, 10, 20);
    pumpMessages();
    ASSERT_NE(kept, nullptr);
    TOUCHINPUT record{};
    // After DefWindowProcW closed it, the handle fails with ERROR_INVALID_HANDLE, and closing it a
    // second time fails too.
    EXPECT_FALSE(GetTouchInputInfo(kept, 1, &record, sizeof(TOUCHINPUT)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseTouchInputHandle(kept));
}

// Finger 1 gets id 2 and finger 2 gets id 3. Finger 2 lifts normally before the pump, so only
// finger 1 is still down when focus goes.
TEST_F(HeadlessWindows, FingersStillDownWhenTheFocusGoesAreCancelled) {
    const HWND window = createTestWindow(100, 50, 640, 480);
    ShowWindow(window, SW_SHOW);
    Win32HeadlessTouch(window, 1, Phase::Down, 10, 20);
    Win32HeadlessTouch(window, 2, Phase::Down, 30, 40);
    Win32HeadlessTouch(window, 2, Phase::Up, 30, 40);
    pumpMessages();
    Win32HeadlessWindowEvent(window, Win32HeadlessEvent::FocusLost);
    Win32HeadlessTouch(window, 1, Phase::Up, 10, 20);
    std::vector<MSG> pointer;
    // This range keeps only the pointer messages and drops the legacy mouse messages they cause.
    for (const MSG& message : pumpMessages())
        if (message.message >= WM_NCPOINTERUPDATE && message.message <= WM_POINTERROUTEDRELEASED)
            pointer.push_back(message);
    // The cancel ends the finger: its own lifting later makes nothing.
    ASSERT_EQ(pointer.size(), 1u);
    EXPECT_EQ(pointer[0].message, WM_POINTERUP);
    EXPECT_EQ(GET_POINTERID_WPARAM(pointer[0].wParam), 2u);
    // The cancel flag is the top bit of the flags word, which is bit 31 of wParam. It is checked
    // raw here and again through IS_POINTER_CANCELED_WPARAM.
    EXPECT_EQ((pointer[0].wParam >> 31) & 1, 1u);
    EXPECT_TRUE(IS_POINTER_CANCELED_WPARAM(pointer[0].wParam));
    EXPECT_FALSE(IS_POINTER_INCONTACT_WPARAM(pointer[0].wParam));
    // The cancel reports the screen point where the finger last was, (110, 70).
    EXPECT_EQ(pointer[0].lParam, 0x0046006E);

    // A touch window hears of the cancelled contact as lifted.
    ShowWindow(window, SW_SHOW);
    ASSERT_TRUE(RegisterTouchWindow(window, 0));
    Win32HeadlessTouch(window, 1, Phase::Down, 10, 20);
    Win32HeadlessWindowEvent(window, Win32HeadlessEvent::FocusLost);
    // Two packets are expected: the down, then the cancel. The cancel's one record shows only
    // TOUCHEVENTF_UP among up, down and move.
    const std::vector<std::vector<TOUCHINPUT>> packets = readTouchPackets(true);
    ASSERT_EQ(packets.size(), 2u);
    ASSERT_EQ(packets[1].size(), 1u);
    EXPECT_EQ(packets[1][0].dwFlags & (TOUCHEVENTF_UP | TOUCHEVENTF_DOWN | TOUCHEVENTF_MOVE), TOUCHEVENTF_UP);
}

// The procedure reads and closes the handle itself and answers 0. The test then checks the copied
// info and that the closed handle is refused.
TEST_F(HeadlessWindows, AnInjectedTwoFingerTapIsReadWithGetGestureInfo) {
    static_assert(sizeof(GESTUREINFO) == 56);
    const HWND window = createTestWindow(100, 50, 640, 480);
    GESTUREINFO info{};
    HGESTUREINFO handle = nullptr;
    setProcedureReaction([&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_GESTURE) return std::nullopt;
        EXPECT_EQ(wParam, GID_TWOFINGERTAP);
        handle = reinterpret_cast<HGESTUREINFO>(lParam);
        GESTUREINFO wrongSize{};
        // A cbSize of 8 is refused with ERROR_INVALID_PARAMETER. The real size then succeeds.
        wrongSize.cbSize = 8;
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(GetGestureInfo(handle, &wrongSize));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        info.cbSize = sizeof info;
        EXPECT_TRUE(GetGestureInfo(handle, &info));
        EXPECT_TRUE(CloseGestureInfoHandle(handle));
        return 0;
    });
    // Arguments are the gesture id, a client point and the argument. (10, 20) in the window at
    // (100, 50) is read back as the screen point (110, 70), and 55 as ullArguments.
    Win32HeadlessGesture(window, GID_TWOFINGERTAP, 10, 20, 55);
    pumpMessages();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(info.dwID, GID_TWOFINGERTAP);
    EXPECT_EQ(info.hwndTarget, window);
    EXPECT_EQ(info.ptsLocation.x, 110);
    EXPECT_EQ(info.ptsLocation.y, 70);
    EXPECT_EQ(info.ullArguments, 55u);
    EXPECT_FALSE(GetGestureInfo(handle, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseGestureInfoHandle(handle));

    // Left to DefWindowProcW, the handle is closed there.
    setProcedureReaction([&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_GESTURE) handle = reinterpret_cast<HGESTUREINFO>(lParam);
        return std::nullopt;
    });
    // The procedure only keeps the handle here, so the failing GetGestureInfo below shows that
    // DefWindowProcW closed it.
    Win32HeadlessGesture(window, GID_TWOFINGERTAP, 1, 2);
    pumpMessages();
    EXPECT_FALSE(GetGestureInfo(handle, &info));
}

} // namespace

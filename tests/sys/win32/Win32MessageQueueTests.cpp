// The message queue of the Win32 stand-in: the order in which PeekMessageW and GetMessageW take
// posted messages, the quit and paints; messages of destroyed windows; a window destroying itself
// while its message is dispatched; the idle hook; extra info; filters; posts from other threads.
#include "Win32TestWindows.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// WM_USER, the first number free for private messages. The tests post it with different wParams to
// tell the posts apart.
constexpr UINT firstPrivateMessage = 0x0400;

TEST_F(HeadlessWindows, PaintComesAfterEveryOtherMessageAndTwoInvalidationsGiveOne) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    ShowWindow(window, SW_SHOWNORMAL);
    // Showing and then exposing the window invalidates it twice before anything is posted.
    Win32HeadlessWindowEvent(window, Win32HeadlessEvent::Exposed);
    PostMessageW(window, firstPrivateMessage, 1, 0);
    PostMessageW(window, firstPrivateMessage, 2, 0);
    std::vector<UINT> taken;
    for (const MSG& message : pumpMessages())
        taken.push_back(message.message);
    // The paint was pending first yet is taken last, and the two invalidations give one WM_PAINT.
    EXPECT_EQ(taken, (std::vector<UINT>{firstPrivateMessage, firstPrivateMessage, WM_PAINT}));
}

TEST_F(HeadlessWindows, APaintStaysUntilValidated) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    Win32HeadlessWindowEvent(window, Win32HeadlessEvent::Exposed);
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    // Taking the WM_PAINT without dispatching it leaves the window invalid, so the same paint is
    // offered again.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    // Dispatching the paint validates the window, which empties the queue, as the next peek shows.
    DispatchMessageW(&message);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(HeadlessWindows, AMessageForAWindowDestroyedBeforeDispatchIsDropped) {
    const HWND doomed = createTestWindow(0, 0, 100, 100);
    const HWND other = createTestWindow(0, 0, 100, 100);
    // Two messages wait for the doomed window, a post and an injected key, around one post for the
    // other window.
    PostMessageW(doomed, firstPrivateMessage, 0, 0);
    Win32HeadlessKey(doomed, SDL_SCANCODE_A, true);
    PostMessageW(other, firstPrivateMessage, 0, 0);
    // Destroying the window discards every message queued for it, so only the other window's post
    // is taken.
    DestroyWindow(doomed);
    const std::vector<MSG> taken = pumpMessages();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].hwnd, other);
    // A post to a destroyed handle fails and sets ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_FALSE(PostMessageW(doomed, firstPrivateMessage, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(HeadlessWindows, QuitComesAfterTheMessagesPostedBeforeAndAfterIt) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    PostMessageW(window, firstPrivateMessage, 1, 0);
    PostQuitMessage(7);
    // This thread message, with no window, is posted after the quit yet is still taken before it:
    // WM_QUIT waits until the posted messages are gone.
    PostMessageW(nullptr, firstPrivateMessage, 2, 0);
    MSG message{};
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.wParam, 1u);
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_EQ(message.wParam, 2u);
    // GetMessageW answers 0 for WM_QUIT and carries the exit code, 7, in wParam.
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 7u);
    // Taking the quit consumed it, so nothing remains.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(HeadlessWindows, AWindowMayDestroyItselfWhileItsCloseIsDispatched) {
    // On WM_CLOSE the procedure destroys its own window and then posts a thread message, all
    // within a dispatch.
    setProcedureReaction([](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_CLOSE) return std::nullopt;
        DestroyWindow(window);
        PostMessageW(nullptr, firstPrivateMessage, 0, 0);
        return 0;
    });
    const HWND window = createTestWindow(0, 0, 100, 100);
    ShowWindow(window, SW_SHOWNORMAL);
    clearRecorded();
    Win32HeadlessWindowEvent(window, Win32HeadlessEvent::Close);
    // The key is queued behind the close for a window that the close will destroy.
    Win32HeadlessKey(window, SDL_SCANCODE_A, true);
    const std::vector<MSG> taken = pumpMessages();
    EXPECT_FALSE(IsWindow(window));
    // Only the close and the thread message posted during it are taken. The key queued for the
    // window is dropped once the window is destroyed mid-dispatch.
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].message, WM_CLOSE);
    EXPECT_EQ(taken[1].message, firstPrivateMessage);
    // WM_NCDESTROY arrives exactly once, so destroying from inside the dispatch tears the window
    // down a single time.
    EXPECT_EQ(recordedOf(WM_NCDESTROY).size(), 1u);
    EXPECT_TRUE(recordedOf(WM_KEYDOWN).empty());
}

TEST_F(HeadlessWindows, GetMessageQuitsOnAnEmptyQueueUnlessTheIdleHookFeedsIt) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    MSG message{};
    // With nothing queued and no idle hook, GetMessageW does not wait: it returns 0 with a
    // WM_QUIT.
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.message, WM_QUIT);

    int idleCalls = 0;
    // Each turn of the hook does one thing: the first queues a B press, the second moves the
    // virtual clock, and the third posts a quit with code 3.
    Win32HeadlessSetIdleHook([&] {
        ++idleCalls;
        if (idleCalls == 1) Win32HeadlessKey(window, SDL_SCANCODE_B, true);
        if (idleCalls == 2) Win32AdvanceVirtualPerformanceCounter(1000000000);
        if (idleCalls == 3) PostQuitMessage(3);
    });
    // The first turn's key is returned at once, with virtual key 0x42 for B.
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, WM_KEYDOWN);
    EXPECT_EQ(message.wParam, 0x42u);
    // Moving the clock brings no message, so the hook's next turn has to.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // The counter shows the advance of 1000000000 made by the hook's second turn.
    EXPECT_EQ(counter.QuadPart, 1000000000);
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.wParam, 3u);
    // Exactly three turns ran in all: one per action, with none left over after the quit.
    EXPECT_EQ(idleCalls, 3);
}

TEST_F(HeadlessWindows, ExtraInfoIsAnsweredWhileItsMessageIsDispatched) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    std::vector<LPARAM> seen;
    setProcedureReaction([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_MOUSEMOVE) seen.push_back(GetMessageExtraInfo());
        return std::nullopt;
    });
    // The injected move carries its own extra info. The back-end move that follows carries none.
    Win32HeadlessPostMessage(window, WM_MOUSEMOVE, 0, 0, MI_WP_SIGNATURE | 0x80);
    Win32HeadlessMouseMove(window, 5, 5);
    pumpMessages();
    // Extra info belongs to each message: the second dispatch reads 0, not the value left from the
    // first.
    EXPECT_EQ(seen, (std::vector<LPARAM>{MI_WP_SIGNATURE | 0x80, 0}));
}

TEST_F(HeadlessWindows, FiltersTakeOnlyTheirWindowAndRange) {
    const HWND first = createTestWindow(0, 0, 100, 100);
    const HWND second = createTestWindow(0, 0, 100, 100);
    PostMessageW(first, WM_KEYDOWN, 0, 0);
    PostMessageW(second, WM_MOUSEMOVE, 0, 0);
    PostMessageW(nullptr, firstPrivateMessage, 0, 0);
    MSG message{};
    // PM_NOREMOVE with a window filter finds the second window's move but leaves it queued.
    ASSERT_TRUE(PeekMessageW(&message, second, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_MOUSEMOVE);
    // A range filter of WM_MOUSEMOVE alone skips the earlier key down and removes the move.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    EXPECT_EQ(message.hwnd, second);
    // A filter of -1 takes only thread messages, those posted with no window, even though the
    // first window's key was queued earlier.
    ASSERT_TRUE(PeekMessageW(&message, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, firstPrivateMessage);
    // The second window has nothing left, so its filter finds nothing.
    EXPECT_FALSE(PeekMessageW(&message, second, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, first);
}

TEST_F(HeadlessWindows, APostFromAnotherThreadReachesTheWindowsQueue) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    // The poster is joined before the pump, so the message is already queued when GetMessageW
    // looks on this thread.
    std::thread poster([window] { PostMessageW(window, firstPrivateMessage, 42, 0); });
    poster.join();
    MSG message{};
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.hwnd, window);
    EXPECT_EQ(message.wParam, 42u);
}

TEST_F(HeadlessWindows, SentMessagesReachTheProcedureAtOnce) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    setProcedureReaction([](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == firstPrivateMessage) return static_cast<LRESULT>(wParam * 2);
        return std::nullopt;
    });
    // SendMessageW calls the procedure directly and returns its result: 21 times 2 gives 42.
    EXPECT_EQ(SendMessageW(window, firstPrivateMessage, 21, 0), 42);
    // Sending to no window reaches no procedure and returns 0.
    EXPECT_EQ(SendMessageW(nullptr, firstPrivateMessage, 21, 0), 0);
    MSG message{};
    // Sends bypass the queue, so nothing was left in it.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    // Win32MessageName knows the standard messages by name and returns nullptr for private
    // numbers.
    EXPECT_STREQ(Win32MessageName(WM_MOUSELEAVE), "WM_MOUSELEAVE");
    EXPECT_EQ(Win32MessageName(firstPrivateMessage), nullptr);
}

TEST(Win32MessageQueue, WithoutABackEndThreadMessagesStillQueueButNothingWaits) {
    // This plain test uses no fixture, so no back end is running, yet a thread message still
    // queues.
    PostMessageW(nullptr, firstPrivateMessage, 5, 0);
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, 5u);
    // With the queue empty and no back end to wait on, GetMessageW fails with -1 and
    // ERROR_NOT_READY.
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
}

} // namespace

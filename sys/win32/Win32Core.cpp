// The message core: the window table, one queue per thread, sending and posting, and the calls
// that take and dispatch messages. The table's lock guards only the table; a window procedure is
// always called with no lock held, so it may create, destroy or post freely, and every step after
// a call looks the window up again instead of keeping its record.
#include "sys/win32/Win32Core.h"

#include "sys/win32/Win32BackEnd.h"
#include "sys/win32/Win32Messages.h"
#include "sys/win32/Win32Windows.h"
#include "sys/win32/base/Win32Errors.h"
#include "sys/win32/base/Win32Time.h"

#include <atomic>
#include <map>
#include <thread>

namespace Win32StandIn {
namespace {

// The window table, the back end and the list of thread queues, all guarded by one lock; the code
// reaches it only through core(), so it is built on first use.
struct CoreState {
    std::mutex lock;
    // Keyed by handle value; handles only grow, so the order is the order of creation and a
    // destroyed handle never names another window.
    std::map<uintptr_t, std::shared_ptr<WindowRecord>> windows;
    // addWindow hands out this value and then adds 0x10, so the first window is 0x10010 and the
    // second 0x10020; a handle value is never handed out twice.
    uintptr_t nextHandle = 0x10010;
    std::unique_ptr<BackEnd> backEnd;
    // The thread that installed the back end; only that thread pumps, waits in the back end and
    // runs the idle hook.
    std::thread::id pumpThread;
    // Weak, so a queue dies with the last shared_ptr to it; expired entries are pruned when a new
    // queue registers, and Win32StopBackEnd uses the live ones to clear pending messages.
    std::vector<std::weak_ptr<ThreadQueue>> queues;
    // Counts installBackEnd calls; Win32StopBackEnd does not reset it.
    UINT startCount = 0;
};

CoreState& core() {
    static CoreState state;
    return state;
}

// Reset to its defaults by Win32StopBackEnd.
InputState inputState;
// x sits in the low 32 bits and y in the high 32, so a single atomic store keeps the pair
// consistent for readers on other threads.
std::atomic<uint64_t> cursorBits{0};
// Made on first use by currentQueue; window records made on this thread share ownership of it.
thread_local std::shared_ptr<ThreadQueue> threadQueue;
// What GetMessageExtraInfo answers: DispatchMessageW sets it, and sendWithExtraInfo saves and
// restores it around a send.
thread_local LPARAM dispatchedExtraInfo = 0;
// Set while the idle hook runs, so a PeekMessageW made from inside the hook does not start the
// hook again.
thread_local bool idleHookRunning = false;

// A range of 0 to 0 takes every message; otherwise both ends are inclusive, so 0x100 to 0x100
// takes only 0x100, and first greater than last takes nothing.
bool inRange(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// A window filter of -1 takes only thread messages; a null filter takes everything.
bool matches(const MSG& message, HWND filter, UINT first, UINT last) {
    if (filter == reinterpret_cast<HWND>(-1)) {
        if (message.hwnd != nullptr) return false;
    } else if (filter != nullptr && message.hwnd != filter) {
        return false;
    }
    return inRange(message.message, first, last);
}

// Takes the core lock; takeMessage calls this while it holds a queue lock.
bool windowExists(HWND window) {
    std::lock_guard<std::mutex> guard(core().lock);
    return core().windows.count(reinterpret_cast<uintptr_t>(window)) != 0;
}

// A message stamped with the counter's milliseconds and the cursor, as Windows stamps it.
MSG makeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LPARAM extraInfo) {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // The raw counter is divided by 1000000 and cut to 32 bits, so the stamp wraps around.
    const DWORD time = static_cast<DWORD>(counter.QuadPart / 1000000);
    return MSG{window, message, wParam, lParam, time, trackedCursor(), extraInfo};
}

// A thread waiting in the back end or on its queue must see a message posted from elsewhere.
void wakeQueue(ThreadQueue& queue) {
    // A post from the owning thread needs no wake, because that thread is not blocked. The notify
    // wakes a thread waiting in GetMessageW on its queue, and the back end's wake ends the pump
    // thread's wait.
    if (queue.owner == std::this_thread::get_id()) return;
    queue.arrived.notify_all();
    std::lock_guard<std::mutex> guard(core().lock);
    if (core().backEnd) core().backEnd->wake();
}

// Posted and input messages first, then the quit, then a paint: the order GetMessageW promises.
bool takeMessage(ThreadQueue& queue, MSG& out, HWND filter, UINT first, UINT last, bool remove) {
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        // The scan runs in posting order. A message for a destroyed window is erased when the scan
        // reaches it, even on a peek without removal; messages after the match are not visited.
        for (auto it = queue.messages.begin(); it != queue.messages.end();) {
            if (it->hwnd != nullptr && !windowExists(it->hwnd)) {
                it = queue.messages.erase(it);
                continue;
            }
            if (matches(*it, filter, first, last)) {
                out = *it;
                if (remove) queue.messages.erase(it);
                return true;
            }
            ++it;
        }
        // The quit is made fresh with the current time and cursor. It goes out only with no window
        // filter and a range that includes WM_QUIT.
        if (queue.quitPending && filter == nullptr && inRange(WM_QUIT, first, last)) {
            out = makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, 0);
            if (remove) queue.quitPending = false;
            return true;
        }
    }
    // The queue lock is released before the core lock is taken. Windows are visited in handle
    // order, which is creation order. The paint flag is not cleared here, so the same WM_PAINT
    // comes out on every take until something clears it, such as DefWindowProcW's WM_PAINT case.
    std::lock_guard<std::mutex> guard(core().lock);
    for (const auto& entry : core().windows) {
        const WindowRecord& window = *entry.second;
        // Skips windows that belong to another thread's queue, that have no pending paint, or that
        // are being destroyed.
        if (window.queue.get() != &queue || !window.paintPending || window.destroying) continue;
        const MSG paint = makeMessage(window.handle, WM_PAINT, 0, 0, 0);
        if (!matches(paint, filter, first, last)) continue;
        out = paint;
        return true;
    }
    return false;
}

} // namespace

// Reads without the lock.
BackEnd* backEnd() {
    return core().backEnd.get();
}

// Replaces any earlier back end, and the calling thread becomes the pump thread.
void installBackEnd(std::unique_ptr<BackEnd> backEnd) {
    std::lock_guard<std::mutex> guard(core().lock);
    core().backEnd = std::move(backEnd);
    core().pumpThread = std::this_thread::get_id();
    ++core().startCount;
}

// False when no back end is installed.
bool onPumpThread() {
    return core().backEnd && core().pumpThread == std::this_thread::get_id();
}

InputState& input() {
    return inputState;
}

// The sign comes back through the 32-bit cast: x = -5 is stored as 0xFFFFFFFB, and its low word
// cast to LONG gives -5 again.
POINT trackedCursor() {
    const uint64_t bits = cursorBits.load(std::memory_order_relaxed);
    return POINT{static_cast<LONG>(static_cast<uint32_t>(bits)),
                 static_cast<LONG>(static_cast<uint32_t>(bits >> 32))};
}

void setTrackedCursor(POINT cursor) {
    cursorBits.store(static_cast<uint32_t>(cursor.x) |
                         (static_cast<uint64_t>(static_cast<uint32_t>(cursor.y)) << 32),
                     std::memory_order_relaxed);
}

// The shared_ptr keeps the record alive after the lock is released, even if the window is removed
// meanwhile.
std::shared_ptr<WindowRecord> findWindow(HWND window) {
    std::lock_guard<std::mutex> guard(core().lock);
    const auto it = core().windows.find(reinterpret_cast<uintptr_t>(window));
    return it == core().windows.end() ? nullptr : it->second;
}

// The record is built outside the lock; the handle is drawn and the record inserted under it, so
// two threads never get the same handle.
std::shared_ptr<WindowRecord> addWindow(std::shared_ptr<ThreadQueue> queue) {
    auto window = std::make_shared<WindowRecord>();
    window->queue = std::move(queue);
    std::lock_guard<std::mutex> guard(core().lock);
    const uintptr_t handle = core().nextHandle;
    core().nextHandle += 0x10;
    window->handle = reinterpret_cast<HWND>(handle);
    core().windows.emplace(handle, window);
    return window;
}

// Erasing an unknown handle does nothing; messages already queued for the window are dropped later
// by takeMessage.
void removeWindow(HWND window) {
    std::lock_guard<std::mutex> guard(core().lock);
    core().windows.erase(reinterpret_cast<uintptr_t>(window));
}

// A snapshot in creation order; a window may be gone by the time the caller uses its handle.
std::vector<HWND> windowsInOrder() {
    std::lock_guard<std::mutex> guard(core().lock);
    std::vector<HWND> handles;
    handles.reserve(core().windows.size());
    for (const auto& entry : core().windows)
        handles.push_back(entry.second->handle);
    return handles;
}

// The first call on a thread creates the queue, records the owner, and registers it after pruning
// dead queues.
std::shared_ptr<ThreadQueue> currentQueue() {
    if (!threadQueue) {
        threadQueue = std::make_shared<ThreadQueue>();
        threadQueue->owner = std::this_thread::get_id();
        std::lock_guard<std::mutex> guard(core().lock);
        auto& queues = core().queues;
        std::erase_if(queues, [](const std::weak_ptr<ThreadQueue>& queue) { return queue.expired(); });
        queues.push_back(threadQueue);
    }
    return threadQueue;
}

void postTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LPARAM extraInfo) {
    std::shared_ptr<ThreadQueue> queue;
    // A null window posts to the caller's own queue; an unknown window drops the message with no
    // error.
    if (window == nullptr) {
        queue = currentQueue();
    } else {
        const auto record = findWindow(window);
        if (!record) return;
        queue = record->queue;
    }
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->messages.push_back(makeMessage(window, message, wParam, lParam, extraInfo));
    }
    wakeQueue(*queue);
}

// Unlike postTo, this does not wake the queue. A null or unknown window falls back to the calling
// thread's queue.
void postFirst(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto record = findWindow(window);
    const std::shared_ptr<ThreadQueue> queue = record ? record->queue : currentQueue();
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->messages.push_front(makeMessage(window, message, wParam, lParam, 0));
}

// Calls the procedure directly on the calling thread with no lock held; an unknown window answers
// 0.
LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto record = findWindow(window);
    if (!record) return 0;
    const WNDPROC procedure = record->procedure;
    return procedure(window, message, wParam, lParam);
}

LRESULT sendWithExtraInfo(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LPARAM extraInfo) {
    // Saving the outer value lets nested sends each restore what the send around them set.
    const LPARAM outer = dispatchedExtraInfo;
    dispatchedExtraInfo = extraInfo;
    const LRESULT result = send(window, message, wParam, lParam);
    dispatchedExtraInfo = outer;
    return result;
}

// Always false, so a caller can write return failInvalidWindow();.
bool failInvalidWindow() {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

// Each half is cut to 16 bits: low -1 and high 2 give 0x0002FFFF.
LPARAM makeLParam(int low, int high) {
    return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(low)) |
                               (static_cast<DWORD>(static_cast<WORD>(high)) << 16));
}

} // namespace Win32StandIn

using namespace Win32StandIn;

UINT Win32BackEndStartCount() {
    std::lock_guard<std::mutex> guard(core().lock);
    return core().startCount;
}

// The back end, the windows and the live queues are taken out under the lock; everything after
// runs unlocked, so destroyWindow may call back into the core. The local map keeps the records
// alive until the end of the function.
void Win32StopBackEnd() {
    std::unique_ptr<BackEnd> stopped;
    std::map<uintptr_t, std::shared_ptr<WindowRecord>> windows;
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        std::lock_guard<std::mutex> guard(core().lock);
        stopped = std::move(core().backEnd);
        windows.swap(core().windows);
        core().pumpThread = {};
        for (const auto& queue : core().queues)
            if (auto live = queue.lock()) queues.push_back(std::move(live));
    }
    // A later back end starts with empty queues and no pending quit.
    for (const auto& queue : queues) {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->messages.clear();
        queue->quitPending = false;
    }
    if (stopped)
        for (const auto& entry : windows)
            stopped->destroyWindow(*entry.second);
    inputState = InputState{};
    resetPointerInput();
    resetRawInput();
    resetShell();
    setTrackedCursor(POINT{});
    // Only the calling thread's value is reset.
    dispatchedExtraInfo = 0;
}

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return send(hWnd, Msg, wParam, lParam);
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // A null window is a thread post and always succeeds; an unknown window fails with
    // ERROR_INVALID_WINDOW_HANDLE.
    if (hWnd != nullptr && !findWindow(hWnd)) return failInvalidWindow();
    postTo(hWnd, Msg, wParam, lParam, 0);
    return TRUE;
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    const std::shared_ptr<ThreadQueue> queue = currentQueue();
    const bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    const bool pumps = onPumpThread();
    // Pumping first turns pending input into queued messages before the take.
    if (pumps) backEnd()->pump();
    if (takeMessage(*queue, *lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, remove)) return TRUE;
    // Only the pump thread runs the idle hook, and never from inside the hook.
    if (!pumps || idleHookRunning) return FALSE;
    idleHookRunning = true;
    const bool ran = backEnd()->runIdleHook();
    idleHookRunning = false;
    // The hook may have stopped the back end, so the pump thread is checked again before pump is
    // called.
    if (!ran || !onPumpThread()) return FALSE;
    backEnd()->pump();
    return takeMessage(*queue, *lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, remove) ? TRUE : FALSE;
}

BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    for (;;) {
        if (PeekMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE))
            return lpMsg->message == WM_QUIT ? 0 : 1;
        BackEnd* current = backEnd();
        if (current == nullptr) {
            SetLastError(ERROR_NOT_READY);
            return -1;
        }
        // A back end that cannot block ends the loop with a made-up WM_QUIT with code 0.
        if (!current->waits()) {
            *lpMsg = makeMessage(nullptr, WM_QUIT, 0, 0, 0);
            return 0;
        }
        // The pump thread blocks in the back end and then loops to pump and take again.
        if (onPumpThread()) {
            if (!current->wait()) {
                SetLastError(ERROR_NOT_READY);
                return -1;
            }
            continue;
        }
        const std::shared_ptr<ThreadQueue> queue = currentQueue();
        std::unique_lock<std::mutex> guard(queue->lock);
        // Another thread sleeps until its queue has a message or a quit; postTo and
        // PostQuitMessage notify it.
        queue->arrived.wait(guard, [&] { return !queue->messages.empty() || queue->quitPending; });
    }
}

LRESULT DispatchMessageW(const MSG* lpMsg) {
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr) return 0;
    const auto record = findWindow(lpMsg->hwnd);
    if (!record) return 0;
    const WNDPROC procedure = record->procedure;
    // The value stays set after the procedure returns, until the next dispatch or
    // Win32StopBackEnd.
    dispatchedExtraInfo = lpMsg->lExtraInfo;
    return procedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

void PostQuitMessage(int nExitCode) {
    const std::shared_ptr<ThreadQueue> queue = currentQueue();
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->quitPending = true;
        queue->quitCode = nExitCode;
    }
    // Wakes only threads waiting on the condition variable; the back end's wait is not ended here.
    queue->arrived.notify_all();
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_PAINT:
        // Clearing the flag stops takeMessage from making WM_PAINT for this window.
        if (const auto record = findWindow(hWnd)) record->paintPending = false;
        return 0;
    case WM_NCPOINTERUPDATE:
    case WM_POINTERUPDATE:
    case WM_POINTERDOWN:
    case WM_POINTERUP:
    case WM_POINTERWHEEL:
    case WM_POINTERHWHEEL:
        return defaultPointerMessage(hWnd, Msg, wParam, lParam);
    case WM_TOUCH:
        closeTouchInputs(reinterpret_cast<HANDLE>(lParam));
        return 0;
    case WM_GESTURE:
        closeGesture(reinterpret_cast<HANDLE>(lParam));
        return 0;
    case WM_SETICON:
        return defaultSetIcon(hWnd, wParam, lParam);
    default:
        return 0;
    }
}

LPARAM GetMessageExtraInfo() {
    return dispatchedExtraInfo;
}

const char* Win32MessageName(UINT message) {
    switch (message) {
#define WIN32_NAME_MESSAGE(name, value)                                                                      \
    case value:                                                                                              \
        return #name;
        // The list macro expands to one case per named message; a message not in the list answers
        // nullptr.
        WIN32_MESSAGE_LIST(WIN32_NAME_MESSAGE)
#undef WIN32_NAME_MESSAGE
    default:
        return nullptr;
    }
}

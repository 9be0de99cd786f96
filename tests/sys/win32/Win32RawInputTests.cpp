// Raw mouse input under the headless back end: WM_INPUT packets for the registered window from
// the mouse's motion, buttons and wheels, their routing by focus and RIDEV_INPUTSINK, and
// GetRawInputData's two-call protocol with its failures, over made and injected packets.
#include "Win32TestWindows.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// These pin the layout the size checks below rely on: a 24-byte header plus a 24-byte RAWMOUSE
// make the 48-byte packet.
static_assert(sizeof(RAWINPUTHEADER) == 24);
static_assert(sizeof(RAWMOUSE) == 24);
static_assert(sizeof(RAWINPUT) == 48);

// Reads a packet as the window procedure must: its size first, then the packet.
RAWINPUT readPacket(LPARAM lParam) {
    const auto handle = reinterpret_cast<HRAWINPUT>(lParam);
    UINT size = 0;
    // The first call has no buffer: it returns 0 and writes the packet's size into size.
    EXPECT_EQ(GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
    EXPECT_EQ(size, sizeof(RAWINPUT));
    RAWINPUT packet{};
    // The second call copies the packet and returns the number of bytes copied.
    EXPECT_EQ(GetRawInputData(handle, RID_INPUT, &packet, &size, sizeof(RAWINPUTHEADER)), sizeof(RAWINPUT));
    return packet;
}

std::vector<MSG> rawMessages() {
    std::vector<MSG> raw;
    for (const MSG& message : pumpMessages())
        if (message.message == WM_INPUT) raw.push_back(message);
    return raw;
}

class RawMouse : public HeadlessWindows {
protected:
    void SetUp() override {
        HeadlessWindows::SetUp();
        // The window is registered as the raw mouse target with no flags, and setup messages are
        // drained, so each test starts empty.
        window = createTestWindow(100, 50, 640, 480);
        ShowWindow(window, SW_SHOW);
        const RAWINPUTDEVICE mouse{1, 2, 0, window};
        ASSERT_TRUE(RegisterRawInputDevices(&mouse, 1, sizeof mouse));
        pumpMessages();
    }

    HWND window = nullptr;
};

TEST_F(RawMouse, MotionButtonsAndWheelsComeAsMousePacketsBeforeTheirMessages) {
    Win32HeadlessMouseMove(window, 10, 20);
    // The WM_INPUT packet is queued ahead of the move message it accompanies.
    const std::vector<MSG> first = pumpMessages();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].message, WM_INPUT);
    EXPECT_EQ(first[0].wParam, RIM_INPUT);
    EXPECT_EQ(first[1].message, WM_MOUSEMOVE);
    const RAWINPUT packet = readPacket(first[0].lParam);
    EXPECT_EQ(packet.header.dwType, RIM_TYPEMOUSE);
    EXPECT_EQ(packet.header.dwSize, sizeof(RAWINPUT));
    EXPECT_EQ(packet.header.wParam, RIM_INPUT);
    EXPECT_EQ(packet.data.mouse.usFlags, MOUSE_MOVE_RELATIVE);
    // The first delta, (110,70), equals the whole screen point of client (10,20).
    EXPECT_EQ(packet.data.mouse.lLastX, 110);
    EXPECT_EQ(packet.data.mouse.lLastY, 70);

    const struct {
        const char* name;
        std::function<void()> inject;
        USHORT buttonFlags;
        SHORT buttonData;
        LONG x;
        LONG y;
    } cases[] = {
        {"move", [&] { Win32HeadlessMouseMove(window, 15, 18); }, 0, 0, 5, -2},
        {"left down", [&] { Win32HeadlessMouseButton(window, 1, true, 15, 18); }, RI_MOUSE_LEFT_BUTTON_DOWN,
         0, 0, 0},
        {"left up", [&] { Win32HeadlessMouseButton(window, 1, false, 15, 18); }, RI_MOUSE_LEFT_BUTTON_UP, 0,
         0, 0},
        {"right down", [&] { Win32HeadlessMouseButton(window, 3, true, 15, 18); }, RI_MOUSE_RIGHT_BUTTON_DOWN,
         0, 0, 0},
        {"middle up", [&] { Win32HeadlessMouseButton(window, 2, false, 15, 18); }, RI_MOUSE_MIDDLE_BUTTON_UP,
         0, 0, 0},
        {"fifth down", [&] { Win32HeadlessMouseButton(window, 5, true, 15, 18); }, RI_MOUSE_BUTTON_5_DOWN, 0,
         0, 0},
        {"wheel", [&] { Win32HeadlessMouseWheel(window, 1.0f); }, RI_MOUSE_WHEEL, 120, 0, 0},
        {"flipped wheel", [&] { Win32HeadlessMouseWheel(window, 1.0f, true); }, RI_MOUSE_WHEEL, -120, 0, 0},
        {"horizontal wheel", [&] { Win32HeadlessMouseHorizontalWheel(window, -0.5f); }, RI_MOUSE_HWHEEL, -60,
         0, 0},
    };
    // From then on each step yields one packet. The move from (10,20) to (15,18) gives (5,-2),
    // buttons carry no motion, and wheels put their signed delta, 120 per notch, in usButtonData.
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        step.inject();
        const std::vector<MSG> raw = rawMessages();
        ASSERT_EQ(raw.size(), 1u);
        const RAWMOUSE mouse = readPacket(raw[0].lParam).data.mouse;
        EXPECT_EQ(mouse.usButtonFlags, step.buttonFlags);
        // usButtonData is unsigned, so the cast recovers negative wheel deltas such as -120 and
        // -60.
        EXPECT_EQ(static_cast<SHORT>(mouse.usButtonData), step.buttonData);
        EXPECT_EQ(mouse.lLastX, step.x);
        EXPECT_EQ(mouse.lLastY, step.y);
    }
}

TEST_F(RawMouse, PacketsFollowTheRegistrationAndTheFocus) {
    const HWND other = createTestWindow(0, 0, 50, 50);
    ShowWindow(other, SW_SHOW);
    // Showing the second window gives it the focus, and a registration without RIDEV_INPUTSINK
    // then sends no packets to the unfocused window.
    pumpMessages();
    Win32HeadlessMouseMove(window, 10, 20);
    EXPECT_TRUE(rawMessages().empty());

    const RAWINPUTDEVICE sink{1, 2, RIDEV_INPUTSINK, window};
    // Re-registering replaces the entry. With RIDEV_INPUTSINK the window gets packets without the
    // focus, marked RIM_INPUTSINK.
    ASSERT_TRUE(RegisterRawInputDevices(&sink, 1, sizeof sink));
    Win32HeadlessMouseMove(window, 11, 20);
    std::vector<MSG> raw = rawMessages();
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].hwnd, window);
    EXPECT_EQ(raw[0].wParam, RIM_INPUTSINK);

    // With no target the packets go to the focus window.
    const RAWINPUTDEVICE focus{1, 2, 0, nullptr};
    ASSERT_TRUE(RegisterRawInputDevices(&focus, 1, sizeof focus));
    Win32HeadlessMouseMove(window, 12, 20);
    raw = rawMessages();
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].hwnd, other);

    const RAWINPUTDEVICE removal{1, 2, RIDEV_REMOVE, nullptr};
    // RIDEV_REMOVE ends the registration, so no window gets packets.
    ASSERT_TRUE(RegisterRawInputDevices(&removal, 1, sizeof removal));
    Win32HeadlessMouseMove(window, 13, 20);
    EXPECT_TRUE(rawMessages().empty());
}

TEST_F(RawMouse, GetRawInputDataRefusesBadCallsAndShowsALyingHeader) {
    RAWMOUSE injected{};
    injected.usButtonFlags = RI_MOUSE_WHEEL;
    injected.usButtonData = static_cast<USHORT>(-240);
    // Win32HeadlessRawMouse delivers the given RAWMOUSE as it is, here a wheel of -240.
    Win32HeadlessRawMouse(window, injected);
    std::vector<MSG> raw = rawMessages();
    ASSERT_EQ(raw.size(), 1u);
    const auto handle = reinterpret_cast<HRAWINPUT>(raw[0].lParam);
    EXPECT_EQ(readPacket(raw[0].lParam).data.mouse.usButtonData, static_cast<USHORT>(-240));

    RAWINPUT packet{};
    // The buffer is one byte short, so the call fails with ERROR_INSUFFICIENT_BUFFER.
    UINT size = sizeof packet - 1;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetRawInputData(handle, RID_INPUT, &packet, &size, sizeof(RAWINPUTHEADER)),
              static_cast<UINT>(-1));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    size = sizeof packet;
    // A header size other than sizeof(RAWINPUTHEADER) is refused with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(GetRawInputData(handle, RID_INPUT, &packet, &size, 16), static_cast<UINT>(-1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // An unknown command and a null size pointer are both refused with -1.
    EXPECT_EQ(GetRawInputData(handle, 0x1234, &packet, &size, sizeof(RAWINPUTHEADER)), static_cast<UINT>(-1));
    EXPECT_EQ(GetRawInputData(handle, RID_INPUT, &packet, nullptr, sizeof(RAWINPUTHEADER)),
              static_cast<UINT>(-1));
    // A null handle fails with ERROR_INVALID_HANDLE.
    EXPECT_EQ(GetRawInputData(nullptr, RID_INPUT, &packet, &size, sizeof(RAWINPUTHEADER)),
              static_cast<UINT>(-1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // RID_HEADER sizes and copies only the 24-byte header.
    EXPECT_EQ(GetRawInputData(handle, RID_HEADER, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
    EXPECT_EQ(size, sizeof(RAWINPUTHEADER));
    RAWINPUTHEADER header{};
    EXPECT_EQ(GetRawInputData(handle, RID_HEADER, &header, &size, sizeof(RAWINPUTHEADER)), sizeof header);
    EXPECT_EQ(header.dwType, RIM_TYPEMOUSE);

    // A header claiming 64 bytes over a 48-byte packet: the read answers another size than asked.
    std::vector<BYTE> lying(sizeof(RAWINPUT));
    RAWINPUTHEADER claim{RIM_TYPEMOUSE, 64, nullptr, RIM_INPUT};
    std::memcpy(lying.data(), &claim, sizeof claim);
    // Win32HeadlessRawInput delivers these bytes as they are, the header's claimed size included.
    Win32HeadlessRawInput(window, lying);
    raw = rawMessages();
    ASSERT_EQ(raw.size(), 1u);
    const auto lyingHandle = reinterpret_cast<HRAWINPUT>(raw[0].lParam);
    // The size query believes the header and asks for 64 bytes.
    EXPECT_EQ(GetRawInputData(lyingHandle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
    EXPECT_EQ(size, 64u);
    std::vector<BYTE> buffer(size);
    // The copy returns 48, the bytes actually held.
    EXPECT_EQ(GetRawInputData(lyingHandle, RID_INPUT, buffer.data(), &size, sizeof(RAWINPUTHEADER)), 48u);
}

TEST_F(RawMouse, RegistrationsEndWithTheBackEnd) {
    Win32StopBackEnd();
    ASSERT_TRUE(Win32StartHeadlessBackEnd());
    // Set to 5, so reading 0 shows the call overwrote it: the restart left no registrations.
    UINT count = 5;
    EXPECT_EQ(GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE)), 0u);
    EXPECT_EQ(count, 0u);
}

} // namespace

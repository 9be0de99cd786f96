// Displays under the headless back end: monitor handles from points and windows, monitor
// information and enumeration, and the screen metrics of one and of several monitors.
#include "Win32TestWindows.h"

#include <gtest/gtest.h>

namespace {

// Collects each rectangle it is handed, which is already clipped to any clip rectangle, into the
// vector passed through LPARAM, and returns FALSE once five are stored to end the enumeration.
BOOL countMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data) {
    auto* rects = reinterpret_cast<std::vector<RECT>*>(data);
    rects->push_back(*rect);
    return rects->size() < 5;
}

// With no monitors set, the fixture's single screen is 1920×1080, and an unknown metric index such
// as −1 gives 0.
TEST_F(HeadlessWindows, OneDefaultMonitorIsTheWholeScreen) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(-1), 0);
}

TEST_F(HeadlessWindows, TwoMonitorsMakeTheVirtualScreenTheirUnion) {
    // Each monitor is given as a monitor rectangle and a work rectangle; the second spans x
    // 1920..3200 and y −200..824.
    Win32HeadlessSetMonitors(
        {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{1920, -200, 3200, 824}, {1920, -200, 3200, 824}}});
    // The union runs from x 0 to 3200 (width 3200) and from y −200 to 1080 (height 1280), while
    // SM_CXSCREEN stays the primary's 1920.
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);

    // The first monitor listed is the primary, as its MONITORINFOF_PRIMARY flag confirms.
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(primary, &info));
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    EXPECT_EQ(info.rcWork.bottom, 1040);

    const HMONITOR second = MonitorFromPoint(POINT{2000, -100}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, primary);
    ASSERT_TRUE(GetMonitorInfoW(second, &info));
    EXPECT_EQ(info.dwFlags, 0u);
    EXPECT_EQ(info.rcMonitor.left, 1920);

    const POINT outside{5000, 0};
    EXPECT_EQ(MonitorFromPoint(outside, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromPoint(outside, MONITOR_DEFAULTTOPRIMARY), primary);
    // From x 5000, the second monitor's edge at 3200 is nearer than the primary's at 1920.
    EXPECT_EQ(MonitorFromPoint(outside, MONITOR_DEFAULTTONEAREST), second);

    const HWND window = createTestWindow(1800, 0, 400, 300);
    // The window spans x 1800..2200, so it overlaps the primary by 120 columns and the second by
    // 280; the second wins even with DEFAULTTOPRIMARY, because the window does intersect a
    // monitor.
    EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), second);
    // A null window falls back to the primary.
    EXPECT_EQ(MonitorFromWindow(nullptr, MONITOR_DEFAULTTONEAREST), primary);

    std::vector<RECT> rects;
    EXPECT_TRUE(EnumDisplayMonitors(nullptr, nullptr, countMonitor, reinterpret_cast<LPARAM>(&rects)));
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1].right, 3200);
    const RECT clip{1000, 0, 2000, 100};
    rects.clear();
    // The clip covers x 1000..2000, so the callback gets the intersections: 1000..1920 on the
    // primary and 1920..2000 on the second.
    EnumDisplayMonitors(nullptr, &clip, countMonitor, reinterpret_cast<LPARAM>(&rects));
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].left, 1000);
    EXPECT_EQ(rects[1].right, 2000);

    // A cbSize smaller than MONITORINFO is refused, and so is a handle that is not one of the
    // monitors.
    info.cbSize = 4;
    EXPECT_FALSE(GetMonitorInfoW(primary, &info));
    info.cbSize = sizeof info;
    EXPECT_FALSE(GetMonitorInfoW(reinterpret_cast<HMONITOR>(3), &info));
}

TEST_F(HeadlessWindows, TheDisplayModeIsThePrimaryMonitors) {
    // The primary is the first monitor listed, even though it lies at negative x.
    Win32HeadlessSetMonitors(
        {{{-1280, 0, 0, 1024}, {-1280, 0, 0, 1000}}, {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}});
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPosition.x, -1280);
    EXPECT_EQ(mode.dmPosition.y, 0);
    EXPECT_EQ(mode.dmPelsWidth, 1280u);
    EXPECT_EQ(mode.dmPelsHeight, 1024u);
    EXPECT_EQ(mode.dmBitsPerPel, 32u);
    EXPECT_EQ(mode.dmDisplayFrequency, 60u);
    EXPECT_EQ(mode.dmFields & (DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT),
              DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT);
    // Mode index 0 is the current mode; there is no index 1.
    EXPECT_TRUE(EnumDisplaySettingsW(nullptr, 0, &mode));
    // One mode per display, and only the primary display is known by a null name.
    EXPECT_FALSE(EnumDisplaySettingsW(nullptr, 1, &mode));
    // A second display's name is refused, and so is a null mode pointer.
    EXPECT_FALSE(EnumDisplaySettingsW(u"\\\\.\\DISPLAY2", ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_FALSE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, nullptr));
}

TEST_F(HeadlessWindows, EnumerationStopsWhenTheProcedureSaysSo) {
    std::vector<Win32HeadlessMonitor> monitors;
    // Seven 100-pixel monitors side by side, more than the callback accepts.
    for (int index = 0; index < 7; ++index)
        monitors.push_back(
            {{index * 100, 0, index * 100 + 100, 100}, {index * 100, 0, index * 100 + 100, 100}});
    Win32HeadlessSetMonitors(monitors);
    std::vector<RECT> rects;
    EnumDisplayMonitors(nullptr, nullptr, countMonitor, reinterpret_cast<LPARAM>(&rects));
    // The callback's FALSE after the fifth rectangle ends the enumeration, so the last two are
    // never reported.
    EXPECT_EQ(rects.size(), 5u);
}

} // namespace

// Message boxes nobody watches: under the headless back end, and with GLOAMRUN_UNATTENDED set, a
// box is written to standard error and answered at once; the headless back end also logs it.
#include "sys/win32/Win32.h"
#include "sys/win32/Win32Headless.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Win32MessageBoxTest, HeadlessBoxesAreLoggedWrittenAndAnsweredAtOnce) {
    ASSERT_TRUE(Win32StartHeadlessBackEnd());
    HWND owner = reinterpret_cast<HWND>(0x1234);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(owner, u"Disk full", u"Saving", MB_OK | MB_ICONWARNING), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_OK), IDOK);
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "Saving: Disk full\nError: \n");
    const std::vector<Win32MessageBoxRecord> boxes = Win32HeadlessTakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Saving");
    EXPECT_EQ(boxes[0].text, "Disk full");
    EXPECT_EQ(boxes[0].icon, MB_ICONWARNING);
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[1].icon, 0u);
    EXPECT_TRUE(Win32HeadlessTakeMessageBoxes().empty());
    Win32StopBackEnd();
}

TEST(Win32MessageBoxTest, AnUnattendedRunNeverWaitsForAClick) {
    setenv("GLOAMRUN_UNATTENDED", "1", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"title", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "title: text\n");
    unsetenv("GLOAMRUN_UNATTENDED");
}

} // namespace

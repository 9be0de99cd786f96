// The debugger output stream, untraced and traced: a child process asks this one to trace it,
// so that the stand-in's IsDebuggerPresent answers true there, and its standard error, where the
// debug output goes while traced, is read back through a pipe.
#include "platform/QYDebugStream.h"
#include "runtime/KZStream.h"
#include "sys/win32/base/Win32Debug.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

std::string pattern(size_t length) {
    std::string bytes;
    for (size_t i = 0; i < length; i++)
        bytes += static_cast<char>('a' + i % 26);
    return bytes;
}

TEST(DebugStream, WithoutADebuggerWritesNothingAndAnswersTheCount) {
    if (IsDebuggerPresent()) GTEST_SKIP() << "running under a debugger";
    void* stream = QYGetDebuggerOutputStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(QYGetDebuggerOutputStream(), stream);
    const std::string bytes = pattern(5000);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(KZWrite(stream, bytes.data(), 1, bytes.size()), 5000u);
    EXPECT_EQ(KZWrite(stream, bytes.data(), 100, 50), 50u);
    OutputDebugStringA("quiet");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(KZTell(stream), 0);
    EXPECT_EQ(KZSeek(stream, 10, 0), 0);
    char buffer[4];
    EXPECT_EQ(KZRead(stream, buffer, 1, sizeof buffer), 0u);
    EXPECT_EQ(KZStreamGetLength(stream), 0);
}

// Exit codes of the traced child.
enum ChildResult { Passed = 0, NotTraced = 3, CannotTrace = 4, WrongCount = 5 };

TEST(DebugStream, WhileTracedShowsTheFirst1023Bytes) {
    void* stream = QYGetDebuggerOutputStream();
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const std::string bytes = pattern(5000);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(output[0]);
        dup2(output[1], STDERR_FILENO);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(CannotTrace);
        if (!IsDebuggerPresent()) _exit(NotTraced);
        if (KZWrite(stream, bytes.data(), 1, bytes.size()) != bytes.size()) _exit(WrongCount);
        if (KZWrite(stream, bytes.data(), 2500, 2) != 2) _exit(WrongCount);
        _exit(Passed);
    }
    close(output[1]);
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<size_t>(n));
    close(output[0]);
    int status = 0;
    // A traced child stops at each signal it gets; let it go on with the signal.
    while (waitpid(child, &status, 0) == child && WIFSTOPPED(status))
        ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(WSTOPSIG(status))));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == CannotTrace) GTEST_SKIP() << "this machine does not allow tracing";
    ASSERT_EQ(WEXITSTATUS(status), Passed);
    EXPECT_EQ(shown, bytes.substr(0, 1023) + bytes.substr(0, 1023));
}

} // namespace

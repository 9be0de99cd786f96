// The debugger calls of the stand-in: untraced there is no debugger and no output; a child that
// asks this process to trace it sees one, and its debug output arrives on its standard error.
#include "sys/win32/base/Win32Debug.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

TEST(Win32Debug, UntracedThereIsNoDebuggerAndNoOutput) {
    if (IsDebuggerPresent()) GTEST_SKIP() << "running under a debugger";
    ::testing::internal::CaptureStderr();
    OutputDebugStringA("nobody listens");
    OutputDebugStringA(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Win32Debug, ATracedChildSeesItsDebuggerAndWritesToStandardError) {
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(output[0]);
        dup2(output[1], STDERR_FILENO);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(4);
        if (!IsDebuggerPresent()) _exit(3);
        OutputDebugStringA("line for the debugger\n");
        OutputDebugStringA(nullptr);
        _exit(0);
    }
    close(output[1]);
    std::string shown;
    char buffer[256];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<size_t>(n));
    close(output[0]);
    int status = 0;
    while (waitpid(child, &status, 0) == child && WIFSTOPPED(status))
        ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(WSTOPSIG(status))));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "this machine does not allow tracing";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(shown, "line for the debugger\n");
}

} // namespace

// The installed debug console and the host's formatted writers into it. Main thread only: the
// formatting buffer is shared.
#include "sprig/vm/PuxSprigConsole.h"

#include "engine/foundation/PuxFormat.h"

#include <cstdarg>

namespace {

constexpr int32_t ConsoleBufferSize = 10000;

// Null until PuxSetDebugConsole installs one; both writers test it before formatting anything.
PuxDebugConsoleInterface* runningConsole = nullptr;
// Each writer formats here and hands the text to the console right away, so the next call can
// reuse the buffer.
char consoleBuffer[ConsoleBufferSize];

} // namespace

PuxDebugConsoleInterface* PuxRunningDebugConsole() {
    return runningConsole;
}

void PuxSetDebugConsole(PuxDebugConsoleInterface* console) {
    runningConsole = console;
}

// The category goes to addLine, while PuxSprigConsolePrintfWithColor passes its value to
// addLogText instead.
void PuxSprigConsolePrintf(int32_t category, const char* format, ...) {
    if (runningConsole == nullptr || format == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    PuxVFormatBuffer(consoleBuffer, ConsoleBufferSize, format, arguments);
    va_end(arguments);
    runningConsole->addLine(category, consoleBuffer);
}

void PuxSprigConsolePrintfWithColor(int32_t colorValue, const char* format, ...) {
    if (runningConsole == nullptr || format == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    PuxVFormatBuffer(consoleBuffer, ConsoleBufferSize, format, arguments);
    va_end(arguments);
    runningConsole->addLogText(colorValue, consoleBuffer);
}

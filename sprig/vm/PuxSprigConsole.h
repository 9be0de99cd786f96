// The narrow view of the in-game debug console that the script host writes to: lines by
// category, coloured log text, pinned command buttons, the window's visibility and the log
// level that "printlog" tests. The application shell's PuxDebugConsole implements it and
// installs itself; without one (tools, tests, a game built without it) the host takes its
// console-less paths.
#pragma once

#include <cstdint>

class PuxDebugConsoleInterface {
public:
    virtual ~PuxDebugConsoleInterface() = default;

    // Categories and colour values are the log's levels (PuxLog.h): PuxLogLevelError,
    // PuxLogLevelWarning and PuxLogLevelInfo for everything else, script output included.
    // A line of the category; a null or empty text is an empty line.
    virtual void addLine(int32_t category, const char* text) = 0;
    // Log text in a colour value.
    virtual void addLogText(int32_t colorValue, const char* text) = 0;
    // A pinned entry in the colour (0xRRGGBB) with a label, running the command when chosen:
    // its number 1..10, or 0 when every entry is taken.
    virtual int32_t addColoredLine(uint32_t color, const char* label, const char* command) = 0;
    // Opens or closes the console window.
    virtual void setVisible(bool visible) = 0;
    virtual void clear() = 0;

    // Messages of "printlog" above this level are not shown.
    int32_t logLevel = 1;
};

// The installed console, or null when there is none.
PuxDebugConsoleInterface* PuxRunningDebugConsole();
// Installs a console (borrowed; the installer keeps it alive while installed); null removes it.
void PuxSetDebugConsole(PuxDebugConsoleInterface* console);

// printf-style text ("%@" allowed) into the console as a line of the category, or in a colour
// value; nothing without the console or without a format.
void PuxSprigConsolePrintf(int32_t category, const char* format, ...);
void PuxSprigConsolePrintfWithColor(int32_t colorValue, const char* format, ...);

// The debug console: the log and the scripts' printed text as coloured lines, a command history
// kept in the save folder, built-in commands with a handler for the rest, ten script buttons and
// a capture mode. It shows itself in the game or as a Dear ImGui window, and it is the script
// host's installed console. Main thread only: it has no lock.
#pragma once

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"
#include "engine/foundation/PuxStatus.h"
#include "sprig/vm/PuxSprigConsole.h"

#include <cstdarg>
#include <cstdint>

class PuxBitmapFont;
class PuxData;
class PuxMutableString;
class PuxString;
class PuxTextSprite;

// Line categories: errors, warnings and everything else (other values draw as ordinary text).
constexpr int32_t PuxConsoleError = 1;
constexpr int32_t PuxConsoleWarning = 2;
constexpr int32_t PuxConsoleText = 3;

class ConsoleLine : public PuxObject {
public:
    // Retains the text, which grows while the line is unfinished.
    ConsoleLine(int32_t category, PuxMutableString* text);
    ~ConsoleLine() override;
    const char* className() override { return "ConsoleLine"; }

    int32_t category;
    PuxMutableString* text;
};

// A script button; free while its label is null.
struct PuxConsoleButton {
    PuxColor colour;
    PuxString* label;   // retained
    PuxString* command; // retained
};

constexpr int32_t PuxConsoleButtonCount = 10;
constexpr int32_t PuxConsoleInputSize = 256;

// Runs a command that is not built in; its status is not looked at.
using PuxConsoleCommandHandler = puxstatus (*)(PuxString* command);

class PuxDebugConsole : public PuxObject, public PuxDebugConsoleInterface {
public:
    // Empty lines and history; no capture, font or buttons; all flags false, mode 0.
    PuxDebugConsole();
    ~PuxDebugConsole() override;
    const char* className() override { return "PuxDebugConsole"; }

    // The process-wide console, null until set. Setting one retains it and installs it as the
    // script host's console; null removes both.
    static PuxDebugConsole* shared();
    static void setShared(PuxDebugConsole* console);

    // Applies the console's Dear ImGui style (only when a context exists) and starts taking text.
    void open();
    // A TrueType font at the size from bytes or a file: 0, or 1 with nothing changed when no font
    // could be made. Sets the line height and the number of lines the game face shows.
    puxstatus setFont(PuxData* data, int32_t size);
    puxstatus setFontFile(PuxString* path, int32_t size);

    // Text that may continue the last line; a line feed ends it.
    void addLine(int32_t category, PuxString* text);
    // Text as complete lines.
    void addLogText(int32_t category, PuxString* text);
    // Formatted ("%@" allowed) into a 10000-character buffer of their own, then addLine or
    // addLogText.
    void printf(int32_t category, const char* format, ...);
    void printfV(int32_t category, const char* format, va_list arguments);
    void printfLog(int32_t category, const char* format, ...);
    void printfLogV(int32_t category, const char* format, va_list arguments);
    // Moves the scroll position, kept within 0 .. max(line count - visibleLines, 0).
    void scroll(int32_t delta);
    // Removes every line; buttons stay.
    void clear() override;

    // A button coloured 0xRRGGBB: its slot number 1..10, or 0 when all ten are taken.
    int32_t addButton(int32_t colour, PuxString* label, PuxString* command);
    int32_t addButtonWithColor(PuxColor colour, PuxString* label, PuxString* command);
    void clearButtons();

    // Switching on starts an empty capture; switching off keeps what was captured.
    void setCapture(bool on);
    // The captured strings or null; with take they are handed out autoreleased and forgotten.
    PuxArray<PuxString*>* capturedLines(bool take);

    // Edits the in-game command line with typed text or an engine key code; false when the
    // console is not active or its window is shown.
    bool handleKey(const char* text, int32_t key, uint32_t modifiers);
    // Runs one command the caller has already added to the history: "!n" reruns entry n, "h" or
    // "history" lists the history, "clear", "quit"; anything else goes to the command handler.
    void runCommand(PuxString* command);

    // Appends an entry (null is ignored).
    void pushHistory(PuxString* entry);
    // The last entry, removed and autoreleased; null when the history is empty.
    PuxString* popHistory();
    // "DebugHistory.json" in the save folder: {history: [...]}, oldest first.
    void saveHistory();
    // The history file's entries in place of the history; false, with the history unchanged,
    // when the file is missing or holds no history array.
    bool loadHistory();

    // The texts of lines first .. end - 1, each followed by CR LF, on the application's clipboard.
    void copyLines(int32_t first, int32_t end);
    void copyAll();

    // The game face: the line sprites, oldest at the top, and in mode 2 the command line under
    // them. Nothing unless active, or while the window is shown.
    void render();
    // Text of the newest line, or null.
    PuxString* lastLineText();

    // The Dear ImGui window: style 1 (halted) and 2 (error) colour the title bar.
    void drawWindow(const char* title, int32_t style, bool* openFlag);

    // A sprite for a new line, the oldest dropped once visibleLines are shown; nothing while the
    // window is shown or without a font.
    void addLineSprite(PuxString* text);

    // The script host's view.
    void addLine(int32_t category, const char* text) override;
    void addLogText(int32_t colorValue, const char* text) override;
    int32_t addColoredLine(uint32_t color, const char* label, const char* command) override;
    // Opens or closes the console window.
    void setVisible(bool visible) override;

    // The fields, in order; the script log level is logLevel of the host's view.
    PuxArray<ConsoleLine*> lines;
    PuxArray<PuxString*>* capture;
    bool capturing;
    bool active;
    PuxBitmapFont* font; // retained
    PuxList<PuxTextSprite*> lineSprites;
    PuxTextSprite* commandSprite; // owned
    int32_t lineHeight;
    int32_t scrollOffset;
    int32_t visibleLines;
    bool continuing;
    PuxColor errorColour;
    PuxColor warningColour;
    bool echo;
    // The console window's open flag in the debug windows' show flags: the window shows while it
    // is set, and the game face then takes no keys.
    bool& windowVisible;
    PuxMutableString* commandLine; // owned; made on first use
    PuxArray<PuxString*> history;
    int32_t historyCursor;
    // The slot after the tenth stays empty and ends the row of buttons.
    PuxConsoleButton buttons[PuxConsoleButtonCount + 1];
    int32_t mode;
    PuxConsoleCommandHandler commandHandler;
    bool scrollToBottom;
    char inputBuffer[PuxConsoleInputSize];

private:
    puxstatus takeFont(PuxBitmapFont* made, int32_t size);
    void appendLine(int32_t category, PuxString* text);
    void captureText(PuxString* text);
    void setCommandLine(const char* text);
    void showCommandLine();
    void enterCommand(const char* text);
    bool historyMatchesLast(const char* text);
    void setClipboard(PuxString* text);
    // Ends the process through the application's terminate steps.
    void quit();
};

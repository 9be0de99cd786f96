// The debug console's lines, capture, buttons, command line, commands and history. The Dear ImGui
// window is in PuxDebugConsoleWindow.cpp.
#include "engine/app/PuxDebugConsole.h"

#include "engine/app/PuxBaseApp.h"
#include "engine/app/PuxFileAccess.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxFiles.h"
#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxRegEx.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxBitmapFont.h"
#include "engine/scene/PuxTextSprite.h"
#include "sprig/vm/PuxDebugWindowFlags.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

// Size in characters of each of the two static buffers the formatting functions fill.
constexpr int32_t FormatBufferSize = 10000;
// Text sprites of the console: their layout flags, alignment and colours.
constexpr uint32_t SpriteFlags = 0x20000000;
constexpr uint32_t SpriteAlignment = 0x10000000;
constexpr PuxColor White{1, 1, 1, 1};
constexpr PuxColor Red{1, 0, 0, 1};
constexpr float LeftMargin = 5;

// Scrolling by this much reaches the end whatever the line count.
constexpr int32_t ScrollToEnd = 99999999;

// Engine key codes and the command modifier the command line answers to.
constexpr int32_t KeyBackspace = 8;
constexpr int32_t KeyReturn = 10;
constexpr int32_t KeyV = 118;
constexpr int32_t KeyDelete = 141;
constexpr int32_t KeyRight = 144;
constexpr int32_t KeyLeft = 145;
constexpr int32_t KeyDown = 146;
constexpr int32_t KeyUp = 147;
constexpr uint32_t ModifierMeta = 0x80000;

// Retained by setShared through PuxAssign.
PuxDebugConsole* sharedConsole = nullptr;
// printfV and printfLogV each format into their own buffer; both are shared by every console.
char printfBuffer[FormatBufferSize];
char printfLogBuffer[FormatBufferSize];

// The built-in commands, compiled once on first use; a static's initialisation is safe across
// threads.
struct CommandPatterns {
    PuxRegEx* history;
    PuxRegEx* reference;
    PuxRegEx* clear;
    PuxRegEx* quit;
};

// The four patterns are made immortal and never freed; group 0 of the reference pattern is the
// entry number's digits.
const CommandPatterns& commandPatterns() {
    static const CommandPatterns patterns{
        PuxMakeImmortal(new PuxRegEx("^h(istory)?\\s*$")),
        PuxMakeImmortal(new PuxRegEx("^!([0-9]+)\\s*$")),
        PuxMakeImmortal(new PuxRegEx("^clear\\s*$")),
        PuxMakeImmortal(new PuxRegEx("^quit\\s*$")),
    };
    return patterns;
}

// A null pattern counts as no match.
bool matches(PuxRegEx* pattern, PuxString* text) {
    return pattern != nullptr && pattern->match(text) != nullptr;
}

// Null or empty text does not end with a line feed.
bool endsWithLineFeed(PuxString* text) {
    return text != nullptr && text->length > 0 && text->cString()[text->length - 1] == '\n';
}

// Null when no save folder is set.
PuxString* historyFilePath() {
    PuxString* folder = PuxSaveFolder();
    return folder != nullptr ? PuxStringWithFormat("%@/DebugHistory.json", folder) : nullptr;
}

// Null text becomes an empty string.
PuxString* stringOf(const char* text) {
    return PuxNew<PuxString>(text != nullptr ? text : "");
}

} // namespace

ConsoleLine::ConsoleLine(int32_t category, PuxMutableString* text)
    : category(category), text(PuxRetain(text)) {}

ConsoleLine::~ConsoleLine() {
    PuxRelease(text);
}

// windowVisible is bound to the console's entry in PuxDebugWindowShown, so the window flag and
// that global show flag are one value.
PuxDebugConsole::PuxDebugConsole()
    : capture(nullptr), capturing(false), active(false), font(nullptr), commandSprite(nullptr), lineHeight(0),
      scrollOffset(0), visibleLines(0), continuing(false), errorColour{}, warningColour{}, echo(false),
      windowVisible(PuxDebugWindowShown[PuxDebugWindowConsole]), commandLine(nullptr),
      historyCursor(0), buttons{}, mode(0), commandHandler(nullptr), scrollToBottom(false), inputBuffer{} {}

// clearButtons releases every button's label and command before the retained members go.
PuxDebugConsole::~PuxDebugConsole() {
    clearButtons();
    PuxRelease(capture);
    PuxRelease(font);
    PuxRelease(commandSprite);
    PuxRelease(commandLine);
}

PuxDebugConsole* PuxDebugConsole::shared() {
    return sharedConsole;
}

void PuxDebugConsole::setShared(PuxDebugConsole* console) {
    PuxAssign(sharedConsole, console);
    PuxSetDebugConsole(console);
}

// The line colours are fixed here: the error colour is red 1 with green and blue 101/255, about
// 0.40; the warning colour is orange.
void PuxDebugConsole::open() {
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui::StyleColorsDark();
        ImGuiStyle& style = ImGui::GetStyle();
        style.Alpha = 0.9f;
        style.WindowTitleAlign = ImVec2(0.5f, 0.5f);
        style.ScrollbarSize = 20.0f;
        style.AntiAliasedLines = false;
        style.AntiAliasedFill = false;
    }
    active = true;
    errorColour = PuxColor{1.0f, 101.0f / 255.0f, 101.0f / 255.0f, 1.0f};
    warningColour = PuxColor{1.0f, 165.0f / 255.0f, 0.0f, 1.0f};
}

puxstatus PuxDebugConsole::setFont(PuxData* data, int32_t size) {
    if (data == nullptr) return 1;
    return takeFont(PuxBitmapFont::fontWithTrueTypeData(data, size, 0, 0, 0, 1), size);
}

puxstatus PuxDebugConsole::setFontFile(PuxString* path, int32_t size) {
    if (path == nullptr) return 1;
    // The file loader can hand back an error object instead of a font, so it is checked before the
    // cast.
    PuxObject* made = PuxBitmapFont::fontWithTrueTypeFile(path, size, 0, 0, 0, 1);
    if (PuxIsError(made)) return 1;
    return takeFont(static_cast<PuxBitmapFont*>(made), size);
}

// On success the red command-line sprite is replaced, the font and line height taken, history
// recall reset and the console switched on. visibleLines is the design height over the size, minus
// two, truncated: a 768-high design at size 20 gives 38.4 - 2, so 36.
puxstatus PuxDebugConsole::takeFont(PuxBitmapFont* made, int32_t size) {
    if (made == nullptr || made->face == nullptr || size <= 0) return 1;
    PuxTextSprite* sprite =
        PuxTextSprite::newWithFont(made, PuxEmptyString(), 1, White, SpriteFlags, PuxPoint{0, 0});
    if (sprite == nullptr) return 1;
    sprite->setAlignment(SpriteAlignment);
    sprite->setColor(Red);
    PuxRelease(commandSprite);
    commandSprite = sprite;
    PuxAssign(font, made);
    lineHeight = size;
    historyCursor = -1;
    active = true;
    PuxPoint design{0, 0};
    PuxGetDesignSize(&design, 0);
    visibleLines = int32_t(design.y / float(size) - 2.0f);
    return 0;
}

// While the previous text was unfinished, the last captured string is replaced by itself with this
// text appended; otherwise the text becomes a new entry.
void PuxDebugConsole::captureText(PuxString* text) {
    const int32_t count = capture->count();
    if (continuing && count > 0) {
        PuxString* last = capture->removeLastObject();
        capture->addObject(last->stringByAppendingString(text));
    } else if (text != nullptr) {
        capture->addObject(PuxNew<PuxString>(text));
    }
}

// The line keeps a mutable copy, so continuing it later never changes the caller's string; after
// the array takes the line, the creation reference is released. Each new line scrolls to the end.
void PuxDebugConsole::appendLine(int32_t category, PuxString* text) {
    auto* line = new ConsoleLine(category, PuxString::mutableCopy(text));
    lines.addObject(PuxTrackObject(line));
    PuxRelease(line);
    addLineSprite(text);
    scroll(ScrollToEnd);
}

// The sprites act as a window over the newest lines: at 36 shown with visibleLines 36, the oldest
// is dropped before the new one is added, so the count stays 36.
void PuxDebugConsole::addLineSprite(PuxString* text) {
    if (windowVisible || font == nullptr) return;
    if (lineSprites.count() >= visibleLines && lineSprites.count() > 0)
        lineSprites.removeObject(*lineSprites.begin());
    PuxTextSprite* sprite = PuxTextSprite::newWithFont(font, text, 1, White, SpriteFlags, PuxPoint{0, 0});
    if (sprite == nullptr) return;
    sprite->setAlignment(SpriteAlignment);
    sprite->setColor(White);
    lineSprites.addObject(sprite);
    PuxRelease(sprite);
}

// Text that splits into one piece leaves the line open, so addLine("abc") then addLine("def")
// gives one line "abcdef". Text that splits into several pieces closes each of them; only the
// first can still extend an open line. A trailing line feed always closes the line. While
// capturing, the text goes to the capture instead and nothing is shown.
void PuxDebugConsole::addLine(int32_t category, PuxString* text) {
    if (!active) return;
    if (capturing && capture != nullptr) {
        captureText(text);
        continuing = !endsWithLineFeed(text);
        return;
    }
    PuxArray<PuxString*>* pieces = text != nullptr ? text->splitLines() : nullptr;
    const int32_t pieceCount = pieces != nullptr ? pieces->count() : 0;
    for (int32_t i = 0; i < pieceCount; i++) {
        PuxString* piece = pieces->objectAtIndex(i);
        if (continuing && lines.count() > 0) {
            PuxMutableString* newest = lines.objectAtIndex(lines.count() - 1)->text;
            newest->appendString(piece);
            // The sprite keeps its own copy: the line's text goes on growing.
            if (lineSprites.tail != nullptr) lineSprites.tail->object->setText(PuxNew<PuxString>(newest));
        } else {
            appendLine(category, piece);
        }
        continuing = pieceCount <= 1;
    }
    if (endsWithLineFeed(text)) continuing = false;
    // The echo is logged only once a line is finished.
    if (echo && !continuing && lines.count() > 0) PuxLogDebug("%@", lastLineText());
    scrollToBottom = true;
}

// Each piece closes its line; only the first can still extend a line that addLine left open.
// Captured text is likewise treated as finished.
void PuxDebugConsole::addLogText(int32_t category, PuxString* text) {
    if (!active) return;
    if (capturing && capture != nullptr) {
        captureText(text);
        continuing = false;
        return;
    }
    PuxArray<PuxString*>* pieces = text != nullptr ? text->splitLines() : nullptr;
    const int32_t pieceCount = pieces != nullptr ? pieces->count() : 0;
    for (int32_t i = 0; i < pieceCount; i++) {
        PuxString* piece = pieces->objectAtIndex(i);
        if (continuing && lines.count() > 0) {
            lines.objectAtIndex(lines.count() - 1)->text->appendString(piece);
        } else {
            appendLine(category, piece);
        }
        continuing = false;
    }
    scrollToBottom = true;
    if (echo && lines.count() > 0) PuxLogDebug("%s", lastLineText()->cString());
}

void PuxDebugConsole::printf(int32_t category, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    printfV(category, format, arguments);
    va_end(arguments);
}

// A null format, or one that formats to nothing, still adds an empty line.
void PuxDebugConsole::printfV(int32_t category, const char* format, va_list arguments) {
    printfBuffer[0] = 0;
    if (format != nullptr) PuxVFormatBuffer(printfBuffer, FormatBufferSize, format, arguments);
    addLine(category, printfBuffer[0] != 0 ? stringOf(printfBuffer) : PuxEmptyString());
}

void PuxDebugConsole::printfLog(int32_t category, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    printfLogV(category, format, arguments);
    va_end(arguments);
}

void PuxDebugConsole::printfLogV(int32_t category, const char* format, va_list arguments) {
    printfLogBuffer[0] = 0;
    if (format != nullptr) PuxVFormatBuffer(printfLogBuffer, FormatBufferSize, format, arguments);
    addLogText(category, printfLogBuffer[0] != 0 ? stringOf(printfLogBuffer) : PuxEmptyString());
}

// The sum is taken in 64 bits so a large delta such as ScrollToEnd cannot overflow. With 50 lines
// and 36 visible, the offset stays within 0..14; with 20 lines it is always 0.
void PuxDebugConsole::scroll(int32_t delta) {
    const int64_t last = std::max<int64_t>(int64_t(lines.count()) - visibleLines, 0);
    scrollOffset = int32_t(std::clamp<int64_t>(int64_t(scrollOffset) + delta, 0, last));
}

// Only the lines go; the line sprites already on the game face stay.
void PuxDebugConsole::clear() {
    while (lines.count() > 0)
        lines.removeLastObject();
}

// The colour's bytes are red, green and blue from high to low: 0xFF8000 gives 1, 128/255 (about
// 0.50) and 0.
int32_t PuxDebugConsole::addButton(int32_t colour, PuxString* label, PuxString* command) {
    const PuxColor color{float((colour >> 16) & 0xff) / 255.0f, float((colour >> 8) & 0xff) / 255.0f,
                         float(colour & 0xff) / 255.0f, 1.0f};
    return addButtonWithColor(color, label, command);
}

// The first free slot of the ten is taken, and its number is returned counted from 1; the extra
// end slot is never filled.
int32_t PuxDebugConsole::addButtonWithColor(PuxColor colour, PuxString* label, PuxString* command) {
    // A slot is taken by its label: without one the button would stay invisible and its slot free.
    if (label == nullptr) label = PuxEmptyString();
    for (int32_t slot = 0; slot < PuxConsoleButtonCount; slot++) {
        PuxConsoleButton& button = buttons[slot];
        if (button.label != nullptr) continue;
        button.colour = colour;
        button.label = PuxRetain(label);
        button.command = PuxRetain(command);
        return slot + 1;
    }
    return 0;
}

// Walks all eleven entries, the empty end slot included.
void PuxDebugConsole::clearButtons() {
    for (PuxConsoleButton& button : buttons) {
        button.label = PuxRelease(button.label);
        button.command = PuxRelease(button.command);
    }
}

// Switching on discards any earlier capture; switching off leaves it in place for capturedLines.
void PuxDebugConsole::setCapture(bool on) {
    capturing = on;
    if (!on) return;
    PuxRelease(capture);
    capture = PuxNewKept<PuxArray<PuxString*>>();
}

// Taking the capture leaves capture null, so text added while capturing stays on shows as lines
// again until setCapture(true) is called.
PuxArray<PuxString*>* PuxDebugConsole::capturedLines(bool take) {
    if (!take || capture == nullptr) return capture;
    return PuxAutorelease(std::exchange(capture, nullptr));
}

void PuxDebugConsole::setCommandLine(const char* text) {
    auto* line = PuxNewKept<PuxMutableString>();
    line->appendCString(text != nullptr ? text : "");
    PuxRelease(commandLine);
    commandLine = line;
}

// On an empty history the index is -1 and no entry comes back, so only empty text counts as a
// repeat.
bool PuxDebugConsole::historyMatchesLast(const char* text) {
    PuxString* last = history.objectAtIndex(history.count() - 1);
    if (last == nullptr) return text[0] == 0;
    return last->isString() && std::string(last->cString()) == text;
}

// Typed text is appended before the key is looked at. Backspace, Delete and Left all remove the
// last character. Recall shows the entry after historyCursor and moves it back: with three entries
// and the cursor at 2, Up shows entry 2 and sets 1, Up shows entry 1 and sets 0, and Down then
// shows entry 2 (cursor + 2) and sets 1.
bool PuxDebugConsole::handleKey(const char* text, int32_t key, uint32_t modifiers) {
    if (!active || windowVisible) return false;
    if (commandLine == nullptr) setCommandLine("");
    if (text != nullptr) commandLine->appendCString(text);
    std::string line = commandLine->cString();
    if (key == KeyBackspace || key == KeyDelete || key == KeyLeft) {
        if (!line.empty()) setCommandLine(line.substr(0, line.size() - 1).c_str());
    } else if (key == KeyV && (modifiers & ModifierMeta) != 0) {
        PuxString* pasted = PuxCurrentApp != nullptr ? PuxCurrentApp->clipboardText() : nullptr;
        // The command line is one line: text after a line break would otherwise run as a
        // command of its own, since the commands are matched line by line.
        if (pasted != nullptr) {
            const std::string pastedText = pasted->cString();
            commandLine->appendCString(pastedText.substr(0, pastedText.find_first_of("\r\n")).c_str());
        }
    } else if (key == KeyUp) {
        if (PuxString* entry = history.objectAtIndex(historyCursor)) {
            setCommandLine(entry->cString());
            historyCursor--;
        }
    } else if (key == KeyDown) {
        if (PuxString* entry = history.objectAtIndex(historyCursor + 2)) {
            setCommandLine(entry->cString());
            historyCursor++;
        }
    } else if (key == KeyReturn) {
        // line is a copy, so resetting the command line afterwards does not touch the text being
        // run.
        enterCommand(line.c_str());
        setCommandLine("");
    }
    showCommandLine();
    return true;
}

// Shows the command line as "> text_".
void PuxDebugConsole::showCommandLine() {
    if (commandSprite != nullptr) commandSprite->setText(PuxStringWithFormat("> %@_", commandLine));
}

void PuxDebugConsole::enterCommand(const char* text) {
    // A command equal to the newest entry is not stored twice.
    if (!historyMatchesLast(text)) pushHistory(stringOf(text));
    runCommand(stringOf(text));
    // The command may have taken its own entry back out ("h", a reference that leads nowhere):
    // recall starts at whatever is last once it has run.
    historyCursor = history.count() - 1;
}

// A reference is replaced in the history by the entry it names: with ["a", "b", "!1"], "!1" is
// popped, "a" is pushed and "a" is run. A number outside 1..count pops the reference and runs
// nothing.
void PuxDebugConsole::runCommand(PuxString* command) {
    if (command == nullptr) return;
    const CommandPatterns& patterns = commandPatterns();
    // A reference whose entry leads back to a reference would be followed for ever: no chain
    // can be longer than the history without passing an entry twice.
    int32_t followed = 0;
    while (PuxArray<PuxString*>* groups = patterns.reference->match(command)) {
        PuxString* digits = groups->objectAtIndex(0);
        // Nine digits at most fit an int32; a longer number counts as 0 and so names no entry.
        const int64_t number = digits != nullptr && digits->length <= 9 ? digits->intValue() : 0;
        PuxString* entry =
            number >= 1 && number <= history.count() ? history.objectAtIndex(int32_t(number - 1)) : nullptr;
        if (entry == nullptr || followed >= history.count()) {
            popHistory();
            return;
        }
        followed++;
        // When n names the newest entry, that entry is the reference itself, so it is kept alive
        // across popHistory and pushed back.
        PuxRef<PuxString> kept(entry);
        popHistory();
        history.addObject(entry);
        command = PuxAutorelease(PuxRetain(entry));
    }
    // The "h" entry is removed before listing, so the numbers printed are the ones "!n" takes.
    if (matches(patterns.history, command)) {
        popHistory();
        for (int32_t i = 0; i < history.count(); i++)
            printfLog(PuxConsoleText, "%d: %@", i + 1, history.objectAtIndex(i));
    } else if (matches(patterns.clear, command)) {
        clear();
    } else if (matches(patterns.quit, command)) {
        quit();
    } else if (commandHandler != nullptr) {
        commandHandler(command);
    }
}

void PuxDebugConsole::quit() {
    if (PuxCurrentApp != nullptr) {
        PuxCurrentApp->quit();
    } else {
        PuxAppExit(0);
    }
}

void PuxDebugConsole::pushHistory(PuxString* entry) {
    history.addObject(entry);
}

PuxString* PuxDebugConsole::popHistory() {
    return history.count() > 0 ? history.removeLastObject() : nullptr;
}

// The history is copied into a fresh array and written under the key "history"; nothing is written
// without a save folder.
void PuxDebugConsole::saveHistory() {
    PuxString* path = historyFilePath();
    if (path == nullptr) return;
    auto* entries = PuxNew<PuxArray<PuxString*>>();
    for (PuxString* entry : history)
        entries->addObject(entry);
    auto* file = PuxNew<PuxDictionary>();
    file->set(PuxNew<PuxString>("history"), entries);
    PuxWriteDictionaryToFile(path, file, nullptr, false);
}

// Nothing in the history changes until the file has proved to hold a dictionary with an array
// under "history"; recall then starts at the last entry.
bool PuxDebugConsole::loadHistory() {
    PuxString* path = historyFilePath();
    if (path == nullptr || !PuxFileExistsString(path)) return false;
    PuxObject* loaded = PuxLoadDictionaryFile(path, nullptr);
    if (loaded == nullptr || loaded->typeId() != PuxTypeDictionary) return false;
    PuxObject* entries = static_cast<PuxDictionary*>(loaded)->objectForCStringKey("history");
    if (entries == nullptr || entries->typeId() != PuxTypeArray) return false;
    while (history.count() > 0)
        history.removeLastObject();
    // Only texts are commands; anything else a hand-edited file holds is left out.
    for (PuxObject* entry : *static_cast<PuxArray<PuxObject*>*>(entries))
        if (entry->isString()) history.addObject(static_cast<PuxString*>(entry));
    historyCursor = history.count() - 1;
    return true;
}

// Without a current application the clipboard of the running application is used.
void PuxDebugConsole::setClipboard(PuxString* text) {
    if (PuxCurrentApp != nullptr) {
        PuxCurrentApp->setClipboardText(text);
    } else {
        PuxRunningApp()->setClipboardText(text);
    }
}

// Indices past the lines still add a CR LF: copyLines(0, 3) with two lines "a" and "b" gives
// "a\r\nb\r\n\r\n".
void PuxDebugConsole::copyLines(int32_t first, int32_t end) {
    auto* text = PuxNew<PuxMutableString>("");
    for (int32_t i = first; i < end; i++) {
        ConsoleLine* line = lines.objectAtIndex(i);
        if (line != nullptr) text->appendString(line->text);
        text->appendCString("\r\n");
    }
    setClipboard(text);
}

void PuxDebugConsole::copyAll() {
    copyLines(0, lines.count());
}

// Rows go down from one line height under the top. With a 768 design height, line height 20 and 36
// visible lines, the sprites sit at 748, 728 and so on down to 48, and the mode 2 command line at
// 748 - 720 = 28, one row below the last.
void PuxDebugConsole::render() {
    if (!active || windowVisible) return;
    PuxPoint design{0, 0};
    PuxGetDesignSize(&design, 0);
    const float top = design.y - float(lineHeight);
    float y = top;
    for (PuxTextSprite* sprite : lineSprites) {
        sprite->renderAt(PuxPoint{LeftMargin, y});
        y -= float(lineHeight);
    }
    if (mode == 2 && commandSprite != nullptr)
        commandSprite->renderAt(PuxPoint{LeftMargin, top - float(lineHeight) * float(visibleLines)});
}

PuxString* PuxDebugConsole::lastLineText() {
    ConsoleLine* line = lines.objectAtIndex(lines.count() - 1);
    return line != nullptr ? line->text : nullptr;
}

void PuxDebugConsole::addLine(int32_t category, const char* text) {
    addLine(category, stringOf(text));
}

void PuxDebugConsole::addLogText(int32_t colorValue, const char* text) {
    addLogText(colorValue, stringOf(text));
}

// Only the low 24 bits of the colour are kept; the top byte is dropped.
int32_t PuxDebugConsole::addColoredLine(uint32_t color, const char* label, const char* command) {
    return addButton(int32_t(color & 0xffffff), stringOf(label), stringOf(command));
}

// Writes through to the shared show flag that windowVisible refers to.
void PuxDebugConsole::setVisible(bool visible) {
    windowVisible = visible;
}

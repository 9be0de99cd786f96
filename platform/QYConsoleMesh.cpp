// What the console draws: the cell layout, the rebuild of its mesh through the graphics seam, and
// the pages as glyph quads: the background, value lines, terminal-like text and the input monitor.
// Everything here runs with the console's mutex held.
#include "platform/QYColor.h"
#include "platform/QYConsolePrivate.h"
#include "platform/QYDebugMenu.h"
#include "platform/QYGamepad.h"
#include "platform/QYGraphicsServices.h"
#include "platform/QYKeyboard.h"
#include "platform/QYKeys.h"
#include "platform/QYMouse.h"
#include "platform/QYTouch.h"
#include "runtime/KZString.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Tolerance for the size comparison in QYConsoleLayout: a change in width or height smaller than
// this leaves the layout, and the dirty flag, as they are.
constexpr float nearZero = 1.1920929e-7f;
// The glyph whose atlas cell drawBackground stretches over the whole background quad.
constexpr uint32_t backgroundGlyph = 0xB0;
// The glyph repeated along the row under each monitor heading by drawHeading.
constexpr uint32_t ruleGlyph = 0xC5;
constexpr uint32_t indexFormat = 0x40013; // 32-bit indices
// Formats of the position, colour and texcoord streams. addGlyph writes two floats, one packed
// uint32 and two floats per vertex into these streams, so its writes must agree with these
// formats.
constexpr uint32_t positionFormat = 0x218;
constexpr uint32_t colorFormat = 0x10010410;
constexpr uint32_t texcoordFormat = 0x50000218;
// The size of the stack buffers for one formatted line: snprintf and vsnprintf cut longer output
// to 255 bytes plus the terminator.
constexpr size_t lineSize = 256;

// Passed to every draw step of one rebuild. height turns row numbers into y, with row 0 at the
// top.
struct Drawing {
    QYConsoleClass* console;
    QYConsoleQuads* quads;
    float height; // the target's height in points at the last layout
};

// Appends one quad as four vertices with corners (x0,y0), (x1,y0), (x0,y1), (x1,y1) in that order,
// which is the order setIndices' triangle pattern relies on. Once count reaches capacity, further
// quads are dropped without notice, so a capacity of 0 draws nothing.
void addGlyph(const Drawing& drawing, uint32_t glyph, float x0, float x1, float y0, float y1, uint32_t color,
              float inset) {
    QYConsoleQuads* quads = drawing.quads;
    if (quads->count >= quads->capacity) return;
    const float* rect = drawing.console->glyphTextureRect;
    // The glyph code picks a cell of a 16 x 16 atlas: column glyph % 16 and row glyph / 16, each
    // 1/16 of the texture. Glyph 65 gives cu = 1/16 and cv = 4/16. drawText masks codes with 0xFF
    // so they stay inside the atlas.
    const float cu = static_cast<float>(glyph % 16) / 16.0f;
    const float cv = static_cast<float>(glyph / 16) / 16.0f;
    const float xs[4] = {x0, x1, x0, x1};
    const float ys[4] = {y0, y0, y1, y1};
    // glyphTextureRect is added to the cell's corner, so it is an offset inside one cell in
    // texture units. inset pulls each edge inward by that much texture; drawBackground passes
    // 1/256 and the text passes 0.
    const float us[4] = {cu + rect[0] + inset, cu + rect[2] - inset, cu + rect[0] + inset,
                         cu + rect[2] - inset};
    const float vs[4] = {cv + rect[1] + inset, cv + rect[1] + inset, cv + rect[3] - inset,
                         cv + rect[3] - inset};
    // Each quad owns four consecutive vertices, and positions and texcoords hold two floats per
    // vertex, hence the 2 * vertex indexing.
    const size_t first = static_cast<size_t>(quads->count) * 4;
    for (size_t corner = 0; corner < 4; ++corner) {
        const size_t vertex = first + corner;
        quads->positions[2 * vertex] = xs[corner];
        quads->positions[2 * vertex + 1] = ys[corner];
        quads->colors[vertex] = color;
        quads->texcoords[2 * vertex] = us[corner];
        quads->texcoords[2 * vertex + 1] = vs[corner];
    }
    ++quads->count;
}

// Places one glyph in the grid. A cell outside columns x rows is skipped, so callers may run past
// the right or bottom edge and need no clipping of their own.
void drawCell(const Drawing& drawing, uint32_t glyph, int32_t column, int32_t row, uint32_t color) {
    const QYConsoleClass* console = drawing.console;
    if (column < 0 || column >= console->columns || row < 0 || row >= console->rows) return;
    // textOriginX shifts the whole grid sideways; QYConsoleLayout resets it to 0.
    const float x0 = static_cast<float>(column) * console->cellWidth + console->textOriginX;
    // Rows count down from the target's top. With height 600 and cellHeight 16, row 2 spans y from
    // 568 down to 552.
    const float y0 = drawing.height - static_cast<float>(row) * console->cellHeight;
    addGlyph(drawing, glyph, x0, x0 + console->cellWidth, y0, y0 - console->cellHeight, color, 0.0f);
}

// Text as a terminal would show it: backspace, tab stops every 8 columns, line feed, carriage
// return, SO and SI for the two glyph halves, and the colour escapes. An escape byte that starts
// no colour escape is skipped alone and the colour stays.
void drawText(const Drawing& drawing, const char* text, int32_t column, int32_t row, uint32_t color) {
    if (text == nullptr) return;
    // The starting colour is kept apart from color, so every escape is parsed against it and not
    // against the colour an earlier escape set.
    const uint32_t stringColor = color;
    // Added to each printable byte; byte 14 sets it to 0 and byte 15 to 128. With the & 0xFF
    // below, byte 200 under offset 128 wraps to glyph 72.
    uint32_t offset = 0;
    // n is the column relative to the starting column. Line feed resets it and moves down a row;
    // carriage return only resets it.
    int32_t n = 0;
    for (const char* cursor = text; *cursor != '\0';) {
        const auto byte = static_cast<uint8_t>(*cursor);
        switch (byte) {
        case 8:
            // Backspace moves back without erasing: quads already written stay, and the next glyph
            // lands on top of them.
            n = n > 0 ? n - 1 : 0;
            break;
        case 9:
            // Moves to the next multiple of 8 strictly after n: n 0 or 7 becomes 8, and n 8
            // becomes 16.
            n = (n / 8 + 1) * 8;
            break;
        case 10:
            n = 0;
            ++row;
            break;
        case 13:
            n = 0;
            break;
        case 14:
            offset = 0;
            break;
        case 15:
            offset = 128;
            break;
        case 27: {
            const char* end = cursor;
            const uint32_t parsed = QYParseTerminalColor(cursor, &end, stringColor);
            // If the parser consumed bytes, the cursor jumps past them and continue skips the
            // ++cursor below. If it consumed nothing, the break lets ++cursor skip only the escape
            // byte.
            if (end != cursor) {
                color = parsed;
                cursor = end;
                continue;
            }
            break;
        }
        default:
            // Control bytes not handled above, such as 7, also land here and draw their own glyph.
            drawCell(drawing, (byte + offset) & 0xFF, column + n, row, color);
            ++n;
            break;
        }
        ++cursor;
    }
}

// Lines of the text that hold at least one byte.
int32_t lineCount(const char* text) {
    int32_t lines = 0;
    if (text == nullptr) return 0;
    for (const char* cursor = text; *cursor != '\0'; ++cursor)
        if (cursor == text || cursor[-1] == '\n') ++lines;
    return lines;
}

// One quad from the target's top down to a bottom chosen by page, spanning the last target width
// from origin[0]. Page 0 and unknown pages keep bottom equal to top, which gives a quad of zero
// height.
void drawBackground(const Drawing& drawing) {
    const QYConsoleClass* console = drawing.console;
    const float top = drawing.height;
    float bottom = top;
    switch (console->page) {
    case 1: {
        int32_t last = -1;
        for (int32_t index = 0; index < QY_CONSOLE_VALUE_COUNT; ++index)
            if (console->values[index].kind != 0) last = index;
        // Four slots per row, as drawValueGrid places them: if the last used slot is 9, 9 / 4 + 1
        // = 3 rows are covered.
        if (last >= 0) bottom = top - static_cast<float>(last / 4 + 1) * console->cellHeight;
        break;
    }
    case 2:
    case 4:
        bottom = 0.0f;
        break;
    case 3:
        // Runs before drawPage draws page 3's text, so the row count comes from the same text that
        // drawText then shows.
        bottom =
            top - static_cast<float>(lineCount(KZStringGetCStringPtr(console->text))) * console->cellHeight;
        break;
    default:
        break;
    }
    const float left = console->origin[0];
    addGlyph(drawing, backgroundGlyph, left, left + console->lastTargetSize[0], top, bottom,
             console->backgroundColor, 1.0f / 256.0f);
}

void drawValue(const Drawing& drawing, int32_t slot, int32_t column, int32_t row, uint32_t color) {
    // An out-of-range slot, such as a pinned slot of -1, draws nothing. A slot of kind 0 formats
    // to "" and so also draws nothing.
    if (slot < 0 || slot >= QY_CONSOLE_VALUE_COUNT) return;
    char line[lineSize];
    QYConsoleFormatValue(&drawing.console->values[slot], line, sizeof line);
    drawText(drawing, line, column, row, color);
}

// Fills the top four rows starting three quarters across: with 80 columns, the values start at
// column 60.
void drawPinnedValues(const Drawing& drawing) {
    const QYConsoleClass* console = drawing.console;
    for (int32_t row = 0; row < 4; ++row)
        drawValue(drawing, console->pinnedSlots[row], console->columns - console->columns / 4, row,
                  console->pinnedColor);
}

// Four slots per row, each a quarter of the columns wide: with 80 columns, slot 5 starts at column
// 20 on row 1.
void drawValueGrid(const Drawing& drawing) {
    const QYConsoleClass* console = drawing.console;
    const int32_t cellColumns = console->columns / 4;
    for (int32_t index = 0; index < QY_CONSOLE_VALUE_COUNT; ++index)
        drawValue(drawing, index, (index % 4) * cellColumns, index / 4, console->textColor);
}

// The format attribute lets GCC and Clang check the variadic arguments against the format at each
// call.
void drawLine(const Drawing& drawing, int32_t column, int32_t row, uint32_t color, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

void drawLine(const Drawing& drawing, int32_t column, int32_t row, uint32_t color, const char* format, ...) {
    // Output longer than 255 bytes is cut off before drawText sees it.
    char line[lineSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    drawText(drawing, line, column, row, color);
}

// A monitor column's heading at row and its rule of 22 glyphs below it.
void drawHeading(const Drawing& drawing, int32_t column, int32_t row, const char* heading) {
    drawText(drawing, heading, column, row, drawing.console->textColor);
    // The rule sits one row below the heading; cells past the grid are dropped by drawCell.
    for (int32_t index = 0; index < 22; ++index)
        drawCell(drawing, ruleGlyph, column + index, row + 1, drawing.console->textColor);
}

uint32_t markerColor(const QYConsoleClass* console, bool highlighted) {
    return highlighted ? console->highlightColor : console->textColor;
}

// Uses fixed rows: heading on row 1 and its rule on row 2, the four modifier pairs on rows 4 to 7,
// the three flags on rows 8 to 10, and the held keys one per row from row 13 down.
void drawKeyboard(const Drawing& drawing, QYKeyboard* keyboard, int32_t column) {
    const QYConsoleClass* console = drawing.console;
    drawHeading(drawing, column, 1, "KEYBOARD");
    drawText(drawing, "Modifiers:", column, 3, console->textColor);
    const uint32_t modifiers = QYKeyboardGetModifiers(keyboard);
    const struct {
        const char* name;
        uint32_t left;
        uint32_t right;
    } pairs[4] = {
        {"Shift", QYModifierLeftShift, QYModifierRightShift},
        {"Control", QYModifierLeftControl, QYModifierRightControl},
        {"Alt", QYModifierLeftAlt, QYModifierRightAlt},
        {"Meta", QYModifierLeftMeta, QYModifierRightMeta},
    };
    int32_t row = 4;
    for (const auto& pair : pairs) {
        const bool left = (modifiers & pair.left) != 0;
        const bool right = (modifiers & pair.right) != 0;
        // "L+R" when both bits are set, otherwise "L" or "R" for the one set, and "0" for neither.
        const char* marker = left && right ? "L+R" : (left ? "L" : (right ? "R" : "0"));
        drawText(drawing, pair.name, column + 1, row, console->textColor);
        // The highlight follows what QYModifiersMatch reports for the pair's combined bits,
        // separately from the choice of marker text.
        drawText(drawing, marker, column + 17, row,
                 markerColor(console, QYModifiersMatch(modifiers, pair.left | pair.right)));
        ++row;
    }
    const struct {
        const char* name;
        uint32_t flag;
    } flags[3] = {{"Caps Lock", QYModifierCapsLock},
                  {"Number Lock", QYModifierNumberLock},
                  {"Function", QYModifierFunction}};
    for (const auto& flag : flags) {
        const bool held = QYModifiersMatch(modifiers, flag.flag);
        drawText(drawing, flag.name, column + 1, row, console->textColor);
        drawText(drawing, held ? "1" : "0", column + 17, row, markerColor(console, held));
        ++row;
    }
    drawText(drawing, "Keys Down:", column, 12, console->textColor);
    row = 13;
    // Scans every key code, and each key whose state has the down bit gets its own row in the
    // highlight colour.
    for (int32_t key = 0; key < QY_KEY_COUNT; ++key) {
        if ((QYKeyboardGetKeyState(keyboard, key) & QYButtonStateDown) == 0) continue;
        drawText(drawing, QYKeyGetDisplayName(key), column + 4, row++, console->highlightColor);
    }
}

void drawMouse(const Drawing& drawing, QYMouse* mouse, int32_t column) {
    const QYConsoleClass* console = drawing.console;
    const uint32_t text = console->textColor;
    drawHeading(drawing, column, 1, "MOUSE");
    const Vector2 location = QYMouseGetLocation(mouse);
    // "% 0.3f" puts a space where a minus would go, so 1.5 prints " 1.500" and -1.5 prints
    // "-1.500" and the columns line up.
    drawLine(drawing, column, 3, text, "Pos X      % 0.3f", static_cast<double>(location.x));
    drawLine(drawing, column, 4, text, "Pos Y      % 0.3f", static_cast<double>(location.y));
    for (int32_t button = 0; button < 5; ++button) {
        // down keeps the masked bit rather than 0 or 1, so "%d" prints the value of
        // QYButtonStateDown while the button is held.
        const int down = QYMouseGetButtonState(mouse, button) & QYButtonStateDown;
        drawLine(drawing, column, 5 + button, text, "Button %d", button);
        drawLine(drawing, column + 12, 5 + button, markerColor(console, down != 0), "%d", down);
    }
    const Vector2 scroll = QYMouseGetScroll(mouse);
    drawLine(drawing, column, 10, text, "Scroll X   % 0.3f", static_cast<double>(scroll.x));
    drawLine(drawing, column, 11, text, "Scroll Y   % 0.3f", static_cast<double>(scroll.y));
}

// The touch count is read once, and each touch takes two rows starting two rows below the heading.
void drawTouches(const Drawing& drawing, QYTouchpad* touchpad, int32_t column, int32_t row) {
    const uint32_t text = drawing.console->textColor;
    drawHeading(drawing, column, row, "TOUCHES");
    row += 2;
    const int64_t count = QYTouchpadGetCount(touchpad);
    for (int64_t index = 0; index < count; ++index) {
        const uint64_t identifier = QYTouchpadGetIDAtIndex(touchpad, index);
        const int32_t number = QYTouchpadGetTouchNumber(touchpad, identifier);
        if (number < 0) continue; // ended meanwhile
        const Vector2 location = QYTouchpadGetLocation(touchpad, identifier);
        drawLine(drawing, column, row++, text, "% 2d X % 0.3f", number, static_cast<double>(location.x));
        drawLine(drawing, column, row++, text, "% 2d Y % 0.3f", number, static_cast<double>(location.y));
    }
}

void drawGamepad(const Drawing& drawing, QYGamepad* gamepad, int32_t index, int32_t column) {
    const QYConsoleClass* console = drawing.console;
    const uint32_t text = console->textColor;
    char heading[16];
    std::snprintf(heading, sizeof heading, "GAMEPAD %d", index);
    drawHeading(drawing, column, 1, heading);
    int32_t row = 3;
    for (int32_t stick = 0; stick < QY_GAMEPAD_STICK_COUNT; ++stick) {
        const Vector2 value = QYGamepadGetStickValue(gamepad, stick);
        const uint32_t state = QYGamepadGetStickState(gamepad, stick);
        // Each axis direction is 1 or -1 according to one of two state bits, or 0 when neither is
        // set. If both bits are set, the positive one wins.
        const int x = (state & 0x1) != 0 ? 1 : ((state & 0x100) != 0 ? -1 : 0);
        const int y = (state & 0x10000) != 0 ? 1 : ((state & 0x1000000) != 0 ? -1 : 0);
        const char* name = QYGamepadStickGetDisplayName(stick);
        drawLine(drawing, column, row, text, "%s X", name);
        drawLine(drawing, column + 13, row++, markerColor(console, x != 0), "% 0.3f % d",
                 static_cast<double>(value.x), x);
        drawLine(drawing, column, row, text, "%s Y", name);
        drawLine(drawing, column + 13, row++, markerColor(console, y != 0), "% 0.3f % d",
                 static_cast<double>(value.y), y);
    }
    // Buttons are listed from index 1, one row each, below the stick rows. The value column again
    // prints the masked down bit.
    for (int32_t button = 1; button < QY_GAMEPAD_BUTTON_COUNT; ++button) {
        const int down = QYGamepadGetButtonState(gamepad, button) & QYButtonStateDown;
        drawLine(drawing, column, row, text, "%-10s", QYGamepadButtonGetDisplayName(button));
        drawLine(drawing, column + 13, row++, markerColor(console, down != 0), "% 0.3f % d",
                 static_cast<double>(QYGamepadGetButtonValue(gamepad, button)), down);
    }
}

// Devices fill quarter-width columns from the left, shifted by half the leftover columns: 83
// columns gives a width of 20 and a first column of 1. An absent device takes no column. Mouse and
// touches share one column, with the touches at row 13 under the mouse or at row 1 without it, so
// at most four columns are used.
void drawInputMonitor(const Drawing& drawing) {
    QYConsoleClass* console = drawing.console;
    const int32_t width = console->columns / 4;
    int32_t column = (console->columns % 4) / 2;
    if (console->keyboard != nullptr) {
        drawKeyboard(drawing, console->keyboard, column);
        column += width;
    }
    if (console->mouse != nullptr || console->touchpad != nullptr) {
        if (console->mouse != nullptr) drawMouse(drawing, console->mouse, column);
        if (console->touchpad != nullptr)
            drawTouches(drawing, console->touchpad, column, console->mouse != nullptr ? 13 : 1);
        column += width;
    }
    QYGamepad* gamepads[2] = {console->gamepad1, console->gamepad2};
    for (int32_t index = 0; index < 2; ++index) {
        if (gamepads[index] == nullptr) continue;
        drawGamepad(drawing, gamepads[index], index, column);
        column += width;
    }
}

void drawPage(const Drawing& drawing) {
    QYConsoleClass* console = drawing.console;
    // The background is always the first quad written.
    drawBackground(drawing);
    switch (console->page) {
    case 0:
        drawPinnedValues(drawing);
        break;
    case 1:
        drawValueGrid(drawing);
        break;
    case 3:
        drawText(drawing, KZStringGetCStringPtr(console->text), 0, 0, console->textColor);
        break;
    case 4:
        // Text appended for page 3 since the last rebuild is not the menu's.
        KZStringSetCString(console->text, nullptr);
        // The menu renders into the text that was just emptied; QYConsoleRebuildMesh empties it
        // again after drawing.
        QYDebugMenuRender(console->debugMenu, console->text);
        drawText(drawing, KZStringGetCStringPtr(console->text), 0, 0, console->textColor);
        break;
    case 2:
        drawInputMonitor(drawing);
        break;
    default:
        break;
    }
}

// A double to int32 as C would for values in range; NaN gives 0 and others saturate.
int32_t toInt32(double value) {
    if (std::isnan(value)) return 0;
    // These checks come before the cast, because converting an out-of-range double to int32_t is
    // undefined in C++. 3e9 gives INT32_MAX, and -7.9 truncates to -7.
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Each quad takes six indices. The buffer is refilled only when it holds fewer than 6 *
// quadCapacity, and since the pattern is the same at every capacity, a larger buffer left from an
// earlier layout already holds the right leading indices.
void setIndices(void* indexBuffer, uint32_t quadCapacity) {
    const uint32_t count = 6 * quadCapacity;
    if (QYSeam::QYIndexBufferGetCount(indexBuffer) >= count) return;
    QYSeam::QYGraphicsResourceLock(indexBuffer, true);
    QYSeam::QYIndexBufferSetData(indexBuffer, indexFormat, count, nullptr);
    auto* indices = static_cast<uint32_t*>(QYSeam::QYIndexBufferGetMutableData(indexBuffer));
    for (uint32_t quad = 0; indices != nullptr && quad < quadCapacity; ++quad) {
        const uint32_t v = 4 * quad;
        // Two triangles per quad, (0,2,1) and (1,2,3), over addGlyph's corner order. Quad 3 gives
        // 12, 14, 13, 13, 14, 15.
        const uint32_t pattern[6] = {v, v + 2, v + 1, v + 1, v + 2, v + 3};
        std::memcpy(indices + 6 * quad, pattern, sizeof pattern);
    }
    QYSeam::QYGraphicsResourceUnlock(indexBuffer);
}

} // namespace

// Uses the glyph at its own size when the width holds 80 to 160 glyphs; otherwise columns clamp to
// 80 or 160 and cells scale to fill the width at the glyph's aspect ratio. For an 8 x 16 glyph:
// width 480 gives 80 cells of 6 x 12, width 1000 gives 125 cells of 8 x 16, and width 2000 gives
// 160 cells of 12.5 x 25.
void QYConsoleLayout(QYConsoleClass* console, float width, float height) {
    // An unchanged size returns before anything is touched, so dirty keeps its value.
    if (std::fabs(width - console->lastTargetSize[0]) < nearZero &&
        std::fabs(height - console->lastTargetSize[1]) < nearZero)
        return;
    const float glyphWidth = console->glyphRect[2];
    const float glyphHeight = console->glyphRect[3];
    if (width < 80.0f * glyphWidth || width > 160.0f * glyphWidth) {
        console->columns = width < 80.0f * glyphWidth ? 80 : 160;
        console->cellWidth = width / static_cast<float>(console->columns);
        console->cellHeight = console->cellWidth * glyphHeight / glyphWidth;
    } else {
        console->columns = static_cast<int32_t>(std::floor(width / glyphWidth));
        console->cellWidth = glyphWidth;
        console->cellHeight = glyphHeight;
    }
    // Height 600 with cellHeight 16 gives 37 rows and a bottomMargin of 8. A cell height of zero
    // gives 0 rows instead of a division, and negative results clamp to 0.
    console->rows =
        console->cellHeight > 0.0f ? static_cast<int32_t>(std::floor(height / console->cellHeight)) : 0;
    if (console->rows < 0) console->rows = 0;
    console->gridHeight = static_cast<float>(console->rows) * console->cellHeight;
    console->gridWidth = static_cast<float>(console->columns) * console->cellWidth;
    console->bottomMargin = height - console->gridHeight;
    console->textOriginX = 0.0f;
    console->lastTargetSize[0] = width;
    console->lastTargetSize[1] = height;
    // Marks that the mesh needs a rebuild; QYConsoleRebuildMesh clears it.
    console->dirty = 1;
}

void QYConsoleRebuildMesh(QYConsoleClass* console) {
    // dirty is cleared even when there is no mesh; in that case the text is emptied and nothing
    // else happens.
    console->dirty = 0;
    void* mesh = nullptr;
    if (console->renderInstance != nullptr)
        mesh = QYSeam::QYRenderMeshInstanceGetMesh(console->renderInstance);
    if (mesh == nullptr) {
        KZStringSetCString(console->text, nullptr);
        return;
    }
    // One quad per grid cell: 80 columns by 37 rows gives 2960 quads and 11840 vertices.
    const auto capacity = static_cast<uint32_t>(console->rows) * static_cast<uint32_t>(console->columns);
    QYSeam::QYGraphicsResourceLock(mesh, true);
    void* vertexBuffer = QYSeam::QYRenderMeshGetVertexBuffer(mesh);
    QYSeam::QYGraphicsResourceLock(vertexBuffer, true);
    // The vertex buffer only grows. A smaller layout keeps the larger buffer, and the streams are
    // redeclared only when it is resized.
    if (QYSeam::QYVertexBufferGetVertexCount(vertexBuffer) < 4 * capacity) {
        QYSeam::QYVertexBufferSetSize(vertexBuffer, 3, 4 * capacity);
        QYSeam::QYVertexBufferSetStreamData(vertexBuffer, 0, "position", positionFormat, nullptr);
        QYSeam::QYVertexBufferSetStreamData(vertexBuffer, 1, "color", colorFormat, nullptr);
        QYSeam::QYVertexBufferSetStreamData(vertexBuffer, 2, "texcoord", texcoordFormat, nullptr);
    }
    QYConsoleQuads quads{};
    quads.positions = static_cast<float*>(QYSeam::QYVertexBufferGetMutableStreamData(vertexBuffer, 0));
    quads.colors = static_cast<uint32_t*>(QYSeam::QYVertexBufferGetMutableStreamData(vertexBuffer, 1));
    quads.texcoords = static_cast<float*>(QYSeam::QYVertexBufferGetMutableStreamData(vertexBuffer, 2));
    // If any stream cannot be mapped, a capacity of 0 makes addGlyph drop every quad, and the
    // submesh then covers no indices.
    const bool writable = quads.positions != nullptr && quads.colors != nullptr && quads.texcoords != nullptr;
    quads.capacity = writable ? capacity : 0;
    drawPage(Drawing{console, &quads, console->lastTargetSize[1]});
    // The text is emptied after every rebuild, so page 3 shows only text added since the previous
    // rebuild.
    KZStringSetCString(console->text, nullptr);
    QYSeam::QYGraphicsResourceUnlock(vertexBuffer);
    // The index buffer is filled after the vertex buffer is unlocked but while the mesh is still
    // locked.
    setIndices(QYSeam::QYRenderMeshGetIndexBuffer(mesh), capacity);
    // The submesh covers six indices for each quad actually written, starting at index 0.
    const QYSubmesh submesh{4, 0, 6 * quads.count};
    QYSeam::QYRenderMeshSetSubmeshes(mesh, &submesh, 1);
    QYSeam::QYGraphicsResourceUnlock(mesh);
}

// Needs a size of at least 1. The name is right-aligned and cut to 12 characters by %12.12s. Kinds
// 0, 2, 10 and unknown kinds leave "". Kind 4 named "frame" with 16.66 prints "       frame
// 16.7ms"; kind 9 with 255.9 goes through toInt32 and prints "0xff".
void QYConsoleFormatValue(const QYConsoleValue* value, char* line, size_t size) {
    const char* name = value->name != nullptr ? value->name : "";
    const double shown = value->shown;
    line[0] = '\0';
    switch (value->kind) {
    case 1:
        std::snprintf(line, size, "%12.12s %.0lfhz", name, shown);
        break;
    case 3:
        std::snprintf(line, size, "%12.12s %0.1lfs", name, shown);
        break;
    case 4:
        std::snprintf(line, size, "%12.12s %0.1lfms", name, shown);
        break;
    case 5:
        std::snprintf(line, size, "%12.12s %0.1lfus", name, shown);
        break;
    case 6:
        std::snprintf(line, size, "%12.12s %0.3lf", name, shown);
        break;
    case 7:
        std::snprintf(line, size, "%12.12s %.0lf", name, shown);
        break;
    case 8:
        std::snprintf(line, size, "%12.12s %d", name, toInt32(shown));
        break;
    case 9:
        std::snprintf(line, size, "%12.12s 0x%x", name, static_cast<unsigned>(toInt32(shown)));
        break;
    case 11:
        std::snprintf(line, size, "%12.12s %.0lf Bytes", name, shown);
        break;
    case 12:
        std::snprintf(line, size, "%12.12s %0.1lf KB", name, shown);
        break;
    case 13:
        std::snprintf(line, size, "%12.12s %0.1lf MB", name, shown);
        break;
    case 14:
        std::snprintf(line, size, "%12.12s %0.1lf GB", name, shown);
        break;
    default:
        break;
    }
}

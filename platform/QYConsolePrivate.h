// The console's record and what its two source files share: the value slots, the quad list a
// rebuild writes into the vertex streams, and the layout, rebuild and value-line steps, which the
// tests also read.
#pragma once

#include "platform/QYConsole.h"
#include "runtime/KZObject.h"

#include <cstddef>
#include <cstdint>

struct KZMutex;
struct KZString;
struct QYDebugMenu;
struct QYGamepad;
struct QYKeyboard;
struct QYMouse;
struct QYTouchpad;

struct QYConsoleValue {
    double raw;
    double display; // in the kind's unit
    double shown;   // the smoothed display value that is printed
    double time;    // KZGetElapsedTime seconds of the held peak (kind 10)
    const char* name;
    int32_t kind;
};

struct QYConsoleClass {
    KZObject header;
    KZMutex* mutex;         // owned; guards every field below
    void* renderInstance;   // owned: the console's mesh with its shader instance
    KZString* text;         // owned mutable string: page 3's text, page 4's scratch
    QYDebugMenu* debugMenu; // owned
    QYConsoleValue* values; // owned, QY_CONSOLE_VALUE_COUNT records
    QYKeyboard* keyboard;   // retained devices of the input monitor, or NULL
    QYMouse* mouse;
    QYTouchpad* touchpad;
    QYGamepad* gamepad1;
    QYGamepad* gamepad2;
    int32_t page;
    int32_t fontMode;
    uint32_t enabledPages;
    uint32_t gamepadChord;
    int32_t toggleButton;
    int32_t nextPageButton;
    int32_t freezeButton;
    uint8_t visible;
    uint8_t frozen;
    uint8_t dirty;
    int32_t rows;
    int32_t columns;
    float cellWidth;
    float cellHeight;
    float glyphRect[4];        // x, y, width, height inside the 16 x 16 texel cell
    float glyphTextureRect[4]; // uL, vT, uR, vB
    float origin[2];
    float lastTargetSize[2];
    float textOriginX;
    float bottomMargin;
    float gridWidth;
    float gridHeight;
    uint32_t backgroundColor;
    uint32_t textColor;
    uint32_t highlightColor;
    uint32_t pinnedColor;
    int32_t pinnedSlots[4];
};

// The glyph quads of one rebuild, written straight into the vertex buffer's three streams.
struct QYConsoleQuads {
    float* positions;  // two floats per vertex
    uint32_t* colors;  // one packed colour per vertex
    float* texcoords;  // two floats per vertex
    uint32_t capacity; // quads
    uint32_t count;
};

// The rest of this header runs with the console's mutex held.

// Lays out for a target of W x H points when either differs from the last size by 1.1920929e-7
// or more; the console then becomes dirty.
void QYConsoleLayout(QYConsoleClass* console, float width, float height);
// Writes every quad of the shown page into the mesh, empties the text and clears dirty.
void QYConsoleRebuildMesh(QYConsoleClass* console);
// The slot's line as its kind prints it, at most size - 1 bytes; "" for an empty slot.
void QYConsoleFormatValue(const QYConsoleValue* value, char* line, size_t size);

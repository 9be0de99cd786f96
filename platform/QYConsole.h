// The console overlay: a grid of character cells drawn with a 256-glyph bitmap font over a whole
// render target, showing pinned values, a table of 100 values, an input monitor, appended text or
// the debug menu. It draws through the graphics seam; its owner feeds it values, text and events.
#pragma once

#include <cstdarg>
#include <cstdint>

struct Color4;
struct KZClass;
struct QYConsoleClass;
struct QYDebugMenuItem;
struct QYEvent;
struct QYRendererStatistics;

// The value slots and their kinds: 1 a rate from a period, 2 a time in its best unit (stored as
// 3 seconds, 4 milliseconds or 5 microseconds), 6 a plain number, 7 a percentage, 8 an integer,
// 9 hexadecimal, 10 a byte count with peak hold, 11 a byte count in its best unit (stored as 11
// bytes, 12 KB, 13 MB or 14 GB). Kind 0 is an empty slot.
constexpr int32_t QY_CONSOLE_VALUE_COUNT = 100;

// "QYConsoleClass", a KZObject without an init of its class: made with KZAlloc and QYConsoleInit.
// Every operation takes the console's recursive mutex (before its debug menu's); a NULL console
// is ignored and answers false, 0 or NULL.
KZClass* QYConsoleClassClass();
// The font texture and the shader may be NULL: the device then comes from the other one or from
// the environment's "GraphicsDevice", and the missing ones are loaded as "ConsoleFont.png" and
// "QYMaskTexture.shader". Hidden, page 0, not frozen.
QYConsoleClass* QYConsoleInit(void* console, void* fontTexture, void* shader);
void QYConsoleFinalize(void* console);

// Lays out when the target's size changed, rebuilds the mesh when something shown changed (not
// while frozen), and draws it over the target in a pass of its own, when visible.
void QYConsoleDraw(QYConsoleClass* console, void* renderer, void* target);
// A renderer event hook: draws at the end of a frame (event bit 2) into the frame's target.
void QYConsoleRenderHook(void* console, uint32_t events, void* renderer, void* target);

void QYConsoleSetVisible(QYConsoleClass* console, bool visible);
bool QYConsoleIsVisible(QYConsoleClass* console);
// Pages 0-4: pinned values, the value table, the input monitor, appended text, the debug menu.
void QYConsoleSetPage(QYConsoleClass* console, int32_t page);
int32_t QYConsoleGetPage(QYConsoleClass* console);
// The next page whose bit is enabled, trying at most five.
void QYConsoleShowNextPage(QYConsoleClass* console);
void QYConsoleSetPageEnabled(QYConsoleClass* console, int32_t page, bool enabled);
void QYConsoleSetFrozen(QYConsoleClass* console, bool frozen);
// True while visible on page 2 or 4, whose pages own the input.
bool QYConsoleCapturesInput(QYConsoleClass* console);
// Mode 1 uses whole 16 x 16 glyph cells, any other mode 13 x 16 from x = 1.
void QYConsoleSetFontMode(QYConsoleClass* console, int32_t mode);
void QYConsoleSetBackgroundColor(QYConsoleClass* console, const Color4* color);
void QYConsoleSetTextColor(QYConsoleClass* console, const Color4* color);
void QYConsoleSetHighlightColor(QYConsoleClass* console, const Color4* color);
// Page 0 shows these four slots (-1 or above 99 for none) in the colour.
void QYConsoleSetPinnedValues(QYConsoleClass* console, const Color4* color, int32_t slot0, int32_t slot1,
                              int32_t slot2, int32_t slot3);
// Gamepad shortcuts need every button of the chord mask held.
void QYConsoleSetGamepadButtons(QYConsoleClass* console, uint32_t chord, int32_t toggleButton,
                                int32_t nextPageButton, int32_t freezeButton);
// The input monitor's devices, each retained (the old ones released); any may be NULL.
void QYConsoleSetInputDevices(QYConsoleClass* console, void* keyboard, void* mouse, void* touchpad,
                              void* gamepad1, void* gamepad2);
// The item now in the page-4 menu (QYDebugMenuAddItem).
QYDebugMenuItem* QYConsoleAddDebugMenuItem(QYConsoleClass* console, QYDebugMenuItem* item);

// The parameter is the smoothing factor (used when strictly between 0.001 and 1), or for kind 10
// the hold time in seconds. The name must outlive its use; NULL shows as "". Indices outside
// 0-99 are ignored.
void QYConsoleSetValue(QYConsoleClass* console, int32_t index, double x, const char* name, int32_t kind,
                       double parameter);
void QYConsoleClearValue(QYConsoleClass* console, int32_t index);
// Fills the sixteen renderer counters and then one slot per memory record from the first index
// up; answers the number of slots described, those at 100 or above skipped but counted.
int32_t QYConsoleSetGraphicsStatistics(QYConsoleClass* console, int32_t first,
                                       const QYRendererStatistics* statistics);
// Appends formatted text ("%@" included) to page 3, only while it is shown, not frozen, and the
// text holds fewer than 0x8000 bytes.
void QYConsoleAppendText(QYConsoleClass* console, const char* format, va_list arguments);
void QYConsoleAppendFormat(QYConsoleClass* console, const char* format, ...);

// True when the console consumed the event, which must then go no further.
bool QYConsoleHandleEvent(QYConsoleClass* console, QYEvent* event);

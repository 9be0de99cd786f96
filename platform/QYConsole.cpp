// The console's class, its graphics set-up through the seam, its settings, value slots and text,
// the shortcuts of its event handler and the pass that draws it. The mesh it draws is built in
// QYConsoleMesh.cpp.
#include "platform/QYConsole.h"

#include "platform/QYColor.h"
#include "platform/QYConsolePrivate.h"
#include "platform/QYDebugMenu.h"
#include "platform/QYEvent.h"
#include "platform/QYFacades.h"
#include "platform/QYGamepad.h"
#include "platform/QYGraphicsServices.h"
#include "platform/QYKeys.h"
#include "platform/QYReport.h"
#include "platform/QYVector.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZInterface.h"
#include "runtime/KZLock.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"
#include "runtime/KZTime.h"

#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace {

// Resolved once by QYConsoleClassClass through KZGetLazyClass from the definition built there.
KZLazyClass consoleClass;

// Pages 0 to 4; showNextPage steps through them modulo this count and tests each one's bit in
// enabledPages.
constexpr int32_t pageCount = 5;
// Serves both as the text's initial capacity and as the length at which QYConsoleAppendText stops
// appending. The test comes before an append, so one append can carry the text past it.
constexpr int64_t textCapacity = 0x8000;
constexpr uint32_t matrixEncoding = 0x98004004; // float[4][4]
constexpr uint32_t bufferFlags = 5;
constexpr uint32_t triangleLists = 4;
// byteUnit compares against these with a strict "greater than", so exactly 1024 bytes stays in
// bytes (kind 11, display 1024), while 1536 becomes kind 12 with display 1.5.
constexpr double kibibyte = 1024.0;
constexpr double mebibyte = 1048576.0;
constexpr double gibibyte = 1073741824.0;

// Locks the console's mutex in its constructor and unlocks it in its destructor, so every early
// return in a public operation releases the lock. Copying is deleted so that one lock cannot be
// released twice.
class ConsoleHold {
public:
    // The mutex pointer is copied here, so the destructor unlocks the mutex that was locked even
    // if console->mutex changes in between.
    explicit ConsoleHold(QYConsoleClass* console) : mutex_(console->mutex) { KZMutexLock(mutex_); }
    ~ConsoleHold() { KZMutexUnlock(mutex_); }
    ConsoleHold(const ConsoleHold&) = delete;
    ConsoleHold& operator=(const ConsoleHold&) = delete;

private:
    KZMutex* mutex_;
};

// Rounds each channel to the nearest step of 255 and clamps it to 0..255, where QYColor4ToRGBA32
// truncates instead. For example 0.5 gives 127.5, which rounds to 128; -0.2 gives 0; 1.5 gives
// 382.5, which rounds to 383 and is clamped to 255.
uint32_t pack(const Color4* color) {
    const auto channel = [](float value) {
        const float scaled = std::round(value * 255.0f);
        return static_cast<uint32_t>(scaled < 0.0f ? 0.0f : (scaled > 255.0f ? 255.0f : scaled));
    };
    return QYPackRGBA(channel(color->r), channel(color->g), channel(color->b), channel(color->a));
}

// The device of the font texture, else of the shader, else the environment's "GraphicsDevice".
void* graphicsDevice(void* fontTexture, void* shader) {
    if (fontTexture != nullptr) return QYSeam::QYGraphicsResourceGetDevice(fontTexture);
    if (shader != nullptr) return QYSeam::QYGraphicsResourceGetDevice(shader);
    return QYGetEnvironmentVariable(KZStringGetConstantString("GraphicsDevice", true));
}

// The device is chosen from the arguments as passed, before any default font or shader is loaded.
// Without a device, renderInstance stays unset and QYConsoleDraw skips its pass. Only the render
// instance is stored on the console; the local references to the buffers and the mesh are released
// once they have been handed on.
void setUpGraphics(QYConsoleClass* console, void* fontTexture, void* shader) {
    void* device = graphicsDevice(fontTexture, shader);
    if (fontTexture == nullptr) {
        fontTexture =
            QYLoadAsset(KZStringGetConstantString("ConsoleFont.png", true), QYSeam::QYTextureClass(), 0);
        if (fontTexture != nullptr) QYSeam::QYGraphicsResourceSetExcludedFromBandwidth(fontTexture, true);
    }
    if (shader == nullptr)
        shader =
            QYLoadAsset(KZStringGetConstantString("QYMaskTexture.shader", true), QYSeam::QYShaderClass(), 0);
    if (device == nullptr) return;
    void* vertexBuffer = QYSeam::QYGraphicsDeviceNewVertexBuffer(device, bufferFlags);
    void* indexBuffer = QYSeam::QYGraphicsDeviceNewIndexBuffer(device, bufferFlags);
    QYSeam::QYGraphicsResourceSetExcludedFromBandwidth(vertexBuffer, true);
    QYSeam::QYGraphicsResourceSetExcludedFromBandwidth(indexBuffer, true);
    void* mesh =
        QYSeam::QYGraphicsDeviceNewRenderMesh(device, triangleLists, vertexBuffer, indexBuffer, shader);
    KZRelease(vertexBuffer);
    KZRelease(indexBuffer);
    if (mesh == nullptr) return;
    QYSeam::QYGraphicsResourceSetExcludedFromBandwidth(mesh, true);
    // The render instance is made by sending the QYNewRenderInstance message to the mesh through
    // the handler looked up for it.
    KZMsgHandler* handler = KZGetMsgHandler(mesh, QYNewRenderInstance());
    console->renderInstance = reinterpret_cast<void*>(handler->method(mesh, QYNewRenderInstance(), nullptr));
    KZRelease(mesh);
    if (console->renderInstance == nullptr) return;
    auto* instance = reinterpret_cast<QYRenderInstanceInterface*>(
        KZGetInterface(console->renderInstance, KZSelector_QYRenderInstance()));
    void* shaderInstance = instance->shaderInstance(console->renderInstance);
    // The model, model-view and model-view-projection values are each given the identity with
    // their own binding kind, and the font texture becomes the shader's fillTexture.
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    QYSeam::QYShaderInstanceSetNumberValue(shaderInstance, "modelMatrix", QYSeam::QYShaderBindMatrix,
                                           identity, matrixEncoding);
    QYSeam::QYShaderInstanceSetNumberValue(shaderInstance, "modelViewMatrix",
                                           QYSeam::QYShaderBindModelViewMatrix, identity, matrixEncoding);
    QYSeam::QYShaderInstanceSetNumberValue(shaderInstance, "modelViewProjectionMatrix",
                                           QYSeam::QYShaderBindModelViewProjectionMatrix, identity,
                                           matrixEncoding);
    QYSeam::QYShaderInstanceSetTexture(shaderInstance, "fillTexture", fontTexture);
}

// The glyph rectangle is (x, y, width, height) in texels. The texture rectangle stores the minimum
// and maximum corners divided by 256. Mode 1 gives (0, 0, 16, 16), hence (0, 0, 0.0625, 0.0625);
// any other mode gives (1, 0, 13, 16), hence (1/256, 0, 14/256, 0.0625).
void applyFontMode(QYConsoleClass* console, int32_t mode) {
    console->fontMode = mode;
    const float rect[4] = {mode == 1 ? 0.0f : 1.0f, 0.0f, mode == 1 ? 16.0f : 13.0f, 16.0f};
    for (int index = 0; index < 4; ++index)
        console->glyphRect[index] = rect[index];
    console->glyphTextureRect[0] = rect[0] / 256.0f;
    console->glyphTextureRect[1] = rect[1] / 256.0f;
    console->glyphTextureRect[2] = (rect[0] + rect[2]) / 256.0f;
    console->glyphTextureRect[3] = (rect[1] + rect[3]) / 256.0f;
    console->dirty = 1;
}

bool validSlot(int32_t index) {
    return index >= 0 && index < QY_CONSOLE_VALUE_COUNT;
}

// Kind 11's unit for a byte count: the kind it becomes and the display value.
void byteUnit(QYConsoleValue* value, double bytes) {
    if (bytes > gibibyte) {
        value->kind = 14;
        value->display = bytes / gibibyte;
    } else if (bytes > mebibyte) {
        value->kind = 13;
        value->display = bytes / mebibyte;
    } else if (bytes > kibibyte) {
        value->kind = 12;
        value->display = bytes / kibibyte;
    } else {
        value->kind = 11;
        value->display = bytes;
    }
}

// The kind's display value of x, with kinds 2 and 11 settling on their unit's kind.
void convert(QYConsoleValue* value, double x) {
    switch (value->kind) {
    case 1:
        value->display = 1.0 / x;
        break;
    case 2:
        if (x > 0.1) {
            value->kind = 3;
            value->display = x;
        } else if (x > 0.0001) {
            value->kind = 4;
            value->display = 1000.0 * x;
        } else {
            value->kind = 5;
            value->display = 1000000.0 * x;
        }
        break;
    case 4:
        value->display = 1000.0 * x;
        break;
    case 5:
        value->display = 1000000.0 * x;
        break;
    case 7:
        value->display = 100.0 * x;
        break;
    case 11:
        byteUnit(value, x);
        break;
    case 12:
        value->display = x / kibibyte;
        break;
    case 13:
        value->display = x / mebibyte;
        break;
    case 14:
        value->display = x / gibibyte;
        break;
    default:
        value->display = x;
        break;
    }
}

// Kind 10 holds its peak. A rising or equal x replaces raw and restarts the timer; a lower x
// replaces raw only once more than the parameter's seconds have passed since the peak was set. For
// example, with a peak of 5000 at t = 1 and a hold of 1, x = 3000 is ignored at t = 1.5 but
// accepted at t = 2.1. byteUnit then overwrites the kind with 11 to 14.
void setValue(QYConsoleClass* console, int32_t index, double x, const char* name, int32_t kind,
              double parameter) {
    if (!validSlot(index)) return;
    QYConsoleValue* value = &console->values[index];
    const int32_t previousKind = value->kind;
    value->name = name != nullptr ? name : "";
    value->kind = kind;
    if (kind == 10) {
        const double now = KZGetElapsedTime();
        if (x >= value->raw) {
            value->raw = x;
            value->time = now;
        } else if (now - value->time > parameter) {
            value->raw = x;
        }
        byteUnit(value, value->raw);
        value->shown = value->display;
    } else {
        convert(value, x);
        value->raw = x;
        // A value that changed unit starts afresh: smoothing across units would mix them.
        const bool smooth = parameter > 0.001 && parameter < 1.0 && value->kind == previousKind;
        value->shown = smooth ? value->shown + parameter * (value->display - value->shown) : value->display;
    }
    // Only the pinned-value and table pages show values, so changes made while another page is
    // shown do not force a rebuild.
    if (console->page == 0 || console->page == 1) console->dirty = 1;
}

// Counters are never smoothed. Kind 8 shows the integer as is; every other kind goes through
// byteUnit, so it settles on one of 11 to 14.
void setCounter(QYConsoleClass* console, int32_t index, const char* name, int32_t kind, uint64_t counter) {
    if (!validSlot(index)) return;
    QYConsoleValue* value = &console->values[index];
    const auto x = static_cast<double>(counter);
    value->name = name != nullptr ? name : "";
    value->raw = x;
    if (kind == 8) {
        value->kind = 8;
        value->display = x;
    } else {
        byteUnit(value, x);
    }
    value->shown = value->display;
    if (console->page == 0 || console->page == 1) console->dirty = 1;
}

// With no page enabled, the five steps lead back to the page the search started from (page 4 when
// the page was out of range). The debug menu's edit is cancelled even if the page does not change.
void showNextPage(QYConsoleClass* console) {
    // A page set out of range starts the search over from the first page.
    int32_t page = console->page >= 0 && console->page < pageCount ? console->page : pageCount - 1;
    for (int32_t attempt = 0; attempt < pageCount; ++attempt) {
        page = (page + 1) % pageCount;
        if ((console->enabledPages & (1u << page)) != 0) break;
    }
    console->page = page;
    console->dirty = 1;
    QYDebugMenuCancelEdit(console->debugMenu);
}

// Showing or hiding the console also abandons any edit in progress in the debug menu.
void setVisible(QYConsoleClass* console, bool visible) {
    console->visible = visible ? 1 : 0;
    console->dirty = 1;
    QYDebugMenuCancelEdit(console->debugMenu);
}

void toggleFrozen(QYConsoleClass* console) {
    console->frozen = console->frozen != 0 ? 0 : 1;
    console->dirty = 1;
}

// The gamepad shortcuts, when the chord is held on the event's gamepad.
bool handleGamepadShortcut(QYConsoleClass* console, QYEvent* event) {
    void* source = QYEventGetSource(event);
    if (source == nullptr || !KZIsKindOfClass(source, QYGamepadClass())) return false;
    auto* gamepad = static_cast<QYGamepad*>(source);
    if (QYGamepadGetButtons(gamepad, console->gamepadChord) != console->gamepadChord) return false;
    const int32_t button = QYEventGetGamepadButton(event);
    if (button == console->toggleButton) {
        setVisible(console, console->visible == 0);
        return true;
    }
    if (button == console->nextPageButton) {
        if (console->visible != 0)
            showNextPage(console);
        else
            setVisible(console, true);
        return true;
    }
    if (button == console->freezeButton) {
        toggleFrozen(console);
        return true;
    }
    return false;
}

// The order matters. Events outside the category mask pass through. The tilde shortcuts work even
// while hidden, and the freeze shortcuts only while visible. Page 2 then swallows every remaining
// event, and page 4 hands the event to the debug menu and marks the mesh for rebuilding. Non-key
// events get key -1, so no key test matches them. Pause freezes only with no modifiers at all.
bool handleEvent(QYConsoleClass* console, QYEvent* event) {
    const int32_t type = QYEventGetType(event);
    if ((type & QYEventCategoryMask) == 0) return false;
    const uint32_t modifiers = QYEventGetModifiers(event);
    const bool keyDown = type == QYEventKeyDown;
    const int32_t key = keyDown ? QYEventGetKeyCode(event) : -1;
    constexpr uint32_t control = QYModifierLeftControl | QYModifierRightControl;
    constexpr uint32_t shiftControl = control | QYModifierLeftShift | QYModifierRightShift;
    if (key == KeyTilde && QYModifiersMatchExactly(modifiers, control)) {
        setVisible(console, console->visible == 0);
        return true;
    }
    if (key == KeyTilde && QYModifiersMatchExactly(modifiers, shiftControl)) {
        if (console->visible != 0)
            showNextPage(console);
        else
            setVisible(console, true);
        return true;
    }
    if (type == QYEventGamepadButtonDown && handleGamepadShortcut(console, event)) return true;
    if (console->visible == 0) return false;
    if ((key == KeyPause && modifiers == 0) ||
        (key == KeyK && QYModifiersMatchExactly(modifiers, shiftControl))) {
        toggleFrozen(console);
        return true;
    }
    if (console->page == 2) return true;
    if (console->page == 4) {
        QYDebugMenuHandleEvent(console->debugMenu, event);
        console->dirty = 1;
        return true;
    }
    return false;
}

// Renderer slots 2, 3 and 8 to 13 around one draw of the render instance, with the statistics
// paused so that the console does not count itself.
void drawPass(QYConsoleClass* console, void* renderer, void* target) {
    KZInterface* found = nullptr;
    if (!KZQueryInterface(renderer, KZSelector_QYRenderer(), &found)) {
        QYReport(QYReportLevelWarning, QYReportCodeInvalidValue, 0, "QYConsoleDraw: %@ is no renderer.",
                 KZGetClassName(renderer));
        return;
    }
    auto* slots = reinterpret_cast<QYRendererInterface*>(found);
    // Statistics are resumed after the pass even when beginPass fails, so the pause and the resume
    // always come in pairs.
    QYSeam::QYRendererPauseStatistics(renderer, true);
    if (slots->beginPass(renderer, target, 0, nullptr)) {
        const Vector2 pixels = QYSeam::QYRenderTargetGetPixelSize(target);
        // The viewport spans the target's whole pixel size, and the scissor test is turned off
        // with the same rectangle.
        const float viewport[4] = {0.0f, 0.0f, pixels.x, pixels.y};
        slots->setViewport(renderer, viewport);
        slots->setScissorRect(renderer, false, viewport);
        QYSeam::QYRendererSetCamera(renderer, target);
        slots->setDepthMode(renderer, 1, 2);
        slots->setDepthClipMode(renderer, 2);
        slots->setStencilModes(renderer, 1, 1);
        slots->setCullMode(renderer, 1);
        // QYConsoleDraw calls this only when renderInstance is not null.
        auto* instance = reinterpret_cast<QYRenderInstanceInterface*>(
            KZGetInterface(console->renderInstance, KZSelector_QYRenderInstance()));
        instance->draw(console->renderInstance, renderer);
        slots->endPass(renderer);
    }
    QYSeam::QYRendererPauseStatistics(renderer, false);
}

// A null console is rejected without the class check; otherwise KZCheckKindOfClass decides, given
// the operation's name.
bool isConsole(const char* operation, QYConsoleClass* console) {
    return console != nullptr && KZCheckKindOfClass(operation, console, QYConsoleClassClass());
}

} // namespace

KZClass* QYConsoleClassClass() {
    static const KZClassDefinition definition{
        "QYConsoleClass", KZObjectClass, sizeof(QYConsoleClass), 0, nullptr, QYConsoleFinalize, nullptr};
    return KZGetLazyClass(&consoleClass, definition);
}

// setUpGraphics runs before the lock is taken. calloc zeroes the slots, so each starts as kind 0
// (empty), and each name is then set to "" so that no slot holds a null name. Under the lock come
// the defaults: page 0, every page bit enabled, the chord and button numbers, a background with
// alpha 200 of 255, and only slot 0 pinned.
QYConsoleClass* QYConsoleInit(void* object, void* fontTexture, void* shader) {
    auto* console = static_cast<QYConsoleClass*>(KZSuperInit(object, KZObjectClass()));
    if (console == nullptr) return nullptr;
    console->mutex = KZMutexInit(KZAlloc(KZMutexClass(), 0));
    setUpGraphics(console, fontTexture, shader);
    console->values =
        static_cast<QYConsoleValue*>(std::calloc(QY_CONSOLE_VALUE_COUNT, sizeof(QYConsoleValue)));
    for (int32_t index = 0; index < QY_CONSOLE_VALUE_COUNT; ++index)
        console->values[index].name = "";
    console->text = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), textCapacity);
    console->debugMenu = static_cast<QYDebugMenu*>(KZInit(KZAlloc(QYDebugMenuClass(), 0)));
    const ConsoleHold hold(console);
    console->page = 0;
    console->dirty = 1;
    QYDebugMenuCancelEdit(console->debugMenu);
    applyFontMode(console, 0);
    console->enabledPages = 0xFFFFFFFFu;
    console->gamepadChord = 0x4800;
    console->toggleButton = 7;
    console->nextPageButton = 8;
    console->freezeButton = 1;
    console->backgroundColor = QYPackRGBA(0, 0, 50, 200);
    console->textColor = QYPackRGBA(225, 225, 225, 255);
    console->highlightColor = QYPackRGBA(0, 225, 127, 255);
    console->pinnedColor = QYPackRGBA(255, 255, 255, 255);
    const int32_t pinned[4] = {0, -1, -1, -1};
    for (int index = 0; index < 4; ++index)
        console->pinnedSlots[index] = pinned[index];
    return console;
}

// Runs without the lock. Each object field is released and replaced by KZRelease's result; the
// mutex goes last among them, and the value array is freed after it.
void QYConsoleFinalize(void* object) {
    auto* console = static_cast<QYConsoleClass*>(object);
    console->keyboard = static_cast<QYKeyboard*>(KZRelease(console->keyboard));
    console->mouse = static_cast<QYMouse*>(KZRelease(console->mouse));
    console->touchpad = static_cast<QYTouchpad*>(KZRelease(console->touchpad));
    console->gamepad1 = static_cast<QYGamepad*>(KZRelease(console->gamepad1));
    console->gamepad2 = static_cast<QYGamepad*>(KZRelease(console->gamepad2));
    console->renderInstance = KZRelease(console->renderInstance);
    console->text = static_cast<KZString*>(KZRelease(console->text));
    console->debugMenu = static_cast<QYDebugMenu*>(KZRelease(console->debugMenu));
    console->mutex = static_cast<KZMutex*>(KZRelease(console->mutex));
    std::free(console->values);
    console->values = nullptr;
}

// The layout runs on every visible draw. The mesh is rebuilt when something is dirty or the input
// monitor is shown, but never while frozen, in which case the last mesh built is drawn unchanged.
void QYConsoleDraw(QYConsoleClass* console, void* renderer, void* target) {
    if (!isConsole(__func__, console)) return;
    const ConsoleHold hold(console);
    if (console->visible == 0) return;
    const Vector2 size = QYSeam::QYRenderTargetGetSize(target);
    QYConsoleLayout(console, size.x, size.y);
    // The input monitor shows the devices' state as it is now, which changes without telling the
    // console: that page is rebuilt at every draw.
    if ((console->dirty != 0 || console->page == 2) && console->frozen == 0) QYConsoleRebuildMesh(console);
    if (console->renderInstance != nullptr && renderer != nullptr) drawPass(console, renderer, target);
}

// Any other event bits are ignored.
void QYConsoleRenderHook(void* console, uint32_t events, void* renderer, void* target) {
    if ((events & 2) != 0) QYConsoleDraw(static_cast<QYConsoleClass*>(console), renderer, target);
}

void QYConsoleSetVisible(QYConsoleClass* console, bool visible) {
    if (!isConsole(__func__, console)) return;
    const ConsoleHold hold(console);
    setVisible(console, visible);
}

bool QYConsoleIsVisible(QYConsoleClass* console) {
    if (!isConsole(__func__, console)) return false;
    const ConsoleHold hold(console);
    return console->visible != 0;
}

// The page is stored without a range check; showNextPage later treats an out-of-range page as a
// restart from page 0.
void QYConsoleSetPage(QYConsoleClass* console, int32_t page) {
    if (!isConsole(__func__, console)) return;
    const ConsoleHold hold(console);
    console->page = page;
    console->dirty = 1;
    QYDebugMenuCancelEdit(console->debugMenu);
}

int32_t QYConsoleGetPage(QYConsoleClass* console) {
    if (!isConsole(__func__, console)) return 0;
    const ConsoleHold hold(console);
    return console->page;
}

void QYConsoleShowNextPage(QYConsoleClass* console) {
    if (!isConsole(__func__, console)) return;
    const ConsoleHold hold(console);
    showNextPage(console);
}

// The page is taken modulo 32 as unsigned, so page 33 sets bit 1 and page -1 sets bit 31. Bits
// above 4 are never tested by showNextPage.
void QYConsoleSetPageEnabled(QYConsoleClass* console, int32_t page, bool enabled) {
    if (!isConsole(__func__, console)) return;
    const ConsoleHold hold(console);
    const uint32_t bit = 1u << (static_cast<uint32_t>(page) % 32);
    console->enabledPages = enabled ? console->enabledPages | bit : console->enabledPages & ~bit;
}

void QYConsoleSetFrozen(QYConsoleClass* console, bool frozen) {
    if (!isConsole(__func__, console)) return;
    const ConsoleHold hold(console);
    console->frozen = frozen ? 1 : 0;
    console->dirty = 1;
}

// These are the two pages on which handleEvent consumes every event while visible.
bool QYConsoleCapturesInput(QYConsoleClass* console) {
    if (!isConsole(__func__, console)) return false;
    const ConsoleHold hold(console);
    return console->visible != 0 && (console->page == 2 || console->page == 4);
}

void QYConsoleSetFontMode(QYConsoleClass* console, int32_t mode) {
    if (!isConsole(__func__, console)) return;
    const ConsoleHold hold(console);
    applyFontMode(console, mode);
}

// A null colour is ignored. The colour is packed with rounding, and the mesh is marked for
// rebuilding.
void QYConsoleSetBackgroundColor(QYConsoleClass* console, const Color4* color) {
    if (!isConsole(__func__, console) || color == nullptr) return;
    const ConsoleHold hold(console);
    console->backgroundColor = pack(color);
    console->dirty = 1;
}

void QYConsoleSetTextColor(QYConsoleClass* console, const Color4* color) {
    if (!isConsole(__func__, console) || color == nullptr) return;
    const ConsoleHold hold(console);
    console->textColor = pack(color);
    console->dirty = 1;
}

void QYConsoleSetHighlightColor(QYConsoleClass* console, const Color4* color) {
    if (!isConsole(__func__, console) || color == nullptr) return;
    const ConsoleHold hold(console);
    console->highlightColor = pack(color);
    console->dirty = 1;
}

// A null colour keeps the previous pinned colour, but the four slots are replaced in either case.
void QYConsoleSetPinnedValues(QYConsoleClass* console, const Color4* color, int32_t slot0, int32_t slot1,
                              int32_t slot2, int32_t slot3) {
    if (!isConsole(__func__, console)) return;
    const ConsoleHold hold(console);
    if (color != nullptr) console->pinnedColor = pack(color);
    const int32_t slots[4] = {slot0, slot1, slot2, slot3};
    for (int index = 0; index < 4; ++index)
        console->pinnedSlots[index] = slots[index];
    console->dirty = 1;
}

// Nothing is marked dirty: the chord and buttons are read only when events are handled.
void QYConsoleSetGamepadButtons(QYConsoleClass* console, uint32_t chord, int32_t toggleButton,
                                int32_t nextPageButton, int32_t freezeButton) {
    if (!isConsole(__func__, console)) return;
    const ConsoleHold hold(console);
    console->gamepadChord = chord;
    console->toggleButton = toggleButton;
    console->nextPageButton = nextPageButton;
    console->freezeButton = freezeButton;
}

void QYConsoleSetInputDevices(QYConsoleClass* console, void* keyboard, void* mouse, void* touchpad,
                              void* gamepad1, void* gamepad2) {
    if (!isConsole(__func__, console)) return;
    const ConsoleHold hold(console);
    // The new object is retained before the old one is released, so passing the object the field
    // already holds cannot free it in between. The generic lambda takes the field's own pointer
    // type for the cast.
    const auto replace = [](auto*& field, void* object) {
        KZRetain(object);
        KZRelease(field);
        field = static_cast<std::remove_reference_t<decltype(field)>>(object);
    };
    replace(console->keyboard, keyboard);
    replace(console->mouse, mouse);
    replace(console->touchpad, touchpad);
    replace(console->gamepad1, gamepad1);
    replace(console->gamepad2, gamepad2);
    if (console->page == 2) console->dirty = 1;
}

// The console's lock is held while the debug menu adds the item, so the console's lock is always
// taken before the menu's.
QYDebugMenuItem* QYConsoleAddDebugMenuItem(QYConsoleClass* console, QYDebugMenuItem* item) {
    if (!isConsole(__func__, console)) return nullptr;
    const ConsoleHold hold(console);
    if (console->page == 4) console->dirty = 1;
    return QYDebugMenuAddItem(console->debugMenu, item);
}

void QYConsoleSetValue(QYConsoleClass* console, int32_t index, double x, const char* name, int32_t kind,
                       double parameter) {
    if (!isConsole(__func__, console)) return;
    const ConsoleHold hold(console);
    setValue(console, index, x, name, kind, parameter);
}

// The index is checked before the lock is taken. The slot goes back to kind 0 with the name "".
void QYConsoleClearValue(QYConsoleClass* console, int32_t index) {
    if (!isConsole(__func__, console) || !validSlot(index)) return;
    const ConsoleHold hold(console);
    console->values[index] = QYConsoleValue{0, 0, 0, 0, "", 0};
    if (console->page == 0 || console->page == 1) console->dirty = 1;
}

// The sixteen renderer counters take slots first to first + 15. Bandwidth is kind 10 with a
// one-second hold; the rest go through setCounter. At most eight memory records follow. For
// example, first = 90 with three records writes slots 90 to 99, drops 100 to 108 through
// validSlot, and still answers 19.
int32_t QYConsoleSetGraphicsStatistics(QYConsoleClass* console, int32_t first,
                                       const QYRendererStatistics* statistics) {
    if (!isConsole(__func__, console) || statistics == nullptr) return 0;
    const ConsoleHold hold(console);
    const QYGraphicsMemoryReport& memory = statistics->memory;
    const struct {
        const char* name;
        int32_t kind;
        uint64_t counter;
    } counters[16] = {
        {"Draw Calls", 8, statistics->drawCalls},
        {"Vertices", 8, statistics->vertices},
        {"Triangles", 8, statistics->triangles},
        {"Bandwidth", 10, memory.uploadBytes},
        {"VRAM0 Used", 11, static_cast<uint64_t>(memory.localUsage)},
        {"VRAM0", 11, static_cast<uint64_t>(memory.localBudget)},
        {"VRAM1 Used", 11, static_cast<uint64_t>(memory.nonLocalUsage)},
        {"VRAM1", 11, static_cast<uint64_t>(memory.nonLocalBudget)},
        {"Pipeline", 8, statistics->pipelines},
        {"Textures", 8, statistics->textures},
        {"VBs", 8, statistics->vertexBuffers},
        {"IBs", 8, statistics->indexBuffers},
        {"CB Desc", 8, statistics->constantBufferDescriptors},
        {"CB Size", 11, statistics->constantBufferBytes},
        {"Tex Desc", 8, statistics->textureDescriptors},
        {"Smp Desc", 8, statistics->samplerDescriptors},
    };
    int32_t index = first;
    for (const auto& counter : counters) {
        if (counter.kind == 10)
            setValue(console, index, static_cast<double>(counter.counter), counter.name, 10, 1.0);
        else
            setCounter(console, index, counter.name, counter.kind, counter.counter);
        ++index;
    }
    // Each memory record of the back end shows its used bytes under its short name.
    const uint64_t recordCount = memory.recordCount < 8 ? memory.recordCount : 8;
    for (uint64_t record = 0; record < recordCount; ++record, ++index)
        setCounter(console, index, memory.records[record].shortName, 11, memory.records[record].counters[2]);
    return index - first;
}

// Text sent while page 3 is not shown, the console is hidden or frozen, or the length has reached
// textCapacity is dropped rather than queued.
void QYConsoleAppendText(QYConsoleClass* console, const char* format, va_list arguments) {
    if (!isConsole(__func__, console) || format == nullptr) return;
    const ConsoleHold hold(console);
    if (console->page != 3 || console->visible == 0 || console->frozen != 0) return;
    if (KZStringGetLength(console->text) >= textCapacity) return;
    KZStringAppendFormatv(console->text, format, arguments);
    console->dirty = 1;
}

// The variable arguments are forwarded as a va_list, and va_end runs after QYConsoleAppendText
// returns.
void QYConsoleAppendFormat(QYConsoleClass* console, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    QYConsoleAppendText(console, format, arguments);
    va_end(arguments);
}

// A null event answers false without taking the lock.
bool QYConsoleHandleEvent(QYConsoleClass* console, QYEvent* event) {
    if (!isConsole(__func__, console) || event == nullptr) return false;
    const ConsoleHold hold(console);
    return handleEvent(console, event);
}

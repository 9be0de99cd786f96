// The console overlay over the recording graphics device: its set-up through the seam, the cell
// layout, value lines and their kinds, smoothing and peak hold (on the virtual performance
// counter), pages and text, the keyboard and gamepad shortcuts, the mesh a rebuild writes, the
// pass that draws it, the renderer statistics, and the functions of other services that write
// into the console of the current environment.
#include "platform/QYConsole.h"

#include "platform/QYColor.h"
#include "platform/QYConsolePrivate.h"
#include "platform/QYDebugMenu.h"
#include "platform/QYEnvironment.h"
#include "platform/QYEvent.h"
#include "platform/QYFacades.h"
#include "platform/QYGamepad.h"
#include "platform/QYGraphicsServices.h"
#include "platform/QYKeyboard.h"
#include "platform/QYKeys.h"
#include "platform/QYMouse.h"
#include "platform/QYRecordingGraphics.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYSettings.h"
#include "platform/QYShard.h"
#include "platform/QYSimulation.h"
#include "runtime/KZJSON.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "sys/win32/base/Win32Time.h"
#include "tests/runtime/RuntimeObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Ticks in one second of the virtual performance counter. SetUp enables the counter with 5 *
// ticksPerSecond, and advance() multiplies seconds by this value, so advance(0.5) adds 500000000
// ticks.
constexpr int64_t ticksPerSecond = 1000000000;

// Wraps a C literal as a constant KZString, with the flag passed as true. It is used for names, %@
// arguments, JSON text and environment variable keys below.
KZString* consoleStr(const char* text) {
    return KZStringGetConstantString(text, true);
}

// Copies the recording device's trace into a std::string before releasing the KZString copy, so
// the result can be searched after the release. Tests clear the trace first so that only the calls
// under test are in it.
std::string trace() {
    KZString* text = QYRecordingGraphicsCopyTrace();
    std::string copy = KZStringGetCStringPtr(text);
    KZRelease(text);
    return copy;
}

// The position of each needle in the haystack, in order; npos from the first one missing.
bool containsInOrder(const std::string& haystack, const std::vector<std::string>& needles) {
    // Each search starts just past the end of the previous match, so the needles must appear in
    // this order without overlapping. For haystack "ab" with needles "ab" then "b", the second
    // search starts at 2 and fails.
    size_t from = 0;
    for (const std::string& needle : needles) {
        const size_t found = haystack.find(needle, from);
        if (found == std::string::npos) {
            // The failure is reported here, with the whole haystack, so the EXPECT_TRUE around the
            // call only records that the check failed.
            ADD_FAILURE() << "missing in order: " << needle << "\nin:\n" << haystack;
            return false;
        }
        from = found + needle.size();
    }
    return true;
}

// One rectangle of the console mesh, either the background or a glyph cell. quads() fills x0, y0,
// u, v and the colour from a quad's first vertex, x1 from its second vertex and y1 from its third.
struct Quad {
    float x0, x1, y0, y1; // left, right, top, bottom
    float u, v;           // the top-left texture coordinate
    uint32_t color;
};

// Each test gets a recording device with a texture and shader, a console over them, a renderer and
// a 1000 by 600 render target. The trace is cleared before QYConsoleInit, so it starts with the
// console's own set-up calls.
class Console : public ::testing::Test {
protected:
    void SetUp() override {
        // The pool pushed here is popped in TearDown, so objects autoreleased during a test are
        // released after it.
        KZPushAutoreleasePool();
        QYInstallGraphicsServices(nullptr);
        QYReportRecorderClear();
        // The console's hold times and the shard's clock are then driven by advance() instead of
        // real time, which makes peaks, holds and rates exact in the tests.
        Win32EnableVirtualPerformanceCounter(5 * ticksPerSecond);
        device = own<void>(QYRecordingGraphicsNewDevice(1.0f));
        texture = own<void>(QYRecordingGraphicsNewTexture(device.get()));
        shader = own<void>(QYRecordingGraphicsNewShader(device.get()));
        QYRecordingGraphicsClearTrace();
        // The console is created before the renderer and target, so its mesh set-up calls come
        // first in the trace.
        console = own<QYConsoleClass>(
            QYConsoleInit(KZAlloc(QYConsoleClassClass(), 0), texture.get(), shader.get()));
        renderer = own<void>(QYSeam::QYGraphicsDeviceNewRenderer(device.get(), 0));
        target = own<void>(QYSeam::QYGraphicsDeviceNewRenderTarget(device.get()));
        // Every test starts from this size. The expectations of 80 columns, the top edge at y 600
        // and the background 1000 wide all depend on it.
        resize(1000, 600);
    }
    void TearDown() override {
        // The console is released first. Then the current shard and environment are cleared, the
        // virtual counter is turned off, and only after that is the pool popped.
        console.reset();
        QYSetCurrentShard(nullptr);
        QYSetCurrentEnvironment(nullptr);
        Win32DisableVirtualPerformanceCounter();
        KZPopAutoreleasePool();
        QYReportRecorderClear();
    }

    // Sets the target size with a scale of 1.0f. The console reads this size when it lays out its
    // cells during draw(), so a resize takes effect at the next draw().
    void resize(uint32_t width, uint32_t height) {
        QYSeam::QYRenderTargetSetSize(target.get(), width, height, 1.0f);
    }
    // Draws through the fixture's renderer and target. The tests expect a visible, unfrozen
    // console to rebuild its mesh here and to empty its appended text.
    void draw() { QYConsoleDraw(console.get(), renderer.get(), target.get()); }
    // Converts seconds to ticks and truncates the result to LONGLONG. For example, advance(0.6)
    // adds 600000000 ticks.
    static void advance(double seconds) {
        Win32AdvanceVirtualPerformanceCounter(static_cast<LONGLONG>(seconds * ticksPerSecond));
    }

    // Formats one value slot with the console's own formatter into a 256-byte buffer. A cleared
    // slot or an unknown kind yields an empty string.
    std::string line(int32_t slot) {
        char text[256];
        QYConsoleFormatValue(&console->values[slot], text, sizeof text);
        return text;
    }

    // Creates an event of the given type at time 0.0. The detail becomes a key code only for
    // key-down events and a gamepad button only for button-down events; other types carry just the
    // modifiers and the source. Returns whether the console consumed the event.
    bool handle(int32_t type, int32_t detail, uint32_t modifiers = 0, void* source = nullptr) {
        auto event = own<QYEvent>(QYEventInit(KZAlloc(QYEventClass(), 0), type, 0.0, nullptr, source));
        if (type == QYEventKeyDown) QYEventSetKeyCode(event.get(), detail);
        if (type == QYEventGamepadButtonDown) QYEventSetGamepadButton(event.get(), detail);
        QYEventSetModifiers(event.get(), modifiers);
        return QYConsoleHandleEvent(console.get(), event.get());
    }

    // The mesh behind the console's render instance, which quads() and submeshCount() read back.
    void* mesh() { return QYSeam::QYRenderMeshInstanceGetMesh(console->renderInstance); }

    // The quads of the last rebuild, read back from the vertex streams.
    std::vector<Quad> quads() {
        void* vertices = QYSeam::QYRenderMeshGetVertexBuffer(mesh());
        const auto* positions =
            static_cast<const float*>(QYSeam::QYVertexBufferGetMutableStreamData(vertices, 0));
        const auto* colors =
            static_cast<const uint32_t*>(QYSeam::QYVertexBufferGetMutableStreamData(vertices, 1));
        const auto* texcoords =
            static_cast<const float*>(QYSeam::QYVertexBufferGetMutableStreamData(vertices, 2));
        std::vector<Quad> result;
        // submeshCount() sits in the loop condition, so it draws the instance again on every pass.
        // It returns a difference of two readings, so the bound stays the same each time.
        for (uint32_t quad = 0; quad < submeshCount() / 6; ++quad) {
            const uint32_t v = 4 * quad;
            result.push_back(Quad{positions[2 * v], positions[2 * v + 2], positions[2 * v + 1],
                                  positions[2 * v + 5], texcoords[2 * v], texcoords[2 * v + 1], colors[v]});
        }
        return result;
    }

    // The submesh's index count, as the recording renderer counts it when the console draws.
    uint32_t submeshCount() {
        QYRendererStatistics before{};
        QYSeam::QYRendererGetStatistics(renderer.get(), &before, nullptr, sizeof before);
        auto* instance = reinterpret_cast<QYRenderInstanceInterface*>(
            KZGetInterface(console->renderInstance, KZSelector_QYRenderInstance()));
        instance->draw(console->renderInstance, renderer.get());
        QYRendererStatistics after{};
        QYSeam::QYRendererGetStatistics(renderer.get(), &after, nullptr, sizeof after);
        return static_cast<uint32_t>(after.vertices - before.vertices);
    }

    KZOwned<void> device;
    KZOwned<void> texture;
    KZOwned<void> shader;
    KZOwned<QYConsoleClass> console;
    KZOwned<void> renderer;
    KZOwned<void> target;
};

// Builds a second console over the same texture and shader and reads its set-up from the trace.
// The trace also holds the fixture console's identical set-up calls, because it was cleared just
// before that one, so either console can satisfy the in-order match. The field checks then cover a
// fresh console's defaults: page 0, hidden, only slot 0 pinned with -1 in the next entry, and its
// background colour.
TEST_F(Console, SetsUpItsMeshThroughTheSeam) {
    auto fresh =
        own<QYConsoleClass>(QYConsoleInit(KZAlloc(QYConsoleClassClass(), 0), texture.get(), shader.get()));
    const std::string text = trace();
    EXPECT_TRUE(containsInOrder(
        text, {"QYGraphicsDeviceNewVertexBuffer(QYRecordingGraphicsDevice, 5)",
               "QYGraphicsDeviceNewIndexBuffer(QYRecordingGraphicsDevice, 5)",
               "QYGraphicsResourceSetExcludedFromBandwidth(QYRecordingVertexBuffer, 1)",
               "QYGraphicsResourceSetExcludedFromBandwidth(QYRecordingIndexBuffer, 1)",
               "QYGraphicsDeviceNewRenderMesh(QYRecordingGraphicsDevice, 4, QYRecordingVertexBuffer, "
               "QYRecordingIndexBuffer, QYRecordingShader)",
               "QYGraphicsResourceSetExcludedFromBandwidth(QYRecordingRenderMesh, 1)",
               "QYNewRenderInstance(QYRecordingRenderMesh, null)",
               "QYShaderInstanceSetNumberValue(QYRecordingShaderInstance, modelMatrix, QYShaderBindMatrix, "
               "0x98004004)",
               "QYShaderInstanceSetNumberValue(QYRecordingShaderInstance, modelViewMatrix, "
               "QYShaderBindModelViewMatrix, 0x98004004)",
               "QYShaderInstanceSetNumberValue(QYRecordingShaderInstance, modelViewProjectionMatrix, "
               "QYShaderBindModelViewProjectionMatrix, 0x98004004)",
               "QYShaderInstanceSetTexture(QYRecordingShaderInstance, fillTexture, QYRecordingTexture)"}));
    EXPECT_EQ(fresh->page, 0);
    EXPECT_FALSE(QYConsoleIsVisible(fresh.get()));
    EXPECT_EQ(fresh->pinnedSlots[0], 0);
    EXPECT_EQ(fresh->pinnedSlots[1], -1);
    EXPECT_EQ(fresh->backgroundColor, QYPackRGBA(0, 0, 50, 200));
    // Without a font texture or a shader here, none is loaded (no environment) and no mesh is made.
    QYSetCurrentEnvironment(nullptr);
    QYReportRecorderClear();
    auto bare = own<QYConsoleClass>(QYConsoleInit(KZAlloc(QYConsoleClassClass(), 0), nullptr, nullptr));
    EXPECT_EQ(bare->renderInstance, nullptr);
    // Showing, setting the page, appending and drawing are all exercised on the console without a
    // mesh, and each call has to return.
    QYConsoleSetVisible(bare.get(), true);
    QYConsoleSetPage(bare.get(), 3);
    QYConsoleAppendFormat(bare.get(), "text");
    QYConsoleDraw(bare.get(), renderer.get(), target.get());
    EXPECT_EQ(KZStringGetLength(bare->text), 0) << "a rebuild without a mesh still empties the text";
}

// Each case pairs a target width and font mode with the cell layout it should give. Rows are the
// height divided by the cell height, truncated, and the margin is what remains. At width 1000 in
// mode 0, cells are 12.5 wide and 15.38 high, so 640 gives 41 rows and a margin of about 9.2. In
// mode 1 the cells are square, giving 51 rows and a margin of 2.5.
TEST_F(Console, LaysOutCellsByTheTargetWidth) {
    const struct {
        uint32_t width;
        int32_t fontMode;
        int32_t columns;
        float cellWidth;
        float cellHeight;
    } cases[] = {
        {1000, 0, 80, 12.5f, 12.5f * 16 / 13},
        {1300, 0, 100, 13.0f, 16.0f},
        {2500, 0, 160, 15.625f, 15.625f * 16 / 13},
        {1000, 1, 80, 12.5f, 12.5f},
        {2000, 1, 125, 16.0f, 16.0f},
    };
    // The console is made visible so that draw() runs its layout. Each case then reads the fields
    // the draw leaves behind.
    QYConsoleSetVisible(console.get(), true);
    for (const auto& c : cases) {
        QYConsoleSetFontMode(console.get(), c.fontMode);
        resize(c.width, 640);
        draw();
        EXPECT_EQ(console->columns, c.columns) << c.width;
        EXPECT_FLOAT_EQ(console->cellWidth, c.cellWidth) << c.width;
        EXPECT_FLOAT_EQ(console->cellHeight, c.cellHeight) << c.width;
        EXPECT_EQ(console->rows, static_cast<int32_t>(640 / c.cellHeight)) << c.width;
        EXPECT_FLOAT_EQ(console->bottomMargin, 640 - console->rows * c.cellHeight) << c.width;
    }
}

// Each line right-aligns the name in 12 characters, adds a space, then the formatted value. For
// example, 1/60 of kind 1 gives 60hz, and 3000000 of kind 11 is 2.86 MiB, which rounds to 2.9 MB.
// A count is truncated (42.9 gives 42) and clamped (1e12 gives 2147483647). Names longer than 12
// characters are cut, a null name is blank, and kind 42 gives an empty line.
TEST_F(Console, PrintsEachKindWithItsFormat) {
    const struct {
        double x;
        const char* name;
        int32_t kind;
        const char* line;
    } cases[] = {
        {0.0166, "Tick", 2, "        Tick 16.6ms"},
        {3000000, "VRAM0 Used", 11, "  VRAM0 Used 2.9 MB"},
        {1.0 / 60, "FPS", 1, "         FPS 60hz"},
        {2.5, "Long", 2, "        Long 2.5s"},
        {0.25, "Ratio", 6, "       Ratio 0.250"},
        {0.5, "Load", 7, "        Load 50"},
        {42.9, "Count", 8, "       Count 42"},
        {255, "Mask", 9, "        Mask 0xff"},
        {1e12, "Huge", 8, "        Huge 2147483647"},
        {512, "Small", 11, "       Small 512 Bytes"},
        {2048, "Kilo", 11, "        Kilo 2.0 KB"},
        {3.0 * 1073741824.0, "Giga", 11, "        Giga 3.0 GB"},
        {1.0, "Sixteen chars!!!", 6, "Sixteen char 1.000"},
        {1.0, nullptr, 6, "             1.000"},
        {1.0, "Odd", 42, ""},
    };
    // Each case writes its own slot with a factor of 0, which the smoothing test shows takes the
    // new value as it is.
    int32_t slot = 0;
    for (const auto& c : cases) {
        QYConsoleSetValue(console.get(), slot, c.x, c.name, c.kind, 0);
        EXPECT_EQ(line(slot), c.line) << c.kind << " " << c.x;
        ++slot;
    }
    // Clearing resets the kind to 0, which formats as an empty line.
    QYConsoleClearValue(console.get(), 0);
    EXPECT_EQ(console->values[0].kind, 0);
    EXPECT_EQ(line(0), "");
    // Slots 100 and -1 are out of range. They are passed only to show that the calls return;
    // nothing is checked afterwards.
    QYConsoleSetValue(console.get(), 100, 1.0, "Outside", 6, 0);
    QYConsoleSetValue(console.get(), -1, 1.0, "Outside", 6, 0);
}

// A value of kind 2 is settled into kind 4 (milliseconds, times 1000) or kind 5 (microseconds,
// times 1000000). So 0.05 s shows as 50.0ms and 0.00005 s as 50.0us.
TEST_F(Console, SettlesTimesOnTheirUnit) {
    QYConsoleSetValue(console.get(), 3, 0.05, "T", 2, 0);
    EXPECT_EQ(console->values[3].kind, 4);
    EXPECT_DOUBLE_EQ(console->values[3].shown, 50.0);
    EXPECT_EQ(line(3), "           T 50.0ms");
    QYConsoleSetValue(console.get(), 3, 0.00005, "T", 2, 0);
    EXPECT_EQ(console->values[3].kind, 5);
    EXPECT_DOUBLE_EQ(console->values[3].shown, 50.0);
    EXPECT_EQ(line(3), "           T 50.0us");
}

TEST_F(Console, HoldsAPeakByteCountForTheHoldTime) {
    QYConsoleSetValue(console.get(), 7, 5000, "Bandwidth", 10, 1.0);
    EXPECT_EQ(line(7), "   Bandwidth 4.9 KB");
    advance(0.5);
    QYConsoleSetValue(console.get(), 7, 100, "Bandwidth", 10, 1.0);
    EXPECT_EQ(line(7), "   Bandwidth 4.9 KB") << "within the second the peak stays";
    advance(0.6);
    QYConsoleSetValue(console.get(), 7, 100, "Bandwidth", 10, 1.0);
    EXPECT_EQ(line(7), "   Bandwidth 100 Bytes") << "more than a second after the peak";
    QYConsoleSetValue(console.get(), 7, 200, "Bandwidth", 10, 1.0);
    EXPECT_EQ(line(7), "   Bandwidth 200 Bytes") << "a rise is taken at once";
}

TEST_F(Console, SmoothsTheShownValue) {
    const struct {
        double factor;
        double shown;
    } cases[] = {{0.5, 15.0}, {0.0, 20.0}, {1.0, 20.0}, {0.001, 20.0}, {0.25, 12.5}};
    for (const auto& c : cases) {
        QYConsoleSetValue(console.get(), 9, 10.0, "S", 6, 0);
        QYConsoleSetValue(console.get(), 9, 20.0, "S", 6, c.factor);
        EXPECT_DOUBLE_EQ(console->values[9].shown, c.shown) << c.factor;
    }
    // Each new value moves halfway from what is shown.
    QYConsoleSetValue(console.get(), 9, 0.0, "S", 6, 0);
    // With factor 0.5 and a target of 100, starting from 0: 0 + 50 = 50, then 50 + 25 = 75, then
    // 75 + 12.5 = 87.5.
    for (const double expected : {50.0, 75.0, 87.5}) {
        QYConsoleSetValue(console.get(), 9, 100.0, "S", 6, 0.5);
        EXPECT_DOUBLE_EQ(console->values[9].shown, expected);
    }
    // A time that changes unit starts afresh instead of mixing milliseconds with microseconds.
    QYConsoleSetValue(console.get(), 10, 0.05, "T", 2, 0);
    QYConsoleSetValue(console.get(), 10, 0.00002, "T", 2, 0.5);
    EXPECT_EQ(console->values[10].kind, 5);
    EXPECT_DOUBLE_EQ(console->values[10].shown, 20.0);
}

// With pages 1, 3 and 4 disabled, only pages 0 and 2 remain, so stepping from page 0 goes 0, 2, 0.
TEST_F(Console, CyclesOverTheEnabledPages) {
    for (const int32_t page : {1, 3, 4})
        QYConsoleSetPageEnabled(console.get(), page, false);
    std::vector<int32_t> pages{QYConsoleGetPage(console.get())};
    for (int step = 0; step < 2; ++step) {
        QYConsoleShowNextPage(console.get());
        pages.push_back(QYConsoleGetPage(console.get()));
    }
    EXPECT_EQ(pages, (std::vector<int32_t>{0, 2, 0}));
    // A page set out of range goes on from the first enabled page.
    for (const int32_t outside : {-2, 7}) {
        QYConsoleSetPage(console.get(), outside);
        QYConsoleShowNextPage(console.get());
        EXPECT_EQ(QYConsoleGetPage(console.get()), 0) << outside;
    }
    // With no page enabled it stops after five tries.
    for (const int32_t page : {0, 2})
        QYConsoleSetPageEnabled(console.get(), page, false);
    QYConsoleShowNextPage(console.get());
    EXPECT_EQ(QYConsoleGetPage(console.get()), 0);
    // A null console reports page 0.
    EXPECT_EQ(QYConsoleGetPage(nullptr), 0);
}

// Of the pages used here, only page 3 keeps appended text. Page 1 drops it, and so do a frozen or
// a hidden console.
TEST_F(Console, AppendsTextOnlyWhileItsPageIsShown) {
    QYConsoleSetVisible(console.get(), true);
    QYConsoleSetPage(console.get(), 1);
    QYConsoleAppendFormat(console.get(), "lost %d", 1);
    EXPECT_EQ(KZStringGetLength(console->text), 0);
    QYConsoleSetPage(console.get(), 3);
    QYConsoleAppendFormat(console.get(), "kept %d %@", 2, consoleStr("object"));
    EXPECT_STREQ(KZStringGetCStringPtr(console->text), "kept 2 object");
    QYConsoleSetFrozen(console.get(), true);
    QYConsoleAppendFormat(console.get(), " frozen");
    QYConsoleSetFrozen(console.get(), false);
    QYConsoleSetVisible(console.get(), false);
    QYConsoleAppendFormat(console.get(), " hidden");
    EXPECT_STREQ(KZStringGetCStringPtr(console->text), "kept 2 object");
    // Once the text holds 0x8000 bytes, more is dropped.
    QYConsoleSetVisible(console.get(), true);
    // A single append of 0x8000 bytes fills the text. Whatever length that leaves, a further
    // append must not change it.
    const std::string block(0x8000, 'x');
    QYConsoleAppendFormat(console.get(), "%s", block.c_str());
    const int64_t full = KZStringGetLength(console->text);
    QYConsoleAppendFormat(console.get(), "more");
    EXPECT_EQ(KZStringGetLength(console->text), full);
}

// Traces one string through the console's terminal-style text handling and checks the cell, glyph
// and colour of each quad.
TEST_F(Console, DrawsTextLikeATerminal) {
    QYConsoleSetVisible(console.get(), true);
    QYConsoleSetPage(console.get(), 3);
    // Tab to column 8; an escape that starts no colour escape is skipped alone and the colour stays;
    // a red escape; backspace; carriage return; SI selects the upper glyph half.
    QYConsoleAppendFormat(console.get(), "a\tb\033Xc\033[0;31md\bD\n12\r3\0174");
    draw();
    const std::vector<Quad> drawn = quads();
    // One background quad plus ten glyphs. The tab, escapes, backspace, newline, carriage return
    // and SI make no quads of their own.
    ASSERT_EQ(drawn.size(), 1u + 10u);
    const float cw = console->cellWidth;
    const float ch = console->cellHeight;
    const uint32_t text = console->textColor;
    const char* end = nullptr;
    // The red the console should use is parsed with the same helper from the same escape sequence,
    // so the test holds no colour value of its own.
    const uint32_t red = QYParseTerminalColor("\033[0;31m", &end, 0);
    const struct {
        int32_t column;
        int32_t row;
        uint32_t glyph;
        uint32_t color;
    } expected[] = {
        {0, 0, 'a', text}, {8, 0, 'b', text}, {9, 0, 'X', text}, {10, 0, 'c', text}, {11, 0, 'd', red},
        {11, 0, 'D', red}, {0, 1, '1', red},  {1, 1, '2', red},  {0, 1, '3', red},   {1, 1, '4' + 128, red},
    };
    for (size_t index = 0; index < std::size(expected); ++index) {
        const Quad& quad = drawn[index + 1];
        const auto& e = expected[index];
        EXPECT_FLOAT_EQ(quad.x0, e.column * cw) << index;
        EXPECT_FLOAT_EQ(quad.x1, (e.column + 1) * cw) << index;
        // Rows count down from the top edge at 600, so row 0 spans from 600 down to 600 - ch.
        EXPECT_FLOAT_EQ(quad.y0, 600 - e.row * ch) << index;
        EXPECT_FLOAT_EQ(quad.y1, 600 - (e.row + 1) * ch) << index;
        // The font texture is a 16 by 16 grid of glyphs. For 'a' (97), the expected u is 1/16 plus
        // the 1/256 inset and the expected v is 6/16.
        EXPECT_FLOAT_EQ(quad.u, (e.glyph % 16) / 16.0f + 1.0f / 256) << index;
        EXPECT_FLOAT_EQ(quad.v, (e.glyph / 16) / 16.0f) << index;
        EXPECT_EQ(quad.color, e.color) << index;
    }
    // Two lines of text: the background reaches two rows down, with its texel inset.
    const Quad& background = drawn[0];
    EXPECT_FLOAT_EQ(background.x0, 0);
    EXPECT_FLOAT_EQ(background.x1, 1000);
    EXPECT_FLOAT_EQ(background.y0, 600);
    EXPECT_FLOAT_EQ(background.y1, 600 - 2 * ch);
    EXPECT_FLOAT_EQ(background.u, 0xB0 % 16 / 16.0f + 2.0f / 256);
    EXPECT_EQ(background.color, console->backgroundColor);
    EXPECT_EQ(KZStringGetLength(console->text), 0) << "the rebuild empties the text";
}

// The tilde shortcut toggles the console only when the modifiers are exactly one Control key, left
// or right. Adding Shift makes it the page shortcut.
TEST_F(Console, TogglesWithExactControlTilde) {
    EXPECT_TRUE(handle(QYEventKeyDown, KeyTilde, QYModifierLeftControl));
    EXPECT_TRUE(QYConsoleIsVisible(console.get()));
    EXPECT_FALSE(handle(QYEventKeyDown, KeyTilde, QYModifierLeftControl | QYModifierCapsLock))
        << "Caps Lock held makes the match inexact";
    EXPECT_TRUE(QYConsoleIsVisible(console.get()));
    EXPECT_TRUE(handle(QYEventKeyDown, KeyTilde, QYModifierRightControl));
    EXPECT_FALSE(QYConsoleIsVisible(console.get()));
    // Control and Shift: shows a hidden console, then goes to the next page.
    EXPECT_TRUE(handle(QYEventKeyDown, KeyTilde, QYModifierLeftControl | QYModifierLeftShift));
    EXPECT_TRUE(QYConsoleIsVisible(console.get()));
    EXPECT_EQ(QYConsoleGetPage(console.get()), 0);
    EXPECT_TRUE(handle(QYEventKeyDown, KeyTilde, QYModifierLeftControl | QYModifierLeftShift));
    EXPECT_EQ(QYConsoleGetPage(console.get()), 1);
    // Window events and plain keys on pages 0, 1 and 3 go on.
    EXPECT_FALSE(handle(QYEventWindowResized, 0));
    EXPECT_FALSE(handle(QYEventKeyDown, KeyA));
}

// Pause freezes a visible console, and Control+Shift+K thaws it. While frozen, appended text is
// dropped.
TEST_F(Console, FreezesOnlyWhileVisible) {
    QYConsoleSetPage(console.get(), 3);
    EXPECT_FALSE(handle(QYEventKeyDown, KeyPause)) << "hidden";
    QYConsoleSetVisible(console.get(), true);
    EXPECT_TRUE(handle(QYEventKeyDown, KeyPause));
    QYConsoleAppendFormat(console.get(), "frozen");
    EXPECT_EQ(KZStringGetLength(console->text), 0);
    EXPECT_TRUE(handle(QYEventKeyDown, KeyK, QYModifierLeftShift | QYModifierLeftControl));
    QYConsoleAppendFormat(console.get(), "thawed");
    EXPECT_STREQ(KZStringGetCStringPtr(console->text), "thawed");
    EXPECT_FALSE(handle(QYEventKeyDown, KeyPause, QYModifierLeftShift));
    // A frozen console keeps its last mesh.
    draw();
    const uint32_t before = submeshCount();
    EXPECT_TRUE(handle(QYEventKeyDown, KeyPause));
    QYConsoleSetPage(console.get(), 2);
    draw();
    EXPECT_EQ(submeshCount(), before);
}

// Buttons 11 and 14 form the chord, mask 0x800 | 0x4000 = 0x4800. While both are held, button 7
// toggles visibility, 8 moves to the next page and 1 freezes.
TEST_F(Console, GamepadShortcutsNeedTheChord) {
    auto gamepad = own<QYGamepad>(KZInit(KZAlloc(QYGamepadClass(), 0)));
    EXPECT_FALSE(handle(QYEventGamepadButtonDown, 7, 0, gamepad.get())) << "X without the chord";
    EXPECT_FALSE(QYConsoleIsVisible(console.get()));
    QYGamepadSetButton(gamepad.get(), 11, 1);
    QYGamepadSetButton(gamepad.get(), 14, 1);
    QYGamepadSnapshot(gamepad.get());
    // This confirms the snapshot took both buttons, so any failure after it belongs to the
    // console.
    ASSERT_EQ(QYGamepadGetButtons(gamepad.get(), 0x4800), 0x4800u);
    EXPECT_TRUE(handle(QYEventGamepadButtonDown, 7, 0, gamepad.get()));
    EXPECT_TRUE(QYConsoleIsVisible(console.get()));
    EXPECT_TRUE(handle(QYEventGamepadButtonDown, 8, 0, gamepad.get()));
    EXPECT_EQ(QYConsoleGetPage(console.get()), 1);
    EXPECT_TRUE(handle(QYEventGamepadButtonDown, 1, 0, gamepad.get()));
    EXPECT_EQ(console->frozen, 1);
    EXPECT_TRUE(handle(QYEventGamepadButtonDown, 7, 0, gamepad.get()));
    EXPECT_FALSE(QYConsoleIsVisible(console.get()));
    // On a hidden console, the next-page button only shows it. The page stays at 1, as the
    // Control+Shift tilde press does on page 0.
    EXPECT_TRUE(handle(QYEventGamepadButtonDown, 8, 0, gamepad.get())) << "next page shows a hidden console";
    EXPECT_TRUE(QYConsoleIsVisible(console.get()));
    EXPECT_EQ(QYConsoleGetPage(console.get()), 1);
}

// Pages 2 and 4 consume every event: page 2 takes both the plain key and the mouse move.
TEST_F(Console, MonitorAndMenuPagesOwnTheInput) {
    QYConsoleSetVisible(console.get(), true);
    QYConsoleSetPage(console.get(), 2);
    EXPECT_TRUE(QYConsoleCapturesInput(console.get()));
    EXPECT_TRUE(handle(QYEventKeyDown, KeyA));
    EXPECT_TRUE(handle(QYEventMouseMoved, 0));
    QYConsoleSetPage(console.get(), 4);
    console->dirty = 0;
    // On page 4, a menu key marks the console dirty. The flag is cleared first so that this event
    // alone has to set it.
    EXPECT_TRUE(handle(QYEventKeyDown, KeyDown));
    EXPECT_EQ(console->dirty, 1);
    QYConsoleSetPage(console.get(), 3);
    EXPECT_FALSE(QYConsoleCapturesInput(console.get()));
    EXPECT_FALSE(handle(QYEventKeyDown, KeyA));
}

// Sets up a key, both Shift keys, the middle mouse button, the first stick and button 3, then
// snapshots each device. The devices go to the console with two nullptr slots, and monitor page 2
// draws their state.
TEST_F(Console, MonitorsTheInputDevices) {
    auto keyboard = own<QYKeyboard>(KZInit(KZAlloc(QYKeyboardClass(), 0)));
    auto mouse = own<QYMouse>(KZInit(KZAlloc(QYMouseClass(), 0)));
    auto gamepad = own<QYGamepad>(KZInit(KZAlloc(QYGamepadClass(), 0)));
    QYKeyboardKeyDown(keyboard.get(), KeyA);
    QYKeyboardSetModifiers(keyboard.get(), QYModifierLeftShift | QYModifierRightShift);
    QYKeyboardSnapshot(keyboard.get());
    QYMouseButtonDown(mouse.get(), 2);
    QYMouseSnapshot(mouse.get());
    QYGamepadSetStickDirection(gamepad.get(), 0, -1, 0);
    QYGamepadSetButton(gamepad.get(), 3, 1);
    QYGamepadSnapshot(gamepad.get());
    QYConsoleSetInputDevices(console.get(), keyboard.get(), mouse.get(), nullptr, nullptr, gamepad.get());
    QYConsoleSetVisible(console.get(), true);
    QYConsoleSetPage(console.get(), 2);
    draw();
    const std::vector<Quad> drawn = quads();
    ASSERT_FALSE(drawn.empty());
    EXPECT_FLOAT_EQ(drawn[0].y1, 0) << "the background covers the whole target";
    const float cw = console->cellWidth;
    const float ch = console->cellHeight;
    // What is highlighted, by its cell: shift's "L+R", the key "A", the mouse's middle button,
    // the left stick's x direction and button 3.
    std::vector<std::pair<int32_t, int32_t>> highlighted;
    int32_t rules = 0;
    // Maps each quad back to its cell and glyph by inverting the layout: column is x0 / cw, row is
    // (600 - y0) / ch, and the glyph is (u - 1/256) * 16 plus 16 * (v * 16). Rounding absorbs
    // float error. Highlighted non-space cells are collected, and text-coloured 0xC5 glyphs are
    // counted.
    const auto classify = [&](const std::vector<Quad>& quads) {
        highlighted.clear();
        rules = 0;
        for (const Quad& quad : quads) {
            const auto column = static_cast<int32_t>(std::lround(quad.x0 / cw));
            const auto row = static_cast<int32_t>(std::lround((600 - quad.y0) / ch));
            const auto glyph =
                static_cast<int32_t>(std::lround((quad.u - 1.0f / 256) * 16) + 16 * std::lround(quad.v * 16));
            if (quad.color == console->highlightColor && glyph != ' ') highlighted.emplace_back(column, row);
            if (quad.color == console->textColor && glyph == 0xC5) ++rules;
        }
    };
    classify(drawn);
    EXPECT_EQ(rules, 3 * 22) << "a rule below each of the three headings";
    const auto has = [&](int32_t column, int32_t row) {
        for (const auto& cell : highlighted)
            if (cell == std::make_pair(column, row)) return true;
        return false;
    };
    EXPECT_TRUE(has(17, 4) && has(18, 4) && has(19, 4)) << "L+R for Shift";
    EXPECT_TRUE(has(4, 13)) << "the key A";
    EXPECT_TRUE(has(32, 7)) << "button 2 of the mouse, in the second column";
    EXPECT_TRUE(has(53, 3)) << "the first stick's x direction, in the gamepad's column";
    EXPECT_FALSE(has(53, 4)) << "its y direction is 0";
    // The page follows the devices from draw to draw.
    QYKeyboardKeyUp(keyboard.get(), KeyA);
    QYKeyboardSnapshot(keyboard.get());
    draw();
    classify(quads());
    EXPECT_FALSE(has(4, 13)) << "the key A is up again";
    EXPECT_TRUE(has(32, 7));
}

// On text page 3, a rebuild writes three vertex streams and the index data, then sets a single
// submesh.
TEST_F(Console, RebuildsTheMeshOfTheShownPage) {
    QYConsoleSetVisible(console.get(), true);
    QYConsoleSetPage(console.get(), 3);
    QYConsoleAppendFormat(console.get(), "AB\n");
    QYRecordingGraphicsClearTrace();
    draw();
    const std::string text = trace();
    EXPECT_TRUE(containsInOrder(
        text, {"QYVertexBufferSetStreamData(QYRecordingVertexBuffer, 0, position, 0x218, null)",
               "QYVertexBufferSetStreamData(QYRecordingVertexBuffer, 1, color, 0x10010410, null)",
               "QYVertexBufferSetStreamData(QYRecordingVertexBuffer, 2, texcoord, 0x50000218, null)",
               "QYIndexBufferSetData(QYRecordingIndexBuffer, 0x40013, ",
               "QYRenderMeshSetSubmeshes(QYRecordingRenderMesh, 1)"}));
    const std::vector<Quad> drawn = quads();
    ASSERT_EQ(drawn.size(), 3u) << "the background and two glyphs";
    EXPECT_EQ(submeshCount(), 18u);
    const auto* indices = static_cast<const uint32_t*>(
        QYSeam::QYIndexBufferGetMutableData(QYSeam::QYRenderMeshGetIndexBuffer(mesh())));
    ASSERT_NE(indices, nullptr);
    // Each quad uses indices 0, 2, 1 and 1, 2, 3 offset by its first vertex, so the second quad
    // starts at 4.
    EXPECT_EQ(std::vector<uint32_t>(indices, indices + 9),
              (std::vector<uint32_t>{0, 2, 1, 1, 2, 3, 4, 6, 5}));
    // The index buffer is sized for the whole grid, six indices for each of the rows * columns
    // cells, however few quads are in use.
    EXPECT_EQ(QYSeam::QYIndexBufferGetCount(QYSeam::QYRenderMeshGetIndexBuffer(mesh())),
              6u * static_cast<uint32_t>(console->rows * console->columns));
    // Page 0 draws a background of no height and the pinned slot at the last quarter's column.
    QYConsoleSetPage(console.get(), 0);
    // The line "      Pinned 0.500" is 18 characters, and the leading spaces make quads too, so
    // there are 18 glyphs. With 80 columns, the last quarter starts at column 60.
    QYConsoleSetValue(console.get(), 0, 0.5, "Pinned", 6, 0);
    draw();
    const std::vector<Quad> pinned = quads();
    ASSERT_EQ(pinned.size(), 1u + 18u);
    EXPECT_FLOAT_EQ(pinned[0].y0, pinned[0].y1);
    EXPECT_FLOAT_EQ(pinned[1].x0, 60 * console->cellWidth);
    EXPECT_EQ(pinned[1].color, console->pinnedColor);
    // Page 1: slot 5 sits in row 1, second cell; the background ends below row 1.
    QYConsoleSetPage(console.get(), 1);
    QYConsoleClearValue(console.get(), 0);
    // Page 1 lays slots out in cells 20 columns wide, four to a row. Slot 5 is therefore row 5 / 4
    // = 1 and cell 5 % 4 = 1, which starts at column 20. "        Five 1" gives 14 quads.
    QYConsoleSetValue(console.get(), 5, 1, "Five", 8, 0);
    draw();
    const std::vector<Quad> grid = quads();
    ASSERT_EQ(grid.size(), 1u + 14u);
    EXPECT_FLOAT_EQ(grid[0].y1, 600 - 2 * console->cellHeight);
    EXPECT_FLOAT_EQ(grid[1].x0, 20 * console->cellWidth);
    EXPECT_FLOAT_EQ(grid[1].y0, 600 - console->cellHeight);
}

// With 31 / 15.38 giving 2 rows of 80, the grid has room for 160 quads including the background.
// The three 400-character lines overflow it, and only the glyphs that fit are kept.
TEST_F(Console, DropsGlyphsBeyondTheGrid) {
    QYConsoleSetVisible(console.get(), true);
    QYConsoleSetPage(console.get(), 3);
    resize(1000, 31); // two rows of 80 columns
    const std::string block(400, 'x');
    QYConsoleAppendFormat(console.get(), "%s\n%s\n%s", block.c_str(), block.c_str(), block.c_str());
    draw();
    ASSERT_EQ(console->rows, 2);
    EXPECT_EQ(submeshCount(), 6u * 160u) << "the background and the glyphs of the grid's first 159 cells";
}

// QYConsoleDraw wraps its own pass in paused statistics. The pass has a full-target viewport, no
// scissor, the target's camera and fixed depth, stencil and cull modes. submeshCount() calls the
// instance's draw directly, outside such a pause, to get its count.
TEST_F(Console, DrawsInAPassOfItsOwnWithStatisticsPaused) {
    QYConsoleSetVisible(console.get(), true);
    QYRecordingGraphicsClearTrace();
    draw();
    EXPECT_TRUE(containsInOrder(trace(),
                                {"QYRendererPauseStatistics(QYRecordingRenderer, 1)",
                                 "beginPass(QYRecordingRenderTarget, 0, null)",
                                 "setViewport(0, 0, 1000, 600)", "setScissorRect disabled",
                                 "QYRendererSetCamera(QYRecordingRenderer, QYRecordingRenderTarget)",
                                 "setDepthMode(1, 2)", "setDepthClipMode(2)", "setStencilModes(1, 1)",
                                 "setCullMode(1)", "draw(QYRecordingRenderMeshInstance, QYRecordingRenderer)",
                                 "endPass", "QYRendererPauseStatistics(QYRecordingRenderer, 0)"}));
    // Hidden, nothing is drawn; the hook draws at the end of a frame only.
    QYConsoleSetVisible(console.get(), false);
    QYRecordingGraphicsClearTrace();
    draw();
    EXPECT_EQ(trace().find("beginPass"), std::string::npos);
    QYConsoleSetVisible(console.get(), true);
    QYRecordingGraphicsClearTrace();
    QYConsoleRenderHook(console.get(), 1, renderer.get(), target.get());
    EXPECT_EQ(trace().find("beginPass"), std::string::npos);
    QYConsoleRenderHook(console.get(), 2, renderer.get(), target.get());
    EXPECT_NE(trace().find("beginPass"), std::string::npos);
}

// The renderer statistics fill 18 consecutive slots from slot 10, and the call returns that count.
// For example, 4 << 30 local budget gives 4.0 GB, and 2000 non-local budget is 1.95 KiB, printed
// as 2.0 KB. The two memory records fill slots 26 and 27.
TEST_F(Console, DescribesTheRendererStatistics) {
    QYRendererStatistics statistics{};
    statistics.drawCalls = 1;
    statistics.vertices = 2;
    statistics.triangles = 3;
    statistics.pipelines = 4;
    statistics.textures = 5;
    statistics.indexBuffers = 6;
    statistics.vertexBuffers = 7;
    statistics.constantBufferDescriptors = 8;
    statistics.constantBufferBytes = 2048;
    statistics.textureDescriptors = 10;
    statistics.samplerDescriptors = 11;
    statistics.memory.uploadBytes = 5000;
    statistics.memory.localUsage = 3000000;
    statistics.memory.localBudget = 4LL << 30;
    statistics.memory.nonLocalUsage = 100;
    statistics.memory.nonLocalBudget = 2000;
    statistics.memory.recordCount = 2;
    statistics.memory.records[0] = QYGraphicsMemoryStatistics{"Device Local", "Device", {1, 2, 4096, 0, 0}};
    statistics.memory.records[1] = QYGraphicsMemoryStatistics{"Host Visible", nullptr, {1, 2, 10, 0, 0}};
    EXPECT_EQ(QYConsoleSetGraphicsStatistics(console.get(), 10, &statistics), 18);
    const char* const lines[18] = {
        "  Draw Calls 1",         "    Vertices 2",      "   Triangles 3",
        "   Bandwidth 4.9 KB",    "  VRAM0 Used 2.9 MB", "       VRAM0 4.0 GB",
        "  VRAM1 Used 100 Bytes", "       VRAM1 2.0 KB", "    Pipeline 4",
        "    Textures 5",         "         VBs 7",      "         IBs 6",
        "     CB Desc 8",         "     CB Size 2.0 KB", "    Tex Desc 10",
        "    Smp Desc 11",        "      Device 4.0 KB", "",
    };
    for (int32_t index = 0; index < 17; ++index)
        EXPECT_EQ(line(10 + index), lines[index]) << index;
    EXPECT_EQ(line(27), std::string(12, ' ') + " 10 Bytes") << "a record without a short name";
    // Slots past the last are skipped but counted.
    EXPECT_EQ(QYConsoleSetGraphicsStatistics(console.get(), 95, &statistics), 18);
    EXPECT_EQ(line(99), "  VRAM0 Used 2.9 MB");
}

// A writer thread sets values, changes pages and appends text while this thread draws in a loop.
// The check is that the last write to slot 99, round 1999, survives.
TEST_F(Console, TakesValuesFromAnotherThreadWhileDrawing) {
    QYConsoleSetVisible(console.get(), true);
    QYConsoleSetPage(console.get(), 1);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The writer sets up a thread context and an autorelease pool before any console call on
        // its thread, and tears them down in reverse order.
        KZThreadContext* context = KZAllocThreadContext();
        KZSetCurrentThreadContext(context);
        KZPushAutoreleasePool();
        for (int round = 0; round < 2000; ++round) {
            QYConsoleSetValue(console.get(), round % 100, round, "Round", 8, 0);
            if (round % 500 == 0) QYConsoleShowNextPage(console.get());
            QYConsoleAppendFormat(console.get(), "%d\n", round);
        }
        KZPopAutoreleasePool();
        KZSetCurrentThreadContext(nullptr);
        KZFreeThreadContext(context);
        done = true;
    });
    // Draws until the writer stores done. The atomic flag lets this thread see that store.
    while (!done)
        draw();
    writer.join();
    QYConsoleSetPage(console.get(), 1);
    draw();
    EXPECT_EQ(line(99), "       Round 1999");
}

// Puts the fixture's console into an environment named "test" under the variable "Console" and
// makes that environment current. Free functions of other services then find this console; the
// base TearDown clears the current environment.
class ConsoleServices : public Console {
protected:
    void SetUp() override {
        Console::SetUp();
        environment =
            own<QYEnvironment>(QYEnvironmentInit(KZAlloc(QYEnvironmentClass(), 0), consoleStr("test")));
        QYEnvironmentSetVariable(environment.get(), consoleStr("Console"), console.get());
        QYSetCurrentEnvironment(environment.get());
    }

    KZOwned<QYEnvironment> environment;
};

TEST_F(ConsoleServices, PrintfWritesIntoTheEnvironmentsConsole) {
    QYConsoleSetVisible(console.get(), true);
    QYConsoleSetPage(console.get(), 3);
    QYConsolePrintf("value %d of %@", 7, consoleStr("seven"));
    EXPECT_STREQ(KZStringGetCStringPtr(console->text), "value 7 of seven");
    // Without a current environment, nothing is appended. A single report is recorded with code
    // 1001 and level 2.
    QYSetCurrentEnvironment(nullptr);
    QYReportRecorderClear();
    QYConsolePrintf("lost");
    EXPECT_STREQ(KZStringGetCStringPtr(console->text), "value 7 of seven");
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 1001u);
    EXPECT_EQ(reports[0].level, 2u);
    EXPECT_EQ(reports[0].text, "No current environment");
}

TEST_F(ConsoleServices, AddsASettingToTheDebugMenu) {
    auto settings = own<QYSettings>(KZInit(KZAlloc(QYSettingsClass(), 0)));
    KZString* error = nullptr;
    // The schema defines a boolean Audio.Muted with a default. The settings object is stored under
    // "Settings" so that QYAddSettingToConsole can find it through the environment.
    QYSettingsSetSchema(
        settings.get(),
        KZJSONParse(consoleStr(R"({ "Audio.Muted" : { "type" : "boolean", "defaultValue" : true } })"), 0,
                    &error));
    ASSERT_EQ(error, nullptr);
    QYEnvironmentSetVariable(environment.get(), consoleStr("Settings"), settings.get());
    QYAddSettingToConsole(consoleStr("Audio.Muted"), 0);
    auto rendered = own<KZString>(KZInit(KZAlloc(KZMutableStringClass(), 0)));
    QYDebugMenuRender(console->debugMenu, rendered.get());
    EXPECT_NE(std::string(KZStringGetCStringPtr(rendered.get())).find("Audio"), std::string::npos);
    // Page 4 draws the menu's text.
    QYConsoleSetVisible(console.get(), true);
    QYConsoleSetPage(console.get(), 4);
    draw();
    // Page 4 must draw more than the background quad, that is, the menu's text.
    EXPECT_GT(quads().size(), 1u);
    // A key the store cannot bind is reported by the store and adds nothing.
    QYReportRecorderClear();
    QYAddSettingToConsole(consoleStr("Missing"), 0);
    EXPECT_FALSE(QYReportRecorderGetReports().empty());
}

// The shard ticks once, 0.02 s after its clock restarts, so the logged rate is 1 / 0.02 = 50hz.
// Slots 1, 4 and 5 must hold kind 3 or above rather than the raw kind 2, matching the settling of
// times shown earlier.
TEST_F(ConsoleServices, ShardAndSimulationReportTheirTimings) {
    auto shard = own<QYShard>(QYShardInit(KZAlloc(QYShardClass(), 0), consoleStr("shard")));
    auto simulation = own<QYSimulation>(QYSimulationInit(KZAlloc(QYSimulationClass(), 0)));
    QYShardSetPipeline(shard.get(), simulation.get());
    QYShardRestartClock(shard.get());
    advance(0.02);
    QYShardTick(shard.get());
    QYShardLogStatistics(shard.get());
    EXPECT_STREQ(console->values[0].name, "FPS");
    EXPECT_EQ(line(0), "         FPS 50hz");
    EXPECT_STREQ(console->values[1].name, "Tick");
    EXPECT_STREQ(console->values[4].name, "Simulation");
    EXPECT_STREQ(console->values[5].name, "Events");
    for (const int32_t slot : {1, 4, 5})
        EXPECT_GE(console->values[slot].kind, 3) << slot;
    // Without a console in the environment nothing is set.
    QYConsoleClearValue(console.get(), 0);
    // The other environment has no "Console" variable, so logging leaves cleared slot 0 at kind 0.
    auto other = own<QYEnvironment>(QYEnvironmentInit(KZAlloc(QYEnvironmentClass(), 0), consoleStr("other")));
    QYSetCurrentEnvironment(other.get());
    QYShardLogStatistics(shard.get());
    EXPECT_EQ(console->values[0].kind, 0);
}

} // namespace

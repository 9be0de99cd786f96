// The Dear ImGui platform back end on the headless application: frame time, the events it turns
// into the UI's input (keys, text, pointer, buttons, wheel, window events), the cursor requests and
// the clipboard through the application, and typing into a focused text field.
#include "engine/app/imgui_impl_puxnativeapp.h"

#include "tests/engine/app/PuxAppTestFixture.h"

#include "platform/QYEvent.h"
#include "platform/QYVector.h"
#include "platform/QYWindowController.h"
#include "runtime/KZClass.h"
#include "runtime/KZObject.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Overrides the two application calls the back end uses for pasting and for cursor requests,
// keeping what they are handed so the tests can read it.
class UITestApp : public RecordingTestApp {
public:
    // Each paste request answers whatever the test put in pasteText.
    PuxString* clipboardText() override { return PuxNew<PuxString>(pasteText.c_str()); }
    // Every cursor request is recorded in order as a (shape, slot) pair.
    void setCursor(int32_t shape, int32_t slot) override { cursors.emplace_back(shape, slot); }
    std::string pasteText;
    std::vector<std::pair<int32_t, int32_t>> cursors;
};

class ImGuiPlatformTest : public PuxAppTest {
protected:
    void SetUp() override {
        PuxAppTest::SetUp();
        // The base fixture's application is replaced by a UITestApp, and app is pointed at it so
        // the rest of the fixture uses the replacement.
        delete app;
        uiApp = PuxCreateApp<UITestApp>();
        app = uiApp;
        // Two controllers: the application's 640 x 480 main window, and another whose window
        // events the back end must pass over.
        mainWindow = newController(640, 480);
        other = newController(100, 100);
        // The application gets its own reference, released again in TearDown along with the test's
        // reference.
        uiApp->window = static_cast<QYWindowController*>(KZRetain(mainWindow)); // the application owns one
        context = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Dear ImGui needs its font atlas built before a frame can start, so it is built here even
        // though nothing is rendered.
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        // Init runs after the context exists because it fills in that context's IO: the back-end
        // name, the cursor flag and the key map.
        ASSERT_TRUE(ImGui_ImplPuxNativeApp_Init());
    }
    void TearDown() override {
        ImGui_ImplPuxNativeApp_Shutdown();
        // terminate may already have destroyed the context, as the last test does, so the context
        // is destroyed only if one is still current.
        if (ImGui::GetCurrentContext() != nullptr) ImGui::DestroyContext(context);
        uiApp->window = static_cast<QYWindowController*>(KZRelease(uiApp->window));
        KZRelease(mainWindow);
        KZRelease(other);
        PuxAppTest::TearDown();
    }

    static QYWindowController* newController(LONG width, LONG height) {
        auto* controller =
            static_cast<QYWindowController*>(QYWindowControllerInit(KZAlloc(QYWindowControllerClass(), 0)));
        controller->clientRect = RECT{0, 0, width, height};
        return controller;
    }

    // An event of the type with its location in window space (-1 to 1, y upwards).
    static QYEvent* event(int32_t type, Vector2 location = Vector2{0, 0}) {
        QYEvent* made = QYEventInit(KZAlloc(QYEventClass(), 0), type, 0, nullptr, nullptr);
        QYEventSetLocation(made, location);
        return made;
    }
    // Hands the event to the back end for the given controller, the main window by default,
    // releases it, and answers whether the back end took it.
    bool feed(QYEvent* made, QYWindowController* controller = nullptr) {
        const bool taken =
            ImGui_ImplPuxNativeApp_ProcessEvent(controller != nullptr ? controller : mainWindow, made);
        KZRelease(made);
        return taken;
    }
    // key and mouse build on event and feed, adding a key code with a modifier mask, or a button
    // number.
    bool key(int32_t type, int32_t code, uint32_t modifiers = 0) {
        QYEvent* made = event(type);
        QYEventSetKeyCode(made, code);
        QYEventSetModifiers(made, modifiers);
        return feed(made);
    }
    bool mouse(int32_t type, int32_t button, Vector2 location) {
        QYEvent* made = event(type, location);
        QYEventSetMouseButton(made, button);
        return feed(made);
    }

    // One UI frame over a 640 x 480 display: the back end's new frame, then the drawing.
    void frame(const std::function<void()>& draw = {}) {
        ImGui_ImplPuxNativeApp_NewFrame();
        // The display size is set after the back end's new frame, which leaves it at zero when
        // there is no display, as the framebuffer scale test shows.
        ImGui::GetIO().DisplaySize = ImVec2(640, 480);
        ImGui::NewFrame();
        if (draw) draw();
        ImGui::Render();
    }

    UITestApp* uiApp = nullptr;
    QYWindowController* mainWindow = nullptr;
    QYWindowController* other = nullptr;
    ImGuiContext* context = nullptr;
};

TEST_F(ImGuiPlatformTest, InitSetsTheNameTheCursorFlagAndTheKeyMap) {
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_STREQ(io.BackendPlatformName, "imgui_impl_puxnativeapp");
    EXPECT_TRUE(io.BackendFlags & ImGuiBackendFlags_HasMouseCursors);
    // Each Dear ImGui key is mapped to the application's key code; this is a sample of the table.
    const std::pair<ImGuiKey, int> expected[] = {
        {ImGuiKey_Tab, 31},          {ImGuiKey_Backspace, 30}, {ImGuiKey_Enter, 38}, {ImGuiKey_Escape, 1},
        {ImGuiKey_KeyPadEnter, 119}, {ImGuiKey_A, 63},         {ImGuiKey_V, 84},     {ImGuiKey_Z, 88},
        {ImGuiKey_PageDown, 101},    {ImGuiKey_Delete, 97},
    };
    for (const auto& [uiKey, code] : expected)
        EXPECT_EQ(io.KeyMap[uiKey], code) << uiKey;
}

// The frame time is capped at 0.25 seconds: the hour-long jump and a later 5-second step both read
// 0.25, a 20 ms step reads as given, and two frames with no time between them still read above
// zero.
TEST_F(ImGuiPlatformTest, FrameTimeIsAtMostAQuarterSecondAndNeverZero) {
    // The counter jumps an hour past any reading so far, as a long start-up or stall would.
    LARGE_INTEGER now;
    // The virtual counter is turned off to read the real one, then turned back on an hour past it,
    // so every later reading comes from the virtual counter that advance moves.
    Win32DisableVirtualPerformanceCounter();
    QueryPerformanceCounter(&now);
    Win32EnableVirtualPerformanceCounter(now.QuadPart + 3600LL * 1000000000LL);
    ImGui_ImplPuxNativeApp_NewFrame();
    EXPECT_FLOAT_EQ(ImGui::GetIO().DeltaTime, 0.25f);
    advance(5);
    ImGui_ImplPuxNativeApp_NewFrame();
    EXPECT_FLOAT_EQ(ImGui::GetIO().DeltaTime, 0.25f);
    advance(0.02);
    ImGui_ImplPuxNativeApp_NewFrame();
    EXPECT_NEAR(ImGui::GetIO().DeltaTime, 0.02f, 1e-6f);
    ImGui_ImplPuxNativeApp_NewFrame();
    EXPECT_GT(ImGui::GetIO().DeltaTime, 0.0f) << "Dear ImGui refuses a zero frame time";
    frame();
}

TEST_F(ImGuiPlatformTest, WithoutADisplayTheFramebufferScaleStaysOne) {
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(3, 3);
    ImGui_ImplPuxNativeApp_NewFrame();
    // No display was given, so the display size stays zero and the framebuffer scale is set back
    // to 1 although it was 3.
    EXPECT_EQ(ImGui::GetIO().DisplaySize.y, 0.0f);
    EXPECT_EQ(ImGui::GetIO().DisplayFramebufferScale.x, 1.0f);
    EXPECT_EQ(ImGui::GetIO().DisplayFramebufferScale.y, 1.0f);
}

// Each scroll event moves the wheel by one step in the sign of its delta, whatever the delta's
// size: -3.5 gives -1 and 0.2 gives +1.
TEST_F(ImGuiPlatformTest, TheWheelMovesByOneStepInTheDeltasDirection) {
    ImGuiIO& io = ImGui::GetIO();
    QYEvent* scroll = event(QYEventScroll);
    QYEventSetDelta(scroll, Vector2{0, -3.5f});
    EXPECT_TRUE(feed(scroll));
    EXPECT_EQ(io.MouseWheel, -1.0f);
    EXPECT_EQ(io.MouseWheelH, 0.0f);
    scroll = event(QYEventScroll);
    QYEventSetDelta(scroll, Vector2{0.2f, 0});
    EXPECT_TRUE(feed(scroll));
    // The vertical -1 remains because no frame has run since the first event and the second event
    // has no vertical delta.
    EXPECT_EQ(io.MouseWheel, -1.0f);
    EXPECT_EQ(io.MouseWheelH, 1.0f);
}

// Locations run from -1 to 1 with y upwards and map onto the 640 x 480 main window: (0, 0) lands
// at (320, 240), (-1, 1) at the top-left (0, 0) and (1, -1) at the bottom-right (640, 480).
TEST_F(ImGuiPlatformTest, ButtonsOneToFourPressUIButtonsAndOthersOnlyMoveThePointer) {
    ImGuiIO& io = ImGui::GetIO();
    // Button 5 is taken and moves the pointer but presses no Dear ImGui button.
    EXPECT_TRUE(mouse(QYEventMouseDown, 5, Vector2{0, 0}));
    EXPECT_EQ(io.MousePos.x, 320.0f);
    EXPECT_EQ(io.MousePos.y, 240.0f);
    for (bool down : io.MouseDown)
        EXPECT_FALSE(down);
    // Button 2 presses Dear ImGui's button 1, so the application's buttons are counted from 1.
    EXPECT_TRUE(mouse(QYEventMouseDown, 2, Vector2{-1, 1}));
    EXPECT_TRUE(io.MouseDown[1]);
    EXPECT_EQ(io.MousePos.x, 0.0f);
    EXPECT_EQ(io.MousePos.y, 0.0f);
    EXPECT_TRUE(mouse(QYEventMouseUp, 2, Vector2{1, -1}));
    EXPECT_FALSE(io.MouseDown[1]);
    EXPECT_EQ(io.MousePos.x, 640.0f);
    EXPECT_EQ(io.MousePos.y, 480.0f);
    // A move with no button still updates the pointer.
    EXPECT_TRUE(mouse(QYEventMouseMoved, 0, Vector2{0, 0}));
    EXPECT_EQ(io.MousePos.x, 320.0f);
}

// The modifier mask replaces all four flags on every key event: 0x4 | 0x40 turns on Ctrl and
// Super, and the key-up with 0x2 | 0x20 turns those off and Shift and Alt on.
TEST_F(ImGuiPlatformTest, KeysSetTheirCodeAndTheModifierMaskSetsTheFourModifiers) {
    ImGuiIO& io = ImGui::GetIO();
    // The key code indexes KeysDown directly.
    EXPECT_TRUE(key(QYEventKeyDown, 63, 0x4 | 0x40));
    EXPECT_TRUE(io.KeysDown[63]);
    EXPECT_TRUE(io.KeyCtrl);
    EXPECT_TRUE(io.KeySuper);
    EXPECT_FALSE(io.KeyShift);
    EXPECT_FALSE(io.KeyAlt);
    EXPECT_TRUE(key(QYEventKeyUp, 63, 0x2 | 0x20));
    EXPECT_FALSE(io.KeysDown[63]);
    EXPECT_TRUE(io.KeyShift);
    EXPECT_TRUE(io.KeyAlt);
    EXPECT_FALSE(io.KeyCtrl);
    EXPECT_FALSE(key(QYEventTouchBegan, 0)) << "touches are not the UI's";
}

// Moves, resizes and closes are taken only when they come from the main window; focus changes are
// not taken even from it.
TEST_F(ImGuiPlatformTest, WindowEventsAnswerForTheMainWindowOnly) {
    for (int32_t type : {QYEventWindowMoved, QYEventWindowResized, QYEventWindowClose}) {
        EXPECT_TRUE(feed(event(type), mainWindow)) << type;
        EXPECT_FALSE(feed(event(type), other)) << type;
    }
    EXPECT_FALSE(feed(event(QYEventWindowGainedFocus), mainWindow));
}

TEST_F(ImGuiPlatformTest, TheCursorIsAskedForOnlyWhileTheUIHasTheMouse) {
    ImGui::GetIO().MousePos = ImVec2(600, 400);
    frame();
    ASSERT_FALSE(uiApp->cursors.empty());
    // Away from every window the last recorded pair is (-1, 1).
    EXPECT_EQ(uiApp->cursors.back(), std::make_pair(-1, 1)) << "no request leaves the game's cursor";

    // Over a text field the UI wants the mouse and the text cursor.
    auto draw = [] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("Field");
        static char text[16] = "";
        ImGui::InputText("text", text, sizeof text);
        ImGui::End();
    };
    ImGui::GetIO().MousePos = ImVec2(40, 30);
    // Three frames are drawn before the last request is read, so the newly made window is laid out
    // and hovered by then.
    frame(draw);
    frame(draw);
    frame(draw);
    EXPECT_EQ(uiApp->cursors.back(), std::make_pair(3, 1));

    // With NoMouseCursorChange set, no request reaches the application, whether the mouse is over
    // the field or away from every window.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    uiApp->cursors.clear();
    frame(draw);
    ImGui::GetIO().MousePos = ImVec2(600, 400);
    frame(draw);
    EXPECT_TRUE(uiApp->cursors.empty());
}

TEST_F(ImGuiPlatformTest, KeyAndTextEventsTypeIntoAFocusedFieldAndCtrlVPastesTheApplicationsClipboard) {
    static char text[32];
    text[0] = '\0';
    auto draw = [] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("Typing");
        // Focus is asked for when the window first appears; the two frames drawn before typing let
        // that request take effect.
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("field", text, sizeof text);
        ImGui::End();
    };
    frame(draw);
    frame(draw);
    for (const char* letter : {"a", "b", "c"}) {
        // Each character event is taken and followed by a frame, so the field receives the letters
        // one at a time.
        QYEvent* typed = event(QYEventKeyCharacter);
        QYEventSetCharacter(typed, letter);
        EXPECT_TRUE(feed(typed));
        frame(draw);
    }
    EXPECT_STREQ(text, "abc");

    uiApp->pasteText = "-pasted";
    // Key code 84 is the one mapped to ImGuiKey_V and 0x4 sets Ctrl, so this is Ctrl+V, and the
    // field pastes what clipboardText answers.
    key(QYEventKeyDown, 84, 0x4);
    frame(draw);
    key(QYEventKeyUp, 84, 0);
    frame(draw);
    EXPECT_STREQ(text, "abc-pasted");
}

// Dear ImGui's clipboard callbacks read from and write to the application; a null text is stored
// as an empty string.
TEST_F(ImGuiPlatformTest, TheUIClipboardGoesThroughTheApplication) {
    uiApp->pasteText = "from the game";
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_STREQ(io.GetClipboardTextFn(io.ClipboardUserData), "from the game");
    io.SetClipboardTextFn(io.ClipboardUserData, "to the game");
    EXPECT_EQ(uiApp->clipboard, "to the game");
    io.SetClipboardTextFn(io.ClipboardUserData, nullptr);
    EXPECT_EQ(uiApp->clipboard, "");
}

// A global, so the callback can count its runs without capturing anything.
int uiFrames = 0;

TEST_F(ImGuiPlatformTest, AUIFrameRunsTheCallbackInsideADearImGuiFrameAndTerminateEndsTheContext) {
    uiApp->renderUIFrame();
    // Without a callback renderUIFrame starts no Dear ImGui frame, so the count stays 0.
    EXPECT_EQ(ImGui::GetFrameCount(), 0) << "no callback, no frame";
    uiFrames = 0;
    uiApp->uiFrameCallback = [] {
        uiFrames++;
        ImGui::Begin("From the callback");
        ImGui::End();
    };
    uiApp->renderUIFrame();
    uiApp->renderUIFrame();
    EXPECT_EQ(uiFrames, 2);
    // Each call with a callback runs it once inside a frame of its own, so two calls give two runs
    // and two frames.
    EXPECT_EQ(ImGui::GetFrameCount(), 2);
    EXPECT_NE(ImGui::FindWindowByName("From the callback"), nullptr);
    uiApp->uiFrameCallback = nullptr;

    // terminate destroys the UI context, which is why TearDown checks for a current context before
    // destroying it.
    uiApp->terminate();
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

} // namespace

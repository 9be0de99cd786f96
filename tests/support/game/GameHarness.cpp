// The game test harness (see the header). The log and the scripts' print reach the harness through
// plain function pointers, so the harness that is set up is kept in a file-wide pointer.
#include "tests/support/game/GameHarness.h"

#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include "game/GameNativesHook.h"
#include "game/GameScene.h"
#include "game/Settings.h"
#include "game/bindings/GameDevSearchPath.h"
#include "game/bindings/GameRegisterNatives.h"

#include "engine/app/PuxDebugConsole.h"
#include "engine/app/PuxPackFiles.h"
#include "engine/app/PuxSound.h"
#include "engine/app/PuxSteam.h"
#include "engine/app/PuxWindowController.h"
#include "engine/app/imgui_impl_puxgraphics.h"
#include "engine/app/imgui_impl_puxnativeapp.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/foundation/PuxVersion.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "engine/graphics/PuxShellServices.h"
#include "engine/scene/PuxBaseScene.h"
#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxTextScreenScaling.h"
#include "platform/QYWindowController.h"
#include "quib/Quib.h"
#include "runtime/KZObject.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigVM.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32BackEnd.h"
#include "sys/win32/Win32Headless.h"
#include "sys/win32/Win32Windows.h"
#include "sys/win32/base/Win32Text.h"
#include "sys/win32/base/Win32Time.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// This is the harness whose setUp ran last. The log listener, the print callback and the exit
// function reach the harness through it, and while it is null they drop what arrives.
GameHarness* currentHarness = nullptr;

// Where the virtual clock starts: far enough from zero that no frame time reads as negative.
constexpr int64_t harnessClockStart = 1000000000LL;
// Fixed, so that runs repeat; any value but the default one (1) serves.
constexpr unsigned harnessRandomSeed = 20261214;

// A null text is kept as an empty line with its level.
void harnessLogListener(int32_t level, const char* text) {
    if (currentHarness != nullptr) currentHarness->log.push_back({level, text != nullptr ? text : ""});
}

// The VM's print hands over whole lines, each ending in a line break.
void harnessPrint(const char* text) {
    if (currentHarness == nullptr || text == nullptr) return;
    std::string line(text);
    // Trailing "\n" and "\r" are both stripped, so "a\r\n" is stored as "a".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    currentHarness->output.push_back(line);
}

// The executable's registration of the game's natives, then the harness's own.
void harnessRegisterNatives() {
    GameRegisterNatives();
    Sprig::SprigVM* vm = PuxSprigHostVM();
    // With no hosted VM, neither "record" nor the print capture is installed.
    if (vm == nullptr) return;
    vm->registerNative("record", 1, 8, GameHarnessRecordNative);
    vm->setPrintCallback(harnessPrint);
}

} // namespace

// The float gets an "f" suffix, so 0.5 reads "0.5f", and the point (1, 2) reads "(1, 2)". 64 bytes
// hold two %g numbers with room to spare.
std::string GameHarnessValueText(const Sprig::Value& value) {
    char buffer[64];
    switch (value.type) {
    case Sprig::TypeNull:
        return "null";
    case Sprig::TypeInt:
        return std::to_string(value.intValue());
    case Sprig::TypeFloat:
        std::snprintf(buffer, sizeof buffer, "%gf", double(value.floatValue()));
        return buffer;
    case Sprig::TypePoint:
        std::snprintf(buffer, sizeof buffer, "(%g, %g)", double(value.x()), double(value.y()));
        return buffer;
    case Sprig::TypeString:
        return Sprig::valueText(value);
    default:
        return Sprig::typeName(&value);
    }
}

// This is a function-local static, so it outlives any one harness; setUp and takeRecorded empty
// it.
std::vector<std::string>& GameHarnessRecorded() {
    static std::vector<std::string> lines;
    return lines;
}

int32_t GameHarnessRecordNative(Sprig::Thread* thread, int32_t count) {
    // Registration probes a native with a negative count.
    if (count < 0) return 0;
    std::string line;
    for (int32_t i = 0; i < count; i++) {
        Sprig::Value value{};
        // Arguments sit at the top of the stack: with count 3 they are read at -3, -2 and -1, so
        // the first argument comes first.
        Sprig::getValue(thread, i - count, &value);
        if (i > 0) line += " ";
        line += GameHarnessValueText(value);
    }
    GameHarnessRecorded().push_back(line);
    return 0;
}

std::string GameHarnessReadFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    // A file that cannot be opened leaves the stream failed, both iterators equal, and the answer
    // empty.
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

GameEnvironmentVariable::GameEnvironmentVariable(const char* name, const char* value) : name(name) {
    // The earlier value is kept only if the variable was set; otherwise old stays empty and the
    // destructor removes the variable.
    if (const char* previous = std::getenv(name)) old = previous;
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

GameEnvironmentVariable::~GameEnvironmentVariable() {
    if (old)
        setenv(name.c_str(), old->c_str(), 1);
    else
        unsetenv(name.c_str());
}

void GameHarness::setUp() {
    // This must come first, so that the listener, the print callback and the exit function see
    // this harness from the start.
    currentHarness = this;
    PuxAutoreleasePoolSetUpThread();
    // The switches a developer's shell may have set must not reach the game under test.
    environment.push_back(std::make_unique<GameEnvironmentVariable>("GLOAMRUN_DEBUG", nullptr));
    environment.push_back(std::make_unique<GameEnvironmentVariable>("GLOAMRUN_CONSOLE", nullptr));
    environment.push_back(std::make_unique<GameEnvironmentVariable>("GLOAMRUN_STEAM_LOCAL", nullptr));
    environment.push_back(std::make_unique<GameEnvironmentVariable>("GLOAMRUN_SOUND_OUTPUT", "null"));
    // The application's start seeds the generator that names compiled functions. Unseeded, the
    // sources compiled in-process would be named as the bundle tool named the bundle's functions,
    // and a second boot's "defines.sprig" would collide with the bundle's root function.
    std::srand(harnessRandomSeed);
    // The clock is virtual before the application reads it for its first frame time.
    Win32EnableVirtualPerformanceCounter(harnessClockStart);
    // On failure the ASSERT returns from setUp and nothing below runs; GoogleTest still calls
    // TearDown, which must cope with a half-made state.
    ASSERT_TRUE(startBackEnd());
    // The save folder holds the preferences and would hold the Steam stand-in's file: it has none.
    PuxSetSaveFolder(PuxNew<PuxString>(saveFolder.path.c_str()));
    // The earlier file-logging switch is kept, and tearDown puts it back.
    fileLogging = PuxLogFileLoggingEnabled();
    PuxLogSetFileLogging(true);
    exits.clear();
    // Exit requests are only recorded in exits, so a test can check them.
    PuxSetAppExitFunction([](int32_t status) {
        if (currentHarness != nullptr) currentHarness->exits.push_back(status);
    });
    log.clear();
    output.clear();
    GameHarnessRecorded().clear();
    // The listener is installed after the captured lines are cleared, so the log starts empty for
    // this test.
    captureLog();
    PuxInitPlatformLayer();
    installGraphics();
    // The application is created only after the platform layer and the recording device are in
    // place.
    app = PuxCreateApp<GameApp>();
    PuxSetVersion(1, 0, 0);
    GamePackStatus = 0;
    rememberedWindowSize = PuxPoint(0, 0);
    // Launch reads the console mode only when the switch's variable is set.
    GameSettings.debugConsoleMode = 0;
    // The natives hook and the search-path callback are set before any launch can start the VM
    // that uses them.
    GameSetNativesRegistration(harnessRegisterNatives);
    PuxSprigSetAddFolderCallback(GameAddDevSearchPath);
    // The dialogues' once memories last as long as the process; each harness stands for a new one.
    QuibResetChoiceMemory();
}

void GameHarness::tearDown() {
    // The listener goes first, so anything logged during teardown is not added to log.
    PuxLogSetListener(nullptr);
    // The running scene is cleared before the VM stops.
    if (PuxRunningScene != nullptr) PuxBaseScene::setRunningScene(nullptr, nullptr);
    PuxSprigStopVM();
    // The scene's start opened the sound service; nothing else closes it in-process.
    PuxShutdownSound();
    GameSetNativesRegistration(nullptr);
    PuxSprigSetAddFolderCallback(nullptr);
    PuxDebugConsole::setShared(nullptr);
    PuxWindowControllerSetLaunched(0);
    // The window closes before the graphics state shuts down, the controller is detached, and the
    // device is uninstalled.
    if (app != nullptr) app->closeWindow();
    PuxShutdownGraphics();
    PuxSetGraphicsWindowController(nullptr);
    PuxGraphicsInstallDevice(nullptr, 0);
    // ImGui's two back ends are shut down before its context is destroyed, and only when a context
    // exists.
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui_ImplPuxGraphics_Shutdown();
        ImGui_ImplPuxNativeApp_Shutdown();
        ImGui::DestroyContext();
    }
    PuxSteam::shutdown();
    PuxResetPackFiles();
    PuxResetSearchPaths();
    // The application is deleted only after the services it used are shut down.
    delete app;
    app = nullptr;
    PuxEventManager::releaseShared();
    PuxSetAppExitFunction(nullptr);
    // Process-wide defaults that a game run may change are put back to the values the next harness
    // expects.
    PuxImageDefaults.integerAnchors = false;
    PuxDefaultMinFilterLinear = false;
    PuxDefaultMagFilterLinear = false;
    GamePackStatus = 0;
    GameSettings.debug = 0;
    QuibResetChoiceMemory();
    PuxSetVersion(1, 0, 0);
    Win32HeadlessSetIdleHook({});
    Win32StopBackEnd();
    Win32DisableVirtualPerformanceCounter();
    PuxLogSetFileLogging(fileLogging);
    PuxSetSaveFolder(nullptr);
    // Draining comes after every step that may have autoreleased objects.
    PuxAutoreleasePoolDrainAll();
    // Put back in the reverse order of setting.
    while (!environment.empty())
        environment.pop_back();
    // The pointer is cleared only if it still names this harness.
    if (currentHarness == this) currentHarness = nullptr;
}

bool GameHarness::startBackEnd() {
    return Win32StartHeadlessBackEnd();
}

void GameHarness::installGraphics() {
    // The device uses a default profile and is installed under the Vulkan API id; the harness
    // releases its own reference once it is installed.
    QYGraphicsDevice* recording = QYTestGraphicsDeviceNew({});
    PuxGraphicsInstallDevice(recording, PuxGraphicsAPIVulkan);
    KZRelease(recording);
}

void GameHarness::writePreferences(const std::string& dictionaryText) {
    // The file is written into the folder that setUp made the save folder.
    saveFolder.write("Prefs.json", dictionaryText);
}

std::string GameHarness::makePack(const std::string& fixtureFolder, const GameHarnessFiles& files) {
    TemporaryFolder tree;
    if (!fixtureFolder.empty()) {
        namespace fs = std::filesystem;
        // Only regular files are copied, under names relative to the fixture folder with forward
        // slashes, so "a/b.sprig" keeps its subfolder.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fixtureFolder)) {
            if (!entry.is_regular_file()) continue;
            const std::string name = fs::relative(entry.path(), fixtureFolder).generic_string();
            tree.write(name, GameHarnessReadFile(entry.path().string()));
        }
    }
    for (const auto& [name, bytes] : files)
        tree.write(name, bytes);
    // The pack lands at packFolder/Fixture.puxpack1. A non-zero status from the tool records a
    // failure that shows the command, yet the base is still answered.
    const std::string base = packFolder / "Fixture";
    const std::string command =
        std::string(GLOAMRUN_PUXPACK) + " build " + tree.path + " -o " + base + ".puxpack1 > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return base;
}

void GameHarness::usePack(const std::string& base) {
    // Launch reads the pack from this preference.
    PuxPublicPreferences()->setString("packFiles", PuxNew<PuxString>(base.c_str()));
}

void GameHarness::useLooseFiles(const GameHarnessFiles& files) {
    for (const auto& [name, bytes] : files)
        developmentFolder.write(name, bytes);
    // This helper is pushed after setUp's helper for the same variable. The reverse pop in
    // tearDown first removes it again, then puts back the shell's own value.
    environment.push_back(std::make_unique<GameEnvironmentVariable>("GLOAMRUN_DEBUG", "1"));
    PuxPublicPreferences()->setString("gameDevPath", PuxNew<PuxString>(developmentFolder.path.c_str()));
}

bool GameHarness::launch(const std::vector<std::string>& arguments) {
    // Always a dictionary: without one launch keeps the arguments an earlier launch was given.
    auto* list = PuxNew<PuxArray<PuxObject*>>();
    for (const std::string& argument : arguments)
        list->addObject(PuxNew<PuxString>(argument.c_str()));
    auto* dictionary = PuxNew<PuxDictionary>();
    dictionary->set(PuxNew<PuxString>("args"), list);
    // A failed launch leaves text scaling unread and the application not marked launched.
    if (!app->launch(dictionary)) return false;
    PuxTextScreenScaling = PuxPublicPreferences()->getFloat("textScreenScaling", 1.0f);
    app->setLaunched(true);
    return true;
}

void GameHarness::step(int32_t frames) {
    for (int32_t frame = 0; frame < frames; frame++) {
        // The clock moves before messages and the tick run, so both see the new frame time. It
        // moves even when there is no window.
        Win32AdvanceVirtualPerformanceCounter(FrameTicks);
        pump();
        if (app == nullptr || app->window == nullptr) continue;
        QYWindowControllerGetInterface(app->window)->tick(app->window);
    }
}

void GameHarness::pump() {
    MSG message;
    // All pending messages are removed and dispatched, not only one.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void GameHarness::key(SDL_Scancode scancode, bool down) {
    // hwnd() is null when there is no window; the back end gets that null as it is.
    Win32HeadlessKey(hwnd(), scancode, down);
}

void GameHarness::mouseMove(int x, int y) {
    Win32HeadlessMouseMove(hwnd(), x, y);
}

void GameHarness::mouseButton(int button, bool down, int x, int y) {
    Win32HeadlessMouseButton(hwnd(), button, down, x, y);
}

HWND GameHarness::hwnd() const {
    return app != nullptr && app->window != nullptr ? QYWindowControllerGetHWND(app->window) : nullptr;
}

std::vector<std::string> GameHarness::logLines() const {
    std::vector<std::string> lines;
    for (const GameHarnessLogLine& line : log)
        lines.push_back(line.text);
    return lines;
}

std::vector<std::string> GameHarness::logLines(int32_t level) const {
    std::vector<std::string> lines;
    for (const GameHarnessLogLine& line : log)
        if (line.level == level) lines.push_back(line.text);
    return lines;
}

// This needs an exact match, while logCount counts substrings.
bool GameHarness::logged(const std::string& text) const {
    return std::any_of(log.begin(), log.end(),
                       [&](const GameHarnessLogLine& line) { return line.text == text; });
}

int32_t GameHarness::logCount(const std::string& text) const {
    // Lines count if they hold the text anywhere; "load" counts both "loaded a" and "unload b".
    return int32_t(std::count_if(log.begin(), log.end(), [&](const GameHarnessLogLine& line) {
        return line.text.find(text) != std::string::npos;
    }));
}

void GameHarness::captureLog() {
    PuxLogSetListener(harnessLogListener);
}

std::vector<std::string> GameHarness::takeOutput() {
    // The exchange answers the lines and leaves output empty.
    return std::exchange(output, {});
}

std::vector<std::string> GameHarness::takeRecorded() {
    return std::exchange(GameHarnessRecorded(), {});
}

std::string GameHarness::global(const char* name) {
    Sprig::SprigVM* vm = PuxSprigHostVM();
    Sprig::Value key{};
    Sprig::makeStringValue(&key, name);
    Sprig::Value value{};
    // A non-zero lookup answer, or no VM or root table, reads as "absent".
    if (vm == nullptr || vm->root == nullptr || Sprig::tableLookup(vm->root, key, &value) != 0)
        return "absent";
    return GameHarnessValueText(value);
}

void GameHarness::setGlobal(const char* name, const Sprig::Value& value) {
    Sprig::SprigVM* vm = PuxSprigHostVM();
    if (vm == nullptr || vm->root == nullptr) return;
    Sprig::Value key{};
    Sprig::makeStringValue(&key, name);
    // The global is set only when a VM with a root table exists.
    Sprig::tableSet(vm->root, key, &value);
}

std::string GameHarness::windowTitle() const {
    if (app == nullptr || app->window == nullptr) return "(no window)";
    char16_t text[256] = {};
    // GetWindowTextW writes at most 255 units plus a terminator into the 256-unit buffer. A length
    // of zero or less gives an empty title.
    const int length =
        GetWindowTextW(QYWindowControllerGetHWND(app->window), reinterpret_cast<LPWSTR>(text), 256);
    return Win32Utf16ToUtf8(std::u16string_view(text, size_t(length > 0 ? length : 0)));
}

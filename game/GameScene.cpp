// The game scene's data, its boot (start), its tear-down (stop), the language it shows and the
// script globals that describe the screen and the build. The frame lives in GameSceneUpdate.cpp,
// the input-state word in GameSceneInput.cpp.
#include "game/GameScene.h"

#include "game/ButtonData.h"
#include "game/GameApp.h"
#include "game/GameImage.h"
#include "game/GameNativesHook.h"
#include "game/GameSceneScripts.h"
#include "game/ScriptKeys.h"
#include "game/Settings.h"

#include "engine/app/PuxAchievements.h"
#include "engine/app/PuxFileAccess.h"
#include "engine/app/PuxPackFiles.h"
#include "engine/app/PuxResourceLoader.h"
#include "engine/app/PuxScreenMetrics.h"
#include "engine/app/PuxSound.h"
#include "engine/app/PuxSteam.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxCurrentLanguage.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxPreprocessor.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/foundation/PuxVersion.h"
#include "engine/scene/PuxImageBatcher.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxTextSprite.h"
#include "quib/Quib.h"
#include "quib/TextTable.h"
#include "sprig/compiler/SprigCompiler.h"
#include "sprig/vm/PuxSprigDebug.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigVM.h"
#include "sprig/vm/SprigValueBridge.h"

#include <cstdlib>
#include <cstring>

// Set by start; cleared by stop only when it still points at the stopping scene, and by start
// itself when the packs failed.
GameScene* CurrentGameScene = nullptr;
// Reset to 1.0 by start, which copies it into PuxGameTime.
double gameClock = 0.0;
// Published to the scripts at boot as RESTARTING_GAME.
uint8_t RestartingGame = 0;
// canDraw is true only while this is zero; start sets it when the packs failed.
int DrawBlock = 0;

namespace {

// The engine's build number as the scripts know it.
constexpr int32_t gameSceneEngineBuild = 133;

// Locale (or its first two letters) to the code of the text table, searched in this order.
struct LocaleLanguage {
    const char* locale;
    const char* language;
};
// The first exact match wins; "jp" and "ja" both give "jp", "pt" gives "pt_br" and "zh" gives
// "zh_cn".
constexpr LocaleLanguage gameSceneLocaleTable[] = {
    {"en", "en"}, {"jp", "jp"},    {"ja", "jp"}, {"fr", "fr"}, {"es", "es"}, {"de", "de"},
    {"it", "it"}, {"pt", "pt_br"}, {"ru", "ru"}, {"ko", "ko"}, {"pl", "pl"}, {"zh", "zh_cn"},
};

// A case-sensitive whole-string compare; null when no entry matches.
const char* languageOfLocale(const char* name) {
    for (const LocaleLanguage& entry : gameSceneLocaleTable)
        if (std::strcmp(entry.locale, name) == 0) return entry.language;
    return nullptr;
}

// Does nothing until the VM and its root table exist, so globals set before PuxSprigStartVM are
// lost.
void setGlobal(const Sprig::Value& key, const Sprig::Value& value) {
    Sprig::SprigVM* vm = PuxSprigHostVM();
    if (vm == nullptr || vm->root == nullptr) return;
    Sprig::tableSet(vm->root, key, &value);
}

void setStringGlobal(const Sprig::Value& key, const char* text) {
    Sprig::Value value{};
    Sprig::makeStringValue(&value, text);
    setGlobal(key, value);
}

// The loader's trace flags stay in force around the development load and the start of `_main`
// only when their bit 0x2 asks for it; otherwise the loader is silent there. The configured word
// comes back afterwards.
class GameLoadTraceScope {
public:
    // With saved 0x5 the loader is silent inside the scope and gets 0x5 back at its end; with
    // saved 0x6 the flags stay as they are.
    GameLoadTraceScope() : saved(PuxResourceTraceFlags()) {
        if ((saved & 0x2) == 0) PuxSetResourceTraceFlags(0);
    }
    // The destructor restores the flags on every exit, including loadScripts' early return for a
    // unit test.
    ~GameLoadTraceScope() { PuxSetResourceTraceFlags(saved); }
    // Not copyable, so the saved word is restored exactly once.
    GameLoadTraceScope(const GameLoadTraceScope&) = delete;
    GameLoadTraceScope& operator=(const GameLoadTraceScope&) = delete;

private:
    uint32_t saved;
};

} // namespace

bool GameScriptsRunning() {
    Sprig::SprigVM* vm = PuxSprigHostVM();
    return vm != nullptr && vm->root != nullptr;
}

bool GameThreadAtBreakpoint() {
    return PuxSprigBreakpointThread() != nullptr;
}

// Gives Sprig::invalidValue while no VM root exists; otherwise calls the root table's function
// under key with up to two arguments.
Sprig::Value GameCallScript(const Sprig::Value& key, const Sprig::Value* a1, const Sprig::Value* a2) {
    if (!GameScriptsRunning()) return Sprig::invalidValue;
    return PuxSprigCallTableFunction(nullptr, PuxSprigHostVM()->root, key, a1, a2);
}

Sprig::Value GameCallScriptInt(const Sprig::Value& key, int32_t argument) {
    const Sprig::Value value = Sprig::Value::makeInt(argument);
    return GameCallScript(key, &value);
}

// An int is returned as is and a float is truncated by Sprig::truncateToInt; any other type gives
// fallback.
int32_t GameScriptResultInt(const Sprig::Value& result, int32_t fallback) {
    if (result.type == Sprig::TypeInt) return result.intValue();
    if (result.type == Sprig::TypeFloat) return Sprig::truncateToInt(result.floatValue());
    return fallback;
}

GameScene::GameScene() = default;

// Whatever stop has not let go of yet: a scene that was never started, or one whose images,
// buttons and dialogue outlive stop until the scene itself goes.
GameScene::~GameScene() {
    // errorFile is released with std::free, so it must come from the malloc family.
    std::free(errorFile);
    // The dialogue is flagged stopped before this scene's reference goes, for any holder that
    // still keeps it.
    if (dialogue != nullptr) dialogue->stopped = true;
    PuxRelease(dialogue);
    PuxRelease(dialogueSeen);
    releaseImageContainers();
    PuxRelease(emitters);
    releaseRenderTargets();
    PuxRelease(messageSprite);
    PuxRelease(warningSprite);
    // fadeMotor, lightingMotor and cameraZoomMotor are released only here, because stop keeps
    // them.
    for (PuxMotor* motor : {screenColorMotor, fadeMotor, overlayMotor, flashMotor, lightningMotor,
                            lightingMotor, interpMotor, cameraZoomMotor})
        PuxRelease(motor);
    PuxRelease(cameraFollow);
}

const char* GameScene::className() {
    return "GameScene";
}

bool GameScene::canDraw() {
    return DrawBlock == 0;
}

void GameScene::windowFrameChanged(PuxRect) {}

// Order matters: the scene becomes current and sound starts before the pack check; the VM, its
// keys and the screen and boot globals exist before any script loads; the language is set before
// loading, so the tables are ready when the scripts run.
void GameScene::start(PuxObject*) {
    createImageContainers();
    PuxUserPrefs* prefs = PuxPublicPreferences();
    PuxSetHotloadFolders(prefs->getString("hotloadFolder", nullptr));
    gameClock = 1.0;
    PuxGameTime = gameClock;
    CurrentGameScene = this;
    installDialogueScene();
    Sprig::objectTraceLevel = prefs->getInt("debugSprigRefCounting", 0);
    PuxSprigCompilerVerbose = 0;
    const bool audioDisabled = prefs->getBool("disableAudio", false);
    if (!audioDisabled) {
        PuxInitSound(true);
        loadMasterBank();
    }
    // The volumes are set even with audio disabled.
    setSoundVolume("master", prefs->getFloat("volume_master", 1.0f));
    setSoundVolume("music", prefs->getFloat("volume_music", 1.0f));
    // Failed packs end start here: no VM starts, the current scene is cleared and drawing stays
    // blocked.
    if (GamePackStatus != 0) {
        CurrentGameScene = nullptr;
        DrawBlock = 519;
        return;
    }

    PuxSprigStartVM(GameNativesRegistration());
    // The natives' registration interns the keys too; a machine started without it must not
    // be left with the keys of the one before.
    internScriptKeys();
    PuxSprigSetThreadObserver(this);
    setScreenGlobals();
    setBootGlobals();

    PuxString* mapped = languageForLocale(PuxUserLocaleName());
    setLanguage(prefs->getString("language", mapped), false);

    if (PuxUsingPackFiles()) {
        // A failed packed load returns before the language notice, the render targets, _main and
        // the achievements.
        if (PuxSprigLoadFileWithDefines("Gloamrun.sprk", true) != 0) return;
    } else {
        loadScripts();
    }
    // setLanguage's own notice came before any script loaded; this repeats it once the scripts are
    // in.
    GameCallScript(ScriptKey._receiveChangeLanguage);

    // Each string runs as a debugger console command in order; entries of other types are skipped.
    if (auto* commands =
            dynamic_cast<PuxArray<PuxObject*>*>(prefs->getValue("debug/debuggerStartCommands", nullptr))) {
        for (int32_t i = 0; i < commands->count(); i++)
            if (auto* line = dynamic_cast<PuxString*>(commands->objectAtIndex(i)))
                PuxSprigConsoleCommand(line->cString());
    }
    createRenderTargets();

    const PuxColor black = {0, 0, 0, 1};
    clearColor = prefs->getColor("debugBackgroundColor", black);
    windowClearColor = prefs->getColor("debugWindowColor", black);
    // The zoom is in place before _main starts.
    setCameraZoom(2.5f);
    startMain();

    initAchievements();
    initLeaderboards();
    // The warning appears only when audio was wanted.
    if (!PuxIsSoundAvailable() && !audioDisabled) PuxLogWarning("FMOD or the MasterBank failed to init.");
}

// A unitTest preference that names an existing resource replaces the boot: only that file loads,
// garbage is collected, the scene is set to break rather than step once, and neither the RETAIL
// macro nor boot.sprig comes into play.
void GameScene::loadScripts() {
    GameLoadTraceScope trace;
    PuxString* unitTest = PuxPublicPreferences()->getString("unitTest", nullptr);
    if (unitTest != nullptr && unitTest->length > 0 && PuxResourceExists(unitTest)) {
        PuxSprigLoadFile(unitTest->cString(), false);
        PuxSprigCollectGarbage();
        stateFlags = (stateFlags & ~SceneStepOnce) | SceneBreak;
        return;
    }
    PuxDefineMacro(PuxNew<PuxString>("RETAIL"), PuxNew<PuxString>("1"));
    PuxSprigLoadFileWithDefines("boot.sprig", false);
}

// _main always gets an array, empty when there were no arguments; the trace scope opens after the
// array is built, so it covers only the start of _main.
void GameScene::startMain() {
    Sprig::Array* arguments = Sprig::newArray(0);
    if (PuxArray<PuxObject*>* given = GameArguments()) {
        for (int32_t i = 0; i < given->count(); i++) {
            Sprig::Value text{};
            Sprig::makeStringValue(&text, given->objectAtIndex(i)->cString());
            arguments->append(&text);
        }
    }
    const Sprig::Value argumentsValue = Sprig::Value::makeArray(arguments);
    GameLoadTraceScope trace;
    PuxSprigStartGlobalFunction(ScriptKey._main, &argumentsValue);
}

// The y axis points up, so TOP is the height and BOTTOM is 0; a 1280x720 design gives RIGHT 1280,
// TOP 720 and CENTER (640, 360), while a width of 1281 still gives 640 from the integer halving.
void GameScene::setScreenGlobals() {
    PuxPoint design{0, 0};
    PuxGetDesignSize(&design, 0);
    const PuxRect insets = PuxGetSafeAreaInsets(0);
    const int32_t width = static_cast<int32_t>(design.x);
    const int32_t height = static_cast<int32_t>(design.y);
    setGlobal(ScriptKey.SCREEN_LEFT, Sprig::Value::makeInt(0));
    setGlobal(ScriptKey.SCREEN_RIGHT, Sprig::Value::makeInt(width));
    setGlobal(ScriptKey.SCREEN_TOP, Sprig::Value::makeInt(height));
    setGlobal(ScriptKey.SCREEN_BOTTOM, Sprig::Value::makeInt(0));
    setGlobal(ScriptKey.SCREEN_WIDTH, Sprig::Value::makeInt(width));
    setGlobal(ScriptKey.SCREEN_HEIGHT, Sprig::Value::makeInt(height));
    setGlobal(ScriptKey.SCREEN_CENTER_X, Sprig::Value::makeInt(width / 2));
    setGlobal(ScriptKey.SCREEN_CENTER_Y, Sprig::Value::makeInt(height / 2));
    setGlobal(ScriptKey.SCREEN_CENTER, Sprig::Value::makePoint(float(width / 2), float(height / 2)));
    // The insets' rectangle holds left and top in its origin, right and bottom in its corner.
    setGlobal(ScriptKey.SAFEAREA_LEFT, Sprig::Value::makeFloat(insets.origin.x));
    setGlobal(ScriptKey.SAFEAREA_RIGHT, Sprig::Value::makeFloat(insets.corner.x));
    setGlobal(ScriptKey.SAFEAREA_TOP, Sprig::Value::makeFloat(insets.origin.y));
    setGlobal(ScriptKey.SAFEAREA_BOTTOM, Sprig::Value::makeFloat(insets.corner.y));
}

// BOOT_PREFS is null when there is no user data or it does not convert to a table; CURRENT_BUILD
// is the user data's "build" (0 if absent), while BUILD is the running build number.
void GameScene::setBootGlobals() {
    PuxDictionary* userData = PuxGetUserData();
    Sprig::Table* prefs = Sprig::tableFromPuxDictionary(userData);
    setGlobal(ScriptKey.BOOT_PREFS,
              prefs != nullptr ? Sprig::Value::makeTable(prefs) : Sprig::Value::makeNull());
    setGlobal(ScriptKey.TEST_BRANCH, Sprig::Value::makeNull());
    setGlobal(ScriptKey.RESTARTING_GAME, Sprig::Value::makeInt(RestartingGame));
    setGlobal(ScriptKey.CURRENT_BUILD,
              Sprig::Value::makeInt(userData != nullptr ? userData->intForKey("build", 0) : 0));
    setGlobal(ScriptKey.BUILD, Sprig::Value::makeInt(PuxBuildNumber()));
    setStringGlobal(ScriptKey.SID, "");
    setStringGlobal(ScriptKey.SID_NAME, "");
    setGlobal(ScriptKey.ENGINE_BUILD_NUM, Sprig::Value::makeInt(gameSceneEngineBuild));
    setStringGlobal(ScriptKey.PLATFORM_NAME, "Windows");
}

// stop keeps the images, buttons, dialogue, emitters, camera follow and the fade, lighting and
// zoom motors for the destructor; the base scene's stop comes last.
void GameScene::stop() {
    if (CurrentGameScene == this) CurrentGameScene = nullptr;
    // The scheduler holds its observer: let go of this scene so that it can be released.
    PuxSprigSetThreadObserver(nullptr);
    releaseRenderTargets();
    messageSprite = PuxRelease(messageSprite);
    warningSprite = PuxRelease(warningSprite);
    interpMotor = PuxRelease(interpMotor);
    screenColorMotor = PuxRelease(screenColorMotor);
    overlayMotor = PuxRelease(overlayMotor);
    flashMotor = PuxRelease(flashMotor);
    lightningMotor = PuxRelease(lightningMotor);
    stopOverlays();
    GameReleaseDebugTexts();
    PuxBaseScene::stop();
}

// Shared by stop and the destructor.
void GameScene::releaseRenderTargets() {
    for (PuxObject*& target : renderTargets)
        target = PuxRelease(target);
    for (PuxObject*& drawable : drawables)
        drawable = PuxRelease(drawable);
    screenshot = PuxRelease(screenshot);
    imageBatcher = PuxRelease(imageBatcher);
    overlayLightMap = PuxRelease(overlayLightMap);
}

// Ignored until the scripts are loaded and running; the globals are refreshed before the notice so
// that its handler reads the new size.
void GameScene::screenMetricsChanged() {
    if (PuxSprigScriptsLoaded == 0 || !GameScriptsRunning()) return;
    setScreenGlobals();
    GameCallScript(ScriptKey.receiveAppLayoutDidChange);
}

// On failure English is loaded with the same reload flag, yet the first error is the one returned;
// the scripts are told of the change either way.
PuxObject* GameScene::setLanguage(PuxString* code, bool reload) {
    PuxSetCurrentLanguage(code);
    PuxObject* status = LoadTextTable(code, reload);
    PuxObject* failure = nullptr;
    // A missing table loads as null: that counts as a failure too.
    if (PuxIsError(status)) {
        failure = status != nullptr ? status : PuxErrorWithFormat("No text table for '%@'.", code);
        PuxString* english = PuxNew<PuxString>("en");
        PuxSetCurrentLanguage(english);
        LoadTextTable(english, reload);
    }
    GameCallScript(ScriptKey._receiveChangeLanguage);
    return failure;
}

// "fr_CA" has no exact entry, so its prefix "fr" gives "fr"; "ja_JP" gives "jp"; "nl_NL" matches
// nothing and comes back as the same locale object.
PuxString* GameScene::languageForLocale(PuxString* locale) {
    if (locale == nullptr) return nullptr;
    const char* name = locale->cString();
    const char* language = languageOfLocale(name);
    if (language == nullptr && std::strlen(name) >= 2) {
        const char prefix[3] = {name[0], name[1], 0};
        language = languageOfLocale(prefix);
    }
    return language != nullptr ? PuxNew<PuxString>(language) : locale;
}

PuxString* GameScene::currentLanguage() {
    return PuxCurrentLanguage();
}

void GameScene::loadMasterBank() {
    PuxLoadSoundBankNamed("master", 0);
}

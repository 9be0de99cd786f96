// The game scene's frame: the per-frame update in its fixed order, the state word's pause,
// freeze, halt and restart rules, the quit question, focus and controller changes, script errors
// and warnings, and the debug texts.
#include "game/GameScene.h"

#include "game/GameConsoleFont.h"
#include "game/GameSceneScripts.h"
#include "game/ScriptKeys.h"
#include "game/Settings.h"

#include "engine/app/PuxAchievements.h"
#include "engine/app/PuxBaseApp.h"
#include "engine/app/PuxDebugConsole.h"
#include "engine/app/PuxSaveData.h"
#include "engine/app/PuxScreenMetrics.h"
#include "engine/app/PuxSound.h"
#include "engine/app/PuxSteam.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxProfiler.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxBitmapFont.h"
#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxTextSprite.h"
#include "quib/Quib.h"
#include "sprig/vm/PuxSprigDebug.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigScheduler.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

GameDebugText GameDebugTexts[GameDebugTextCount] = {};
float GameLastFrameTime = 0;
float GameGarbageTimer = 5.0f;

namespace {

GameWorldHooks gameSceneWorld = {};

const PuxColor gameSceneWhite = {1, 1, 1, 1};

// The render target the world is drawn into (the third of the scene's targets).
constexpr int32_t gameSceneWorldTarget = 2;

// Milliseconds of a timed step, for the profiler's channels.
class GameStepTimer {
public:
    GameStepTimer() : begin(std::chrono::steady_clock::now()) {}
    float milliseconds() const {
        return std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - begin).count();
    }

private:
    std::chrono::steady_clock::time_point begin;
};

void stepMotor(PuxMotor* motor, float dt) {
    if (motor != nullptr) motor->step(dt);
}

// The console fonts by size, made from the embedded font on first need.
std::map<int32_t, PuxRef<PuxBitmapFont>> gameSceneFonts;

PuxBitmapFont* consoleFont(int32_t size) {
    PuxRef<PuxBitmapFont>& font = gameSceneFonts[size];
    if (font.get() == nullptr)
        font = PuxRef<PuxBitmapFont>(
            PuxBitmapFont::fontWithTrueTypeData(GameConsoleFontData(), size, 0, 0, 0, 1));
    return font.get();
}

// Shows the text in the debug text of the kind, at the window point of the design point; the
// sprite is made once the console font could be made. A null text turns the display off.
void showDebugText(GameDebugTextKind kind, PuxString* text, int32_t fontSize, PuxPoint designPoint) {
    GameDebugText& entry = GameDebugTexts[kind];
    if (text == nullptr) {
        entry.text = PuxRelease(entry.text);
        entry.sprite = PuxRelease(entry.sprite);
        return;
    }
    PuxAssign(entry.text, text);
    if (entry.sprite != nullptr) {
        entry.sprite->setText(text);
        return;
    }
    if (PuxBitmapFont* font = consoleFont(fontSize))
        entry.sprite = PuxTextSprite::newWithFont(font, text, 1.0f, gameSceneWhite, 0,
                                                  PuxDesignToWindowPoint(designPoint, false));
}

// Ends a finished dialogue once no line is being spoken, else runs it on to its next wait.
void updateDialogue(GameScene& scene) {
    if (scene.dialogue == nullptr) return;
    if (scene.dialogue->done && !scene.isChatting()) {
        scene.endDialogue();
        return;
    }
    // The runner reports its own failures and answers the shared error status for them; only an
    // error object with a message of its own is left for the scene to log. The runner keeps its
    // state either way.
    // The scripts may end the dialogue from inside its run: hold the runner until it returns.
    PuxRef<Quib> runner(scene.dialogue);
    auto* error = dynamic_cast<_PuxError_class*>(runner->resume());
    if (error != nullptr && PuxIsError(error) && error->message != nullptr)
        PuxLogError("%s", error->cString());
}

// The long statistics text: the frame rate, the averages of the render, script and update
// timings, the video memory in use and available (unless the device is of kind 1, which has no
// such figures) and the sound system's figures.
PuxString* statisticsText(double fps) {
    PuxProfiler* profiler = PuxGetProfiler();
    const double render = PuxProfilerAverage(profiler, PuxProfilerRendering);
    const double scripts = PuxProfilerAverage(profiler, PuxProfilerScripts);
    const double updates = PuxProfilerAverage(profiler, PuxProfilerUpdates);
    const char* sound = PuxSoundDebugText(true)->cString();
    if (PuxGetGraphicsAPI() == 1)
        return PuxStringWithFormat("\nFPS: %f\nRender: %f ms\nScripts: %f ms\nUpdate: %f ms\nFMOD: %s", fps,
                                   render, scripts, updates, sound);
    const QYGraphicsMemoryReport& memory = PuxGetGraphics()->currentStatistics.memory;
    return PuxStringWithFormat("\nFPS: %f\nRender: %f ms\nScripts: %f ms\nUpdate: %f ms\n"
                               "Dedicated VRAM: %d / %d MB\nShared VRAM: %d / %d MB\nFMOD: %s",
                               fps, render, scripts, updates, int(memory.localUsage >> 20),
                               int(memory.localBudget >> 20), int(memory.nonLocalUsage >> 20),
                               int(memory.nonLocalBudget >> 20), sound);
}

// An error text's line terminators: the file and line of a location never cross one.
bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// Whether text starts with "(<digits>) "; the digits' value, saturated at the largest int, goes
// to line.
bool isLocationSuffix(const char* text, int32_t* line) {
    if (text[0] != '(') return false;
    size_t at = 1;
    int64_t value = 0;
    while (text[at] >= '0' && text[at] <= '9') {
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), INT32_MAX);
        at++;
    }
    if (at == 1 || text[at] != ')' || text[at + 1] != ' ') return false;
    *line = int32_t(value);
    return true;
}

// Where a script error happened: "<file>(<line>) <message>". The form is a fixed pattern that a
// short scan matches, so there is nothing to prepare before the first error.
struct ErrorLocation {
    size_t fileStart;
    size_t fileLength;
    int32_t line;
};

bool findErrorLocation(const char* text, ErrorLocation* location) {
    if (text == nullptr) return false;
    // The first line that holds the form wins; within it the file name reaches to the last
    // "(<digits>) ", so a name that holds such a part itself stays whole.
    for (size_t lineStart = 0; text[lineStart] != 0;) {
        size_t lineEnd = lineStart;
        while (text[lineEnd] != 0 && !isLineEnd(text[lineEnd]))
            lineEnd++;
        bool found = false;
        for (size_t at = lineStart + 1; at < lineEnd; at++) {
            int32_t line = 0;
            if (!isLocationSuffix(text + at, &line)) continue;
            location->fileStart = lineStart;
            location->fileLength = at - lineStart;
            location->line = line;
            found = true;
        }
        if (found) return true;
        lineStart = text[lineEnd] != 0 ? lineEnd + 1 : lineEnd;
    }
    return false;
}

} // namespace

void GameSetWorldHooks(const GameWorldHooks& hooks) {
    gameSceneWorld = hooks;
}

const GameWorldHooks& GameGetWorldHooks() {
    return gameSceneWorld;
}

void GameReleaseDebugTexts() {
    for (GameDebugText& entry : GameDebugTexts) {
        entry.text = PuxRelease(entry.text);
        entry.sprite = PuxRelease(entry.sprite);
    }
    gameSceneFonts.clear();
}

void GameScene::update(float dt) {
    if (timeScale != 0) dt *= timeScale;
    if (restartIfRequested()) return;

    PuxClearLastStatus();
    syncAchievements();
    PuxSteam::runCallbacks();
    stepMotor(screenColorMotor, dt);
    if (gameSceneWorld.clearDebugLayers != nullptr) gameSceneWorld.clearDebugLayers();
    if ((stateFlags & PauseMask) != 0) return;

    updateDebugTexts();

    if (inputDelayFrames != 0 && --inputDelayFrames == 0) {
        GameCallScriptInt(ScriptKey._receiveInputStateChange, inputState);
        if (GameSettings.logInput) PuxLogInfo("Input Delayed: OFF");
    }
    if (PuxSaveDataStatus() == 2) PuxLogWarning("Save Game Error: %@", PuxSaveDataLastError(true));

    if ((stateFlags == 0 || (stateFlags & SceneStepOnce) != 0) && !GameThreadAtBreakpoint()) {
        if (PuxSharedShaderLibrary != nullptr) PuxSharedShaderLibrary->advanceTime(dt);
        advanceFilterPhases(dt);
        stateFlags &= ~SceneStepOnce;
        GameStepTimer updateTimer;
        gameClock += dt;
        // The dialogue runner and the particles read the game clock through the foundation.
        PuxGameTime = gameClock;
        GameLastFrameTime = dt;
        updateScreenEmitters(dt);
        stepMotor(overlayMotor, dt);
        stepMotor(flashMotor, dt);
        stepMotor(lightningMotor, dt);
        stepMotor(fadeMotor, dt);
        stepMotor(lightingMotor, dt);
        stepMotor(interpMotor, dt);
        cameraSnap = false;
        updateDialogue(*this);
        PuxSprigTick(dt);
        updateSticks();
        if (gameSceneWorld.updateWorld != nullptr) gameSceneWorld.updateWorld(dt);
        if (PuxEventManager* events = PuxSharedEventManager()) events->update(dt);
        PuxGetProfiler()->record(PuxProfilerUpdates, updateTimer.milliseconds());

        const float interval = GameSettings.garbageCollect;
        bool collect = forceGarbageCollect != 0;
        forceGarbageCollect = 0;
        if (!collect && interval > 0) {
            GameGarbageTimer -= dt;
            collect = GameGarbageTimer < 0;
        }
        if (collect) {
            GameStepTimer collectTimer;
            PuxSprigCollectGarbage();
            PuxGetProfiler()->record(PuxProfilerScriptGC, collectTimer.milliseconds());
            if (interval > 0) GameGarbageTimer = interval;
        }
    }
    if ((stateFlags & SceneFrozen) != 0) PuxSprigTick(dt);
    saveScreenshotCapture();
    if ((stateFlags & (SceneHalted | SceneBreak)) == 0 && !GameThreadAtBreakpoint()) updateImages(dt);
}

void GameScene::updateDebugTexts() {
    PuxPoint design{0, 0};
    PuxGetDesignSize(&design, 0);
    if (timeScale == 0) {
        showDebugText(GameDebugTimeScale, nullptr, 32, {0, 0});
        shownTimeScale = 0;
    } else if (timeScale != shownTimeScale || GameDebugTexts[GameDebugTimeScale].text == nullptr) {
        shownTimeScale = timeScale;
        PuxString* text = timeScale < 1 ? PuxStringWithFormat("Slowmo: %d%%", int(timeScale * 100))
                                        : PuxStringWithFormat("Turbo: %dx", int(timeScale));
        showDebugText(GameDebugTimeScale, text, 32, {10, design.y - 75});
    }

    if (GameSettings.showFps == 0) {
        showDebugText(GameDebugStatistics, nullptr, 36, {0, 0});
    } else {
        const double fps = PuxCurrentApp != nullptr ? PuxCurrentApp->smoothedFps : 0.0;
        PuxString* text =
            GameSettings.showFps == 1 ? PuxStringWithFormat("\nFPS: %f", fps) : statisticsText(fps);
        // Small print once the world is drawn at full height; without a target yet, the large.
        auto* world = dynamic_cast<PuxGraphicsTexture*>(renderTargets[gameSceneWorldTarget]);
        const int32_t fontSize = world != nullptr && world->pixelHeight() >= 1040 ? 20 : 36;
        showDebugText(GameDebugStatistics, text, fontSize, {10, design.y - 20});
    }

    if (GameSettings.showTextures == 0) {
        showDebugText(GameDebugTextures, nullptr, 20, {0, 0});
    } else {
        std::string list;
        if (PuxCache* cache = PuxSharedCache()) {
            cache->enumerate([&](PuxString* name, PuxObject* object) {
                if (auto* texture = dynamic_cast<PuxGraphicsTexture*>(object)) {
                    char line[512];
                    std::snprintf(line, sizeof line, "\n%s (%dx%d %s) refs: %d", name->cString(),
                                  int(texture->pixelWidth()), int(texture->pixelHeight()),
                                  texture->pixelFormatName(), int(object->retainCount()) - 1);
                    list += line;
                }
            });
        }
        showDebugText(GameDebugTextures, PuxNew<PuxString>(list.c_str()), 20, {10, design.y / 2});
    }

    showDebugText(GameDebugSounds, GameSettings.showSounds != 0 ? PuxSoundDebugText(false) : nullptr, 20,
                  {design.x / 2, design.y - 20});
}

bool GameScene::canQuit() {
    if (!GameScriptsRunning() || (stateFlags & (SceneHalted | SceneBreak)) != 0) return true;
    if (!PuxSprigHasGlobalFunction(ScriptKey._quitGame)) return true;
    return GameScriptResultInt(GameCallScript(ScriptKey._quitGame), 1) != 0;
}

void GameScene::requestRestart(bool fromScript) {
    if (PuxCurrentApp != nullptr) PuxCurrentApp->redraw({0, 0, 0, 1});
    stateFlags |= fromScript ? SceneRestartFromScript : SceneRestartRequested;
}

bool GameScene::restartIfRequested() {
    if ((stateFlags & (SceneRestartRequested | SceneRestartFromScript)) == 0) return false;
    const bool fromScript = (stateFlags & SceneRestartFromScript) != 0;
    stateFlags &= ~(SceneRestartRequested | SceneRestartFromScript);
    GameCallScriptInt(ScriptKey._restartGame, fromScript ? 1 : 0);
    PuxPrivatePreferences()->save(0);
    PuxPublicPreferences()->save(0);

    // The interpolation's closure belongs to the script machine stopped below: let go of it first.
    stopInterp();
    cameraFollow = PuxRelease(cameraFollow);
    cameraZoomMotor = PuxRelease(cameraZoomMotor);
    imageList = PuxRelease(imageList);
    buttonList = PuxRelease(buttonList);

    if (gameSceneWorld.tearDownWorld != nullptr) gameSceneWorld.tearDownWorld();
    PuxAutoreleasePoolDrain();
    PuxSprigStopVM();
    PuxShutdownSound();
    if (PuxCache* cache = PuxSharedCache()) {
        cache->removeAll();
        cache->purge(0, 0);
    }
    PuxAutoreleasePoolDrain();
    if (PuxDebugConsole* console = PuxDebugConsole::shared()) {
        console->clearButtons();
        console->clear();
    }

    RestartingGame = 1;
    PuxBaseScene::setRunningScene(PuxNewKept<GameScene>(), nullptr);
    RestartingGame = 0;
    return true;
}

void GameScene::setPaused(bool pause, uint32_t reason) {
    const uint32_t old = stateFlags;
    const uint32_t next = pause ? (old | reason) : (old & ~reason);
    if (next == old) return;
    // Only an integer answer is taken as the consent; anything else, a missing function or a float
    // answer included, lets the game pause.
    const Sprig::Value answer = GameCallScript(ScriptKey._receiveCanPauseGame);
    const int32_t consent = answer.type == Sprig::TypeInt ? answer.intValue() : 1;
    if (pause && consent == 0 && reason != 0x200 && reason != PausedByController) return;

    stateFlags = next;
    GameCallScriptInt(ScriptKey._receivePauseGame, int32_t(next & PauseMask));
    if ((next & PauseMask) == 0) {
        if (GameScriptResultInt(GameCallScriptInt(ScriptKey._receivePauseAllSounds, 0), 0) == 0)
            PuxSetSoundBusState("master", false, 1);
        PuxSetSoundBusState("master", false, 2);
    } else if (consent != 0) {
        if (GameScriptResultInt(GameCallScriptInt(ScriptKey._receivePauseAllSounds, 1), 0) == 0)
            PuxSetSoundBusState("master", true, 1);
    }

    if ((old & PauseMask) != 0 && (next & PauseMask) == 0)
        setInputState(InputPop);
    else if ((old & PauseMask) == 0 && (next & PauseMask) != 0)
        setInputState(InputPush | InputKeys);
    cancelDrag();
    enableRumble(0, (stateFlags & (PauseMask | SceneFrozen)) != 0);
}

void GameScene::setPausedByController(bool pause) {
    if (pause == ((stateFlags & PausedByController) != 0)) return;
    if (pause && PuxCurrentApp != nullptr) PuxCurrentApp->refreshInputDevices();
    setPaused(pause, PausedByController);
}

void GameScene::setFrozen(bool frozen) {
    if (frozen == ((stateFlags & SceneFrozen) != 0)) return;
    if (frozen)
        stateFlags |= SceneFrozen;
    else
        stateFlags &= ~SceneFrozen;
    PuxSprigPauseAllThreads(frozen);
}

void GameScene::focusChanged(bool hasFocus) {
    if (!GameScriptsRunning() || GameSettings.runNoFocus) return;
    if ((stateFlags & (SceneHalted | SceneBreak)) != 0) return;
    GameCallScriptInt(ScriptKey._receiveGameFocus, hasFocus ? 1 : 0);
    if (!hasFocus) pointerCancelled({0, 0}, 0, 0);
    setPaused(!hasFocus, PausedByFocus);
}

void GameScene::gamepadConnected(bool connected) {
    if (connected) {
        PuxString* name = PuxCurrentApp != nullptr ? PuxCurrentApp->gamepadName() : nullptr;
        PuxLogInfo("Game Controller '%@' was connected", name);
        PuxLogDebug("Game Controller '%@' was connected", name);
        controllerConnected = 1;
        return;
    }
    PuxLogInfo("Game Controller was disconnected");
    PuxLogDebug("Game Controller was disconnected");
    controllerConnected = 0;
    setPausedByController(true);
}

void GameScene::playErrorSound(const char* text) {
    ErrorLocation location;
    if (GameSettings.debug != 0 && findErrorLocation(text, &location)) {
        std::free(errorFile);
        errorFile = strndup(text + location.fileStart, location.fileLength);
        errorLine = location.line;
    }
    if (GameSettings.clipboardErrors && PuxCurrentApp != nullptr)
        PuxCurrentApp->setClipboardText(PuxNew<PuxString>(text != nullptr ? text : ""));
    PuxDebugConsole* console = PuxDebugConsole::shared();
    if (console != nullptr) {
        PuxStopAllSounds("master", false);
        PuxLoadSoundEvent(PuxSoundEventIdNamed("event:/system/error"),
                          PuxPublicPreferences()->getFloat("errorVolume", 1.0f), false);
    }
    stateFlags = (stateFlags & ~(SceneStepOnce | 0x2u)) | SceneHalted;
    if (console != nullptr) {
        setInputState(InputCursor);
        console->open();
    }
}

puxstatus GameScene::showWarning(const char* text) {
    if (PuxSprigScriptsLoaded != 0 && GameScriptsRunning()) {
        Sprig::Value value{};
        Sprig::makeStringValue(&value, text);
        GameCallScript(ScriptKey._receiveWarning, &value);
    }
    if (GameSettings.showWarnings) {
        warningSprite = PuxRelease(warningSprite);
        if (PuxBitmapFont* font = consoleFont(30)) {
            warningSprite = PuxTextSprite::newWithFont(font, PuxNew<PuxString>(text != nullptr ? text : ""),
                                                       1.0f, {1, 0.647059f, 0, 1}, 0, {0, 0});
            if (warningSprite != nullptr) warningSprite->fadeOut(5.0f);
        }
    }
    return PuxStatusPassed;
}

void GameScene::updateSticks() {
    if ((GameInputModeFlags & GameControllerUI) != 0) return;
    for (int32_t stick = 1; stick <= 2; stick++) {
        const PuxPoint position = stickPosition(stick);
        bool& active = stickActive[stick - 1];
        const Sprig::Value number = Sprig::Value::makeInt(stick);
        if (position.x != 0 || position.y != 0) {
            const Sprig::Value point = Sprig::Value::makePoint(position.x, position.y);
            GameCallScript(ScriptKey._receiveControllerPos, &number, &point);
            active = true;
        } else if (active) {
            const Sprig::Value origin = Sprig::Value::makePoint(0, 0);
            GameCallScript(ScriptKey._receiveControllerPos, &number, &origin);
            active = false;
        }
    }
}

// GameApp: the game's application class. Its launch turns the preferences and the command line
// into a configured engine (sound ids, stores, settings, Steam, window, packs or development
// folders, title, console) and starts the game scene; its other hooks hand over to that scene.
#pragma once

#include "engine/app/PuxNativeApp.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"
#include "engine/foundation/PuxStatus.h"

#include <cstdint>

class PuxDictionary;
class PuxString;
template <class T>
class PuxArray;

class GameApp : public PuxNativeApp {
public:
    GameApp();

    bool shouldTerminate() override;
    void emulateScreen(PuxString* name) override;
    puxstatus showWarningAlert(const char* text) override;
    puxstatus showErrorAlert(const char* text) override;
    void extensionHookC(const char* name, int32_t number, const char* text) override {}
    bool launch(PuxDictionary* arguments) override;
    void updateScene(float dt) override;
    bool shouldRender() override;
    void renderScene() override;
    void willTerminate() override;
    void focusChanged(bool focused) override;
    void scriptErrorOccurred(const char* text) override;
    bool isHalted() override;
    bool isFrozen() override;
    void setHalted(bool on) override;
    void stepHalted() override;
    void setInputState(int32_t word, const char* name, int32_t mode) override;
    int32_t inputState() override;

    // The debug console's command handler: a line ending in a question mark lists the console's
    // commands, any other line goes to the script host's console interpreter. Always PuxStatusOk.
    static puxstatus consoleCommand(PuxString* line);

    // The development folder, or null in pack mode.
    PuxRef<PuxString> devPath;
    // Added to the window size; the left (x) and top (y) screen insets.
    PuxPoint windowMargin;

private:
    // Launch's steps after the window exists: the packs or the development folders, version and
    // title. False once the fatal log reported that neither is there.
    bool openPacksOrFolders();
    void addDevelopmentSearchPaths();
};

// A screen preset: the window size it asks for and its aspect pair ((0, 0): none).
struct GameScreenPreset {
    const char* name;
    PuxPoint size;
    PuxPoint aspect;
};
// The preset of a name, compared ignoring letter case; null for none or no match.
const GameScreenPreset* GameFindScreenPreset(const char* name);

// The window size the first preset change after start took; (0, 0) until then.
extern PuxPoint rememberedWindowSize;
// 0 while the packs or the development folders are in place; 3 after neither was found.
extern int32_t GamePackStatus;
// The arguments after the program name as launch received them (strings), or null; the game
// scene hands them to the scripts' _main.
PuxArray<PuxObject*>* GameArguments();

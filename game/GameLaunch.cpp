// The game application's launch: the preferences and the command line become a configured
// engine, the window opens, the packs (or, under the developer switch, the development folders)
// come into place, and the game scene starts. The fatal log ends the program where launch cannot go on.
#include "game/GameApp.h"

#include "engine/app/PuxDebugConsole.h"
#include "engine/app/PuxPackFiles.h"
#include "engine/app/PuxPreferenceStore.h"
#include "engine/app/PuxScreenMetrics.h"
#include "engine/app/PuxSound.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/foundation/PuxVersion.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxSheetImageLookup.h"
#include "game/GameConsoleFont.h"
#include "game/GameScene.h"
#include "game/GameSheetImage.h"
#include "game/Settings.h"
#include "sys/steam/SteamAPI.h"

#include <cstring>

namespace {

// The value of the public "diddle" preference that, under the developer switch, keeps the private
// store in plain text.
constexpr int32_t plainPrivateStoreValue = 7836;
// Bits of the flags word that launch passes to createWindow; each one is set on its own from a
// preference.
constexpr uint32_t windowResizable = 0x1;
constexpr uint32_t windowFullscreen = 0x4;
// The window size used when no screen preset gives a positive size; it is also createWindow's
// third argument in every case.
constexpr PuxPoint defaultWindowSize{1280, 720};

// Filled by launch from the "args" entry and read back through GameArguments (GameScene::startMain
// turns it into _main's argument array); a launch without an arguments dictionary leaves it as it
// was.
PuxRef<PuxArray<PuxObject*>> commandLineArguments;

// Does nothing while the graphics layer has no device.
void setCompressedTextures(bool on) {
    if (PuxGraphicsDevice* device = PuxGetGraphics()->device) device->compressedTexturesEnabled = on;
}

// Joins base and folder with nothing in between, so folder brings its own slashes: root "R" and
// "/data/" give "R/data/".
void addSearchPath(PuxString* base, const char* folder) {
    PuxAddSearchPath(PuxStringWithFormat("%@%s", base, folder));
}

// The format takes base through its single %@: base "Gloamrun" and "%@.puxpack1" look for
// "Gloamrun.puxpack1"; a null name counts as absent.
bool packExists(PuxString* base, const char* format) {
    PuxString* name = PuxStringWithFormat(format, base);
    return name != nullptr && PuxFindResourceCString(name->cString(), nullptr) != nullptr;
}

} // namespace

PuxArray<PuxObject*>* GameArguments() {
    return commandLineArguments.get();
}

// Settings are loaded first because the private-store mode, the trace flags, the cursor and the
// console all read GameSettings; the command line is read before the window opens, so --rmprefs
// can quit without one.
bool GameApp::launch(PuxDictionary* arguments) {
    PuxUserPrefs* preferences = PuxPublicPreferences();
    // The build tags and the pack mode go to the log file too, so that a player's log shows them.
    PuxLogInfoToFile("RELEASE");
    PuxLogInfoToFile("RETAIL");
    PuxSetSoundIdRanges({3000000, 2147483647, 3000000}, {20000000, 29999999, 20000000});

    Settings::load();
    Settings::loadKeyBindings();
    // Animation files find their frames the way the game's images do (hot-loaded files first).
    PuxSetSheetImageLookup(GameLoadSheetImage);
    // The plain-text private store is a developer's tool: a hand-edited "diddle" alone must not
    // switch the enciphering of achievements and script data off.
    const bool plainPrivateStore =
        GameSettings.debug != 0 && preferences->getInt("diddle", 0) == plainPrivateStoreValue;
    // Only a file-backed private store gets a mode: 0 keeps it plain, 1 enciphers it.
    if (auto* privateStore = dynamic_cast<PuxFilePreferences*>(PuxPrivatePreferences()))
        privateStore->setStorageMode(plainPrivateStore ? 0 : 1);

    // "error" is registered as enabled before the saved set of enabled categories is loaded.
    PuxLogRegisterCategory("error", true);
    PuxLogLoadEnabledCategories();
    PuxSetResourceTraceFlags(uint32_t(GameSettings.loadTraceFlags));

    // -w or --windowed only holds fullscreen off; the resizable bit still follows its preference.
    bool windowed = false;
    if (arguments != nullptr) {
        PuxObject* list = arguments->objectForKey(PuxNew<PuxString>("args"), nullptr);
        // An "args" value that is missing or not an array leaves no arguments at all.
        commandLineArguments = list != nullptr && list->typeId() == PuxTypeArray
                                   ? static_cast<PuxArray<PuxObject*>*>(list)
                                   : nullptr;
    }
    // Non-string entries are skipped; --rmprefs clears and force-saves the public preferences,
    // waits for the save, exits with 1 and stops the loop, so later arguments are never read.
    for (int32_t index = 0; commandLineArguments.get() != nullptr && index < commandLineArguments->count();
         ++index) {
        PuxObject* argument = commandLineArguments->objectAtIndex(index);
        if (argument == nullptr || !argument->isString()) continue;
        const char* text = static_cast<PuxString*>(argument)->cString();
        if (std::strcmp(text, "-w") == 0 || std::strcmp(text, "--windowed") == 0) {
            windowed = true;
        } else if (std::strcmp(text, "--rmprefs") == 0) {
            preferences->clear();
            preferences->save(PuxUserPrefsSaveForced | PuxUserPrefsSaveWait);
            PuxAppExit(1);
            return false;
        }
    }

    SteamAPI_Init();
    // The stored aspect ratio applies only while no screen preset is found; a preset replaces both
    // it and the preferred size.
    PuxSetAspectRatio(preferences->getPoint("aspectRatio", PuxPoint(0, 0)));
    PuxPoint windowSize = defaultWindowSize;
    // The preset named by emulateScreen (default "720") sets the preferred size and aspect even
    // when its size is not positive; only a size with both parts above zero replaces the 1280x720
    // window.
    PuxString* screenName = preferences->getString("emulateScreen", PuxNew<PuxString>("720"));
    if (const GameScreenPreset* preset =
            GameFindScreenPreset(screenName != nullptr ? screenName->cString() : nullptr)) {
        PuxSetPreferredScreenSize(preset->size);
        PuxSetAspectRatio(preset->aspect);
        if (preset->size.x > 0 && preset->size.y > 0) windowSize = preset->size;
    }
    uint32_t flags = 0;
    if (preferences->getBool("windowResizeable", true)) flags |= windowResizable;
    // Fullscreen zeroes the margin, so the window asks for the bare size; windowed, a margin of
    // (m, n) asks for 1280+m by 720+n.
    if (preferences->getBool("windowFullscreen", true) && !windowed) {
        flags |= windowFullscreen;
        windowMargin = PuxPoint(0, 0);
    }
    if (!createWindow(PuxPoint(windowSize.x + windowMargin.x, windowSize.y + windowMargin.y), windowMargin,
                      defaultWindowSize, flags))
        return false;
    setWindowTitle("Gloamrun");
    setCursor(GameSettings.showSystemCursor ? 1 : 0, 0);
    // The key's presence alone turns compressed textures on; openPacksOrFolders turns them on
    // anyway when packs are in use.
    setCompressedTextures(preferences->hasKey("compressedTexturesPath"));
    const bool linear = preferences->getBool("filterLinear", false);
    PuxDefaultMinFilterLinear = linear;
    PuxDefaultMagFilterLinear = linear;
    PuxImageDefaults.integerAnchors = true;

    // A console exists here only when debugConsoleMode is not zero; its window starts hidden and
    // its commands go to GameApp::consoleCommand.
    if (GameSettings.debugConsoleMode != 0) {
        auto* console = PuxNew<PuxDebugConsole>();
        PuxDebugConsole::setShared(console);
        console->open();
        console->commandHandler = GameApp::consoleCommand;
        console->windowVisible = false;
    }
    // Echo is set on any shared console, including one made outside this method.
    if (PuxDebugConsole* console = PuxDebugConsole::shared()) console->echo = true;

    if (!openPacksOrFolders()) return false;

    PuxDebugConsole* console = PuxDebugConsole::shared();
    // The console font is set only in mode 1 and only while GamePackStatus is 0.
    if (GameSettings.debugConsoleMode == 1 && console != nullptr && GamePackStatus == 0) {
        console->setFont(GameConsoleFontData(), preferences->getInt("debugConsoleFontSize", 14));
        if (PuxUsingPackFiles()) PuxLogInfoToFile("Using packfiles.");
    }

    PuxBaseScene::setRunningScene(PuxNewKept<GameScene>(), nullptr);
    return true;
}

// A "packFiles" preference names the pack base and skips the gameDevPath lookup, so devPath keeps
// what it held; without it the base is "Gloamrun" and devPath comes from gameDevPath only under
// the debug setting.
bool GameApp::openPacksOrFolders() {
    PuxUserPrefs* preferences = PuxPublicPreferences();
    PuxString* base = preferences->getString("packFiles", nullptr);
    if (base == nullptr) {
        base = PuxNew<PuxString>("Gloamrun");
        devPath = GameSettings.debug != 0 ? preferences->getString("gameDevPath", nullptr) : nullptr;
    }
    // Pack mode: numbers 1 to 9 are tried, each bare and with the letters a to f, such as
    // "Gloamrun.puxpack3c"; only number 1 has the "d" alternative, "Gloamrun.puxpack1d".
    if (devPath.get() == nullptr) {
        PuxLogInfoToFile("Using packfiles.");
        PuxSetPackKeyTable(PuxBuiltInPackKeyTable());
        if (GamePackStatus == 0) {
            PuxObject* missingFirst = nullptr;
            for (int32_t number = 1; number <= 9; ++number) {
                PuxObject* status = PuxOpenPackFile(PuxStringWithFormat("%@.puxpack%d", base, number), false);
                // When the alternative opens, missingFirst stays null; when both fail, the error
                // of whichever file exists is fatal, and with neither present the alternative's
                // error is kept while the other packs are still tried.
                if (number == 1 && PuxIsError(status)) {
                    PuxString* alternative = PuxStringWithFormat("%@.puxpack%dd", base, number);
                    PuxObject* second = PuxOpenPackFile(alternative, false);
                    // A first pack that is there and cannot be opened ends the program with its
                    // error; no first pack at all is the "PackFiles not found" case below.
                    PuxObject* failure = packExists(base, "%@.puxpack1")    ? status
                                         : packExists(base, "%@.puxpack1d") ? second
                                                                            : nullptr;
                    if (PuxIsError(second) && failure != nullptr) {
                        PuxLogFatal("%s", PuxErrorMessage(failure));
                        return false;
                    }
                    if (PuxIsError(second)) missingFirst = second;
                }
                for (char letter = 'a'; letter <= 'f'; ++letter)
                    PuxOpenPackFile(PuxStringWithFormat("%@.puxpack%d%c", base, number, letter), false);
            }
            // The later packs only add to the first one: without it they are not a game.
            if (missingFirst != nullptr && PuxUsingPackFiles()) {
                // Fatal only when some later pack did open; when none opened, the code below
                // reports "PackFiles not found".
                PuxLogFatal("%s", PuxErrorMessage(missingFirst));
                return false;
            }
        }
    }
    // With packs open and status 0, a missing UserInfo.json puts the version in the title; one
    // that is present but not a dictionary leaves the title launch set; a dictionary's "build"
    // becomes version 1.0.build.
    if (PuxUsingPackFiles() && GamePackStatus == 0) {
        setCompressedTextures(true);
        PuxString* name = PuxNew<PuxString>("UserInfo.json");
        if (!PuxResourceExists(name)) {
            setWindowTitleString(PuxStringWithFormat("Gloamrun %@", PuxVersionString()));
            return true;
        }
        PuxObject* info = PuxLoadDictionaryResource(name, nullptr);
        if (info == nullptr || info->typeId() != PuxTypeDictionary) return true;
        const int32_t build = static_cast<PuxDictionary*>(info)->intForKey("build", 0);
        PuxSetVersion(1, 0, build);
        setWindowTitle("Gloamrun");
        PuxLogInfoToFile("Version %d.%d build %d (%s)", 1, 0, build, "Windows");
        return true;
    }
    // Reached without open packs or with a nonzero GamePackStatus; both cases get the development
    // hook and the "(dev)" title.
    Settings::developmentHook();
    setWindowTitleString(PuxStringWithFormat("Gloamrun %@ (dev)", PuxVersionString()));
    if (devPath.get() == nullptr) {
        // A status still 0 with no packs becomes 3; a status already set is reported as it stands,
        // for example "(2)".
        if (GamePackStatus == 0 && !PuxUsingPackFiles()) GamePackStatus = 3;
        PuxLogFatal("PackFiles not found (%d).", GamePackStatus);
        return false;
    }
    addDevelopmentSearchPaths();
    return true;
}

// The folders are added in this order; banksPath takes the place of the desktop sounds folder,
// while compressedTexturesPath is added on top of the others, before the fonts.
void GameApp::addDevelopmentSearchPaths() {
    PuxUserPrefs* preferences = PuxPublicPreferences();
    PuxString* folder = devPath.get();
    addSearchPath(folder, "/scripts/");
    addSearchPath(folder, "/data/");
    addSearchPath(folder, "/data/text");
    addSearchPath(folder, "/sounds/");
    if (PuxString* banks = preferences->getString("banksPath", nullptr))
        PuxAddSearchPath(banks);
    else
        addSearchPath(folder, "/sounds/desktop");
    if (PuxString* compressed = preferences->getString("compressedTexturesPath", nullptr))
        PuxAddSearchPath(compressed);
    addSearchPath(folder, "/fonts/");
    addSearchPath(folder, "/spritesheets/");
}

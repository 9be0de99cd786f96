// The script keys: the fixed vocabulary through which the engine meets the scripts (the globals
// the game scene sets, the functions it calls back, the property keys the natives read and
// write), interned as permanent strings at every start of the script VM, so that no call builds
// or hashes a name at run time.
#pragma once

#include "sprig/vm/SprigValue.h"

#include <cstdint>

// The keys in their fixed order, written once: the table, the pointer array, the named indexes
// and the texts all expand from this list, and a key's index is its position in it.
#define GLOAMRUN_SCRIPT_KEYS(X)                                                                              \
    X(BOOT_PREFS)                                                                                            \
    X(BUILD)                                                                                                 \
    X(CURRENT_BUILD)                                                                                         \
    X(ENGINE_BUILD_NUM)                                                                                      \
    X(RESTARTING_GAME)                                                                                       \
    X(SCREEN_BOTTOM)                                                                                         \
    X(SCREEN_CENTER)                                                                                         \
    X(SCREEN_CENTER_X)                                                                                       \
    X(SCREEN_CENTER_Y)                                                                                       \
    X(SCREEN_HEIGHT)                                                                                         \
    X(SCREEN_LEFT)                                                                                           \
    X(SCREEN_RIGHT)                                                                                          \
    X(SCREEN_TOP)                                                                                            \
    X(SCREEN_WIDTH)                                                                                          \
    X(SAFEAREA_LEFT)                                                                                         \
    X(SAFEAREA_RIGHT)                                                                                        \
    X(SAFEAREA_TOP)                                                                                          \
    X(SAFEAREA_BOTTOM)                                                                                       \
    X(SID)                                                                                                   \
    X(SID_NAME)                                                                                              \
    X(TESTER)                                                                                                \
    X(TEST_BRANCH)                                                                                           \
    X(PLATFORM_NAME)                                                                                         \
    X(_id)                                                                                                   \
    X(_key)                                                                                                  \
    X(_main)                                                                                                 \
    X(_quitGame)                                                                                             \
    X(_receiveAchievement)                                                                                   \
    X(_receiveAddQuibChoice)                                                                                 \
    X(_receiveBeginQuibChoices)                                                                              \
    X(_receiveCameraMoved)                                                                                   \
    X(_receiveCanPauseGame)                                                                                  \
    X(_receiveClickedBlocked)                                                                                \
    X(_receiveClickedDownAt)                                                                                 \
    X(_receiveClickedDragAt)                                                                                 \
    X(_receiveClickedUpAt)                                                                                   \
    X(_receiveClickedUpOffButton)                                                                            \
    X(_receiveControllerPos)                                                                                 \
    X(_receiveCreate)                                                                                        \
    X(_receiveDetachCamera)                                                                                  \
    X(_receiveEndQuib)                                                                                       \
    X(_receiveEndQuibChoices)                                                                                \
    X(_receiveGameFocus)                                                                                     \
    X(_receiveInputChange)                                                                                   \
    X(_receiveInputStateChange)                                                                              \
    X(_receiveIsChatting)                                                                                    \
    X(_receiveKeyDown)                                                                                       \
    X(_receiveKeyPress)                                                                                      \
    X(_receiveKeyUp)                                                                                         \
    X(_receiveLongHold)                                                                                      \
    X(_receiveMouseMoved)                                                                                    \
    X(_receiveMouseWheel)                                                                                    \
    X(_receivePauseAllSounds)                                                                                \
    X(_receivePauseGame)                                                                                     \
    X(_receiveRefreshPrefs)                                                                                  \
    X(_receiveScancodePress)                                                                                 \
    X(_receiveShowQuibChoices)                                                                               \
    X(_receiveStartQuib)                                                                                     \
    X(_receiveTouchCanceled)                                                                                 \
    X(_receiveQuibChoice)                                                                                    \
    X(_receiveQuibOverride)                                                                                  \
    X(_receiveQuibSayLine)                                                                                   \
    X(_receiveSwipe)                                                                                         \
    X(_sheet)                                                                                                \
    X(_size)                                                                                                 \
    X(amount)                                                                                                \
    X(amplitude)                                                                                             \
    X(color)                                                                                                 \
    X(dir)                                                                                                   \
    X(distortion)                                                                                            \
    X(enabled)                                                                                               \
    X(fill_color)                                                                                            \
    X(frequency)                                                                                             \
    X(main)                                                                                                  \
    X(no_delete)                                                                                             \
    X(origin)                                                                                                \
    X(overlay)                                                                                               \
    X(props)                                                                                                 \
    X(radius)                                                                                                \
    X(receiveAppLayoutDidChange)                                                                             \
    X(receiveBumpInto)                                                                                       \
    X(receiveCollide)                                                                                        \
    X(receiveCostume)                                                                                        \
    X(receiveCreateObject)                                                                                   \
    X(receiveDelete)                                                                                         \
    X(receivePreloadAssets)                                                                                  \
    X(receiveStep)                                                                                           \
    X(receiveTrigger)                                                                                        \
    X(receiveWake)                                                                                           \
    X(size)                                                                                                  \
    X(sleepable)                                                                                             \
    X(speed)                                                                                                 \
    X(stroke_color)                                                                                          \
    X(stroke_width)                                                                                          \
    X(receivePostWFC)                                                                                        \
    X(_restartGame)                                                                                          \
    X(receivePutAt)                                                                                          \
    X(receiveMove)                                                                                           \
    X(receiveLeaderboard)                                                                                    \
    X(_receiveWarning)                                                                                       \
    X(_receiveUpdateAchievement)                                                                             \
    X(_receiveChangeLanguage)

// Named indexes: ScriptKeyIndex::_main is the position of "_main" in the list.
enum class ScriptKeyIndex : int32_t {
// Each key expands to a bare enumerator with no value, so the enumerators count up from 0 in list
// order: BOOT_PREFS is 0, BUILD is 1, and _main, the twenty-sixth key, is 25. ScriptKeyPointers
// and ScriptKeyNames expand from the same list in the same order, so one enumerator picks matching
// entries in both. Inserting a key anywhere shifts the index of every later key, and any addition
// or removal also changes ScriptKeyCount, which the source file pins to 102 with a static_assert.
#define GLOAMRUN_SCRIPT_KEY_INDEX(name) name,
    // The enum class keeps the enumerators scoped, so they share their spellings with the table's
    // members without clashing, and the comma left after the last key is allowed at the end of an
    // enumerator list. No enumerator has an explicit value, and none may be given one: a value
    // would break the match between an enumerator and its slot in the pointer and name arrays.
    GLOAMRUN_SCRIPT_KEYS(GLOAMRUN_SCRIPT_KEY_INDEX)
#undef GLOAMRUN_SCRIPT_KEY_INDEX
};

// Each key expands to the token +1, so the expression becomes 0 +1 +1 ... with one term per key; a
// list of three keys would read 0 +1 +1 +1 and give 3. Being a constant expression, the sum can
// size the pointer and name arrays below and feed the static_assert in the source file.
#define GLOAMRUN_SCRIPT_KEY_ONE(name) +1
// The count is taken from the list itself rather than from the enum, so it follows any change to
// the list. The enumerators run from 0 to ScriptKeyCount - 1, so every ScriptKeyIndex enumerator
// converted to int32_t is a valid index into ScriptKeyPointers and ScriptKeyNames. Here the count
// is 102.
constexpr int32_t ScriptKeyCount = 0 GLOAMRUN_SCRIPT_KEYS(GLOAMRUN_SCRIPT_KEY_ONE);
#undef GLOAMRUN_SCRIPT_KEY_ONE

// The table: one string value per key, named as the key (ScriptKey._main). Every entry is null
// until the first internScriptKeys and holds a string of the VM that interned it last; it is
// valid only while that VM runs.
struct ScriptKeyTable {
// One Sprig::Value member per key, declared in list order with the key's own spelling as its name,
// so BOOT_PREFS, _main and receiveStep are all plain members. The source file builds
// ScriptKeyPointers by taking the address of each member through this same list, which is why a
// key's position in the list, its enumerator and its pointer slot agree.
#define GLOAMRUN_SCRIPT_KEY_ENTRY(name) Sprig::Value name;
    // internScriptKeys fills the members by walking ScriptKeyPointers in index order and writing
    // each interned string through the pointer. A key whose interning returns null gets a null
    // value, so a reader must allow for a null entry even after the VM has started.
    GLOAMRUN_SCRIPT_KEYS(GLOAMRUN_SCRIPT_KEY_ENTRY)
#undef GLOAMRUN_SCRIPT_KEY_ENTRY
};

// The single table, defined with static storage in the source file. Because internScriptKeys
// overwrites the members in place, an address such as &ScriptKey.receiveStep, or one handed to the
// services, can be kept for the whole process. The value it points at must be read again after
// each VM start, because a string interned by an earlier VM is no longer valid.
extern ScriptKeyTable ScriptKey;
// The entries of the table in list order, for users that name a key by its index.
extern Sprig::Value* const ScriptKeyPointers[ScriptKeyCount];
// The keys' texts in list order.
extern const char* const ScriptKeyNames[ScriptKeyCount];

// The entry of a named index.
inline const Sprig::Value& scriptKey(ScriptKeyIndex index) {
    // Returns a reference to the live entry rather than a copy, so it sees whatever the latest
    // internScriptKeys stored. For scriptKey(ScriptKeyIndex::_main) the cast gives 25, and
    // ScriptKeyPointers[25] is &ScriptKey._main. The index must be one of the enumerators, because
    // the conversion is not checked against ScriptKeyCount.
    return *ScriptKeyPointers[static_cast<int32_t>(index)];
}

// Interns every key into the current VM as a permanent string and stores it in its entry, then
// hands the Steam and achievement services their callback keys. The native registration calls it
// at every VM start, before it registers the natives. Main thread only.
void internScriptKeys();

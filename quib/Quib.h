// Quib: one running dialogue. It walks a compiled command list from a node label, hands spoken
// lines and choices to the scripts through six global callbacks, waits while a conversation
// plays, a pause runs or a started script thread lives, tests conditions (script expressions and
// the once memories) and jumps between labels. The game scene drives it once per frame.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstdint>

class PuxDictionary;
class PuxString;
class QuibCommand;
template <class T>
class PuxArray;

constexpr int32_t QuibChoiceSlotCount = 50;
// The error code of a choice that was not offered.
constexpr int32_t QuibChoiceOutOfRange = -101;

class Quib : public PuxObject {
public:
    Quib();

    const char* className() override { return "Quib"; }

    // A new runner (count 1, owned by the caller) of the dialogue "<name>.quib": compiled data
    // from packs (the name's byte length is the key), else the source through the compiler.
    // Null otherwise; error then receives the error object ("File '%@' not found.", or a
    // preprocessing failure), or null after a compile error, which was reported.
    static Quib* load(PuxString* firstActor, PuxString* secondActor, PuxString* dialogueName,
                      PuxObject** error);

    // Moves to the label (null means "start"): the ok status, or the error "lable %@ not found".
    PuxObject* gotoLabel(PuxString* label);
    bool hasLabel(PuxString* label);
    // The index after the first label of that name from pc on, then from the start; -1.
    int32_t findLabel(PuxString* label);
    // Runs until the next wait: the ok status, the error status after a reported error, or an
    // error object.
    PuxObject* run(bool skip);
    PuxObject* resume() { return run(false); }
    // Takes the choice offered at index of the offer order and runs on.
    PuxObject* choose(int32_t index);
    void endChoices();
    void setOverride(PuxString* name);
    bool checkConditions(QuibCommand* command, int32_t recordFlags);
    PuxString* substituteText(PuxString* text);
    float onceExpiry(PuxString* key);

    // Set the failed flag and log "%s(%d) %s" as an error; each returns the error status.
    PuxObject* printError(const char* fileName, int32_t line, const char* text);
    PuxObject* reportError(QuibCommand* command, PuxObject* error);
    PuxObject* reportErrorText(QuibCommand* command, const char* text);

    PuxRef<PuxString> name;
    PuxRef<PuxArray<QuibCommand*>> commands;
    bool failed;
    bool done;
    bool stopped;
    PuxRef<QuibCommand> choiceSlots[QuibChoiceSlotCount];
    int32_t offerOrder[QuibChoiceSlotCount];
    bool init;
    int32_t pc;
    int32_t currentLine;
    bool waitingForTalk;
    bool parrot;
    bool choicesShown;
    int32_t choiceLimit;
    int32_t offeredCount;
    int32_t execThread;
    float pauseEnd;
    PuxRef<PuxString> firstActor;
    PuxRef<PuxString> secondActor;
    PuxRef<PuxString> overrideNode;
    uint8_t trace;

private:
    PuxObject* offerChoice(QuibCommand* command);
};

// The once memories: once key to expiry (game-clock seconds as a float number). The first holds
// "?" and "#" keys for the whole run; the second "^" and "*" keys until the next load.
PuxDictionary* QuibOnceMemory();
PuxDictionary* QuibTempOnceMemory();
void QuibResetChoiceMemory();

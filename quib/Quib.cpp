// The dialogue runner: loading (compiled data from packs, else the source through the compiler),
// labels, the run loop with its per-type rules and waits, offering and choosing choices, the
// conditions with their once memories, text substitution and the six callbacks to the scripts.
#include "quib/Quib.h"

#include "quib/QuibCommand.h"
#include "quib/QuibCompiler.h"
#include "quib/QuibGameScene.h"

#include "sprig/vm/PuxScriptCall.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigScheduler.h"
#include "sprig/vm/SprigString.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Calls a callback by the key the game scene gives for it, else by its name.
void callScripts(PuxScriptCall& call, QuibCallback callback) {
    // Indexed by the callback's integer value, so the order of these names must follow the values
    // of QuibCallback.
    static const char* const names[] = {
        "_receiveQuibSayLine",     "_receiveBeginQuibChoices", "_receiveAddQuibChoice",
        "_receiveShowQuibChoices", "_receiveEndQuibChoices",   "_receiveQuibChoice",
    };
    // The scene's key is used only when it is a string value with non-null text; any other key, or
    // none, falls back to the fixed name above.
    const Sprig::Value* key = QuibRunningGameScene()->callbackKey(callback);
    if (key != nullptr && key->type == Sprig::TypeString && key->string() != nullptr) {
        call.call(*key);
    } else {
        call.call(names[static_cast<int>(callback)]);
    }
}

// Lets a caller pass a freshly built call as a temporary, as in
// callScripts(PuxScriptCall().text(a).text(b), callback).
void callScripts(PuxScriptCall&& call, QuibCallback callback) {
    callScripts(call, callback);
}

// Creates the dictionary in the slot on first use, so both once memories are non-null once fetched
// through their accessors.
PuxDictionary* memory(PuxDictionary*& slot) {
    if (slot == nullptr) slot = PuxNewKept<PuxDictionary>();
    return slot;
}

// Created lazily through memory(); nothing in this file releases either dictionary, only empties
// them.
PuxDictionary* onceMemory = nullptr;
PuxDictionary* tempOnceMemory = nullptr;

PuxObject* okStatus() {
    return PuxErrorFromStatus(PuxStatusOk);
}

// Offered choices form one contiguous range of command types, tested here and again in run's
// default case.
bool isOfferedChoice(int32_t type) {
    return type >= QuibFirstOfferedChoice && type <= QuibLastOfferedChoice;
}

// Runs the source at once on the host's VM; the invalid value without one.
Sprig::Value execute(const char* source, bool quiet, PuxString* unitName, int32_t line) {
    if (PuxSprigHostVM() == nullptr) return Sprig::invalidValue;
    return PuxSprigExecString(nullptr, source, quiet, false, unitName ? unitName->cString() : "", line);
}

// A null string never equals any text.
bool equalsText(PuxString* string, const char* text) {
    return string != nullptr && std::strcmp(string->cString(), text) == 0;
}

} // namespace

PuxDictionary* QuibOnceMemory() {
    return memory(onceMemory);
}

PuxDictionary* QuibTempOnceMemory() {
    return memory(tempOnceMemory);
}

// Empties both memories, so every once condition can pass again.
void QuibResetChoiceMemory() {
    QuibOnceMemory()->removeAllObjects();
    QuibTempOnceMemory()->removeAllObjects();
}

Quib::Quib()
    : failed(false), done(false), stopped(false), init(false), pc(0), currentLine(0), waitingForTalk(false),
      parrot(true), choicesShown(false), choiceLimit(0), offeredCount(0), execThread(0), pauseEnd(0.0f),
      trace(0) {
    // -1 marks an offer position that holds no slot.
    for (int32_t& slot : offerOrder)
        slot = -1;
}

Quib* Quib::load(PuxString* firstActor, PuxString* secondActor, PuxString* dialogueName, PuxObject** error) {
    // Writes below go through error unconditionally, so a null argument is pointed at a local.
    PuxObject* ignored = nullptr;
    if (error == nullptr) error = &ignored;
    *error = nullptr;
    // A null name becomes empty, so the file looked for is ".quib".
    if (dialogueName == nullptr) dialogueName = PuxEmptyString();
    PuxRef<Quib> runner;
    // runner owns the new object while loading, so each early return releases it; the retain on
    // return gives the caller its own count before runner lets go.
    runner.adopt(PuxNewKept<Quib>());
    if (!runner) return nullptr;
    PuxString* fileName = PuxStringWithFormat("%@.quib", dialogueName);

    PuxArray<QuibCommand*>* list = nullptr;
    PuxString* text = nullptr;
    if (PuxResourceExists(fileName)) {
        // With pack files the resource must be compiled data, read with the name's byte length as
        // key; anything else leaves both list and text null and reports "not found".
        if (PuxUsingPackFiles()) {
            PuxObject* loaded = PuxLoadResource(fileName);
            if (loaded != nullptr && loaded->typeId() == PuxTypeData)
                list = QuibCompiler::readCompiled(static_cast<PuxData*>(loaded), dialogueName->length);
        } else {
            text = PuxLoadResourceText(fileName);
        }
    }
    if (list == nullptr && text == nullptr) {
        *error = PuxErrorWithFormat("File '%@' not found.", fileName);
        return nullptr;
    }
    if (text != nullptr) {
        // On a compile failure error holds what the compiler put there.
        list = QuibCompileDialogueSource(text, dialogueName, error);
        if (list == nullptr) return nullptr;
    }

    runner->name = fileName;
    runner->commands = list;
    // The "^" and "*" memory is cleared on each load, so those once conditions last only for one
    // dialogue.
    QuibTempOnceMemory()->removeAllObjects();
    runner->firstActor = firstActor;
    runner->secondActor = secondActor;
    runner->waitingForTalk = false;
    runner->choicesShown = false;
    runner->choiceLimit = 0;
    runner->pc = 0;
    return PuxRetain(runner.get());
}

// Searches from pc to the end, then wraps to the start; example: label at index 4, pc 7, count 10
// misses 7..9, finds 4 in 0..6 and returns 5, so execution continues after the label command.
int32_t Quib::findLabel(PuxString* label) {
    const int32_t count = commands ? commands->count() : 0;
    // Null returns -1 before commands is touched; a null command list gives count 0 and finds
    // nothing.
    if (label == nullptr) return -1;
    // pc is clamped into 0..count so the first pass never reads outside the list.
    const int32_t start = pc < 0 ? 0 : (pc > count ? count : pc);
    for (int32_t pass = 0; pass < 2; pass++) {
        const int32_t from = pass == 0 ? start : 0;
        const int32_t to = pass == 0 ? count : start;
        for (int32_t index = from; index < to; index++) {
            QuibCommand* command = commands->objectAtIndex(index);
            if (command != nullptr && command->type == QuibLabel && command->text &&
                command->text->length == label->length &&
                std::memcmp(command->text->cString(), label->cString(), size_t(label->length)) == 0)
                return index + 1;
        }
    }
    return -1;
}

bool Quib::hasLabel(PuxString* label) {
    return findLabel(label) >= 0;
}

PuxObject* Quib::gotoLabel(PuxString* label) {
    // A null label means the "start" node.
    if (label == nullptr) label = PuxNew<PuxString>("start");
    pc = findLabel(label);
    // pc stays -1 on failure, so a later run returns "pc out of range" rather than running.
    if (pc < 0) return PuxErrorWithFormat("lable %@ not found", label);
    done = false;
    // init is true only for the "init" node; run then reports reaching any label as a missing
    // exit.
    init = equalsText(label, "init");
    return okStatus();
}

PuxObject* Quib::printError(const char* fileName, int32_t line, const char* text) {
    // failed makes every later run return at once.
    failed = true;
    PuxLogError("%s(%d) %s", fileName, line, text);
    return PuxErrorFromStatus(PuxStatusError);
}

PuxObject* Quib::reportError(QuibCommand* command, PuxObject* error) {
    const char* text = "Unknown";
    // Only an error object's message is used; any other object, or one without a message, reports
    // "Unknown".
    if (error != nullptr && error->typeId() == PuxTypeError) {
        auto* status = static_cast<_PuxError_class*>(error);
        if (status->message != nullptr) text = status->message->cString();
    }
    return reportErrorText(command, text);
}

PuxObject* Quib::reportErrorText(QuibCommand* command, const char* text) {
    // Without a command the line last set by run is reported.
    return printError(name ? name->cString() : "", command != nullptr ? command->line : currentLine, text);
}

// The number after the first colon is minutes: "0x" or "#" mark hex, else decimal; "?met:30"
// expires 1800 seconds after now, "?met:#1E" likewise.
float Quib::onceExpiry(PuxString* key) {
    const char* colon = key != nullptr ? std::strchr(key->cString(), ':') : nullptr;
    long long minutes = 0;
    if (colon != nullptr) {
        const char* number = colon + 1;
        if (number[0] == '0' && (number[1] == 'x' || number[1] == 'X'))
            minutes = std::strtoll(number + 2, nullptr, 16);
        else if (number[0] == '#')
            minutes = std::strtoll(number + 1, nullptr, 16);
        else
            minutes = std::strtoll(number, nullptr, 10);
    }
    // No colon, a zero, or text strtoll cannot parse all give 99999 seconds from now.
    const double expiry = minutes != 0 ? PuxGameTime + double(minutes) * 60.0 : PuxGameTime + 99999.0;
    return static_cast<float>(expiry);
}

// Every condition must pass; bit 1 of recordFlags records "?" and "^" keys, bit 2 records "#" and
// "*" keys.
bool Quib::checkConditions(QuibCommand* command, int32_t recordFlags) {
    PuxArray<PuxString*>* conditions = command != nullptr ? command->conditions.get() : nullptr;
    if (conditions == nullptr) return true;
    for (PuxString* condition : *conditions) {
        const char* text = condition->cString();
        // "debug" decides the whole result at once, so conditions after it are never tested.
        if (std::strcmp(text, "debug") == 0) return QuibRunningGameScene()->isDebugMode();
        const char kind = text[0];
        if (kind == '?' || kind == '#' || kind == '^' || kind == '*') {
            PuxDictionary* memory = kind == '?' || kind == '#' ? QuibOnceMemory() : QuibTempOnceMemory();
            PuxObject* stored = memory->objectForKey(condition);
            // A stored expiry still in the future blocks the command.
            if (stored != nullptr && double(stored->floatValue()) > PuxGameTime) return false;
            const bool record = kind == '?' || kind == '^' ? (recordFlags & 1) != 0 : (recordFlags & 2) != 0;
            // Recording happens as each condition passes, so a once key can be stored even when a
            // later condition fails.
            if (record) memory->set(condition, PuxNumberWithFloat(onceExpiry(condition)));
            continue;
        }
        // Other conditions run quietly as "return <condition>"; command is non-null here because
        // conditions came from it.
        PuxString* source = PuxStringWithFormat("return %@", condition);
        const Sprig::Value result = execute(source->cString(), true, name.get(), command->line);
        if (result.type == Sprig::TypeNull) return false;
        if (result.type == Sprig::TypeInt) {
            if (result.intValue() == 0) return false;
        } else if (result.type == Sprig::TypeFloat) {
            // Floats pass only when their magnitude is at least 1: 0.5 fails, and the negated
            // comparison makes NaN fail too.
            if (!(std::fabs(result.floatValue()) >= 1.0f)) return false;
        } else {
            // Any result type besides null, int and float is reported and counts as false.
            reportErrorText(command, PuxStringWithFormat("Exec error: %@", source)->cString());
            return false;
        }
    }
    return true;
}

// Texts starting with '$' are script expressions; text in quotes is a literal; anything else is
// returned unchanged.
PuxString* Quib::substituteText(PuxString* text) {
    if (text == nullptr || text->length == 0) return text;
    const char* characters = text->cString();
    if (characters[0] == '$') {
        PuxString* source = PuxStringWithFormat("return %s", characters + 1);
        const Sprig::Value result = execute(source->cString(), false, name.get(), currentLine);
        if (result.type == Sprig::TypeString && result.payload != 0) {
            const Sprig::String* string = result.string();
            return string->length > 0 ? PuxNew<PuxString>(string->text, string->length) : PuxEmptyString();
        }
        // A number is shown as its value, not as the code that computed it.
        if (result.type == Sprig::TypeInt) return PuxStringWithFormat("%d", result.intValue());
        if (result.type == Sprig::TypeFloat) return PuxStringWithFormat("%g", double(result.floatValue()));
        // A result of any other type shows the source built above, "return " included.
        return source;
    }
    if (characters[0] == '"')
        return text->length >= 2 ? PuxNew<PuxString>(characters + 1, text->length - 2) : PuxEmptyString();
    return text;
}

void Quib::setOverride(PuxString* node) {
    // Null or "off" clears the override; any other name replaces it.
    if (node == nullptr || equalsText(node, "off"))
        overrideNode = nullptr;
    else
        overrideNode = node;
}

void Quib::endChoices() {
    // Nothing happens unless choices were shown.
    if (!choicesShown) return;
    // The scripts' callback may end the dialogue and let the runner go.
    PuxRef<Quib> keep(this);
    // offeredCount is cleared before the callback, and the slots only after it.
    offeredCount = 0;
    callScripts(PuxScriptCall(), QuibCallback::EndChoices);
    choicesShown = false;
    for (PuxRef<QuibCommand>& slot : choiceSlots)
        slot = nullptr;
}

// A null result lets run continue with the next command; a non-null one is returned by run.
PuxObject* Quib::offerChoice(QuibCommand* command) {
    // A limit of 0 means the default of 9.
    if (choiceLimit == 0) choiceLimit = 9;
    const int32_t slot = command->type - 100;
    // Once the limit is reached only slot 8 is still offered; with a limit of 3 a fourth choice is
    // skipped unless it is slot 8.
    if (offeredCount >= choiceLimit && slot != 8) return nullptr;
    // The first test records nothing; once the choice is accepted, the test with flag 2 records
    // its "#" and "*" keys.
    if (!checkConditions(command, 0)) return nullptr;
    if (stopped) return okStatus();
    // An out-of-range slot, a slot already taken, or a full offer order skips the choice silently.
    if (slot < 0 || slot >= QuibChoiceSlotCount || choiceSlots[slot] || offeredCount >= QuibChoiceSlotCount)
        return nullptr;
    choiceSlots[slot] = command;
    // offerOrder maps each offer position to its slot, which choose uses to turn the scripts'
    // index back into a command.
    offerOrder[offeredCount] = slot;
    checkConditions(command, 2);
    PuxString* shown = substituteText(command->text.get());
    if (stopped) return okStatus();
    callScripts(PuxScriptCall()
                    .number(command->type - QuibChoiceBase)
                    .number(offeredCount)
                    .text(shown)
                    .text(command->target.get()),
                QuibCallback::AddChoice);
    if (stopped || QuibRunningGameScene()->isStopped()) return okStatus();
    // The count grows only after the callback returned without a stop, so the next offer gets the
    // next position.
    offeredCount++;
    return nullptr;
}

PuxObject* Quib::run(bool skip) {
    QuibGameScene* scene = QuibRunningGameScene();
    // Shown choices block the run until choose or endChoices clears them.
    if (stopped || failed || choicesShown) return okStatus();
    // Script code runs from here on (conditions, callbacks, exec blocks, the scene's chatting
    // question); it may end the dialogue and let the runner go, so the run holds it, and it
    // stops at the first sign that the dialogue was ended.
    PuxRef<Quib> keep(this);
    if (waitingForTalk && scene->isChatting()) return okStatus();
    // A pause holds until the game clock passes pauseEnd.
    if (pauseEnd != 0.0f && double(pauseEnd) > PuxGameTime) return okStatus();

    for (;;) {
        if (stopped) return okStatus();
        const int32_t count = commands ? commands->count() : 0;
        // Reaching the end of the list finishes the dialogue.
        if (pc >= count) {
            done = true;
            return okStatus();
        }
        if (pc < 0) return PuxErrorWithFormat("pc out of range (%d)", pc);
        if (execThread != 0) {
            // A started exec thread that still exists holds the run; once gone it is forgotten.
            if (PuxSprigFindThread(execThread) != nullptr) return okStatus();
            execThread = 0;
        }
        if (scene->isChatting()) return okStatus();

        // pc is advanced before the command is handled; each wait below steps it back so the same
        // command runs again on the next call.
        PuxRef<QuibCommand> held(commands->objectAtIndex(pc++));
        QuibCommand* command = held.get();
        if (command == nullptr) continue;
        currentLine = command->line;
        PuxString* text = command->text.get();

        if (command->type == QuibIf) {
            // Passing conditions fall through to the next command; failing ones jump to the label
            // in text.
            if (checkConditions(command, 1)) continue;
            const int32_t at = findLabel(text);
            if (at < 0) return reportError(command, PuxErrorWithFormat("Node '%@' not found.", text));
            pc = at;
            continue;
        }
        // Offered choices test their own conditions in offerChoice; any other command with failing
        // conditions is skipped.
        if (!isOfferedChoice(command->type) && !checkConditions(command, 1)) continue;
        if (stopped) return okStatus();
        if (trace != 0 && !skip) PuxLogInfo("%@", command->description());

        switch (command->type) {
        case QuibSayLine:
        case QuibSayExpression: {
            // In skip mode the run stops here with pc already past the line, so it is never
            // spoken.
            if (skip) return okStatus();
            if (scene->isChatting()) {
                pc--;
                waitingForTalk = true;
                return okStatus();
            }
            PuxString* spoken = command->target.get();
            // Only the expression form substitutes its target; a plain line passes it as written.
            if (command->type == QuibSayExpression) spoken = substituteText(spoken);
            if (stopped) return okStatus();
            callScripts(PuxScriptCall().text(text).text(spoken), QuibCallback::SayLine);
            break;
        }
        case QuibWaitForTalking:
            if (skip) return okStatus();
            if (scene->isChatting()) {
                pc--;
                return okStatus();
            }
            break;
        case QuibExit:
            done = true;
            return okStatus();
        case QuibPause:
            if (skip) return okStatus();
            if (scene->isChatting()) {
                pc--;
                return okStatus();
            }
            // Text holds seconds; the run returns now and resumes once the clock passes pauseEnd.
            pauseEnd = static_cast<float>(PuxGameTime + (text != nullptr ? double(text->floatValue()) : 0.0));
            return okStatus();
        case QuibWaitFor:
            if (skip) return okStatus();
            // Either way the run returns; when not chatting the command is used up, costing one
            // call.
            if (scene->isChatting()) pc--;
            return okStatus();
        case QuibExecBlock:
            if (text != nullptr && PuxSprigHostVM() != nullptr) {
                // The run waits at the top of the loop until this thread ends.
                execThread = PuxSprigStartString(text->cString(), false, false, name ? name->cString() : "",
                                                 command->line);
                if (stopped) return okStatus();
            }
            break;
        case QuibLabel:
            if (init) return reportErrorText(command, "Missing ->exit on === init ===");
            break;
        case QuibGoto: {
            if (equalsText(text, "exit")) {
                // Exit waits for a running exec thread before finishing.
                if (execThread != 0) {
                    pc--;
                    return okStatus();
                }
                done = true;
                return okStatus();
            }
            const int32_t at = findLabel(text);
            if (at < 0) return reportError(command, PuxErrorWithFormat("Node '%@' not found.", text));
            pc = at;
            break;
        }
        case QuibShowChoices:
            if (skip) return okStatus();
            // With nothing offered the run goes on past the show.
            if (offeredCount == 0) break;
            callScripts(PuxScriptCall(), QuibCallback::ShowChoices);
            choicesShown = true;
            // The limit set for this group is reset, so the next group starts at the default.
            choiceLimit = 0;
            return okStatus();
        case QuibStartChoices:
            if (skip) return okStatus();
            if (scene->isChatting()) {
                pc--;
                waitingForTalk = true;
                return okStatus();
            }
            // A new group starts with an empty offer order.
            offeredCount = 0;
            for (int32_t& slot : offerOrder)
                slot = -1;
            callScripts(PuxScriptCall(), QuibCallback::BeginChoices);
            break;
        // Ends this call with pc past the command.
        case QuibShutUp:
            return okStatus();
        case QuibParrot:
            // Only "off" in any case turns parrot off; null or any other text turns it on.
            parrot = !(text != nullptr && strcasecmp(text->cString(), "off") == 0);
            return okStatus();
        case QuibChoiceLimit:
            if (skip) return okStatus();
            // A missing text, or a value of 0, restores the default limit in offerChoice.
            choiceLimit = text != nullptr ? text->intValue() : 0;
            return okStatus();
        case QuibOverride:
            setOverride(text);
            break;
        default:
            if (isOfferedChoice(command->type)) {
                // A non-null result from offerChoice ends the run with that result.
                if (PuxObject* stop = offerChoice(command)) return stop;
            }
            break;
        }
    }
}

PuxObject* Quib::choose(int32_t index) {
    // index is a position in the offer order, not a slot number.
    if (index < 0 || index >= offeredCount)
        return PuxErrorWithCode(QuibChoiceOutOfRange, "choice %d out of range", index);
    const int32_t slot = offerOrder[index];
    if (slot < 0 || slot >= QuibChoiceSlotCount || !choiceSlots[slot])
        return PuxErrorWithCode(QuibChoiceOutOfRange, "choice %d out of range", slot);
    PuxRef<QuibCommand> command = choiceSlots[slot];
    const int32_t at = findLabel(command->target.get());
    if (at < 0)
        return reportError(command.get(), PuxErrorWithFormat("Node '%@' not found.", command->target.get()));
    // pc moves to the target before the callbacks, so resume continues from there.
    pc = at;
    // As in run: the scripts may end the dialogue and let the runner go at any callback.
    PuxRef<Quib> keep(this);
    // The chosen command records its "?" and "^" keys; its result is not needed.
    checkConditions(command.get(), 1);
    PuxString* shown = substituteText(command->text.get());
    if (stopped) return okStatus();
    callScripts(PuxScriptCall().number(slot).text(shown), QuibCallback::Choice);
    if (stopped) return okStatus();
    // Choices close and the run resumes only when no callback stopped the dialogue.
    endChoices();
    return resume();
}

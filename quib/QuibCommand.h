// QuibCommand: one command of a compiled dialogue (a spoken line, a choice, a label, a jump, a
// wait, Sprig code or a branch), its debug description, and its record in the compiled form.
// The compiler (QuibCompiler.h) makes them, the runner (Quib.h) executes them.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstdint>

class PuxData;
class PuxString;
template <class T>
class PuxArray;

// Command types. A choice numbered n (0-9) has the type QuibChoiceBase + n.
enum : int32_t {
    QuibSayLine = 1,
    QuibSayExpression = 2,
    QuibWaitForTalking = 3,
    QuibExit = 4,
    QuibPause = 5,
    QuibWaitFor = 7,
    QuibExecBlock = 8,
    QuibLabel = 9,
    QuibGoto = 10,
    QuibShowChoices = 11,
    QuibStartChoices = 12,
    QuibShutUp = 14,
    QuibParrot = 15,
    QuibChoiceLimit = 16,
    QuibOverride = 17,
    QuibIf = 19,
    QuibChoiceBase = 99,
    QuibFirstOfferedChoice = 100,
    QuibLastOfferedChoice = 150,
};

class QuibCommand : public PuxObject {
public:
    QuibCommand(int32_t line, int32_t type, PuxString* text, PuxString* target,
                PuxArray<PuxString*>* conditions, int32_t value);
    QuibCommand(int32_t line, int32_t type, PuxString* text, PuxArray<PuxString*>* conditions, int32_t value);

    const char* className() override { return "QuibCommand"; }
    // The command as the runner's trace shows it: "( say bob: "hi"  )", "[1 Yes -> yes )", ...
    PuxString* description() override;

    // The record at position; position moves behind it. Null at the end of the list (a type
    // byte of 0, which is consumed) and for a record that the data cannot hold or whose
    // condition indexes do not resolve in the string table; malformed tells the two apart.
    static QuibCommand* read(PuxData* data, uint32_t* position, bool* malformed);
    // Appends the command's record, interning its strings in the string table; a command of type
    // 0 writes nothing. False when the data could not grow.
    bool write(PuxData* data);

    int32_t type;
    int32_t line;
    int32_t value;
    PuxRef<PuxString> text;
    PuxRef<PuxString> target;
    PuxRef<PuxArray<PuxString*>> conditions;
};

// "" for no array or one of a length other than 1 or 2, "[a]" for one condition, "[a] [b]" for two.
PuxString* QuibConditionsText(PuxArray<PuxString*>* conditions);

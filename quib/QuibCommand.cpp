// QuibCommand: construction, the debug description of each command type, and one command's
// record in the compiled form (QuibCompiledData.h), read with every field bounded by the data.
#include "quib/QuibCommand.h"

#include "quib/QuibCompiledData.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

QuibCommand::QuibCommand(int32_t line, int32_t type, PuxString* text, PuxString* target,
                         PuxArray<PuxString*>* conditions, int32_t value)
    : type(type), line(line), value(value), text(text), target(target), conditions(conditions) {}

// The same as the full constructor with a null target.
QuibCommand::QuibCommand(int32_t line, int32_t type, PuxString* text, PuxArray<PuxString*>* conditions,
                         int32_t value)
    : QuibCommand(line, type, text, nullptr, conditions, value) {}

// Only one or two conditions are shown; none, or three and more, give an empty text.
PuxString* QuibConditionsText(PuxArray<PuxString*>* conditions) {
    const int32_t count = conditions != nullptr ? conditions->count() : 0;
    if (count == 1) return PuxStringWithFormat("[%@]", conditions->objectAtIndex(0));
    if (count == 2)
        return PuxStringWithFormat("[%@] [%@]", conditions->objectAtIndex(0), conditions->objectAtIndex(1));
    return PuxEmptyString();
}

// The text that run logs for each command when trace is set.
PuxString* QuibCommand::description() {
    PuxString* conditionsText = QuibConditionsText(conditions.get());
    PuxString* textValue = text.get();
    switch (type) {
    case QuibSayLine:
        return PuxStringWithFormat("( say %@: \"%@\" %@ )", textValue, target.get(), conditionsText);
    case QuibSayExpression:
        return PuxStringWithFormat("( say %@: %@ %@ )", textValue, target.get(), conditionsText);
    case QuibWaitForTalking:
        return PuxStringWithFormat("( waitfortalking %@ )", conditionsText);
    case QuibExit:
        return PuxStringWithFormat("( exit %@ )", conditionsText);
    case QuibPause:
        return PuxStringWithFormat("( pause %@ )", textValue);
    case QuibWaitFor:
        return PuxStringWithFormat("( waitfor @ %@ )", textValue);
    case QuibExecBlock:
        return PuxStringWithFormat("( exec block %@ )", conditionsText);
    case QuibLabel:
        return PuxStringWithFormat("( === %@ === )", textValue);
    case QuibGoto:
        return PuxStringWithFormat("( -> %@ %@ )", textValue, conditionsText);
    case QuibShowChoices:
        return PuxStringWithFormat("( showchoices )");
    case QuibStartChoices:
        return PuxStringWithFormat("( startchoices )");
    case QuibShutUp:
        return PuxStringWithFormat("( shutup %@ )", conditionsText);
    case QuibParrot:
        return PuxStringWithFormat("( parrot %@ %@ )", textValue, conditionsText);
    case QuibChoiceLimit:
        return PuxStringWithFormat("( choicelimit %@ %@ )", textValue, conditionsText);
    case QuibOverride:
        return PuxStringWithFormat("( override %@ %@ )", textValue, conditionsText);
    case QuibIf:
        return PuxStringWithFormat("( if %@ -> %@ )", conditionsText, textValue);
    default:
        // An offered choice shows its number as type minus QuibChoiceBase.
        if (type >= QuibFirstOfferedChoice && type <= QuibLastOfferedChoice)
            return PuxStringWithFormat("[%d %@ -> %@ %@)", type - QuibChoiceBase, textValue, target.get(),
                                       conditionsText);
        return PuxStringWithFormat("( unknown command )");
    }
}

namespace {

// Reads the 32-bit word at position and moves past it; false when the data cannot hold it.
bool readWord(PuxData* data, uint32_t* position, uint32_t* word) {
    // The sum is taken in 64 bits so a position near the top of the 32-bit range cannot wrap past
    // the check.
    if (static_cast<uint64_t>(*position) + 4 > data->length) return false;
    *word = data->readUInt32At(*position);
    *position += 4;
    return true;
}

// A negative result from the append means failure.
bool appendWord(PuxData* data, uint32_t word) {
    return data->appendUInt32(word) >= 0;
}

} // namespace

// A record is a type byte, line word, value word, condition count byte, that many string-index
// words, then text and target index words; a type byte of 0 ends the list and returns null with
// malformed false.
QuibCommand* QuibCommand::read(PuxData* data, uint32_t* position, bool* malformed) {
    *malformed = false;
    // The list must end with its 0 byte: running off the data is a malformed list, not its end.
    if (*position >= data->length) {
        *malformed = true;
        return nullptr;
    }
    const uint8_t typeByte = data->bytes[(*position)++];
    if (typeByte == 0) return nullptr;
    uint32_t lineWord = 0;
    uint32_t valueWord = 0;
    // A byte must remain after the two words for the condition count.
    if (!readWord(data, position, &lineWord) || !readWord(data, position, &valueWord) ||
        *position >= data->length) {
        *malformed = true;
        return nullptr;
    }
    const uint32_t conditionCount = data->bytes[(*position)++];
    // The condition indexes and the two string indexes must all lie inside the data.
    if (static_cast<uint64_t>(*position) + 4 * static_cast<uint64_t>(conditionCount) + 8 > data->length) {
        *malformed = true;
        return nullptr;
    }
    PuxArray<PuxString*>* conditionArray = nullptr;
    if (conditionCount > 0) {
        conditionArray = PuxNew<PuxArray<PuxString*>>();
        for (uint32_t index = 0; index < conditionCount; index++) {
            uint32_t word = 0;
            readWord(data, position, &word);
            // A dropped condition would make a guarded command unconditional.
            PuxString* condition = QuibStringAt(static_cast<int32_t>(word));
            if (condition == nullptr) {
                *malformed = true;
                return nullptr;
            }
            conditionArray->addObject(condition);
        }
    }
    uint32_t textIndex = 0;
    uint32_t targetIndex = 0;
    readWord(data, position, &textIndex);
    readWord(data, position, &targetIndex);
    // Text and target are passed on as QuibStringAt returns them, without the check applied to
    // conditions.
    return PuxNew<QuibCommand>(static_cast<int32_t>(lineWord), static_cast<int32_t>(typeByte),
                               QuibStringAt(static_cast<int32_t>(textIndex)),
                               QuibStringAt(static_cast<int32_t>(targetIndex)), conditionArray,
                               static_cast<int32_t>(valueWord));
}

// Writes the layout read expects; type 0 writes nothing, since a 0 byte marks the end of the list.
bool QuibCommand::write(PuxData* data) {
    if (type == 0) return true;
    const int32_t count = conditions ? conditions->count() : 0;
    // Type and condition count take one byte each, so both must stay below 256 to read back the
    // same.
    if (data->appendByte(static_cast<uint8_t>(type)) < 0 || !appendWord(data, static_cast<uint32_t>(line)) ||
        !appendWord(data, static_cast<uint32_t>(value)) || data->appendByte(static_cast<uint8_t>(count)) < 0)
        return false;
    for (int32_t index = 0; index < count; index++) {
        // Strings are stored as indexes from QuibInternString, which read turns back into strings
        // through QuibStringAt.
        if (!appendWord(data, static_cast<uint32_t>(QuibInternString(conditions->objectAtIndex(index)))))
            return false;
    }
    return appendWord(data, static_cast<uint32_t>(QuibInternString(text.get()))) &&
           appendWord(data, static_cast<uint32_t>(QuibInternString(target.get())));
}

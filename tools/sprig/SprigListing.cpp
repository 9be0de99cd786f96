// The opcode listing: records are read with the VM's unit reader into prototypes (their strings
// interned into a table of the listing's own), and each instruction word is decoded by the
// instruction set's packing rules.
#include "SprigListing.h"

#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigUnitReader.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <string>

namespace SprigTool {

namespace {

// Makes a string table current for the listing and puts the previous one back.
class ListingStrings {
public:
    // The constructor reads the current table before installing this one, and the destructor puts
    // that table back, so any strings interned while the listing reads records land in the
    // listing's own table and nowhere else.
    ListingStrings() : previous(Sprig::currentStringTable()) { Sprig::setCurrentStringTable(&table); }
    ~ListingStrings() { Sprig::setCurrentStringTable(previous); }
    ListingStrings(const ListingStrings&) = delete;
    ListingStrings& operator=(const ListingStrings&) = delete;

private:
    Sprig::StringTable table;
    Sprig::StringTable* previous;
};

// Escapes a quote or backslash with a backslash, a newline as \n, and other control bytes and 127
// as two hex digits. A tab (byte 9) becomes \x09. Bytes from 128 up are copied unchanged, so
// multibyte text passes through.
std::string quoted(const Sprig::String* string) {
    std::string out = "\"";
    for (int32_t index = 0; index < string->length; index++) {
        const unsigned char character = static_cast<unsigned char>(string->text[index]);
        if (character == '"' || character == '\\') {
            out += '\\';
            out += char(character);
        } else if (character == '\n') {
            out += "\\n";
        } else if (character < 32 || character == 127) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", character);
            out += escaped;
        } else {
            out += char(character);
        }
    }
    return out + "\"";
}

// Ints print in decimal, and floats with %g plus an f suffix, so 0.5 gives "0.5f" and 3.0 gives
// "3f". A string value with no string object shows as "(null string)", and every other type shows
// as "null".
std::string constantText(const Sprig::Value& value) {
    char number[64];
    switch (value.type) {
    case Sprig::TypeInt:
        std::snprintf(number, sizeof number, "%d", value.intValue());
        return number;
    case Sprig::TypeFloat:
        std::snprintf(number, sizeof number, "%gf", double(value.floatValue()));
        return number;
    case Sprig::TypeString:
        return value.string() != nullptr ? quoted(value.string()) : "(null string)";
    default:
        return "null";
    }
}

// Gives printf a valid pointer when the prototype has no source string.
const char* text(const Sprig::String* string) {
    return string != nullptr ? string->text : "";
}

// The line of the instruction, from the prototype's line runs; 0 when none covers it.
int32_t lineOf(const Sprig::FunctionProto& function, int32_t index) {
    // The loop is bounded by both lineCount and the vector's size, so a count larger than the
    // records read cannot index past them. Runs are half-open: first 4, end 7 covers instructions
    // 4, 5 and 6. The first run that covers the index wins.
    for (int32_t run = 0; run < function.lineCount && run < int32_t(function.lineRecords.size()); run++) {
        const Sprig::LineRecord& record = function.lineRecords[size_t(run)];
        if (index >= record.first && index < record.end) return record.line;
    }
    return 0;
}

// Relies on the plain jumps sitting together from OP_JUMP to OP_JUMP_TOPFALSE in the opcode
// numbering. The two iterate opcodes also carry a jump offset.
bool isJump(uint32_t opcode) {
    return opcode == Sprig::OP_ITERATE || opcode == Sprig::OP_ITERATEKV ||
           (opcode >= Sprig::OP_JUMP && opcode <= Sprig::OP_JUMP_TOPFALSE);
}

// Opcodes whose first operand indexes the constant pool.
bool namesConstant(uint32_t opcode) {
    switch (opcode) {
    case Sprig::OP_PUSH_CONST:
    case Sprig::OP_PUSH_GLOBAL:
    case Sprig::OP_PUSH_FUNCTION:
    case Sprig::OP_PUSH_VAR:
    case Sprig::OP_PUSH_GLOBALREF:
    case Sprig::OP_PUSH_VARREF:
    case Sprig::OP_STORE_VAR:
    case Sprig::OP_STORE_ROOT:
    case Sprig::OP_NEW_SLOT:
    case Sprig::OP_NEW_THIS_SLOT:
    case Sprig::OP_DELETE_SLOT:
        return true;
    default:
        return false;
    }
}

std::string instructionText(const Sprig::FunctionProto& function, int32_t index, uint32_t word) {
    const uint32_t opcode = Sprig::Instruction::opcode(word);
    const uint32_t first = Sprig::Instruction::operand1(word);
    const uint32_t second = Sprig::Instruction::operand2(word);
    // The name is looked up from the whole word, not from the opcode extracted above.
    std::string out = Sprig::opcodeName(word);
    char operands[96];
    // An unknown math code prints as its number instead of a name.
    if (opcode == Sprig::OP_MATH) {
        const char* name = Sprig::mathCodeName(int32_t(first));
        out += " ";
        out += name != nullptr ? name : std::to_string(first);
    } else if (opcode == Sprig::OP_CALL_NATIVE || opcode == Sprig::OP_FCALL_NATIVE) {
        // For native calls the native's index comes from its own field of the word, and the first
        // operand is the argument count.
        std::snprintf(operands, sizeof operands, " native %u, %u arguments",
                      Sprig::Instruction::nativeIndex(word), first);
        out += operands;
    } else if (isJump(opcode)) {
        // Offsets count from the next instruction. At index 10 with an offset of -4 the target is
        // 10 + 1 - 4 = 7, printed as "-> 0007". The iterate opcodes also print their first operand
        // before the arrow.
        const int32_t target = index + 1 + Sprig::Instruction::jumpOffset(word);
        if (opcode == Sprig::OP_ITERATE || opcode == Sprig::OP_ITERATEKV) {
            std::snprintf(operands, sizeof operands, " %u -> %04d", first, target);
        } else {
            std::snprintf(operands, sizeof operands, " -> %04d", target);
        }
        out += operands;
    } else {
        // Opcodes under the Operand1 and Pop rules show one operand, Operand1And2 shows two, and
        // any other rule shows none.
        switch (Sprig::packingRule(opcode)) {
        case Sprig::PackingRule::Operand1:
        case Sprig::PackingRule::Pop:
            out += " " + std::to_string(first);
            break;
        case Sprig::PackingRule::Operand1And2:
            std::snprintf(operands, sizeof operands, " %u, %u", first, second);
            out += operands;
            break;
        default:
            break;
        }
        // The constant is shown as a trailing remark only when the operand falls inside this
        // prototype's pool.
        if (namesConstant(opcode) && int32_t(first) < int32_t(function.constants.size())) {
            out += "  ; " + constantText(function.constants[first]);
        }
    }
    return out;
}

// Prints a header, then the parameter and local counts, then every constant, then one line per
// instruction word. Each instruction line holds a four-digit index, its source line (0 when no run
// covers it) and the decoded text.
void printFunction(const Sprig::FunctionProto& function, std::FILE* out) {
    std::fprintf(out, "function %s  guid %s  source \"%s\"\n", function.nameText(),
                 function.guid != nullptr ? function.guid->cString() : "", text(function.source));
    std::fprintf(out, "  parameters %d (defaults %d)  locals %d  upvalues %s\n", function.parameterCount,
                 function.defaultCount, function.localCount, function.usesUpvalues != 0 ? "yes" : "no");
    for (size_t index = 0; index < function.constants.size(); index++)
        std::fprintf(out, "  .const %zu %s\n", index, constantText(function.constants[index]).c_str());
    for (size_t index = 0; index < function.code.size(); index++) {
        const int32_t position = int32_t(index);
        std::fprintf(out, "  %04d  %5d  %s\n", position, lineOf(function, position),
                     instructionText(function, position, function.code[index]).c_str());
    }
}

} // namespace

// Each call to readFunctionRecord advances position past the record it read, so records are listed
// in file order until one reports itself last.
bool printListing(PuxData* unit, std::FILE* out) {
    ListingStrings strings;
    uint32_t position = 0;
    for (;;) {
        // Released before the listing's string table goes, since it holds strings of that table.
        Sprig::FunctionProto* function = PuxNewKept<Sprig::FunctionProto>(nullptr);
        const int32_t result = Sprig::readFunctionRecord(function, unit, &position);
        // A bad record is not printed, since it was only partly read.
        if (result != Sprig::UnitRecordBad) printFunction(*function, out);
        PuxRelease(function);
        if (result == Sprig::UnitRecordBad) {
            // The offset reported is where the reader stopped in the damaged record.
            std::fprintf(stderr, "sprig: the unit is damaged at byte %u\n", position);
            return false;
        }
        if (result == Sprig::UnitRecordLast) return true;
        // Separates functions with a blank line. None follows the last one.
        std::fprintf(out, "\n");
    }
}

} // namespace SprigTool

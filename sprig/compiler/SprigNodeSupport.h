// What the syntax-tree nodes need of the running compile: the line a new node records, label
// names drawn from the compiler's label counter, and compile errors reported either at the token
// being read (while parsing) or at the line of the node that emits (after parsing).
#pragma once

#include <cstdint>

class PuxString;

namespace Sprig {

// The token line of the running compile, -1 outside one.
int32_t currentNodeLine();

// The next value of the running compiler's label counter (increased before each use).
int32_t newLabelNumber();
// A label name: the format (one %d conversion, such as "$land%06d:") applied to the next value of
// the label counter. The trailing colon is part of the name.
PuxString* newLabelName(const char* format);

// A new autoreleased string of the printf-formatted text ("%@" is not supported). The compiler
// makes one for nearly every opcode (labels, listing comments), so a short text is formatted on
// the stack and the string holds just its bytes.
PuxString* shortStringWithFormat(const char* format, ...);
// The listing text of a string constant: the text in double quotes.
PuxString* quotedText(PuxString* text);

// Ends the running compile with the formatted message (the engine formatter, "%@" included) at
// the current token line. Outside a compile the message is only logged and the call returns.
void nodeError(const char* format, ...);
// The same for an error found while emitting: the compiler's token line becomes the node's line
// first, so that the message names the line of the node that reports it.
void nodeErrorAtLine(int32_t line, const char* format, ...);

} // namespace Sprig

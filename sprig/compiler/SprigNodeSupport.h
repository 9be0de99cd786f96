// What the syntax-tree nodes need of the running compile: the line a new node records, label
// names drawn from the compiler's label counter, compile errors reported either at the token
// being read (while parsing) or at the line of the node that emits (after parsing), and the
// checks every new node passes (it was allocated, it is not nested too deeply).
#pragma once

#include "sprig/compiler/SprigOutOfMemory.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

class PuxString;

namespace Sprig {

// The token line of the running compile, -1 outside one.
int32_t currentNodeLine();

// How deep syntax-tree nodes may nest. An operand in its operator, an element in its literal, a
// statement in its block or loop and a function literal's body each add a level, so a left-deep
// chain such as a + b + c adds one per term. Every walk over the tree (emission, release)
// recurses once per level: the limit bounds the machine stack any text can take, far beyond what
// a script needs.
constexpr int32_t NestingLimit = 10000;

// One more than the deepest of the depths: the depth of a node over children of those depths.
int32_t depthAbove(std::initializer_list<int32_t> depths);
// Ends the running compile with "Nesting too deep: more than %d levels" at the current token
// line when the depth is beyond NestingLimit.
void checkNesting(int32_t depth);
// A node a factory has just made: null is the out-of-memory failure, and the node's depth must
// pass checkNesting. The node is already autoreleased, so ending the compile here loses nothing.
template <class Node>
Node* madeNode(Node* node) {
    checkNesting(required(node)->depth);
    return node;
}

// The next value of the running compiler's label counter (increased before each use).
int32_t newLabelNumber();
// A label name: the format (one %d conversion, such as "$land%06d:") applied to the next value of
// the label counter. The trailing colon is part of the name.
PuxString* newLabelName(const char* format);

// The formats that the compiler writes most (label names, constant comments) are literal text
// around at most one "%d" or "%0Nd" (N a digit from 1 to 9); they are formatted by hand, with
// the same bytes as the C library's printf.
struct IntegerFormat {
    const char* prefix; // the text before the number, or the whole format
    std::size_t prefixLength;
    int32_t width; // the zero-padded width, 0 for none
    bool hasNumber;
    const char* suffix; // the text after the number; null without one
};
// False for any other format ("%%" included): those go through the C library.
bool parseIntegerFormat(const char* format, IntegerFormat* shape);
// Writes the text and a NUL; returns its length, or -1 when it would not fit in the capacity.
int formatInteger(const IntegerFormat& shape, int value, char* out, std::size_t capacity);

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

// XML in two layers: KZXMLTokenizer, a byte-at-a-time state machine over the caller's buffer of
// open names that allocates nothing, and KZXMLParse, which drives it over a whole string and
// builds a tree of KZXMLElement objects (name, attributes, children that are elements or text).
#pragma once

#include <cstdint>

struct KZClass;
struct KZString;
struct KZXMLElement;

// What KZXMLTokenizerScanByte answers: 0 when a byte has nothing to report, else an event or an
// error. After an error the tokenizer is not fed again.
enum : int32_t {
    KZXMLEventElementStart = 1,   // element points to the complete name
    KZXMLEventContent = 2,        // data holds 1 to 4 bytes of text
    KZXMLEventElementEnd = 3,     // element points to the parent's name (empty after the root)
    KZXMLEventAttributeStart = 4, // attribute points to the complete name
    KZXMLEventAttributeValue = 5, // data holds the next bytes of the value
    KZXMLEventAttributeEnd = 6,   // attribute still points to the name
    KZXMLEventPIStart = 7,        // target points to the complete target name
    KZXMLEventPIContent = 8,      // data holds 1 or 2 bytes
    KZXMLEventPIEnd = 9,
    KZXMLErrorSyntax = -1,
    KZXMLErrorStackFull = -2,
    KZXMLErrorTagMismatch = -3,
    KZXMLErrorReference = -4,
    KZXMLErrorIncomplete = -5, // from KZXMLTokenizerEndOfDocument only
};

// The tokenizer's state, owned by the caller together with its stack buffer. The stack holds
// NUL-separated names (open elements, the current attribute, the current PI target) above one
// leading NUL that serves as the empty name.
struct KZXMLTokenizer {
    char* element;   // innermost open element's name; advances over it while a closing tag is read
    char data[8];    // NUL-terminated bytes of the current event; a reference's characters
    char* attribute; // current attribute name
    char* target;    // current processing-instruction target
    uint64_t column; // byte position in the current line, from 1
    uint64_t total;  // bytes consumed
    uint32_t line;   // from 1
    int32_t state;
    char* stack;
    uint64_t stackSize;
    uint64_t stackLength; // bytes in use
    uint32_t referenceLength;
    uint32_t quote;      // the quote byte that opened the current quoted value
    uint32_t nextState;  // after a literal, a comment, a quoted skip or a processing instruction
    uint32_t skipByte;   // a line feed right after a carriage return, else 0
    const char* literal; // the rest of a literal being matched
};

// Clears the state and takes the buffer, whose first byte becomes the empty name.
void KZXMLTokenizerInit(KZXMLTokenizer* tokenizer, char* stack, uint64_t stackSize);
// An event, 0 or an error (see above).
int32_t KZXMLTokenizerScanByte(KZXMLTokenizer* tokenizer, uint8_t byte);
// 0 once the root element has closed, else KZXMLErrorIncomplete.
int32_t KZXMLTokenizerEndOfDocument(KZXMLTokenizer* tokenizer);

KZClass* KZXMLElementClass();

// The autoreleased root element, or NULL: an empty or NULL text silently, a malformed document
// with a report on the error channel naming the line and the character. The options are not
// interpreted (pass 0). Starts with a 16,384-byte stack and doubles it each time it fills.
KZXMLElement* KZXMLParse(KZString* text, uint32_t options);
KZXMLElement* KZXMLParseWithStackSize(KZString* text, uint32_t options, uint64_t stackSize);

// Borrowed: the name (a KZString), the attributes (a mutable dictionary from name to
// KZMutableString value) and the children in document order (a mutable list of KZXMLElements
// and KZMutableStrings holding runs of text). NULL for NULL.
KZString* KZXMLElementGetName(KZXMLElement* element);
void* KZXMLElementGetAttributes(KZXMLElement* element);
void* KZXMLElementGetElements(KZXMLElement* element);
// The tree as indented text, two spaces a level: "<name a=\"v\">", the children, "</name>", one
// a line; nothing escaped. An autoreleased KZMutableString, NULL for NULL.
KZString* KZXMLElementGetDescription(KZXMLElement* element);

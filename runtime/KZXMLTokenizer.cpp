// The XML tokenizer: one state per position in the grammar, fed a byte at a time. Names live on
// the caller's stack buffer, so the tokenizer allocates nothing and a document that outgrows the
// buffer is reported (stack full) for the caller to retry with a larger one.
#include "runtime/KZXML.h"

#include <cstring>

namespace {

// One value per position in the grammar. The state field holds one of these, and nextState holds
// the one to resume after Literal, Quoted, a comment or a processing instruction. Start is 0, the
// value the cleared state already has.
enum State : int32_t {
    Start,
    Misc,
    LtStart,
    PIOrDecl,
    PIX,
    PIXm,
    PIXml,
    Decl,
    VersionEq,
    VersionQuote,
    VersionDigit,
    VersionDigits,
    DeclAfterVersion,
    DeclOptions,
    EncodingEq,
    EncodingQuote,
    EncodingFirst,
    EncodingName,
    DeclAfterEncoding,
    DeclStandalone,
    StandaloneEq,
    StandaloneQuote,
    StandaloneValue,
    StandaloneClose,
    DeclTail,
    DeclEnd,
    Prolog,
    LtProlog,
    BangProlog,
    Doctype,
    Quoted,
    DoctypeLt,
    DoctypeBang,
    DoctypeDecl,
    ElementName,
    InTag,
    AttributeName,
    AttributeEq,
    AttributeQuote,
    AttributeValue,
    AttributeReference,
    AfterAttribute,
    EmptyTag,
    Content,
    ContentReference,
    LtContent,
    BangContent,
    CData,
    CData1,
    CData2,
    EndTagFirst,
    EndTagName,
    EndTagSpace,
    AfterRoot,
    LtAfterRoot,
    Comment0,
    Comment1,
    Comment,
    CommentDash,
    CommentEnd,
    PIFirst,
    PITarget,
    PIContent,
    PIQuestion,
    PIEnd,
    Literal,
};

// The answer for a byte with nothing to report. It sits between the positive events and the
// negative errors.
constexpr int32_t Nothing = 0;
// The data buffer is 8 bytes, so a reference may collect at most 7 characters before its
// terminating NUL. For example, "&#x1F600;" collects "#x1F600", exactly 7.
constexpr int32_t MaximumReferenceLength = 7;

// Carriage returns never reach the states, because KZXMLTokenizerScanByte turns them into '\n'.
bool isWhitespace(uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\n';
}

bool isLetter(uint8_t byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

bool isDigit(uint8_t byte) {
    return byte >= '0' && byte <= '9';
}

// Any byte from 128 up is accepted, so UTF-8 names pass through byte by byte without being
// decoded.
bool isNameStart(uint8_t byte) {
    return isLetter(byte) || byte == ':' || byte == '_' || byte >= 128;
}

bool isNameByte(uint8_t byte) {
    return isNameStart(byte) || byte == '-' || byte == '.' || isDigit(byte);
}

bool isQuote(uint8_t byte) {
    return byte == '"' || byte == '\'';
}

// Returns -1 for any byte that is not a hex digit, in either letter case.
int hexValue(uint8_t byte) {
    if (isDigit(byte)) return byte - '0';
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    return -1;
}

// The name on top of the stack starts after the NUL that ends the name below it.
char* topNameStart(KZXMLTokenizer* tokenizer) {
    // Example: the stack "\0root\0a\0" has stackLength 8. Index starts at 7, steps back to 6
    // because stack[6] is 'a', then stops because stack[5] is NUL, so the top name starts at
    // stack+6. With only the base NUL, the result is the stack itself.
    uint64_t index = tokenizer->stackLength - 1; // the top name's NUL
    while (index > 0 && tokenizer->stack[index - 1] != 0)
        --index;
    return tokenizer->stack + index;
}

// Starts a new name with its first byte; NULL when the stack is full.
char* pushName(KZXMLTokenizer* tokenizer, uint8_t byte) {
    // Succeeds only while stackLength + 2 < stackSize. The name and its NUL take two bytes.
    if (tokenizer->stackLength + 2 >= tokenizer->stackSize) return nullptr;
    char* name = tokenizer->stack + tokenizer->stackLength;
    name[0] = static_cast<char>(byte);
    name[1] = 0;
    tokenizer->stackLength += 2;
    return name;
}

// The top name's NUL is overwritten with the byte and a new NUL is written after it, so this only
// extends the name that is last on the stack.
bool appendToName(KZXMLTokenizer* tokenizer, uint8_t byte) {
    if (tokenizer->stackLength + 1 >= tokenizer->stackSize) return false;
    tokenizer->stack[tokenizer->stackLength - 1] = static_cast<char>(byte);
    tokenizer->stack[tokenizer->stackLength] = 0;
    tokenizer->stackLength += 1;
    return true;
}

// The stack length moves back to the start of the top name; the bytes stay, so a popped
// attribute name can still be read for its end event.
void popName(KZXMLTokenizer* tokenizer) {
    tokenizer->stackLength = static_cast<uint64_t>(topNameStart(tokenizer) - tokenizer->stack);
}

// After an element's name is popped, the element pointer goes to its parent's, or to the empty
// name at the stack base.
void popElement(KZXMLTokenizer* tokenizer) {
    popName(tokenizer);
    // The innermost remaining element's name is again the top, because attributes and PI targets
    // are popped before their element closes.
    tokenizer->element = tokenizer->stackLength > 1 ? topNameStart(tokenizer) : tokenizer->stack;
}

// True when only the base NUL, the empty name, is in use.
bool stackIsEmpty(const KZXMLTokenizer* tokenizer) {
    return tokenizer->stackLength <= 1;
}

// The caller has already consumed the keyword's first byte, so text holds the rest. The Literal
// state matches it one byte at a time and then switches to then.
int32_t matchLiteral(KZXMLTokenizer* tokenizer, const char* text, int32_t then) {
    tokenizer->literal = text;
    tokenizer->nextState = static_cast<uint32_t>(then);
    tokenizer->state = Literal;
    return Nothing;
}

// Callers pass at most 2 bytes, which leaves room in data for the NUL.
void setData(KZXMLTokenizer* tokenizer, const char* bytes, size_t length) {
    std::memcpy(tokenizer->data, bytes, length);
    tokenizer->data[length] = 0;
}

void setDataByte(KZXMLTokenizer* tokenizer, uint8_t byte) {
    tokenizer->data[0] = static_cast<char>(byte);
    tokenizer->data[1] = 0;
}

// Text starts with '#'. Only a lowercase 'x' after it selects hex. "#60" and "#x3C" both give 60.
// An empty number or a stray digit gives 0, which decodeReference rejects. Seven characters at
// most cannot overflow 32 bits.
uint32_t numberOfReference(const char* text) {
    int base = 10;
    const char* digits = text + 1;
    if (text[1] == 'x') {
        base = 16;
        ++digits;
    }
    if (*digits == 0) return 0;
    uint32_t value = 0;
    for (const char* cursor = digits; *cursor != 0; ++cursor) {
        const int digit = base == 16 ? hexValue(static_cast<uint8_t>(*cursor))
                                     : (isDigit(static_cast<uint8_t>(*cursor)) ? *cursor - '0' : -1);
        if (digit < 0) return 0;
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    return value;
}

// Only these five names are known, and they are compared case-sensitively. Any other name gives 0.
uint32_t codePointOfReference(const char* text) {
    if (text[0] == '#') return numberOfReference(text);
    static const struct {
        const char* name;
        uint32_t codePoint;
    } entities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    for (const auto& entity : entities) {
        if (std::strcmp(text, entity.name) == 0) return entity.codePoint;
    }
    return 0;
}

// Replaces the collected characters in data by the character's UTF-8 bytes.
int32_t decodeReference(KZXMLTokenizer* tokenizer, int32_t event) {
    // Terminates the collected name. For "&;" it is empty, gives 0 and fails as a reference error.
    tokenizer->data[tokenizer->referenceLength] = 0;
    const uint32_t code = codePointOfReference(tokenizer->data);
    // Rejects 0, the surrogates 0xD800 to 0xDFFF, 0xFFFE, 0xFFFF and anything above 0x10FFFF.
    const bool valid = (code >= 1 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
                       (code >= 0x10000 && code <= 0x10FFFF);
    if (!valid) return KZXMLErrorReference;
    char* out = tokenizer->data;
    // Standard UTF-8 of 1 to 4 bytes, which fits data with its NUL. 0x3C gives '<'. 0xE9 gives C3
    // A9. 0x20AC gives E2 82 AC. 0x1F600 gives F0 9F 98 80.
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    *out = 0;
    return event;
}

// The state is set back before decoding, so the decoded bytes arrive as one event of the
// surrounding value or text.
int32_t collectReference(KZXMLTokenizer* tokenizer, uint8_t byte, int32_t returnState, int32_t event) {
    if (byte == ';') {
        tokenizer->state = returnState;
        return decodeReference(tokenizer, event);
    }
    // '#' is taken at any position. A misplaced '#' simply fails the lookup in decodeReference.
    if (!isDigit(byte) && !isLetter(byte) && byte != '#') return KZXMLErrorSyntax;
    if (tokenizer->referenceLength >= MaximumReferenceLength) return KZXMLErrorReference;
    tokenizer->data[tokenizer->referenceLength++] = static_cast<char>(byte);
    return Nothing;
}

// Zeroing data keeps the collected characters NUL-terminated however many arrive.
void startReference(KZXMLTokenizer* tokenizer, int32_t state) {
    std::memset(tokenizer->data, 0, sizeof tokenizer->data);
    tokenizer->referenceLength = 0;
    tokenizer->state = state;
}

// The declaration is recognised only as the very first markup, so a target named xml in any
// letter case anywhere else is an error.
int32_t targetTest(KZXMLTokenizer* tokenizer, int32_t nextState) {
    const char* target = tokenizer->target;
    // OR with 0x20 folds each of the three letters to lowercase, so "XmL" matches. target[3] == 0
    // limits the test to exactly three bytes. A shorter target stops at the first failed
    // comparison before reading past its NUL.
    const bool isXML =
        (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l' && target[3] == 0;
    if (isXML) return KZXMLErrorSyntax;
    tokenizer->state = nextState;
    // The target is complete at this point, so the event can report it whole.
    return KZXMLEventPIStart;
}

int32_t pushTarget(KZXMLTokenizer* tokenizer, uint8_t byte, int32_t state) {
    char* name = pushName(tokenizer, byte);
    if (name == nullptr) return KZXMLErrorStackFull;
    tokenizer->target = name;
    tokenizer->state = state;
    return Nothing;
}

// The element's start event waits until the name ends in ElementName.
int32_t pushElement(KZXMLTokenizer* tokenizer, uint8_t byte) {
    char* name = pushName(tokenizer, byte);
    if (name == nullptr) return KZXMLErrorStackFull;
    tokenizer->element = name;
    tokenizer->state = ElementName;
    return Nothing;
}

int32_t appendName(KZXMLTokenizer* tokenizer, uint8_t byte, int32_t state) {
    if (!appendToName(tokenizer, byte)) return KZXMLErrorStackFull;
    tokenizer->state = state;
    return Nothing;
}

// Sets the next state and returns the event to report, which defaults to none.
int32_t enter(KZXMLTokenizer* tokenizer, int32_t state, int32_t event = Nothing) {
    tokenizer->state = state;
    return event;
}

int32_t enterWithNext(KZXMLTokenizer* tokenizer, int32_t state, int32_t nextState) {
    tokenizer->nextState = static_cast<uint32_t>(nextState);
    tokenizer->state = state;
    return Nothing;
}

// Only the same byte closes the value, so a value opened with ' may hold " and the other way
// round.
int32_t rememberQuote(KZXMLTokenizer* tokenizer, uint8_t byte, int32_t state) {
    tokenizer->quote = byte;
    tokenizer->state = state;
    return Nothing;
}

// A byte of a closing tag's name must match the open element's name at the same place.
int32_t compareClosingByte(KZXMLTokenizer* tokenizer, uint8_t byte) {
    // element walks through the open name as the closing name is read. After "</root" it points at
    // root's NUL. A closing name that is longer meets that NUL and mismatches here.
    if (static_cast<uint8_t>(*tokenizer->element) != byte) return KZXMLErrorTagMismatch;
    ++tokenizer->element;
    tokenizer->state = EndTagName;
    return Nothing;
}

int32_t closeElement(KZXMLTokenizer* tokenizer, int32_t state) {
    // The whole open name must have been consumed. "</ro>" for root leaves element at "ot" and
    // fails.
    if (*tokenizer->element != 0) return KZXMLErrorTagMismatch;
    popElement(tokenizer);
    // Only a request for Content turns into AfterRoot when the root has closed. The EndTagSpace
    // path makes that check at its '>' instead.
    tokenizer->state = state == Content && stackIsEmpty(tokenizer) ? AfterRoot : state;
    return KZXMLEventElementEnd;
}

// The target goes back to the empty name, and the state resumes wherever the instruction started.
int32_t endProcessingInstruction(KZXMLTokenizer* tokenizer) {
    popName(tokenizer);
    tokenizer->target = tokenizer->stack;
    tokenizer->state = static_cast<int32_t>(tokenizer->nextState);
    return KZXMLEventPIEnd;
}

// Accepts, after "<?xml" and whitespace, version="1." with one or more digits, then an optional
// encoding and an optional standalone, in that order, up to "?>". Any other byte in any state ends
// in a syntax error.
int32_t scanDeclaration(KZXMLTokenizer* tokenizer, uint8_t byte) {
    const bool space = isWhitespace(byte);
    switch (tokenizer->state) {
    case Decl:
        if (space) return Nothing;
        if (byte == 'v') return matchLiteral(tokenizer, "ersion", VersionEq);
        break;
    case VersionEq:
        if (space) return Nothing;
        if (byte == '=') return enter(tokenizer, VersionQuote);
        break;
    case VersionQuote:
        if (space) return Nothing;
        if (isQuote(byte)) {
            tokenizer->quote = byte;
            // The quote is remembered so VersionDigits can require the same byte to close.
            return matchLiteral(tokenizer, "1.", VersionDigit);
        }
        break;
    case VersionDigit:
        if (isDigit(byte)) return enter(tokenizer, VersionDigits);
        break;
    case VersionDigits:
        if (isDigit(byte)) return Nothing;
        if (byte == tokenizer->quote) return enter(tokenizer, DeclAfterVersion);
        break;
    case DeclAfterVersion:
        // Whitespace is required before another pseudo-attribute, but '?' may follow the version
        // directly.
        if (space) return enter(tokenizer, DeclOptions);
        if (byte == '?') return enter(tokenizer, DeclEnd);
        break;
    case DeclOptions:
        if (space) return Nothing;
        if (byte == '?') return enter(tokenizer, DeclEnd);
        if (byte == 'e') return matchLiteral(tokenizer, "ncoding", EncodingEq);
        // Encoding is optional, so standalone may come straight after the version.
        if (byte == 's') return matchLiteral(tokenizer, "tandalone", StandaloneEq);
        break;
    case EncodingEq:
        if (space) return Nothing;
        if (byte == '=') return enter(tokenizer, EncodingQuote);
        break;
    case EncodingQuote:
        if (space) return Nothing;
        if (isQuote(byte)) return rememberQuote(tokenizer, byte, EncodingFirst);
        break;
    case EncodingFirst:
        if (isLetter(byte)) return enter(tokenizer, EncodingName);
        break;
    case EncodingName:
        if (isLetter(byte) || isDigit(byte) || byte == '.' || byte == '-' || byte == '_') return Nothing;
        if (byte == tokenizer->quote) return enter(tokenizer, DeclAfterEncoding);
        break;
    case DeclAfterEncoding:
        if (space) return enter(tokenizer, DeclStandalone);
        if (byte == '?') return enter(tokenizer, DeclEnd);
        break;
    case DeclStandalone:
        if (space) return Nothing;
        if (byte == '?') return enter(tokenizer, DeclEnd);
        if (byte == 's') return matchLiteral(tokenizer, "tandalone", StandaloneEq);
        break;
    case StandaloneEq:
        if (space) return Nothing;
        if (byte == '=') return enter(tokenizer, StandaloneQuote);
        break;
    case StandaloneQuote:
        if (space) return Nothing;
        if (isQuote(byte)) return rememberQuote(tokenizer, byte, StandaloneValue);
        break;
    case StandaloneValue:
        // Only "yes" or "no" is allowed. StandaloneClose then requires the remembered quote.
        if (byte == 'y') return matchLiteral(tokenizer, "es", StandaloneClose);
        if (byte == 'n') return matchLiteral(tokenizer, "o", StandaloneClose);
        break;
    case StandaloneClose:
        if (byte == tokenizer->quote) return enter(tokenizer, DeclTail);
        break;
    case DeclTail:
        if (space) return Nothing;
        if (byte == '?') return enter(tokenizer, DeclEnd);
        break;
    case DeclEnd:
        // The declaration is finished, and a later "<?xml" meets targetTest through PIFirst.
        if (byte == '>') return enter(tokenizer, Prolog);
        break;
    default:
        break;
    }
    return KZXMLErrorSyntax;
}

int32_t scanProlog(KZXMLTokenizer* tokenizer, uint8_t byte) {
    const bool space = isWhitespace(byte);
    switch (tokenizer->state) {
    case Start:
        if (space) return enter(tokenizer, Misc);
        // The UTF-8 byte-order mark EF BB BF is skipped.
        if (byte == 0xEF) return matchLiteral(tokenizer, "\xBB\xBF", Misc);
        if (byte == '<') return enter(tokenizer, LtStart);
        break;
    case Misc:
        if (space) return Nothing;
        if (byte == '<') return enter(tokenizer, LtStart);
        break;
    case LtStart:
        if (byte == '!') return enter(tokenizer, BangProlog);
        if (byte == '?') return enter(tokenizer, PIOrDecl);
        if (isNameStart(byte)) return pushElement(tokenizer, byte);
        break;
    // Set here so that a processing instruction before the root resumes in Prolog.
    case PIOrDecl:
        tokenizer->nextState = Prolog;
        if (byte == 'x') return pushTarget(tokenizer, byte, PIX);
        if (isNameStart(byte)) return pushTarget(tokenizer, byte, PITarget);
        break;
    case PIX:
    case PIXm:
        // PIX and PIXm track the prefixes "x" and "xm". Any other name byte drops to the ordinary
        // PITarget state. A target of "x" or "xm" ends through targetTest, which lets it pass.
        if (tokenizer->state == PIX && byte == 'm') return appendName(tokenizer, byte, PIXm);
        if (tokenizer->state == PIXm && byte == 'l') return appendName(tokenizer, byte, PIXml);
        if (isNameByte(byte)) return appendName(tokenizer, byte, PITarget);
        if (space) return targetTest(tokenizer, PIContent);
        if (byte == '?') return targetTest(tokenizer, PIEnd);
        break;
    case PIXml:
        // "xml" followed by whitespace is the declaration. Its target is dropped from the stack
        // and the pseudo-attributes are scanned. "xml?" gets a syntax error here, while "xmlfoo"
        // goes on as an ordinary target.
        if (space) {
            popName(tokenizer);
            tokenizer->target = tokenizer->stack;
            return enter(tokenizer, Decl);
        }
        if (isNameByte(byte)) return appendName(tokenizer, byte, PITarget);
        break;
    case Prolog:
        if (space) return Nothing;
        if (byte == '<') return enter(tokenizer, LtProlog);
        break;
    case LtProlog:
        if (byte == '!') return enter(tokenizer, BangProlog);
        if (byte == '?') return enterWithNext(tokenizer, PIFirst, Prolog);
        if (isNameStart(byte)) return pushElement(tokenizer, byte);
        break;
    case BangProlog:
        // Comment1 still needs the second dash. The comment resumes in Prolog.
        if (byte == '-') return enterWithNext(tokenizer, Comment1, Prolog);
        if (byte == 'D') return matchLiteral(tokenizer, "OCTYPE", Doctype);
        break;
    case Doctype:
        // Everything in the doctype is skipped. Quoted strings are skipped whole, so a '>' inside
        // one does not end it. '<' opens an internal declaration, and the first '>' outside quotes
        // returns to Prolog.
        if (isQuote(byte)) {
            tokenizer->quote = byte;
            return enterWithNext(tokenizer, Quoted, Doctype);
        }
        if (byte == '<') return enter(tokenizer, DoctypeLt);
        if (byte == '>') return enter(tokenizer, Prolog);
        return Nothing;
    case Quoted:
        if (byte == tokenizer->quote) return enter(tokenizer, static_cast<int32_t>(tokenizer->nextState));
        return Nothing;
    case DoctypeLt:
        if (byte == '?') return enterWithNext(tokenizer, PIFirst, Doctype);
        if (byte == '!') return enter(tokenizer, DoctypeBang);
        break;
    case DoctypeBang:
        if (byte == '-') return enterWithNext(tokenizer, Comment1, Doctype);
        // Any byte after "<!" other than a dash starts a markup declaration, which is skipped up
        // to its '>' outside quotes.
        return enter(tokenizer, DoctypeDecl);
    case DoctypeDecl:
        if (isQuote(byte)) {
            tokenizer->quote = byte;
            return enterWithNext(tokenizer, Quoted, DoctypeDecl);
        }
        if (byte == '>') return enter(tokenizer, Doctype);
        return Nothing;
    default:
        return scanDeclaration(tokenizer, byte);
    }
    return KZXMLErrorSyntax;
}

int32_t scanTag(KZXMLTokenizer* tokenizer, uint8_t byte) {
    const bool space = isWhitespace(byte);
    switch (tokenizer->state) {
    case ElementName:
        if (isNameByte(byte)) return appendName(tokenizer, byte, ElementName);
        // The start event comes on the byte that ends the name, with element pointing at the
        // complete name.
        if (space) return enter(tokenizer, InTag, KZXMLEventElementStart);
        if (byte == '/') return enter(tokenizer, EmptyTag, KZXMLEventElementStart);
        if (byte == '>') return enter(tokenizer, Content, KZXMLEventElementStart);
        break;
    case InTag:
        if (space) return Nothing;
        if (byte == '/') return enter(tokenizer, EmptyTag);
        if (byte == '>') return enter(tokenizer, Content);
        if (isNameStart(byte)) {
            // The attribute name goes on the stack above its element's name, until the closing
            // quote of its value pops it.
            char* name = pushName(tokenizer, byte);
            if (name == nullptr) return KZXMLErrorStackFull;
            tokenizer->attribute = name;
            return enter(tokenizer, AttributeName);
        }
        break;
    case AttributeName:
        if (isNameByte(byte)) return appendName(tokenizer, byte, AttributeName);
        if (space) return enter(tokenizer, AttributeEq, KZXMLEventAttributeStart);
        if (byte == '=') return enter(tokenizer, AttributeQuote, KZXMLEventAttributeStart);
        break;
    case AttributeEq:
        if (space) return Nothing;
        if (byte == '=') return enter(tokenizer, AttributeQuote);
        break;
    case AttributeQuote:
        if (space) return Nothing;
        if (isQuote(byte)) return rememberQuote(tokenizer, byte, AttributeValue);
        break;
    case AttributeValue:
        if (byte == tokenizer->quote) {
            popName(tokenizer);
            return enter(tokenizer, AfterAttribute, KZXMLEventAttributeEnd);
        }
        // A raw '<' inside a value is a syntax error.
        if (byte == '<') break;
        if (byte == '&') {
            startReference(tokenizer, AttributeReference);
            return Nothing;
        }
        // Tab and newline, and so any line break, become a space. Each byte is its own event.
        setDataByte(tokenizer, byte == '\t' || byte == '\n' ? ' ' : byte);
        return KZXMLEventAttributeValue;
    case AttributeReference:
        return collectReference(tokenizer, byte, AttributeValue, KZXMLEventAttributeValue);
    case AfterAttribute:
        // Whitespace is required between attributes: "a='1'b='2'" fails at 'b'.
        if (space) return enter(tokenizer, InTag);
        if (byte == '/') return enter(tokenizer, EmptyTag);
        if (byte == '>') return enter(tokenizer, Content);
        break;
    case EmptyTag:
        if (byte == '>') {
            // "/>" closes the element with no children. The end event has element at the parent,
            // or at the empty name after the root, which ends in AfterRoot.
            popElement(tokenizer);
            return enter(tokenizer, stackIsEmpty(tokenizer) ? AfterRoot : Content, KZXMLEventElementEnd);
        }
        break;
    case EndTagFirst:
        if (isNameStart(byte)) return compareClosingByte(tokenizer, byte);
        break;
    case EndTagName:
        if (isNameByte(byte)) return compareClosingByte(tokenizer, byte);
        if (space) return closeElement(tokenizer, EndTagSpace);
        if (byte == '>') return closeElement(tokenizer, Content);
        break;
    case EndTagSpace:
        if (space) return Nothing;
        // The element was already popped by closeElement, so the stack tells whether the root has
        // closed.
        if (byte == '>') return enter(tokenizer, stackIsEmpty(tokenizer) ? AfterRoot : Content);
        break;
    default:
        return scanProlog(tokenizer, byte);
    }
    return KZXMLErrorSyntax;
}

// Dispatch runs scanContent → scanTag → scanProlog → scanDeclaration. Each handles its own states
// and passes the rest on through default.
int32_t scanContent(KZXMLTokenizer* tokenizer, uint8_t byte) {
    // Gives back the brackets that turned out not to end a CDATA section.
    static const char closingBrackets[] = "]]";
    switch (tokenizer->state) {
    case Content:
        if (byte == '<') return enter(tokenizer, LtContent);
        if (byte == '&') {
            startReference(tokenizer, ContentReference);
            return Nothing;
        }
        // Each text byte is its own event; the caller joins the runs.
        setDataByte(tokenizer, byte);
        return KZXMLEventContent;
    case ContentReference:
        return collectReference(tokenizer, byte, Content, KZXMLEventContent);
    case LtContent:
        if (byte == '!') return enter(tokenizer, BangContent);
        if (byte == '?') return enterWithNext(tokenizer, PIFirst, Content);
        if (byte == '/') return enter(tokenizer, EndTagFirst);
        if (isNameStart(byte)) return pushElement(tokenizer, byte);
        break;
    case BangContent:
        if (byte == '-') return enterWithNext(tokenizer, Comment1, Content);
        // After "<![", the rest of "CDATA[" must follow. Inside, bytes are reported raw, with no
        // references.
        if (byte == '[') return matchLiteral(tokenizer, "CDATA[", CData);
        break;
    case CData:
        if (byte == ']') return enter(tokenizer, CData1);
        setDataByte(tokenizer, byte);
        return KZXMLEventContent;
    case CData1:
        if (byte == ']') return enter(tokenizer, CData2);
        // One ']' followed by another byte is given back as a pair: "a]b" reports "a", then "]b".
        setData(tokenizer, closingBrackets, 1);
        tokenizer->data[1] = static_cast<char>(byte);
        tokenizer->data[2] = 0;
        return enter(tokenizer, CData, KZXMLEventContent);
    case CData2:
        // Extra brackets are released one at a time, so "]]]>" reports "]" and then ends the
        // section.
        if (byte == ']') {
            setData(tokenizer, closingBrackets, 1);
            return KZXMLEventContent;
        }
        if (byte == '>') return enter(tokenizer, Content);
        // "]]x" is given back as the three bytes "]]x".
        setData(tokenizer, closingBrackets, 2);
        tokenizer->data[2] = static_cast<char>(byte);
        tokenizer->data[3] = 0;
        return enter(tokenizer, CData, KZXMLEventContent);
    // After the root, only whitespace, comments and processing instructions may follow. Text or a
    // second element is a syntax error.
    case AfterRoot:
        if (isWhitespace(byte)) return Nothing;
        if (byte == '<') return enter(tokenizer, LtAfterRoot);
        break;
    case LtAfterRoot:
        // Comment0 needs both dashes, since neither CDATA nor a doctype is allowed here.
        if (byte == '!') return enterWithNext(tokenizer, Comment0, AfterRoot);
        if (byte == '?') return enterWithNext(tokenizer, PIFirst, AfterRoot);
        break;
    case Comment0:
        if (byte == '-') return enter(tokenizer, Comment1);
        break;
    case Comment1:
        if (byte == '-') return enter(tokenizer, Comment);
        break;
    case Comment:
        if (byte == '-') return enter(tokenizer, CommentDash);
        return Nothing;
    case CommentDash:
        // A lone dash stays inside the comment. "--" must be followed by '>', and CommentEnd fails
        // on anything else.
        return enter(tokenizer, byte == '-' ? CommentEnd : Comment);
    case CommentEnd:
        if (byte == '>') return enter(tokenizer, static_cast<int32_t>(tokenizer->nextState));
        break;
    case PIFirst:
        if (isNameStart(byte)) return pushTarget(tokenizer, byte, PITarget);
        break;
    case PITarget:
        if (isNameByte(byte)) return appendName(tokenizer, byte, PITarget);
        if (isWhitespace(byte)) return targetTest(tokenizer, PIContent);
        if (byte == '?') return targetTest(tokenizer, PIEnd);
        break;
    case PIContent:
        if (byte == '?') return enter(tokenizer, PIQuestion);
        setDataByte(tokenizer, byte);
        return KZXMLEventPIContent;
    case PIQuestion:
        if (byte == '>') return endProcessingInstruction(tokenizer);
        tokenizer->data[0] = '?';
        tokenizer->data[1] = 0;
        if (byte == '?') return KZXMLEventPIContent;
        tokenizer->data[1] = static_cast<char>(byte);
        tokenizer->data[2] = 0;
        return enter(tokenizer, PIContent, KZXMLEventPIContent);
    case PIEnd:
        // Reached when the target was ended directly by '?', as in "<?pi?>".
        if (byte == '>') return endProcessingInstruction(tokenizer);
        break;
    case Literal:
        // Any mismatch in a keyword is a syntax error. When the keyword runs out, the saved
        // nextState resumes.
        if (static_cast<uint8_t>(*tokenizer->literal) != byte) break;
        ++tokenizer->literal;
        if (*tokenizer->literal == 0) tokenizer->state = static_cast<int32_t>(tokenizer->nextState);
        return Nothing;
    default:
        return scanTag(tokenizer, byte);
    }
    return KZXMLErrorSyntax;
}

} // namespace

// Writes stack[0], so the buffer must hold at least one byte. The element, attribute and target
// pointers all start at the empty name.
void KZXMLTokenizerInit(KZXMLTokenizer* tokenizer, char* stack, uint64_t stackSize) {
    std::memset(tokenizer, 0, sizeof *tokenizer);
    tokenizer->stack = stack;
    tokenizer->stackSize = stackSize;
    tokenizer->stackLength = 1;
    stack[0] = 0;
    // Column stays 0 until the first byte moves it to 1.
    tokenizer->line = 1;
    tokenizer->element = stack;
    tokenizer->attribute = stack;
    tokenizer->target = stack;
    tokenizer->state = Start;
}

int32_t KZXMLTokenizerScanByte(KZXMLTokenizer* tokenizer, uint8_t byte) {
    // A NUL byte is always an error and is not counted in total.
    if (byte == 0) return KZXMLErrorSyntax;
    ++tokenizer->total;
    // The LF of a CRLF pair is counted in total but reaches neither the column nor the states. A
    // CR alone, an LF alone and a CRLF pair each count as one line.
    if (tokenizer->skipByte != 0 && byte == tokenizer->skipByte) {
        tokenizer->skipByte = 0;
        return Nothing;
    }
    tokenizer->skipByte = byte == '\r' ? '\n' : 0;
    if (byte == '\r' || byte == '\n') {
        ++tokenizer->line;
        tokenizer->column = 0;
        // Every line break reaches the states as '\n'.
        byte = '\n';
    }
    ++tokenizer->column;
    return scanContent(tokenizer, byte);
}

int32_t KZXMLTokenizerEndOfDocument(KZXMLTokenizer* tokenizer) {
    // Only a closed root with nothing open after it counts as complete. An unfinished trailing
    // comment reports incomplete.
    return tokenizer->state == AfterRoot ? 0 : KZXMLErrorIncomplete;
}

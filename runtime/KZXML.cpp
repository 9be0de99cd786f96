// KZXMLElement and the parse that builds a tree of them from the tokenizer's events. The tree is
// built without recursion over a list of open elements, and its depth is bounded, so that neither
// releasing nor describing a parsed tree can exhaust a thread's stack.
#include "runtime/KZXML.h"

#include "runtime/KZAllocator.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <cctype>

// Each parsed element owns its name, an attribute dictionary and one list that keeps child
// elements and text runs together in document order, so text between two children stays between
// them.
struct KZXMLElement {
    KZObject header;
    KZString* name;   // retained
    void* attributes; // retained mutable dictionary: name to KZMutableString
    void* elements;   // retained mutable list: KZXMLElements and KZMutableStrings
};

namespace {

// Deeper documents are refused as syntax errors: release and description recurse per level.
constexpr int64_t MaximumDepth = 512;
// Bytes of tokenizer stack for the first attempt; a StackFull outcome doubles it and parses again
// from the start, e.g. 16384, then 32768, then 65536.
constexpr uint64_t InitialStackSize = 16384;

KZLazyClass elementClass;

// Releasing the child list releases the subtrees under it; one nested release per level is what
// MaximumDepth keeps bounded.
void elementFinalize(void* object) {
    KZXMLElement* element = static_cast<KZXMLElement*>(object);
    element->name = static_cast<KZString*>(KZRelease(element->name));
    element->attributes = KZRelease(element->attributes);
    element->elements = KZRelease(element->elements);
}

// Routes the class's description interface to KZXMLElementGetDescription, so a generic description
// request on an element prints the indented tree.
void installElementInterfaces(KZClass* cls) {
    KZInterface* description = KZNewInterface(KZSelector_Description());
    KZDescriptionInterface* slots = reinterpret_cast<KZDescriptionInterface*>(description);
    slots->getDescription = [](void* object) {
        return KZXMLElementGetDescription(static_cast<KZXMLElement*>(object));
    };
    slots->getSizeInBytes = KZDefaultGetSizeInBytes;
    KZInstallInterface(cls, description);
    KZRelease(description);
}

// The element comes back holding its creation reference; the caller either keeps it as root or
// drops it after handing it to a parent.
KZXMLElement* newElement(const char* name) {
    KZXMLElement* element = static_cast<KZXMLElement*>(KZInit(KZAlloc(KZXMLElementClass(), 0)));
    element->name = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), name);
    element->attributes = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    element->elements = KZInit(KZAlloc(KZMutableListClass(), 0));
    return element;
}

bool isSpace(char byte) {
    return std::isspace(static_cast<unsigned char>(byte)) != 0;
}

// What one pass of the parse holds; released on every way out.
struct Parse {
    // The stack follows the tokenizer struct in the same allocation, so the single kz_free in the
    // destructor frees both.
    KZXMLTokenizer* tokenizer = nullptr; // one block with its stack
    KZXMLElement* root = nullptr;        // the creation reference
    void* open = nullptr;                // the open elements, innermost last
    KZString* pendingValue = nullptr;

    // On allocation failure both tokenizer and open stay NULL; the caller checks tokenizer before
    // anything else touches this parse.
    explicit Parse(uint64_t stackSize) {
        tokenizer = static_cast<KZXMLTokenizer*>(kz_malloc(sizeof(KZXMLTokenizer) + stackSize));
        if (tokenizer == nullptr) return;
        KZXMLTokenizerInit(tokenizer, reinterpret_cast<char*>(tokenizer + 1), stackSize);
        open = KZInit(KZAlloc(KZMutableListClass(), 0));
    }
    // Runs on every exit from an attempt; root is released here unless a successful parse has
    // taken it out first.
    ~Parse() {
        kz_free(tokenizer);
        KZRelease(root);
        KZRelease(open);
        KZRelease(pendingValue);
    }
    Parse(const Parse&) = delete;
    Parse& operator=(const Parse&) = delete;

    // The open list grows on each start event and shrinks on each end event, so its last entry is
    // the element that new children and text belong to.
    KZXMLElement* innermost() const { return static_cast<KZXMLElement*>(KZListGetLastObject(open)); }

    // False when the element would nest too deeply.
    bool startElement() {
        // The open count is the current depth: with 512 elements open, a 513th start is refused
        // and reported as a syntax error.
        if (KZListGetCount(open) >= MaximumDepth) return false;
        KZXMLElement* element = newElement(tokenizer->element);
        // The first element becomes root and keeps its creation reference; each later one is
        // dropped to the reference held through its parent's list.
        if (root == nullptr) {
            root = element;
        } else {
            KZListAppendObject(innermost()->elements, element);
            KZRelease(element);
        }
        KZListAppendObject(open, element);
        return true;
    }

    // Text runs keep their words with single spaces: leading whitespace is dropped and each
    // later whitespace run becomes one space.
    void addContent() {
        // A whole chunk is classed by its first byte. With chunks "a", " ", " ", "b" the run
        // becomes "a b": the second space is skipped because the run already ends in one.
        KZXMLElement* parent = innermost();
        void* lastChild = KZListGetLastObject(parent->elements);
        KZString* text =
            KZIsKindOfClass(lastChild, KZMutableStringClass()) ? static_cast<KZString*>(lastChild) : nullptr;
        const bool whitespace = isSpace(tokenizer->data[0]);
        // Whitespace before any text in this run, including right after a child element, adds
        // nothing, which drops leading whitespace.
        if (whitespace && text == nullptr) return;
        if (text == nullptr) {
            text = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 16);
            KZListAppendObject(parent->elements, text);
            KZRelease(text);
        }
        if (!whitespace) {
            KZStringAppendCString(text, tokenizer->data);
            return;
        }
        const int64_t length = KZStringGetByteLength(text);
        if (length > 0 && !isSpace(KZStringGetCStringPtr(text)[length - 1])) KZStringAppendCString(text, " ");
    }

    // Clearing pendingValue afterwards keeps the destructor from releasing the value a second time
    // and lets the next attribute start a fresh string.
    void endAttribute() {
        KZString* name = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), tokenizer->attribute);
        KZDictionarySetObject(innermost()->attributes, name, pendingValue);
        KZRelease(name);
        pendingValue = static_cast<KZString*>(KZRelease(pendingValue));
    }

    // Line and column come from the tokenizer's position at the byte that caused the error.
    void report(const char* what) const {
        KZError("KZXMLParse: %s (line %ld, char %ld)", what, static_cast<long>(tokenizer->line),
                static_cast<long>(tokenizer->column));
    }
};

// StackFull is the only outcome that leads to another attempt; Failed ends the parse with NULL.
enum class Outcome { Parsed, Failed, StackFull };

// Bytes go to the tokenizer one at a time; each byte answers an event, a negative error, or
// another non-negative code that needs no action here.
Outcome run(Parse& parse, const char* text) {
    for (const char* cursor = text; *cursor != 0; ++cursor) {
        const int32_t result = KZXMLTokenizerScanByte(parse.tokenizer, static_cast<uint8_t>(*cursor));
        switch (result) {
        case KZXMLEventElementStart:
            if (!parse.startElement()) {
                parse.report("Syntax error");
                return Outcome::Failed;
            }
            break;
        case KZXMLEventContent:
            parse.addContent();
            break;
        case KZXMLEventElementEnd:
            // Mismatched closing tags are caught by the tokenizer as an error, so an end event
            // always closes the innermost open element.
            KZListRemoveLastObject(parse.open);
            break;
        case KZXMLEventAttributeStart:
            parse.pendingValue = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 16);
            break;
        case KZXMLEventAttributeValue:
            KZStringAppendCString(parse.pendingValue, parse.tokenizer->data);
            break;
        case KZXMLEventAttributeEnd:
            parse.endAttribute();
            break;
        case KZXMLErrorStackFull:
            parse.report("Stack overflow, restarting with a larger stack");
            return Outcome::StackFull;
        case KZXMLErrorTagMismatch:
            parse.report("Closing tag does not match opening tag");
            return Outcome::Failed;
        case KZXMLErrorReference:
            parse.report("Invalid character or entity reference");
            return Outcome::Failed;
        default:
            if (result < 0) {
                parse.report("Syntax error");
                return Outcome::Failed;
            }
            break;
        }
    }
    // Running out of text is not enough: a nonzero answer here means the tokenizer was still
    // inside the document, and the parse fails.
    if (KZXMLTokenizerEndOfDocument(parse.tokenizer) != 0) {
        KZError("KZXMLParse: Incomplete document");
        return Outcome::Failed;
    }
    return Outcome::Parsed;
}

void appendIndent(KZString* text, int64_t depth) {
    for (int64_t level = 0; level < depth; ++level)
        KZStringAppendBytes(text, "  ", 2);
}

// Writes ` name="value"` with the stored value appended as it is.
int32_t appendAttribute(void* key, void* value, void* context) {
    KZString* text = static_cast<KZString*>(context);
    KZStringAppendCString(text, " ");
    KZStringAppendString(text, static_cast<KZString*>(key));
    KZStringAppendCString(text, "=\"");
    KZStringAppendString(text, static_cast<KZString*>(value));
    KZStringAppendCString(text, "\"");
    return 0;
}

// Prints one tag per line, indented two spaces per level, with text runs on their own lines one
// level deeper. For example, element a with attribute x=1 and text hi gives <a x="1">, then "
// hi", then </a>.
void appendDescription(KZString* text, KZXMLElement* element, int64_t depth) {
    appendIndent(text, depth);
    KZStringAppendCString(text, "<");
    KZStringAppendString(text, element->name);
    KZForeachKeyAndObject(element->attributes, appendAttribute, text);
    KZStringAppendCString(text, ">\n");
    const int64_t count = KZListGetCount(element->elements);
    for (int64_t index = 0; index < count; ++index) {
        void* child = KZListGetObjectAtIndex(element->elements, index);
        if (KZIsKindOfClass(child, KZXMLElementClass())) {
            appendDescription(text, static_cast<KZXMLElement*>(child), depth + 1);
        } else {
            appendIndent(text, depth + 1);
            KZStringAppendString(text, static_cast<KZString*>(child));
            KZStringAppendCString(text, "\n");
        }
    }
    appendIndent(text, depth);
    KZStringAppendCString(text, "</");
    KZStringAppendString(text, element->name);
    KZStringAppendCString(text, ">\n");
}

} // namespace

KZClass* KZXMLElementClass() {
    static const KZClassDefinition definition{"KZXMLElement", KZObjectClass,   sizeof(KZXMLElement),    0,
                                              nullptr,        elementFinalize, installElementInterfaces};
    return KZGetLazyClass(&elementClass, definition);
}

KZXMLElement* KZXMLParse(KZString* text, uint32_t options) {
    return KZXMLParseWithStackSize(text, options, InitialStackSize);
}

// Each attempt builds a new Parse, and the previous attempt's partial tree was already released by
// its destructor. On success, root is cleared before the destructor runs, so the autoreleased tree
// survives the return.
KZXMLElement* KZXMLParseWithStackSize(KZString* text, uint32_t, uint64_t stackSize) {
    if (text == nullptr || !KZ_CHECK_KIND_OF_CLASS(text, KZStringClass()) || KZStringIsEmpty(text))
        return nullptr;
    // The tokenizer needs its empty name and room for one name with its NUL.
    if (stackSize < 4) stackSize = 4;
    for (;;) {
        Parse parse(stackSize);
        if (parse.tokenizer == nullptr) return nullptr;
        const Outcome outcome = run(parse, KZStringGetCStringPtr(text));
        if (outcome == Outcome::Parsed) {
            KZXMLElement* root = parse.root;
            parse.root = nullptr;
            return static_cast<KZXMLElement*>(KZAutorelease(root));
        }
        if (outcome == Outcome::Failed) return nullptr;
        stackSize *= 2;
    }
}

// Each getter answers the element's own member rather than a copy, or NULL for a NULL element.
KZString* KZXMLElementGetName(KZXMLElement* element) {
    return element != nullptr ? element->name : nullptr;
}

void* KZXMLElementGetAttributes(KZXMLElement* element) {
    return element != nullptr ? element->attributes : nullptr;
}

void* KZXMLElementGetElements(KZXMLElement* element) {
    return element != nullptr ? element->elements : nullptr;
}

// Starts with a 256-byte mutable string that grows as the tree is appended, and returns it
// autoreleased.
KZString* KZXMLElementGetDescription(KZXMLElement* element) {
    if (element == nullptr) return nullptr;
    KZString* text = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 256);
    appendDescription(text, element, 0);
    return static_cast<KZString*>(KZAutorelease(text));
}

// XML: the tokenizer's events and end check, the parse's tree (text runs, attributes, references,
// CDATA, declarations), its error reports with line and character, the restart on a full name
// stack, the bound on nesting depth, and the indented description.
#include "ChannelRecorder.h"

#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZConversion.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZXML.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies exactly the string's byte length rather than stopping at a NUL, so the std::string holds
// every byte the runtime stored. This gives EXPECT_EQ a plain value to compare and print.
std::string xmlTextOf(KZString* string) {
    return std::string(KZStringGetCStringPtr(string), static_cast<size_t>(KZStringGetByteLength(string)));
}

// Each test runs inside an autoreleasing pool pushed after the recorder's own setup and popped
// before its teardown, so the pool nests inside the recorder's setup and teardown. The base class
// supplies messages(), texts() and clearMessages(), which read what the parser reports on its
// channels.
class KZXMLTest : public ChannelRecorderTest {
protected:
    void SetUp() override {
        ChannelRecorderTest::SetUp();
        KZPushAutoreleasePool();
    }
    void TearDown() override {
        KZPopAutoreleasePool();
        ChannelRecorderTest::TearDown();
    }

    // Builds the runtime string from the bytes with an explicit length and autoreleases it into
    // the fixture's pool. The test then holds no reference of its own to release. A null result
    // means the parse failed and reported why.
    static KZXMLElement* parse(const std::string& text) {
        KZString* string = static_cast<KZString*>(KZAutorelease(KZStringInitWithBytes(
            KZAlloc(KZStringClass(), 0), text.data(), static_cast<int64_t>(text.size()))));
        return KZXMLParse(string, 0);
    }

    // Prints "NULL" for a failed parse, so a failure shows up as a plain string mismatch instead
    // of a crash.
    static std::string describe(const std::string& text) {
        KZXMLElement* root = parse(text);
        return root != nullptr ? xmlTextOf(KZXMLElementGetDescription(root)) : "NULL";
    }

    // The text of the root's only child, which must be a run of text.
    static std::string onlyText(const std::string& document) {
        KZXMLElement* root = parse(document);
        if (root == nullptr) return "NULL";
        void* children = KZXMLElementGetElements(root);
        // Reports the child count instead of a text when there is not exactly one child. For
        // example, if a comment or reference split a run, the failure reads "children: 2".
        if (KZListGetCount(children) != 1) return "children: " + std::to_string(KZListGetCount(children));
        return xmlTextOf(static_cast<KZString*>(KZListGetFirstObject(children)));
    }

    // The two fallbacks keep two cases apart: "NULL" means the whole document failed to parse, and
    // "absent" means it parsed but has no attribute with that name.
    static std::string attribute(const std::string& document, const char* name) {
        KZXMLElement* root = parse(document);
        if (root == nullptr) return "NULL";
        KZString* value = static_cast<KZString*>(
            KZDictionaryGetObject(KZXMLElementGetAttributes(root), KZStringGetConstantString(name, true)));
        return value != nullptr ? xmlTextOf(value) : "absent";
    }

    static std::vector<std::string> errors() { return texts(RecordedChannel::Error); }
};

TEST_F(KZXMLTest, DescribesTheTreeIndentedWithTextRunsAndAttributes) {
    // The expected description shows the layout: each element opens and closes on its own line,
    // and children are indented two spaces per level. Text runs keep their trailing space ("x ").
    // The empty <b/> prints as an open and close pair. The single-quoted attribute comes out
    // double-quoted.
    EXPECT_EQ(describe("<r a='1'>x <b/>y</r>"), "<r a=\"1\">\n  x \n  <b>\n  </b>\n  y\n</r>\n");
    // The parse left nothing on any channel, not just on the error channel.
    EXPECT_TRUE(messages().empty());

    KZXMLElement* root = parse("<r a='1'>x <b/>y</r>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(xmlTextOf(KZXMLElementGetName(root)), "r");
    EXPECT_EQ(KZGetClass(root), KZXMLElementClass());
    EXPECT_EQ(xmlTextOf(KZGetDescription(root)), xmlTextOf(KZXMLElementGetDescription(root)));
    void* children = KZXMLElementGetElements(root);
    // Three children in document order: the run "x ", the element b, and the run "y".
    ASSERT_EQ(KZListGetCount(children), 3);
    EXPECT_TRUE(KZIsKindOfClass(KZListGetObjectAtIndex(children, 0), KZMutableStringClass()));
    KZXMLElement* b = static_cast<KZXMLElement*>(KZListGetObjectAtIndex(children, 1));
    ASSERT_TRUE(KZIsKindOfClass(b, KZXMLElementClass()));
    EXPECT_EQ(KZDictionaryGetCount(KZXMLElementGetAttributes(b)), 0);
    EXPECT_EQ(KZListGetCount(KZXMLElementGetElements(b)), 0);

    // Each accessor answers null for a null element instead of failing.
    EXPECT_EQ(KZXMLElementGetDescription(nullptr), nullptr);
    EXPECT_EQ(KZXMLElementGetName(nullptr), nullptr);
    EXPECT_EQ(KZXMLElementGetAttributes(nullptr), nullptr);
    EXPECT_EQ(KZXMLElementGetElements(nullptr), nullptr);
}

TEST_F(KZXMLTest, TextRunsCollapseWhitespace) {
    const struct {
        const char* document;
        const char* text;
    } cases[] = {
        {"<a> x  y </a>", "x y "},
        {"<a>\n\tx\n\n</a>", "x "},
        {"<a>x&#10;y</a>", "x y"}, // a decoded line feed is whitespace too
        {"<a>x<!-- c -->y</a>", "xy"},
        {"<a>x<?pi z?>y</a>", "xy"},
        {"<a><![CDATA[a]]]></a>", "a]"},
        {"<a><![CDATA[<x>&]]]]></a>", "<x>&]]"},
        {"<a><![CDATA[]x]]y]]></a>", "]x]]y"},
    };
    // In these cases leading whitespace is dropped and inner runs shrink to one space. Trailing
    // whitespace becomes a single space, so " x  y " gives "x y ". Comments and processing
    // instructions add nothing, so the text on either side joins one run. CDATA is kept literally
    // up to the first "]]>", so "a]]]>" keeps one ']'.
    for (const auto& c : cases)
        EXPECT_EQ(onlyText(c.document), c.text) << c.document;
    // Runs made only of whitespace between elements produce no text children at all.
    EXPECT_EQ(describe("<a>\n  <b/>\n  <c/>\n</a>"), "<a>\n  <b>\n  </b>\n  <c>\n  </c>\n</a>\n");
    EXPECT_TRUE(errors().empty());
}

TEST_F(KZXMLTest, CharacterReferences) {
    const struct {
        const char* document;
        const char* text; // NULL when the reference is refused
    } cases[] = {
        {"<a>&#65;</a>", "A"},
        {"<a>&#x41;</a>", "A"},
        {"<a>&#x4a;&#x4A;</a>", "JJ"},
        {"<a>&#000065;</a>", "A"}, // seven characters
        {"<a>&lt;&gt;&amp;&apos;&quot;</a>", "<>&'\""},
        {"<a>&#xE000;</a>", "\xEE\x80\x80"},
        {"<a>&#xe9;&#8364;&#x1F600;</a>", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"<a>&#X41;</a>", nullptr},
        {"<a>&#;</a>", nullptr},
        {"<a>&#x;</a>", nullptr},
        {"<a>&#xD800;</a>", nullptr},
        {"<a>&#0;</a>", nullptr},
        {"<a>&#xFFFE;</a>", nullptr},
        {"<a>&#x110000;</a>", nullptr},
        {"<a>&#0000065;</a>", nullptr}, // eight characters
        {"<a>&nbsp;</a>", nullptr},
        {"<a>&#6a;</a>", nullptr},
    };
    // Messages are cleared per case, so each refused reference must produce exactly one report of
    // its own. The cases accept only lowercase 'x' for hex, the five predefined names, and decimal
    // of at most seven digits. Accepted code points are encoded as UTF-8: E9 takes two bytes, 20AC
    // three, 1F600 four.
    for (const auto& c : cases) {
        clearMessages();
        EXPECT_EQ(onlyText(c.document), c.text != nullptr ? c.text : "NULL") << c.document;
        if (c.text == nullptr) {
            ASSERT_EQ(errors().size(), 1u) << c.document;
            EXPECT_NE(errors()[0].find("Invalid character or entity reference"), std::string::npos)
                << c.document;
        }
    }
}

TEST_F(KZXMLTest, AttributeValues) {
    // A literal tab or line feed in a value becomes a space, and a CR LF pair becomes a single
    // space. A line feed written as &#10; survives as a line feed.
    EXPECT_EQ(attribute("<a v='x\ty\nz'/>", "v"), "x y z");
    EXPECT_EQ(attribute("<a v='x\r\ny'/>", "v"), "x y");
    EXPECT_EQ(attribute("<a v='x&#10;y'/>", "v"), "x\ny");
    EXPECT_EQ(attribute("<a v=\"it's &amp; &quot;\"/>", "v"), "it's & \"");
    EXPECT_EQ(attribute("<a v = 'x' />", "v"), "x");
    EXPECT_EQ(attribute("<a v=''/>", "v"), "");
    // A repeated attribute name is accepted without error, and the later value replaces the
    // earlier one.
    EXPECT_EQ(attribute("<a v='1' v='2'/>", "v"), "2");
    EXPECT_TRUE(errors().empty());
    // Each of these fails the whole parse: a raw '<' in a value, no whitespace between two
    // attributes, an unquoted value, and an out-of-range reference.
    EXPECT_EQ(attribute("<a v='<'/>", "v"), "NULL");
    EXPECT_EQ(attribute("<a v='1'w='2'/>", "v"), "NULL");
    EXPECT_EQ(attribute("<a v=1/>", "v"), "NULL");
    EXPECT_EQ(attribute("<a v='&#9999999;'/>", "v"), "NULL");
}

TEST_F(KZXMLTest, ErrorsAreReportedWithLineAndCharacter) {
    const struct {
        const char* document;
        const char* message;
    } cases[] = {
        {"<a>&foo;</a>", "ERROR: KZXMLParse: Invalid character or entity reference (line 1, char 8)\n"},
        {"<a></b>", "ERROR: KZXMLParse: Closing tag does not match opening tag (line 1, char 6)\n"},
        {"<a></ab>", "ERROR: KZXMLParse: Closing tag does not match opening tag (line 1, char 7)\n"},
        {"<ab></a>", "ERROR: KZXMLParse: Closing tag does not match opening tag (line 1, char 8)\n"},
        {"<ab><c></ab></c>", "ERROR: KZXMLParse: Closing tag does not match opening tag (line 1, char 10)\n"},
        {"<a>x</a>y", "ERROR: KZXMLParse: Syntax error (line 1, char 9)\n"},
        {"<a/><b/>", "ERROR: KZXMLParse: Syntax error (line 1, char 6)\n"},
        {"hello", "ERROR: KZXMLParse: Syntax error (line 1, char 1)\n"},
        {"<a>\n<b>\n</a>", "ERROR: KZXMLParse: Closing tag does not match opening tag (line 3, char 4)\n"},
        {"<a>\r\n\r\n&x;</a>", "ERROR: KZXMLParse: Invalid character or entity reference (line 3, char 4)\n"},
        {"<a>\r\r&x;</a>", "ERROR: KZXMLParse: Invalid character or entity reference (line 3, char 4)\n"},
        {"<a>\n\r\n&x;</a>", "ERROR: KZXMLParse: Invalid character or entity reference (line 3, char 4)\n"},
        {"<a>", "ERROR: KZXMLParse: Incomplete document\n"},
        {" \n ", "ERROR: KZXMLParse: Incomplete document\n"},
        {"<a><!-- x -- y --></a>", "ERROR: KZXMLParse: Syntax error (line 1, char 13)\n"},
    };
    for (const auto& c : cases) {
        clearMessages();
        EXPECT_EQ(parse(c.document), nullptr) << c.document;
        EXPECT_EQ(errors(), std::vector<std::string>{c.message}) << c.document;
    }
    clearMessages();
    // A null string and an empty one both return null without any report. Whitespace alone, as in
    // " \n ", instead reports an incomplete document.
    EXPECT_EQ(KZXMLParse(nullptr, 0), nullptr);
    EXPECT_EQ(parse(""), nullptr);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZXMLTest, DeclarationOnlyAsTheFirstMarkup) {
    const struct {
        const char* document;
        bool parses;
    } cases[] = {
        {"<?xml version=\"1.0\"?><a/>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a/>", true},
        {"\xEF\xBB\xBF<?xml version='1.10' encoding='iso-8859-1'?>\n<a/>", true},
        {"\n <?xml version = '1.0' standalone = 'no' ?><a/>", true},
        {"<?xml-stylesheet href='s'?><a/>", true},
        {"<?xm x?><a/>", true},
        {"<!DOCTYPE a [<!ENTITY e \"<>\"><!-- c --><?p?>]><a/>", true},
        {"<!-- c --><?pi?><a/><!-- c --><?pi z?> ", true},
        {"<a>x</a >", true},
        {"<a><b></b\n></a>", true},
        {"<?xml version=\"2.0\"?><a/>", false},
        {"<?xml version=\"1.\"?><a/>", false},
        {"<?xml?><a/>", false},
        {"<?xml encoding='UTF-8'?><a/>", false},
        {"<?xml version='1.0' standalone='yes' encoding='UTF-8'?><a/>", false},
        {"<?xml version='1.0\"?><a/>", false},
        {"<!-- c --><?xml version=\"1.0\"?><a/>", false},
        {"<a><?XmL x?></a>", false},
        {"<a/><?xml version='1.0'?>", false},
        {"<?XML version='1.0'?><a/>", false},
        {" \xEF\xBB\xBF<a/>", false},
    };
    for (const auto& c : cases) {
        clearMessages();
        // Success and an empty error channel must agree in both directions. The cases cover these
        // rules: a declaration may only come first, after an optional byte order mark and
        // whitespace. Its version must be "1." followed by digits, and encoding and standalone
        // must come in that order. Quotes must match. "XML" in other letter cases is refused as a
        // target, while longer targets such as xml-stylesheet are ordinary instructions.
        EXPECT_EQ(parse(c.document) != nullptr, c.parses) << c.document;
        EXPECT_EQ(errors().empty(), c.parses) << c.document;
    }
}

// 500 levels of 40-byte names need about 20 KB of names, beyond the first 16 KB stack.
TEST_F(KZXMLTest, DeepDocumentsParseAfterRestartsUpToTheDepthBound) {
    // Builds levels opening tags, a single "x" at the bottom, then the matching closing tags in
    // reverse.
    const auto nested = [](int levels, const std::string& name) {
        std::string text;
        for (int level = 0; level < levels; ++level)
            text += "<" + name + ">";
        text += "x";
        for (int level = 0; level < levels; ++level)
            text += "</" + name + ">";
        return text;
    };
    const std::string name(40, 'n');
    KZXMLElement* element = parse(nested(500, name));
    ASSERT_NE(element, nullptr);
    // Depth counts the root as 1 and follows the first child while it is an element, ending at the
    // innermost element, whose only child is the text.
    int depth = 1;
    while (KZIsKindOfClass(KZListGetFirstObject(KZXMLElementGetElements(element)), KZXMLElementClass())) {
        element = static_cast<KZXMLElement*>(KZListGetFirstObject(KZXMLElementGetElements(element)));
        ++depth;
    }
    EXPECT_EQ(depth, 500);
    EXPECT_EQ(xmlTextOf(KZXMLElementGetName(element)), name);
    const std::vector<std::string> restarts = errors();
    ASSERT_FALSE(restarts.empty());
    // The parse still succeeds, so every report it made along the way must be a full name stack,
    // each one followed by a restart.
    for (const std::string& message : restarts)
        EXPECT_NE(message.find("ERROR: KZXMLParse: Stack overflow"), std::string::npos) << message;

    clearMessages();
    // 600 levels fails, and the last report is a syntax error rather than a stack report, so depth
    // has its own bound apart from stack size.
    EXPECT_EQ(parse(nested(600, name)), nullptr);
    ASSERT_FALSE(errors().empty());
    EXPECT_NE(errors().back().find("Syntax error"), std::string::npos);

    clearMessages();
    // With one-byte names the stack is not the limit, yet 513 levels fails. The bound is therefore
    // on depth: 512 levels is the most accepted.
    EXPECT_NE(parse(nested(512, "e")), nullptr);
    EXPECT_EQ(parse(nested(513, "e")), nullptr);
    // "<e>" is 3 bytes a level: the 513th name ends at its ">", byte 1539.
    EXPECT_EQ(errors(), std::vector<std::string>{"ERROR: KZXMLParse: Syntax error (line 1, char 1539)\n"});
}

TEST_F(KZXMLTest, LongNamesRestartWithALargerStack) {
    const std::string name(100000, 'q');
    // The same 100000-byte name serves as both the element name and an attribute name, so both
    // must fit on one stack after the restarts.
    KZXMLElement* root = parse("<" + name + " " + name + "='v'/>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(xmlTextOf(KZXMLElementGetName(root)), name);
    EXPECT_EQ(KZDictionaryGetCount(KZXMLElementGetAttributes(root)), 1);
    EXPECT_GE(errors().size(), 4u); // 16, 32, 64 and 128 KB are too small
}

// Feeds the tokenizer directly with a 64-byte name stack owned by the fixture. Tests can then read
// its fields (element, data, line, column, total) after events() returns.
class KZXMLTokenizerTest : public ::testing::Test {
protected:
    // The non-zero results of feeding the text, one byte at a time, stopping at the first error.
    std::vector<int32_t> events(const std::string& text) {
        KZXMLTokenizerInit(&tokenizer, stack, sizeof stack);
        std::vector<int32_t> results;
        for (char byte : text) {
            const int32_t result = KZXMLTokenizerScanByte(&tokenizer, static_cast<uint8_t>(byte));
            if (result != 0) results.push_back(result);
            // Negative results are errors, and feeding stops there. Positive results are events.
            if (result < 0) break;
        }
        return results;
    }

    KZXMLTokenizer tokenizer;
    char stack[64];
};

TEST_F(KZXMLTokenizerTest, ReportsEventsWithTheirNamesAndData) {
    EXPECT_EQ(events("<a/>"), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(KZXMLTokenizerEndOfDocument(&tokenizer), 0);
    EXPECT_EQ(std::string(tokenizer.element), "");

    // Each new document needs a fresh Init, because the tokenizer keeps its state from the
    // previous run.
    KZXMLTokenizerInit(&tokenizer, stack, sizeof stack);
    const std::string document = "<r k='v'><c>t</c ><?p a?"
                                 "?></r>";
    std::vector<std::string> seen;
    for (char byte : document) {
        switch (KZXMLTokenizerScanByte(&tokenizer, static_cast<uint8_t>(byte))) {
        case KZXMLEventElementStart:
            seen.push_back("start " + std::string(tokenizer.element));
            break;
        case KZXMLEventContent:
            seen.push_back("text " + std::string(tokenizer.data));
            break;
        case KZXMLEventElementEnd:
            seen.push_back("end, in '" + std::string(tokenizer.element) + "'");
            break;
        case KZXMLEventAttributeStart:
            seen.push_back("attribute " + std::string(tokenizer.attribute));
            break;
        case KZXMLEventAttributeValue:
            seen.push_back("value " + std::string(tokenizer.data));
            break;
        case KZXMLEventAttributeEnd:
            seen.push_back("attribute end " + std::string(tokenizer.attribute));
            break;
        case KZXMLEventPIStart:
            seen.push_back("pi " + std::string(tokenizer.target));
            break;
        case KZXMLEventPIContent:
            seen.push_back("pi text " + std::string(tokenizer.data));
            break;
        case KZXMLEventPIEnd:
            seen.push_back("pi end");
            break;
        case 0:
            break;
        default:
            seen.push_back("error");
        }
    }
    // Several details show here. A value arrives as one event between the attribute's start and
    // end. After "</c >" the element field already names the parent 'r'. The space after the
    // target "p" is not part of the data. A '?' not followed by '>' arrives as its own data event,
    // "?". The last end leaves element empty.
    EXPECT_EQ(seen, (std::vector<std::string>{"start r", "attribute k", "value v", "attribute end k",
                                              "start c", "text t", "end, in 'r'", "pi p", "pi text a",
                                              "pi text ?", "pi end", "end, in ''"}));
    EXPECT_EQ(KZXMLTokenizerEndOfDocument(&tokenizer), 0);
    // total counts every byte fed, including the final '>'.
    EXPECT_EQ(tokenizer.total, document.size());
}

TEST_F(KZXMLTokenizerTest, ErrorsAndTheEndCheck) {
    EXPECT_EQ(events("<a>"), (std::vector<int32_t>{1}));
    EXPECT_EQ(KZXMLTokenizerEndOfDocument(&tokenizer), KZXMLErrorIncomplete);
    // A NUL byte inside content is a syntax error.
    EXPECT_EQ(events(std::string("<a>\0", 4)), (std::vector<int32_t>{1, KZXMLErrorSyntax}));
    EXPECT_EQ(events("<a></b>"), (std::vector<int32_t>{1, KZXMLErrorTagMismatch}));
    EXPECT_EQ(events("<a>&bad;"), (std::vector<int32_t>{1, KZXMLErrorReference}));
    // The 64-byte stack holds its leading NUL and one name of at most 61 bytes.
    EXPECT_EQ(events("<" + std::string(61, 'n') + "/>"), (std::vector<int32_t>{1, 3}));
    // 62 bytes overflow the stack before any start event, so the only result is the stack-full
    // error.
    EXPECT_EQ(events("<" + std::string(62, 'n') + "/>"), (std::vector<int32_t>{KZXMLErrorStackFull}));
    EXPECT_EQ(events("\r\n\r\n<a/>"), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(tokenizer.line, 3u);
    EXPECT_EQ(tokenizer.column, 5u);
    EXPECT_EQ(tokenizer.total, 8u);
}

} // namespace

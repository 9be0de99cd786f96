// The Quib compiler: the line grammar (28 expressions compiled once for the process), the
// per-line steps that turn nodes, choice blocks, nested choice code and branches into labels and
// jumps, the once keys of the conditions, and the compile errors. Structures still open at the
// end of the text are closed as a dash line would close them, or are errors.
#include "quib/QuibCompiler.h"

#include "quib/QuibCommand.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxPreprocessor.h"
#include "engine/foundation/PuxRegEx.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxTempBuffer.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Indexes both PatternTexts and the compiled table, so each enumerator must stay at the position
// of its expression text, and PatternCount sizes both. compileLine tries the line forms in its own
// order, not this one.
enum Pattern {
    Blank,
    Comment,
    Continuation,
    CodeBlockEnd,
    CodeBlockLine,
    SayLine,
    SayExpression,
    NestedChoice,
    Choice,
    NodeHeading,
    OneLineCode,
    CodeBlockStart,
    Goto,
    EndOfChoices,
    Override,
    ShutUp,
    Parrot,
    Pause,
    Limit,
    WaitFor,
    WaitForTalking,
    If,
    Else,
    EndIf,
    OnceCondition,
    ShowOnceCondition,
    TempOnceCondition,
    TempShowOnceCondition,
    ExtraCondition,
    PatternCount
};

// Two optional bracketed conditions, as most line forms end.
#define QUIB_CONDITIONS R"re(\s*(?:\[\s*(.+?)\s*\])?\s*(?:\[\s*(.+?)\s*\])?\s*$)re"

// The captures of a line form come in order: the form's own groups first, then the two condition
// groups. For example, SayLine gives name, quoted text, first condition, second condition.
// NestedChoice only matches a choice with nothing but conditions after "->", so "1 Yes -> yes"
// falls to Choice while "1 Yes ->" opens nested code. The four once forms have no leading space
// because the bracket groups already trim each condition.
const char* const PatternTexts[PatternCount] = {
    R"re(^\s*$)re",
    R"re(^\s*(#|//)(.*)\s*$)re",
    R"re(^\s+\|\s*(.*)\s*$)re",
    R"re(^\s*\}\}\s*$)re",
    R"re(^\s*(.*?)\s*$)re",
    R"re(^\s*([a-zA-Z_][a-zA-Z0-9_]+):\s+"(.*?)")re" QUIB_CONDITIONS,
    R"re(^\s*([a-zA-Z_][a-zA-Z0-9_]+):\s+(\$.*?))re" QUIB_CONDITIONS,
    R"re(^\s*([0-9])\s*(.*?)\s*\s*->)re" QUIB_CONDITIONS,
    R"re(^\s*([0-9])\s*(.*?)\s*->\s*([a-zA-Z0-9_]+))re" QUIB_CONDITIONS,
    R"re(^\s*[=]+\s*([a-zA-Z0-9_]+)\s*[=]+\s*$)re",
    R"re(^\s*\{\{(.*?)\}\})re" QUIB_CONDITIONS,
    R"re(^\s*\{\{\s*$)re",
    R"re(^\s*->\s*([a-zA-Z_][a-zA-Z0-9_]+))re" QUIB_CONDITIONS,
    R"re(^\s*-\s*$)re",
    R"re(^\s*override\s+([a-zA-Z_][a-zA-Z0-9_]+))re" QUIB_CONDITIONS,
    R"re(^\s*shutup)re" QUIB_CONDITIONS,
    R"re(^\s*parrot\s+(on|ON|off|OFF|yes|YES|no|NO))re" QUIB_CONDITIONS,
    R"re(^\s*pause\s+([\.0-9]+))re" QUIB_CONDITIONS,
    // The class holds a space and a literal tab.
    "^\\s*limit[ \t]*([0-9]+)" QUIB_CONDITIONS,
    R"re(^\s*waitfor\s+([a-zA-Z0-9_]+))re" QUIB_CONDITIONS,
    R"re(^\s*waitfortalking)re" QUIB_CONDITIONS,
    R"re(^\s*if)re" QUIB_CONDITIONS,
    R"re(^\s*else\s*$)re",
    R"re(^\s*endif\s*$)re",
    R"re(^once\s*([0-9]+)?$)re",
    R"re(^showonce\s*([0-9]+)?$)re",
    R"re(^temponce\s*([0-9]+)?$)re",
    R"re(^tempshowonce\s*([0-9]+)?$)re",
    // The line forms take at most two bracketed conditions, but the lazy second capture would
    // swallow a third one whole ("b] [c"); such a capture marks a line outside the grammar.
    R"re(\]\s*\[)re",
};

#undef QUIB_CONDITIONS

// Compiled on first use and kept for the process.
PuxRegEx* const* patterns() {
    // The static initializer runs the lambda once, so every expression is built a single time and
    // shared by all compilers; nothing here releases them.
    static PuxRegEx* const* const compiled = [] {
        static PuxRegEx* table[PatternCount];
        for (int32_t index = 0; index < PatternCount; index++)
            table[index] = PuxMakeImmortal(PuxNewKept<PuxRegEx>(PatternTexts[index]));
        return table;
    }();
    return compiled;
}

// The captures of the pattern on the text, or null when it does not match or matching failed
// (the library gave up on the line), which failed then tells when it is given.
PuxArray<PuxString*>* matchLine(Pattern pattern, PuxString* text, bool* failed = nullptr) {
    PuxRegEx* expression = patterns()[pattern];
    PuxArray<PuxString*>* captures = expression->match(text);
    // A plain non-match leaves errorText null; only a null result together with an error text
    // counts as a failure.
    const bool failure = captures == nullptr && expression->errorText != nullptr;
    // A failed match ends an expression's matching; the grammar is shared by every later
    // compile, so the expression is compiled again.
    if (failure) expression->compile(PatternTexts[pattern]);
    if (failed != nullptr) *failed = failure;
    return captures;
}

// The text without the ASCII white space at either end, as the trim pattern gives it.
PuxString* trimmed(PuxString* text) {
    const char* characters = text->cString();
    int32_t start = 0;
    int32_t end = text->length;
    // A space is ' ' or a byte from '\t' to '\r'. Example: "  a b\t" gives "a b", and an all-space
    // line gives the empty string.
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (start < end && space(characters[start]))
        start++;
    while (end > start && space(characters[end - 1]))
        end--;
    return end > start ? PuxNew<PuxString>(characters + start, end - start) : PuxEmptyString();
}

// Capture n (1-based); null when the group took no part, which shortens the list.
PuxString* capture(PuxArray<PuxString*>* captures, int32_t n) {
    // Takes index n-1. Asking for a group past the end of a shortened list yields null, which
    // callers pass on as an absent text, target or condition.
    return captures->objectAtIndex(n - 1);
}

PuxString* string(const char* text) {
    return PuxNew<PuxString>(text);
}

} // namespace

// Per-compile parsing state, created fresh by compile and threaded through compileLine and finish.
// The three label vectors are stacks whose back is the innermost open choice block, nested code or
// if.
struct QuibCompiler::LineState {
    int32_t line = 0;
    // A StartChoices was emitted and its ShowChoices not yet.
    bool choiceBlockOpen = false;
    // The lines after a NestedChoice, written as continuation lines, are being compiled.
    bool nestedCode = false;
    // The code of an open multi-line block, and the line that opened it.
    PuxRef<PuxMutableString> codeBlock;
    int32_t codeBlockLine = 0;
    std::vector<PuxRef<PuxString>> endChoiceLabels;
    std::vector<PuxRef<PuxString>> skipLabels;
    std::vector<PuxRef<PuxString>> ifLabels;
    // Shared by end, skip and nested labels so each name is distinct within one compile; it starts
    // at 1, so the first block's end label is "$endchoicenode1".
    int32_t choiceLabelCounter = 1;
    int32_t ifLabelCounter = 0;
};

QuibCompiler::QuibCompiler()
    : onceCounter(1), showOnceCounter(1), tempOnceCounter(1), tempShowOnceCounter(0), extraConditions(false) {
}

void QuibCompiler::printError(const char* fileName, int32_t line, const char* message) {
    PuxLogError("%s(%d) %s", fileName, line, message);
    PuxRunningApp()->scriptErrorOccurred("");
}

void QuibCompiler::reportError(QuibCommand* command, PuxObject* error) {
    const char* text = "Unknown";
    // Only an error object's message is used; any other object, or an error without a message,
    // leaves "Unknown".
    if (error != nullptr && error->typeId() == PuxTypeError) {
        auto* status = static_cast<_PuxError_class*>(error);
        if (status->message != nullptr) text = status->message->cString();
    }
    reportErrorText(command, text);
}

void QuibCompiler::reportErrorText(QuibCommand* command, const char* text) {
    printError(fileName ? fileName->cString() : "", command != nullptr ? command->line : 0, text);
}

void QuibCompiler::append(int32_t line, int32_t type, PuxString* text, PuxString* target,
                          PuxArray<PuxString*>* conditions) {
    // Every command built here has value 0. result must already exist, which compile sees to.
    result->addObject(PuxNew<QuibCommand>(line, type, text, target, conditions, 0));
}

// Tries the four once forms in order. The first that matches formats a key from its prefix
// character, onceKeyName, that kind's counter (then incremented) and the optional number. Example:
// name "intro.quib", condition "once 5" and onceCounter 3 give "?intro.quib3:5", and onceCounter
// becomes 4. A condition matching no form gives null and stays as written.
PuxString* QuibCompiler::onceKey(PuxString* condition) {
    struct Kind {
        Pattern pattern;
        const char* format;
        int32_t* counter;
    };
    const Kind kinds[] = {
        {OnceCondition, "?%@%d:%s", &onceCounter},
        {ShowOnceCondition, "#%@%d:%s", &showOnceCounter},
        {TempOnceCondition, "^%@%d:%s", &tempOnceCounter},
        {TempShowOnceCondition, "*%@%d:%s", &tempShowOnceCounter},
    };
    for (const Kind& kind : kinds) {
        PuxArray<PuxString*>* captures = matchLine(kind.pattern, condition);
        if (captures == nullptr) continue;
        PuxString* minutes = capture(captures, 1);
        return PuxStringWithFormat(kind.format, onceKeyName.get(), (*kind.counter)++,
                                   minutes != nullptr ? minutes->cString() : "");
    }
    return nullptr;
}

// Only the second capture is checked for a swallowed third condition. "[a] [b] [c]" captures "a"
// and "b] [c", and the "] [" inside sets extraConditions, which compileLine reports as a syntax
// error after the line's command is appended.
PuxArray<PuxString*>* QuibCompiler::makeConditions(PuxString* first, PuxString* second) {
    if (first == nullptr) return nullptr;
    if (second != nullptr && matchLine(ExtraCondition, second) != nullptr) extraConditions = true;
    PuxArray<PuxString*>* conditions = PuxNew<PuxArray<PuxString*>>();
    // Entries keep their order, so the array holds one or two conditions, each a once key or the
    // condition's text.
    for (PuxString* condition : {first, second}) {
        if (condition == nullptr) continue;
        PuxString* key = onceKey(condition);
        conditions->addObject(key != nullptr ? key : condition);
    }
    return conditions;
}

// Emits ShowChoices, then places the innermost end label after it, so gotos at the end of nested
// code land past the shown choices. With an empty stack the label command carries no text.
void QuibCompiler::closeChoiceBlock(LineState& state) {
    append(state.line, QuibShowChoices, nullptr, nullptr, nullptr);
    PuxRef<PuxString> label;
    if (!state.endChoiceLabels.empty()) {
        label = state.endChoiceLabels.back();
        state.endChoiceLabels.pop_back();
    }
    append(state.line, QuibLabel, label.get(), nullptr, nullptr);
    state.choiceBlockOpen = false;
}

// Ends one choice's nested code. It emits a goto to the innermost end label, which stays on the
// stack for later choices of the block, then the choice's skip label. For "1 Yes ->" in block 1
// the order is: choice 100 -> $nestednode3, goto $skipnode2, label $nestednode3, the nested
// commands, goto $endchoicenode1, label $skipnode2.
void QuibCompiler::closeNestedCode(LineState& state) {
    PuxString* endLabel = state.endChoiceLabels.empty() ? nullptr : state.endChoiceLabels.back().get();
    append(state.line, QuibGoto, endLabel, nullptr, nullptr);
    PuxRef<PuxString> skipLabel;
    if (!state.skipLabels.empty()) {
        skipLabel = state.skipLabels.back();
        state.skipLabels.pop_back();
    }
    append(state.line, QuibLabel, skipLabel.get(), nullptr, nullptr);
    state.nestedCode = false;
}

// Compiles one source line, appending its commands to result, and returns false after a reported
// error, which stops compile. The steps run in order: count the line, skip blanks and comments,
// unwrap a continuation or close nested code, feed an open code block, then try the line forms.
bool QuibCompiler::compileLine(PuxString* text, LineState& state) {
    const char* file = fileName->cString();
    // The line is counted before blanks and comments are skipped, so state.line is the 1-based
    // line of the source as split.
    state.line++;
    if (matchLine(Blank, text) != nullptr || matchLine(Comment, text) != nullptr) return true;

    PuxArray<PuxString*>* captures = matchLine(Continuation, text);
    if (captures != nullptr) {
        // A "|" line is only valid right after a nested choice or another continuation, since any
        // other line clears nestedCode.
        if (!state.nestedCode) {
            printError(file, state.line, "Nested quib choice code not allowed here.");
            return false;
        }
        // From here on, the continuation's text is compiled like an ordinary line, with nestedCode
        // still set.
        text = capture(captures, 1);
    } else if (state.nestedCode) {
        closeNestedCode(state);
    }

    // While a block is open, every line is code until a "}}" line, even one that reads as a line
    // form. The ExecBlock is appended at the closing line with no conditions.
    if (state.codeBlock) {
        if (matchLine(CodeBlockEnd, text) != nullptr) {
            append(state.line, QuibExecBlock, state.codeBlock.get(), nullptr, nullptr);
            state.codeBlock = nullptr;
        } else {
            bool failed = false;
            captures = matchLine(CodeBlockLine, text, &failed);
            // A line the trim pattern gave up on (a long run of spaces) is still code.
            if (captures != nullptr)
                state.codeBlock->appendString(capture(captures, 1));
            else if (failed)
                state.codeBlock->appendString(trimmed(text));
            // Each code line ends with a newline, so "  a = 1  " and "b()" give "a = 1\nb()\n".
            state.codeBlock->appendCString("\n");
        }
        return true;
    }

    const int32_t line = state.line;
    // Any line form other than a choice first closes an open choice block. Inside nested code it
    // does not, because continuation lines must not end the block the choice belongs to.
    auto closeOpenBlock = [&] {
        if (state.choiceBlockOpen && !state.nestedCode) closeChoiceBlock(state);
    };
    // Only the first choice of a block emits StartChoices and pushes its end label; the counter
    // moves by one.
    auto openChoiceBlock = [&] {
        if (state.choiceBlockOpen) return;
        append(line, QuibStartChoices, nullptr, nullptr, nullptr);
        state.endChoiceLabels.emplace_back(
            PuxStringWithFormat("$endchoicenode%d", state.choiceLabelCounter++));
    };
    // Adds the digit to QuibChoiceBase: "3" gives 102.
    auto choiceType = [](PuxString* digit) { return QuibChoiceBase + (digit->cString()[0] - '0'); };

    // SayLine is tried before SayExpression; the first needs a quoted text, the second a text
    // starting with "$". The speaker goes to text and the spoken part to target.
    if ((captures = matchLine(SayLine, text)) != nullptr) {
        closeOpenBlock();
        append(line, QuibSayLine, capture(captures, 1), capture(captures, 2),
               makeConditions(capture(captures, 3), capture(captures, 4)));
    } else if ((captures = matchLine(SayExpression, text)) != nullptr) {
        closeOpenBlock();
        append(line, QuibSayExpression, capture(captures, 1), capture(captures, 2),
               makeConditions(capture(captures, 3), capture(captures, 4)));
    } else if ((captures = matchLine(NestedChoice, text)) != nullptr) {
        // A choice written as a line of the nested code before it ends that code, as any other
        // line would; left open, its skip label would never be placed.
        if (state.nestedCode) closeNestedCode(state);
        openChoiceBlock();
        // One counter value names both labels. With the counter at 2, the skip label is
        // "$skipnode2", the nested label "$nestednode3", and the counter moves to 4. The skip
        // label is pushed for closeNestedCode to place.
        const int32_t k = state.choiceLabelCounter;
        PuxString* skipLabel = PuxStringWithFormat("$skipnode%d", k);
        PuxString* nestedLabel = PuxStringWithFormat("$nestednode%d", k + 1);
        state.skipLabels.emplace_back(skipLabel);
        state.choiceLabelCounter = k + 2;
        append(line + 1, choiceType(capture(captures, 1)), capture(captures, 2), nestedLabel,
               makeConditions(capture(captures, 3), capture(captures, 4)));
        append(line + 1, QuibGoto, skipLabel, nullptr, nullptr);
        append(line, QuibLabel, nestedLabel, nullptr, nullptr);
        state.choiceBlockOpen = true;
        state.nestedCode = true;
    } else if ((captures = matchLine(Choice, text)) != nullptr) {
        if (state.nestedCode) closeNestedCode(state);
        openChoiceBlock();
        state.choiceBlockOpen = true;
        append(line + 1, choiceType(capture(captures, 1)), capture(captures, 2), capture(captures, 3),
               makeConditions(capture(captures, 4), capture(captures, 5)));
    } else if ((captures = matchLine(NodeHeading, text)) != nullptr) {
        closeOpenBlock();
        // "exit" is refused as a node name; any other name becomes a label at this line.
        if (std::strcmp(capture(captures, 1)->cString(), "exit") == 0) {
            printError(file, line, "Node can't be named 'exit'.");
            return false;
        }
        append(line, QuibLabel, capture(captures, 1), nullptr, nullptr);
    } else if ((captures = matchLine(OneLineCode, text)) != nullptr) {
        closeOpenBlock();
        append(line, QuibExecBlock, capture(captures, 1), nullptr,
               makeConditions(capture(captures, 2), capture(captures, 3)));
    } else if (matchLine(CodeBlockStart, text) != nullptr) {
        closeOpenBlock();
        // The new block collects the following lines; codeBlockLine is kept for finish's error
        // message.
        state.codeBlock.adopt(PuxNewKept<PuxMutableString>(""));
        state.codeBlockLine = line;
    } else if ((captures = matchLine(Goto, text)) != nullptr) {
        // A jump that would close a choice block outside nested code while an if is open is
        // refused rather than closing the block.
        if (state.choiceBlockOpen && !state.nestedCode && !state.ifLabels.empty()) {
            printError(file, line, "If with jump after choice block not allowed.");
            return false;
        }
        closeOpenBlock();
        append(line, QuibGoto, capture(captures, 1), nullptr,
               makeConditions(capture(captures, 2), capture(captures, 3)));
    } else if (matchLine(EndOfChoices, text) != nullptr) {
        closeOpenBlock();
    } else if ((captures = matchLine(Override, text)) != nullptr) {
        closeOpenBlock();
        append(line, QuibOverride, capture(captures, 1), nullptr,
               makeConditions(capture(captures, 2), capture(captures, 3)));
    } else if ((captures = matchLine(ShutUp, text)) != nullptr) {
        closeOpenBlock();
        append(line, QuibShutUp, nullptr, nullptr,
               makeConditions(capture(captures, 1), capture(captures, 2)));
    } else if ((captures = matchLine(Parrot, text)) != nullptr) {
        closeOpenBlock();
        PuxString* word = capture(captures, 1);
        // "no" in any case becomes "off"; "yes", "on" and "off" are passed on as written.
        if (strcasecmp(word->cString(), "no") == 0) word = string("off");
        append(line, QuibParrot, word, nullptr, makeConditions(capture(captures, 2), capture(captures, 3)));
    } else if ((captures = matchLine(Pause, text)) != nullptr) {
        closeOpenBlock();
        append(line, QuibPause, capture(captures, 1), nullptr,
               makeConditions(capture(captures, 2), capture(captures, 3)));
    } else if ((captures = matchLine(Limit, text)) != nullptr) {
        closeOpenBlock();
        append(line, QuibChoiceLimit, capture(captures, 1), nullptr,
               makeConditions(capture(captures, 2), capture(captures, 3)));
    } else if ((captures = matchLine(WaitFor, text)) != nullptr) {
        closeOpenBlock();
        append(line, QuibWaitFor, capture(captures, 1), nullptr,
               makeConditions(capture(captures, 2), capture(captures, 3)));
    } else if ((captures = matchLine(WaitForTalking, text)) != nullptr) {
        closeOpenBlock();
        append(line, QuibWaitForTalking, nullptr, nullptr,
               makeConditions(capture(captures, 1), capture(captures, 2)));
    } else if ((captures = matchLine(If, text)) != nullptr) {
        // An if pushes its label "$ifN$", which Else and EndIf place. Example: "if [x]", A,
        // "else", B, "endif" with counter 0 give If $if0$ [x], A, Goto $if1$, Label $if0$, B,
        // Label $if1$. An if line leaves an open choice block open.
        PuxString* label = PuxStringWithFormat("$if%d$", state.ifLabelCounter++);
        append(line, QuibIf, label, nullptr, makeConditions(capture(captures, 1), capture(captures, 2)));
        state.ifLabels.emplace_back(label);
    } else if (matchLine(Else, text) != nullptr) {
        if (state.ifLabels.empty()) {
            printError(file, line, "If/Else/Endif mismatch");
            return false;
        }
        PuxRef<PuxString> popped = state.ifLabels.back();
        state.ifLabels.pop_back();
        PuxString* label = PuxStringWithFormat("$if%d$", state.ifLabelCounter++);
        append(line, QuibGoto, label, nullptr, nullptr);
        append(line, QuibLabel, popped.get(), nullptr, nullptr);
        state.ifLabels.emplace_back(label);
    } else if (matchLine(EndIf, text) != nullptr) {
        if (state.ifLabels.empty()) {
            printError(file, line, "If/Else/Endif mismatch.");
            return false;
        }
        PuxRef<PuxString> popped = state.ifLabels.back();
        state.ifLabels.pop_back();
        append(line, QuibLabel, popped.get(), nullptr, nullptr);
    } else {
        // A line of no known form is reported through the same flag as a swallowed third
        // condition.
        extraConditions = true;
    }
    // The flag is checked after the line's commands are appended, so either cause ends the compile
    // here.
    if (extraConditions) {
        printError(file, line, "Syntax error.");
        return false;
    }
    return true;
}

// Checks the structures still open after the last line. An open code block, then open ifs, are
// errors; open nested code and choice blocks are closed instead.
bool QuibCompiler::finish(LineState& state) {
    const char* file = fileName->cString();
    // Left open, a block's code would be dropped without a word.
    if (state.codeBlock) {
        printError(file, state.codeBlockLine, "Code block not closed with }}.");
        return false;
    }
    // Left open, an if would jump to a label that does not exist.
    if (!state.ifLabels.empty()) {
        printError(file, state.line, "If/Else/Endif mismatch.");
        return false;
    }
    // Left open, choices would be begun but never shown: close them as a dash line would.
    if (state.nestedCode) closeNestedCode(state);
    // Nested code is closed first, so its goto and skip label come before the block's ShowChoices.
    if (state.choiceBlockOpen) closeChoiceBlock(state);
    return true;
}

PuxArray<QuibCommand*>* QuibCompiler::compile(PuxString* source, PuxString* name) {
    fileName = name;
    onceKeyName = name;
    onceCounter = 1;
    showOnceCounter = 1;
    tempOnceCounter = 1;
    extraConditions = false;
    // adopt takes the new kept list, releasing any list a previous compile left, even when the
    // null checks below then fail.
    result.adopt(PuxNewKept<PuxArray<QuibCommand*>>());
    if (name == nullptr) {
        printError("", 0, "Dialogue without a file name.");
        return nullptr;
    }
    if (source == nullptr) {
        printError(name->cString(), 0, "Dialogue without source text.");
        return nullptr;
    }
    LineState state;
    // A null split gives no lines, and finish then yields an empty command list.
    PuxArray<PuxString*>* lines = source->splitLines();
    if (lines != nullptr) {
        for (PuxString* line : *lines) {
            if (!compileLine(line, state)) return nullptr;
        }
    }
    if (!finish(state)) return nullptr;
    // The extra retain, balanced by autorelease, lets the list outlive the compiler, which
    // QuibCompileDialogueSource releases right after compiling.
    return PuxAutorelease(PuxRetain(result.get()));
}

PuxArray<QuibCommand*>* QuibCompileDialogueSource(PuxString* source, PuxString* dialogueName,
                                                  PuxObject** error) {
    if (error != nullptr) *error = nullptr;
    PuxString* fileName = dialogueName != nullptr ? PuxStringWithFormat("%@.quib", dialogueName) : nullptr;
    // With a null source or name, compile itself reports the error and returns null, and error
    // stays null.
    if (source == nullptr || fileName == nullptr) return PuxNew<QuibCompiler>()->compile(source, fileName);
    // The preprocessor's default scratch buffer holds 2,048 bytes; a buffer sized for the source
    // keeps a longer dialogue from being cut to nothing.
    const int64_t wanted = source->length < 1024 ? 2048 : int64_t(source->length) * 2 + 1;
    const int32_t size = int32_t(wanted < INT32_MAX ? wanted : INT32_MAX);
    char* buffer = PuxTempBuffer(size);
    char* output =
        buffer != nullptr ? PuxPreprocess(source->cString(), buffer, size, dialogueName->cString()) : nullptr;
    if (output == nullptr) {
        if (buffer != nullptr) PuxTempBufferFree(buffer);
        if (error != nullptr) *error = PuxErrorWithFormat("File '%@' could not be preprocessed.", fileName);
        return nullptr;
    }
    PuxString* text = PuxNew<PuxString>(output);
    PuxTempBufferFree(output);
    // The compiler is kept for the compile and released after it; the returned list survives
    // through compile's retain and autorelease.
    QuibCompiler* compiler = PuxNewKept<QuibCompiler>();
    PuxArray<QuibCommand*>* commands = compiler->compile(text, fileName);
    PuxRelease(compiler);
    return commands;
}

// PuxRegEx: a regular expression compiled once from a pattern and matched against texts, giving
// back the texts of its capture groups, and PuxRegex, its sibling for the script natives, which
// hands out the raw match records. Both are thin layers over the POSIX-style interface of the
// regex library, compiled with extended syntax and line-aware matching; everything works on bytes.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstddef>
#include <cstdint>

template <class T>
class PuxArray;
struct PuxRegExPattern;

// The capture groups a pattern may have: matching fills one record per group plus one for the
// whole match in a fixed area, so a pattern with more groups is refused when it is compiled.
constexpr int32_t PuxRegExMaxGroups = 25;

class PuxRegEx : public PuxObject {
public:
    // Holds no pattern and no error; it matches nothing until a pattern is compiled.
    PuxRegEx();
    // A pattern that fails to compile still makes an object: its error text says why, and every
    // match gives null.
    explicit PuxRegEx(const char* pattern);
    explicit PuxRegEx(PuxString* pattern);
    ~PuxRegEx() override;

    const char* className() override { return "PuxRegEx"; }

    // Compiles the pattern in place of any earlier one: 0 on success (the error text is cleared),
    // 1 on failure (the error text is the library's message; a null pattern also fails).
    int32_t compile(const char* pattern);

    // The texts of the capture groups 1 and up that took part in the match, in group order, as a
    // new autoreleased array (a group that matched nothing gives an empty string; a group that
    // took no part is left out, so an element's index is not always its group number). Null when
    // the object has an error text or no pattern, for a null subject, when nothing matches, and
    // when matching fails, which also sets the error text and ends the object's matching.
    PuxArray<PuxString*>* match(PuxString* subject);
    PuxArray<PuxString*>* matchCString(const char* subject);

    // Null while the object can match; otherwise the library's message (at most 199 bytes).
    PuxString* errorText;

private:
    void setErrorText(const char* message);
    void releasePattern();

    // Null until a pattern compiles.
    PuxRegExPattern* compiled;
};

// One match record: the start and end byte offsets of a group, both -1 for a group that took no
// part in the match.
struct PuxRegexMatch {
    int32_t start;
    int32_t end;
};

// The result of PuxRegex::execute when the pattern does not match (the library's own code).
constexpr int32_t PuxRegexNoMatch = 1;

// The compiled pattern that the script natives hold. Unlike PuxRegEx it keeps no error text and
// puts no limit on the number of groups: the caller reads the library's messages and the match
// records directly.
class PuxRegex : public PuxObject {
public:
    PuxRegex();
    ~PuxRegex() override;

    const char* className() override { return "PuxRegex"; }

    // Compiles the pattern in place of any earlier one: 0 on success; otherwise the library's
    // code, with its message written into message (cut to fit messageSize with its NUL).
    int32_t compile(const char* pattern, char* message, size_t messageSize);
    bool isCompiled() const { return compiled != nullptr; }
    // The number of capture groups of the compiled pattern (0 without one).
    int32_t groupCount() const;
    // Matches the NUL-terminated subject, filling groupCount() + 1 records (the whole match
    // first). 0 on a match, PuxRegexNoMatch when there is none; any other result is the
    // library's failure code, with its message in message, and the records are not filled.
    int32_t execute(const char* subject, PuxRegexMatch* records, char* message, size_t messageSize);

private:
    // Null until a pattern compiles.
    PuxRegExPattern* compiled;
};

// Builds the line "re: " + text + "\n" in one process-wide 256-byte buffer, cut to fit with its
// NUL; a null text counts as empty. Main thread only: the buffer has no lock.
void PuxRegExTraceLine(const char* text);
// The buffer's current line ("" before the first one).
const char* PuxRegExTraceText();

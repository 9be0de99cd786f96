// The script debug windows drawn with Dear ImGui: a value as a tree whose scalars can be edited
// through a popup that runs an assignment, and the "Sprig Objects", "Globals", "Source",
// "Threads" and "User" windows. Each draws inside a Dear ImGui frame; the application's debug
// window driver decides which are shown and owns their open flags.
#pragma once

#include <cstdint>

namespace Sprig {
struct Value;
}

// Flag bits of the value tree.
constexpr int32_t PuxSprigDumpOpenTables = 0x1;    // table and array nodes start open
constexpr int32_t PuxSprigDumpEditable = 0x2;      // null, int, float and string values can be edited
constexpr int32_t PuxSprigDumpEntriesClosed = 0x4; // a table's entries start closed
// The deepest level drawn; a value at this depth shows "(too deep)".
constexpr int32_t PuxSprigDumpMaxDepth = 6;
// What the tree and the popup answer when the user changed the value.
constexpr int32_t PuxSprigValueEdited = 2;

// Draws the value under the name (null: no name) as a tree; path is the script expression that
// reaches it, used for assignments and as the nodes' identity. 2 when the user edited it, else 0.
int32_t PuxSprigDumpValue(const char* name, const Sprig::Value& value, const char* path, int32_t depth,
                          int32_t flags);
// Evaluates "return <name>" (the name cut at 248 characters) quietly and draws the result at depth
// 0 with flags 7.
int32_t PuxSprigDumpExpression(const char* name);
// "<name> =" and the current text; a click opens the popup "popup" whose 64-character input, on
// Enter with text in it, runs "<path> = <input>" (quoted for a string) and answers 2.
int32_t PuxSprigEditValuePopup(const char* name, const char* currentText, const char* path, bool isString);

void PuxSprigDrawObjectsWindow(bool* open);
void PuxSprigDrawGlobalsWindow(bool* open);
void PuxSprigDrawSourceWindow(bool* open);
void PuxSprigDrawThreadsWindow(bool* open);
void PuxSprigDrawUserWindow(bool* open);

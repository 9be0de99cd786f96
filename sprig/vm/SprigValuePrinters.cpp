// The value printers of the core natives and the host: the one-line print forms of a native
// call's arguments (Thread::printArgs, Thread::argsToString) and the indented value tree of
// SprigVM::dumpValue. Both hand the print callback whole lines.
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

namespace Sprig {

namespace {

// Nothing of a value tree prints from this depth on, whatever maximum the caller gives.
constexpr int32_t DumpDepthLimit = 10;

void appendFormatted(std::string& text, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int32_t length = 0;
    char* formatted = PuxVFormatAlloc(&length, format, arguments);
    va_end(arguments);
    if (formatted == nullptr) return;
    text.append(formatted, static_cast<size_t>(length));
    std::free(formatted);
}

// The print form of one value, appended to text.
void appendPrintForm(std::string& text, Thread* thread, const Value& value) {
    switch (value.type) {
    case TypeInt:
        appendFormatted(text, "%d", value.intValue());
        return;
    case TypeFloat:
        appendFormatted(text, "%g", static_cast<double>(value.floatValue()));
        return;
    case TypeString:
        if (const char* string = valueText(value)) text += string;
        return;
    case TypeTable: {
        Table* table = value.table();
        Value method = Value::makeNull();
        String* name = internString("_tostring");
        if (name != nullptr && tableLookup(table, Value::makeString(name), &method) == 0 &&
            method.type == TypeClosure) {
            Value result = Value::makeNull();
            if (thread->callMethodRestoring(table, method.closure(), &result)) {
                if (const char* string = valueText(result)) text += string;
            }
            return;
        }
        appendFormatted(text, "(table[%d] %p)", table->count(), static_cast<void*>(table));
        return;
    }
    case TypeArray:
        appendFormatted(text, "(array[%d] %p)", value.array()->count, static_cast<void*>(value.array()));
        return;
    case TypePoint:
        appendFormatted(text, "(%g,%g)", static_cast<double>(value.x()), static_cast<double>(value.y()));
        return;
    case TypeNull:
        text += "(null)";
        return;
    case TypeClosure:
        text += "(function)";
        return;
    default:
        text += "(unknown)";
        return;
    }
}

std::string argumentsText(Thread* thread, int32_t n, int32_t first) {
    std::string text;
    for (int32_t k = std::max(first, 1); k <= n; k++) {
        const Value* value = thread->at(k - 1 - n);
        if (value != nullptr) appendPrintForm(text, thread, *value);
    }
    return text;
}

// Builds a value tree and hands each finished line to the machine's print operation. The
// containers being printed are kept as a path: one met again inside itself prints like a
// container past the maximum depth, so that a structure full of back references cannot make
// the tree grow without end.
class TreePrinter {
public:
    TreePrinter(SprigVM* machine, int32_t maximumDepth) : machine(machine), maximumDepth(maximumDepth) {}

    void value(const Value& value, int32_t depth) {
        if (depth >= DumpDepthLimit) return;
        switch (value.type) {
        case TypeNull:
            line += "null\n";
            break;
        case TypePoint:
            appendFormatted(line, "(%g,%g)\n", static_cast<double>(value.x()),
                            static_cast<double>(value.y()));
            break;
        case TypeInt:
            appendFormatted(line, "%d\n", value.intValue());
            break;
        case TypeFloat:
            appendFormatted(line, "%g\n", static_cast<double>(value.floatValue()));
            break;
        case TypeString:
            line += '"';
            if (const char* text = valueText(value)) line += text;
            line += "\"\n";
            break;
        case TypeArray:
            array(value.array(), depth);
            return;
        case TypeTable:
            table(value.table(), depth);
            return;
        case TypeClosure:
            appendFormatted(line, "FUNCTION %s\n", value.closure()->prototype->nameText());
            break;
        default:
            appendFormatted(line, "UNKNOWN: %d\n", value.type);
            break;
        }
        flush();
    }

private:
    void array(Array* array, int32_t depth) {
        if (depth >= maximumDepth || onPath(array)) {
            write("[ ARRAY ]\n");
            return;
        }
        write("[\n");
        path.push_back(array);
        for (int32_t i = 0; i < array->count; i++) {
            indent(depth + 1);
            value(*array->at(i), depth + 1);
        }
        path.pop_back();
        indent(depth);
        write("]\n");
    }

    void table(Table* table, int32_t depth) {
        if (depth >= maximumDepth || onPath(table)) {
            appendFormatted(line, "{ TABLE %p }\n", static_cast<void*>(table));
            flush();
            return;
        }
        write("{\n");
        path.push_back(table);
        String* key = nullptr;
        Value entry;
        for (int32_t index = table->next(0, &key, &entry); index >= 0;
             index = table->next(index, &key, &entry)) {
            indent(depth + 1);
            line += key->text;
            line += ": ";
            value(entry, depth + 1);
        }
        path.pop_back();
        indent(depth);
        write("}\n");
    }

    bool onPath(const void* container) const {
        return std::find(path.begin(), path.end(), container) != path.end();
    }
    void indent(int32_t depth) { line.append(static_cast<size_t>(2 * depth), ' '); }
    void write(const char* text) {
        line += text;
        flush();
    }
    // Prints the text up to and including its last newline; a text without one waits.
    void flush() {
        size_t end = line.rfind('\n');
        if (end == std::string::npos) return;
        machine->print("%s", line.substr(0, end + 1).c_str());
        line.erase(0, end + 1);
    }

    SprigVM* machine;
    int32_t maximumDepth;
    std::string line;
    std::vector<const void*> path;
};

} // namespace

void Thread::printArgs(int32_t n, int32_t first) {
    std::string text = argumentsText(this, n, first);
    SprigVM* machine = vm != nullptr ? vm : SprigVM::current();
    if (machine != nullptr) machine->print("%s\n", text.c_str());
}

PuxMutableString* Thread::argsToString(int32_t n, int32_t first) {
    std::string text = argumentsText(this, n, first);
    return PuxNew<PuxMutableString>(text.c_str());
}

void SprigVM::dumpValue(const Value& value, int32_t depth, int32_t maximumDepth) {
    TreePrinter printer(this, maximumDepth);
    printer.value(value, depth);
}

} // namespace Sprig

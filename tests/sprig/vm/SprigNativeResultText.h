// A compact text of a script value for native tests, so that a whole result (arrays and tables
// included) is checked with one comparison: strings in single quotes, table keys sorted.
#pragma once

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigValue.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Renders one value as text and calls itself for each array element and table entry, so nested
// containers come out as one line. A tag with no case of its own prints as "<tag N>", with N the
// numeric tag.
inline std::string resultText(const Sprig::Value& value) {
    // This is a scratch buffer for the %g formats of floats and points. snprintf truncates
    // anything longer than 64 bytes instead of writing past the buffer.
    char number[64];
    switch (value.type) {
    case Sprig::TypeNull:
        return "null";
    case Sprig::TypeInt:
        return std::to_string(value.intValue());
    case Sprig::TypeFloat:
        // The "f" suffix keeps floats apart from ints with the same digits. Float 2.0 prints "2f",
        // int 2 prints "2", and 1.5 prints "1.5f".
        std::snprintf(number, sizeof number, "%gf", value.floatValue());
        return number;
    case Sprig::TypePoint:
        std::snprintf(number, sizeof number, "(%g,%g)", value.x(), value.y());
        return number;
    case Sprig::TypeString:
        // Copies exactly length bytes from the string instead of reading up to a terminator.
        return "'" + std::string(value.string()->text, size_t(value.string()->length)) + "'";
    case Sprig::TypeArray: {
        std::string text = "[";
        Sprig::Value element;
        // next(0, ...) starts the walk. Each call returns the cursor to pass to the following
        // call, and a negative value ends the loop.
        for (int32_t i = value.array()->next(0, &element); i >= 0; i = value.array()->next(i, &element))
            text += (text.size() > 1 ? ", " : "") + resultText(element);
        return text + "]";
    }
    case Sprig::TypeTable: {
        std::vector<std::pair<std::string, std::string>> entries;
        Sprig::String* key = nullptr;
        Sprig::Value entry;
        for (int32_t i = value.table()->next(0, &key, &entry); i >= 0;
             i = value.table()->next(i, &key, &entry))
            entries.emplace_back(key->text, resultText(entry));
        // Pairs sort by key first, so the output does not depend on the table's internal order. A
        // table holding b = 1 and a = 2 prints "{a: 2, b: 1}".
        std::sort(entries.begin(), entries.end());
        std::string text = "{";
        for (const auto& [name, entryText] : entries)
            text += (text.size() > 1 ? ", " : "") + name + ": " + entryText;
        return text + "}";
    }
    default:
        return "<tag " + std::to_string(value.type) + ">";
    }
}

// Shared by the dictionary form tests: a one-line description of any value a dictionary reader
// gives (kinds and values, dictionaries with sorted keys), so that cases compare as plain text.
#pragma once

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <cstdio>
#include <string>

namespace dictionary_forms {

inline std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

inline std::string pair(const PuxPoint& p) {
    return "(" + number(p.x) + "," + number(p.y) + ")";
}

// "int 3", "float 2.5", "string abc", "null", "point (1,2)", "rect (1,2)(3,4)", "quad ...",
// "[a, b]", "{k=v; k=v}" (keys sorted), "error <message>", "nothing" for null.
inline std::string describe(PuxObject* value) {
    if (value == nullptr) return "nothing";
    switch (value->typeId()) {
    case PuxTypeNumber:
        return value->isFloatNumber() ? "float " + number(value->floatValue())
                                      : "int " + std::to_string(value->intValue());
    case PuxTypeString:
    case PuxTypeMutableString:
        return std::string("string ") + value->cString();
    case PuxTypeNullObject:
        return "null";
    case PuxTypePointObject:
        return "point " + pair(static_cast<PuxPointObject*>(value)->point);
    case PuxTypeRectObject: {
        const PuxRect r = static_cast<PuxRectObject*>(value)->rect;
        return "rect " + pair(r.origin) + pair(r.corner);
    }
    case PuxTypeQuadObject: {
        std::string text = "quad ";
        for (const PuxPoint& p : static_cast<PuxQuadObject*>(value)->quad.points)
            text += pair(p);
        return text;
    }
    case PuxTypeArray: {
        auto* array = static_cast<PuxArray<PuxObject*>*>(value);
        std::string text = "[";
        for (int32_t i = 0; i < array->count(); i++)
            text += (i > 0 ? ", " : "") + describe(array->objectAtIndex(i));
        return text + "]";
    }
    case PuxTypeDictionary: {
        auto* dictionary = static_cast<PuxDictionary*>(value);
        std::string text = "{";
        bool first = true;
        for (PuxString* key : *dictionary->allKeys(true)) {
            text += (first ? "" : "; ") + std::string(key->cString()) + "=" +
                    describe(dictionary->objectForKey(key));
            first = false;
        }
        return text + "}";
    }
    case PuxTypeError:
        return std::string("error ") + PuxErrorMessage(value);
    default:
        return value->className();
    }
}

} // namespace dictionary_forms

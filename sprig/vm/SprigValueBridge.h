// The value bridge: engine objects (numbers, strings, arrays, dictionaries, point objects and the
// null object) to script values and back, for natives that hand structured data between the
// engine and scripts. What has no counterpart on the other side becomes null.
#pragma once

#include "sprig/vm/SprigValue.h"

#include <cstdint>

class PuxObject;
class PuxDictionary;
template <class T>
class PuxArray;

namespace Sprig {

// Containers nested deeper than this are left out of a conversion, and so is a container met
// again inside itself, so that a cyclic or absurdly deep structure cannot exhaust the stack.
constexpr int32_t MaxConversionDepth = 256;

// A new script array of the converted elements in order (an element without a counterpart
// becomes null); null for a null array.
Array* arrayFromPuxArray(PuxArray<PuxObject*>* array);
// A new script table of the converted entries under the interned key texts; null for a null
// dictionary.
Table* tableFromPuxDictionary(PuxDictionary* dictionary);
// The engine object of a script value: the null object for null, a number, a string, a point
// object, a new engine array (elements without a counterpart left out) or dictionary (entries
// without a counterpart left out); null for closures, native pointers and internal tags. New
// objects are autoreleased; shared instances are returned as they are.
PuxObject* objectFromValue(const Value& value);

} // namespace Sprig

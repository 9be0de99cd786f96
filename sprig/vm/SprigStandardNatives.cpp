// Registration of the standard natives: the language's 107 library names in their fixed order,
// each taken from whichever family table provides it. The order decides the natives' indices,
// which compiled code does not depend on but the registry listing and the debugger show.
#include "sprig/vm/SprigStandardNatives.h"

#include "engine/foundation/PuxLog.h"

#include <cstring>
#include <initializer_list>
#include <iterator>

namespace Sprig {

namespace {

constexpr const char* RegistrationOrder[] = {
    "hash",
    "random",
    "randomodds",
    "randomseed",
    "randomfrom",
    "distance",
    "normalize",
    "angle",
    "plot",
    "hsv2rgb",
    "min",
    "max",
    "lerp",
    "motor",
    "clamp",
    "sin",
    "cos",
    "abs",
    "pow",
    "ord",
    "chr",
    "trunc",
    "as_int",
    "as_float",
    "as_string",
    "as_point",
    "as_pair",
    "packpoint",
    "regexcompile",
    "regexmatch",
    "regexreplace",
    "regexcapture",
    "regexcaptureall",
    "strreplace",
    "strfind",
    "strfindi",
    "strlines",
    "strsplit",
    "strseperate",
    "strjoin",
    "strfirst",
    "strlast",
    "strcount",
    "strlen",
    "strhash",
    "strslice",
    "format",
    "strlower",
    "strupper",
    "strfromunicode",
    "strguid",
    "strtime",
    "strstartswith",
    "strendswith",
    "strfill",
    "strtrim",
    "logf",
    "clipboard",
    "arrayappend",
    "arrayprepend",
    "arrayadd",
    "arrayextend",
    "arrayresize",
    "arrayfind",
    "arrayremoveindex",
    "arrayfindremove",
    "arrayinsertbefore",
    "arrayinsertafter",
    "arrayshuffle",
    "arrayfirst",
    "arraylast",
    "arrayremovefirst",
    "arrayremovelast",
    "arrayfilter",
    "arrayapply",
    "arraycount",
    "arraysort",
    "arrayrsort",
    "is_table",
    "is_array",
    "is_int",
    "is_float",
    "is_string",
    "is_number",
    "is_function",
    "is_point",
    "is_pair",
    "appendfile",
    "gametime",
    "globaltime",
    "frametime",
    "microtime",
    "systemtime",
    "trapinfiniteloops",
    "hasuserpref",
    "setuserpref",
    "getuserpref",
    "setprivatepref",
    "getprivatepref",
    "addprivatepref",
    "syncprefs",
    "assetexists",
    "loadtsv",
    "loadtsvtable",
    "loadtsvarray",
    "loadarray",
    "loadjson",
};
static_assert(std::size(RegistrationOrder) == 107, "the language has 107 standard natives");

// The family record of a name, or null when no family provides it.
const StandardNative* findStandardNative(const char* name) {
    for (std::span<const StandardNative> family :
         {mathNatives(), stringNatives(), formatNatives(), arrayNatives(), motorNatives(), regexNatives(),
          serviceNatives()}) {
        for (const StandardNative& native : family) {
            if (native.name != nullptr && std::strcmp(native.name, name) == 0) return &native;
        }
    }
    return nullptr;
}

} // namespace

void SprigVM::registerStandardNatives() {
    for (const char* name : RegistrationOrder) {
        const StandardNative* native = findStandardNative(name);
        // A missing name means a family and this list disagree: a build fault, not a script's.
        // The rest still register, so scripts that do not call it keep working.
        if (native == nullptr) {
            PuxLogError("registerStandardNatives: no native family provides \"%s\"", name);
            continue;
        }
        registerNative(native->name, native->minimumArguments, native->maximumArguments, native->callback);
    }
}

} // namespace Sprig

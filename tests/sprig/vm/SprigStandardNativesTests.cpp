// Registration of the standard natives: the fixed order of the 107 names, every name registered
// (or else reported), the names that share a callback, and registering a second time.
#include "tests/sprig/vm/SprigScriptTest.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The language's standard natives in the order a VM registers them.
const std::vector<std::string> ExpectedOrder = {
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

// Each test reads the fixture's VM and its app error list. The two helpers turn a name into its
// registered callback or into whether some error mentions it.
class StandardNatives : public SprigScriptTest {
protected:
    // Goes from name to index to registered entry. A null entry gives a null callback, so two
    // lookups that both fail compare equal; callers have to check non-null first.
    Sprig::NativeCallback callbackOf(const char* name) const {
        Sprig::NativeFunction* native = vm->nativeAt(vm->nativeIndex(name));
        return native != nullptr ? native->callback : nullptr;
    }
    bool reported(const std::string& name) const {
        // The name is matched with its double quotes around it, so an error about "random" is not
        // counted as one about "randomseed" or "randomodds".
        const std::string quoted = "\"" + name + "\"";
        return std::any_of(app.errors.begin(), app.errors.end(),
                           [&](const std::string& error) { return error.find(quoted) != std::string::npos; });
    }
};

TEST_F(StandardNatives, ListHas107DistinctNames) {
    std::vector<std::string> sorted = ExpectedOrder;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, std::unique returns end only when no two neighbours are equal, which means no
    // name appears twice in the list.
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(ExpectedOrder.size(), 107u);
}

TEST_F(StandardNatives, AllNamesRegisteredInOrder) {
    // The streamed front() runs only when the expectation fails, which is when the list is not
    // empty, so it never reads an empty vector.
    EXPECT_TRUE(app.errors.empty()) << app.errors.front();
    // The standard natives follow the core natives without a gap, in the list's order.
    const int32_t first = vm->nativeIndex("hash");
    // A positive index means hash was found and at least one core native comes before it.
    ASSERT_GT(first, 0);
    // The count has to end exactly at the last standard name. For example, if hash is at 40, the
    // count must be 40 + 107 = 147.
    EXPECT_EQ(vm->nativeCount(), first + static_cast<int32_t>(ExpectedOrder.size()));
    for (size_t i = 0; i < ExpectedOrder.size(); i++)
        EXPECT_EQ(vm->nativeIndex(ExpectedOrder[i].c_str()), first + static_cast<int32_t>(i))
            << ExpectedOrder[i];
}

TEST_F(StandardNatives, EveryNameIsRegisteredOrReported) {
    // previous starts below every valid index, so the first registered name always passes the
    // order check.
    int32_t previous = -1;
    for (const std::string& name : ExpectedOrder) {
        int32_t index = vm->nativeIndex(name.c_str());
        // A negative index means the name did not register, and it must then appear quoted in some
        // error.
        if (index < 0) {
            EXPECT_TRUE(reported(name)) << name << " is neither registered nor reported";
            continue;
        }
        EXPECT_FALSE(reported(name)) << name;
        // Only registered names are compared, so the order is still checked across any gaps left
        // by missing names.
        EXPECT_GT(index, previous) << name << " is out of order";
        previous = index;
    }
    // One report per missing name and nothing else.
    auto missing = std::count_if(ExpectedOrder.begin(), ExpectedOrder.end(),
                                 [&](const std::string& name) { return vm->nativeIndex(name.c_str()) < 0; });
    // Together with the loop above, a name may be missing only if it produced exactly one error,
    // and no other errors are allowed.
    EXPECT_EQ(app.errors.size(), static_cast<size_t>(missing));
}

TEST_F(StandardNatives, MathFamilyIsComplete) {
    // This family has no allowance for being missing. Each name must register and must not be
    // reported.
    for (const char* name :
         {"hash",      "random",    "randomodds", "randomseed",  "randomfrom", "distance",
          "normalize", "angle",     "plot",       "hsv2rgb",     "min",        "max",
          "lerp",      "clamp",     "sin",        "cos",         "abs",        "pow",
          "ord",       "chr",       "trunc",      "as_int",      "as_float",   "as_string",
          "as_point",  "as_pair",   "packpoint",  "is_table",    "is_array",   "is_int",
          "is_float",  "is_string", "is_number",  "is_function", "is_point",   "is_pair"}) {
        EXPECT_GE(vm->nativeIndex(name), 0) << name;
        EXPECT_FALSE(reported(name)) << name;
    }
}

TEST_F(StandardNatives, PairNamesShareThePointCallbacks) {
    // Checking for non-null first stops two failed lookups from passing as equal.
    ASSERT_NE(callbackOf("as_point"), nullptr);
    EXPECT_EQ(callbackOf("as_pair"), callbackOf("as_point"));
    ASSERT_NE(callbackOf("is_point"), nullptr);
    EXPECT_EQ(callbackOf("is_pair"), callbackOf("is_point"));
}

TEST_F(StandardNatives, RegisteringAgainKeepsIndices) {
    // Registering a second time must find every name already present. It must not append
    // duplicates or move the existing indices.
    const int32_t count = vm->nativeCount();
    const int32_t hash = vm->nativeIndex("hash");
    vm->registerStandardNatives();
    EXPECT_EQ(vm->nativeCount(), count);
    EXPECT_EQ(vm->nativeIndex("hash"), hash);
}

} // namespace

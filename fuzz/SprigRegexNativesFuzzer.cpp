// Fuzzes the script regex natives with the patterns, subjects and replacements that scripts
// supply: the input is pattern, subject and replacement separated by newlines. Every native must
// end (empty matches included), "regexcaptureall" must give pieces of the subject, and a subject
// without a match must come back from "regexreplace" unchanged.
#include "fuzz/support/FuzzSupport.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigStandardNatives.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "engine/foundation/PuxAutoreleasePool.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace Sprig;

namespace {

constexpr size_t MaxInputSize = 4096;

void check(bool condition) {
    if (!condition) std::abort();
}

NativeCallback nativeNamed(const char* name) {
    for (const StandardNative& native : regexNatives()) {
        if (std::strcmp(native.name, name) == 0) return native.callback;
    }
    std::abort();
}

Value stringArgument(const std::string& text) {
    return Value::makeString(internString(text.data(), int32_t(text.size())));
}

// Calls the native with the arguments on a fresh thread and returns its result (null for none).
Value call(const char* name, std::initializer_list<Value> arguments) {
    Thread* thread = newThread();
    for (const Value& argument : arguments)
        check(thread->pushValue(argument));
    Value result = Value::makeNull();
    if (nativeNamed(name)(thread, int32_t(arguments.size())) > 0) popValue(&result, thread);
    PuxRelease(thread);
    return result;
}

// The next newline-separated piece of the input, cut at its first NUL as scripts' strings are.
std::string nextPiece(std::string_view& input) {
    size_t end = input.find('\n');
    std::string piece(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    return std::string(piece.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::AreTaken);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > MaxInputSize) return 0;
    std::string_view input(reinterpret_cast<const char*>(bytes), size);
    const std::string pattern = nextPiece(input);
    const std::string subject = nextPiece(input);
    const std::string replacement = nextPiece(input);

    PuxAutoreleaseScope scope;
    auto* vm = PuxNewKept<SprigVM>();
    vm->createRootTable();
    vm->setErrorCallback([](Thread*, const char*, const char*, int32_t) {});
    Value regex = call("regexcompile", {stringArgument(pattern)});
    check(regex.type == TypePointer);
    vm->clearLastError();

    const Value subjectValue = stringArgument(subject);
    Value match = call("regexmatch", {regex, subjectValue});
    check(match.type == TypeNull || (match.type == TypeInt && match.intValue() == 1));
    Value captured = call("regexcapture", {regex, subjectValue});
    vm->clearLastError();

    Value all = call("regexcaptureall", {regex, subjectValue});
    if (all.type == TypeArray) {
        check(all.array()->count <= int32_t(subject.size()) + 1);
        Value element;
        for (int32_t i = all.array()->next(0, &element); i >= 0; i = all.array()->next(i, &element)) {
            check(element.type == TypeString);
            check(subject.find(std::string_view(element.string()->text, size_t(element.string()->length))) !=
                  std::string::npos);
        }
    }
    vm->clearLastError();

    Value replaced = call("regexreplace", {regex, subjectValue, stringArgument(replacement)});
    // A compiled regex that finds nothing leaves the subject as it was.
    if (replaced.type == TypeString && captured.type == TypeNull)
        check(std::string_view(replaced.string()->text, size_t(replaced.string()->length)) == subject);
    vm->clearLastError();
    PuxRelease(vm);
    return 0;
}

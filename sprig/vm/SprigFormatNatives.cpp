// The format natives of the standard library: "format" returns the text of the script format
// engine, "logf" writes it to a named log category or asks about and registers categories.
#include "sprig/vm/SprigFormat.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigStandardNatives.h"
#include "sprig/vm/SprigThread.h"

#include "engine/foundation/PuxLog.h"

#include <string>

namespace Sprig {

namespace {

// Formats the top n values (the format string first). True with the text; false when the call
// gives no text, with code set to the error code to return (0 when the engine already reported
// a syntax error). A value error's message is reported as text, never as a format.
bool formatTop(Thread* thread, int32_t n, const char* format, std::string& text, int32_t& code) {
    char error[FormatErrorSize] = {};
    if (formatArgs(thread, n, format, text, error)) return true;
    code = error[0] != 0 ? threadError(thread, ErrorGeneral, "%s", error) : 0;
    return false;
}

int32_t formatNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    const char* format = argString(thread, -argc);
    if (format == nullptr) return pushString(thread, "");
    std::string text;
    int32_t code = 0;
    if (!formatTop(thread, argc, format, text, code)) return code;
    return pushString(thread, text.c_str());
}

int32_t logfNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    const char* channel = argString(thread, -argc);
    if (channel == nullptr) channel = "general";
    if (argc == 1) {
        const PuxLogCategory* category = PuxLogFindCategory(channel);
        return pushInt(thread, category != nullptr && category->enabled ? 1 : 0);
    }
    const char* format = argString(thread, 1 - argc);
    if (format == nullptr) {
        PuxLogRegisterCategory(channel, false);
        return 0;
    }
    std::string text;
    int32_t code = 0;
    if (!formatTop(thread, argc - 1, format, text, code)) return code;
    PuxLogCategoryMessage(channel, "%s", text.c_str());
    return 0;
}

constexpr StandardNative FormatNatives[] = {
    {"format", 1, 99, formatNative},
    {"logf", 1, 99, logfNative},
};

} // namespace

std::span<const StandardNative> formatNatives() {
    return FormatNatives;
}

} // namespace Sprig

// Reports: each message is formatted into a text of its own, then handed to the callback or
// printed by the level table. The callback pointer is a plain global, set at start-up before
// other threads exist, so reports from any thread read it without a lock.
#include "platform/QYReport.h"

#include "runtime/KZDiagnostics.h"
#include "runtime/KZFormatter.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

QYReportCallback reportCallback = nullptr;

KZLazySelector gamepadListenerSelector;
KZLazySelector signalSelector;
KZLazySelector hasSignaledSelector;

size_t appendToText(void* context, const void* bytes, size_t count) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), count);
    return count;
}

// One report's text: a runtime mutable string once the runtime has started; before that (the
// engine installs its callback and hooks first) a plain buffer, with objects shown as addresses.
class ReportText {
public:
    ReportText(const char* format, va_list arguments) {
        if (format == nullptr) return;
        if (KZRuntimeIsInitialized()) {
            string_ = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0);
            KZStringAppendFormatv(string_, format, arguments);
            return;
        }
        const KZFormatSink sink{appendToText, &buffer_, false};
        KZFormatToSink(sink, format, arguments);
    }
    ReportText(const ReportText&) = delete;
    ReportText& operator=(const ReportText&) = delete;
    ~ReportText() { KZRelease(string_); }
    const char* text() const { return string_ != nullptr ? KZStringGetCStringPtr(string_) : buffer_.c_str(); }

private:
    KZString* string_ = nullptr;
    std::string buffer_;
};

void printByLevel(uint32_t level, uint32_t code, const char* text) {
    const int number = static_cast<int>(code);
    switch (level) {
    case QYReportLevelPlain:
        KZPrint("%s", text);
        break;
    case QYReportLevelDiagnostic:
        KZPrint("D%05d - %s", number, text);
        break;
    case QYReportLevelWarning:
        KZWarning("W%05d - %s", number, text);
        break;
    case QYReportLevelError:
        KZError("E%05d - %s", number, text);
        std::abort();
    case QYReportLevelFatal:
        KZFatalError("F%05d - %s", number, text);
    default:
        break;
    }
}

// A hook that prints through the very channel it is installed on would be called again by that
// channel; the inner call then writes the channel's finished line to the channel's stream itself.
thread_local int hookDepth = 0;

class HookScope {
public:
    HookScope() { hookDepth++; }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;
    ~HookScope() { hookDepth--; }
};

int reportFromHook(uint32_t level, uint32_t code, FILE* stream, const char* format, va_list arguments) {
    const ReportText message(format, arguments);
    if (reportCallback != nullptr) {
        reportCallback(level, code, 0, message.text());
    } else if (hookDepth > 0) {
        std::fputs(message.text(), stream);
        std::fflush(stream);
    } else {
        const HookScope scope;
        printByLevel(level, code, message.text());
    }
    return 1;
}

KZSelector* messageSelector(KZLazySelector* lazy, const char* name) {
    return KZGetLazySelector(lazy, KZSelectorDefinition{name, sizeof(KZMsgHandler), nullptr, -1});
}

} // namespace

void QYReport(uint32_t level, uint32_t code, uintptr_t flags, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    QYReportv(level, code, flags, format, arguments);
    va_end(arguments);
}

void QYReportv(uint32_t level, uint32_t code, uintptr_t flags, const char* format, va_list arguments) {
    const ReportText message(format, arguments);
    if (reportCallback != nullptr) {
        reportCallback(level, code, flags, message.text());
        return;
    }
    printByLevel(level, code, message.text());
}

void QYSetReportCallback(QYReportCallback callback) {
    reportCallback = callback;
}

int QYReportPrintHook(const char* format, va_list arguments) {
    return reportFromHook(QYReportLevelPlain, 0, stdout, format, arguments);
}

int QYReportDebugHook(const char* format, va_list arguments) {
    return reportFromHook(QYReportLevelDiagnostic, QYReportCodeGeneral, stdout, format, arguments);
}

int QYReportWarningHook(const char* format, va_list arguments) {
    return reportFromHook(QYReportLevelWarning, QYReportCodeGeneral, stdout, format, arguments);
}

int QYReportErrorHook(const char* format, va_list arguments) {
    return reportFromHook(QYReportLevelError, QYReportCodeGeneral, stderr, format, arguments);
}

int QYReportFatalHook(const char* format, va_list arguments) {
    return reportFromHook(QYReportLevelFatal, QYReportCodeGeneral, stderr, format, arguments);
}

KZSelector* QYGamepadListener() {
    return messageSelector(&gamepadListenerSelector, "QYGamepadListener");
}

KZSelector* QYSignal() {
    return messageSelector(&signalSelector, "QYSignal");
}

KZSelector* QYHasSignaled() {
    return messageSelector(&hasSignaledSelector, "QYHasSignaled");
}

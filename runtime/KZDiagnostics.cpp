// The diagnostic channels. Every message is formatted by the runtime's formatter into a text of
// its own and handed to the channel's writer in one call, so lines from different threads do not
// interleave inside the runtime. The hooks, prefixes and abort flag are plain globals: they are
// set at start-up, before other threads exist.
#include "runtime/KZDiagnostics.h"

#include "runtime/KZAllocator.h"
#include "runtime/KZFormatter.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Channel {
    KZOutputCallback hook;
    const char* prefix;
    const char* suffix;
};

Channel printChannel{nullptr, "", "\n"};
KZOutputCallback printfHook = nullptr;
Channel warningChannel{nullptr, "WARNING: ", "\n"};
Channel errorChannel{nullptr, "ERROR: ", "\n"};
Channel fatalChannel{nullptr, "FATAL ERROR: ", "\n"};
bool abortOnError = false;

// Text built on the stack while short, in runtime storage once longer; always NUL-terminated.
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer() {
        if (text_ != inline_) kz_free(text_);
    }
    size_t append(const void* bytes, size_t count) {
        if (length_ + count + 1 > capacity_) {
            const size_t capacity = std::max(capacity_ * 2, length_ + count + 1);
            char* grown =
                static_cast<char*>(text_ == inline_ ? kz_malloc(capacity) : kz_realloc(text_, capacity));
            if (grown == nullptr) return 0;
            if (text_ == inline_) std::memcpy(grown, inline_, length_ + 1);
            text_ = grown;
            capacity_ = capacity;
        }
        std::memcpy(text_ + length_, bytes, count);
        length_ += count;
        text_[length_] = 0;
        return count;
    }
    const char* text() const { return text_; }

private:
    char inline_[256] = "";
    char* text_ = inline_;
    size_t length_ = 0;
    size_t capacity_ = sizeof inline_;
};

size_t appendToBuffer(void* context, const void* bytes, size_t count) {
    return static_cast<TextBuffer*>(context)->append(bytes, count);
}

// How many channel messages this thread is formatting at once: a message reported while another
// is being formatted (by a failing description, say) must not start the same work again.
thread_local int formattingDepth = 0;

class FormattingScope {
public:
    FormattingScope() { formattingDepth++; }
    FormattingScope(const FormattingScope&) = delete;
    FormattingScope& operator=(const FormattingScope&) = delete;
    ~FormattingScope() { formattingDepth--; }
};

// One formatted message, owned by the channel call that made it: a mutable string filled by the
// runtime's formatter, or, before the runtime has started and for a message reported while
// another is being formatted, a plain buffer filled by the same formatter with objects shown as
// their addresses.
class FormattedMessage {
public:
    FormattedMessage(const char* format, va_list arguments) {
        if (format == nullptr) return;
        const FormattingScope scope;
        if (formattingDepth == 1 && KZRuntimeIsInitialized()) {
            string_ = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0);
            KZStringAppendFormatv(string_, format, arguments);
            return;
        }
        const KZFormatSink sink{appendToBuffer, &buffer_, false};
        KZFormatToSink(sink, format, arguments);
    }
    FormattedMessage(const FormattedMessage&) = delete;
    FormattedMessage& operator=(const FormattedMessage&) = delete;
    ~FormattedMessage() { KZRelease(string_); }
    const char* text() const { return string_ != nullptr ? KZStringGetCStringPtr(string_) : buffer_.text(); }

private:
    KZString* string_ = nullptr;
    TextBuffer buffer_;
};

// A channel's writer: its hook when one is set, else its standard stream.
int writeChannel(KZOutputCallback hook, FILE* stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = hook != nullptr ? hook(format, arguments) : std::vfprintf(stream, format, arguments);
    va_end(arguments);
    return result;
}

int writeMessage(const Channel& channel, FILE* stream, const char* format, va_list arguments) {
    const FormattedMessage message(format, arguments);
    return writeChannel(channel.hook, stream, "%s%s%s", channel.prefix, message.text(), channel.suffix);
}

void setPrefixSuffix(Channel& channel, const char* prefix, const char* suffix) {
    channel.prefix = prefix != nullptr ? prefix : "";
    channel.suffix = suffix != nullptr ? suffix : "";
}

} // namespace

void KZPrint(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeMessage(printChannel, stdout, format, arguments);
    va_end(arguments);
}

int KZPrintf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const FormattedMessage message(format, arguments);
    va_end(arguments);
    return writeChannel(printfHook, stdout, "%s", message.text());
}

void KZWarning(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeMessage(warningChannel, stdout, format, arguments);
    va_end(arguments);
}

void KZError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeMessage(errorChannel, stderr, format, arguments);
    va_end(arguments);
    if (abortOnError) std::abort();
}

void KZFatalError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeMessage(fatalChannel, stderr, format, arguments);
    va_end(arguments);
    std::abort();
}

void KZSetPrintCallback(KZOutputCallback hook) {
    printChannel.hook = hook;
}
void KZSetPrintfCallback(KZOutputCallback hook) {
    printfHook = hook;
}
void KZSetWarningCallback(KZOutputCallback hook) {
    warningChannel.hook = hook;
}
void KZSetErrorCallback(KZOutputCallback hook) {
    errorChannel.hook = hook;
}
void KZSetFatalErrorCallback(KZOutputCallback hook) {
    fatalChannel.hook = hook;
}

void KZSetPrintPrefixSuffix(const char* prefix, const char* suffix) {
    setPrefixSuffix(printChannel, prefix, suffix);
}
void KZSetWarningPrefixSuffix(const char* prefix, const char* suffix) {
    setPrefixSuffix(warningChannel, prefix, suffix);
}
void KZSetErrorPrefixSuffix(const char* prefix, const char* suffix) {
    setPrefixSuffix(errorChannel, prefix, suffix);
}
void KZSetFatalErrorPrefixSuffix(const char* prefix, const char* suffix) {
    setPrefixSuffix(fatalChannel, prefix, suffix);
}

void KZSetAbortOnError(bool flag) {
    abortOnError = flag;
}

void KZFailedRequirement(const char* operation, const char* condition) {
    KZFatalError("%s: Failed Runtime Requirement( %s )", operation, condition);
}

void KZFailedCheck(const char* operation, const char* condition) {
    KZError("%s: Failed Runtime Check( %s )", operation, condition);
}

void KZIndexOutsideError(const char* operation, int64_t index, int64_t length) {
    KZError("%s: Index %ld is outside 0,%ld", operation, static_cast<long>(index), static_cast<long>(length));
}

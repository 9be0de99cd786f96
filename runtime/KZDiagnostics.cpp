// The diagnostic channels. Every message is formatted into a buffer of its own and handed to the
// channel's writer in one call, so lines from different threads do not interleave inside the
// runtime. The hooks, prefixes and abort flag are plain globals: they are set at start-up,
// before other threads exist.
#include "runtime/KZDiagnostics.h"

#include "runtime/KZAllocator.h"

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

// Storage for short texts on the stack, longer ones from the runtime allocator.
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer() {
        if (text_ != inline_) kz_free(text_);
    }
    char* reserve(size_t size) {
        if (size > sizeof inline_) text_ = static_cast<char*>(kz_malloc(size));
        return text_;
    }
    const char* text() const { return text_; }

private:
    char inline_[256];
    char* text_ = inline_;
};

// The format with every "%@" conversion read as "%p", so that an object prints as its address
// until the runtime has objects that describe themselves. Flags, width and precision stay.
void copyFormatForCLibrary(const char* format, TextBuffer& copy) {
    const size_t length = std::strlen(format);
    char* out = copy.reserve(length + 1);
    for (size_t i = 0; i < length; i++) {
        out[i] = format[i];
        if (format[i] != '%') continue;
        size_t k = i + 1;
        while (k < length && std::strchr("-+ #0123456789.*'hlLqjzt", format[k]) != nullptr) {
            out[k] = format[k];
            k++;
        }
        if (k < length) out[k] = format[k] == '@' ? 'p' : format[k];
        i = k;
    }
    out[length] = 0;
}

// One formatted message, owned by the channel call that made it.
class FormattedMessage {
public:
    FormattedMessage(const char* format, va_list arguments) {
        if (format == nullptr) {
            text_.reserve(1)[0] = 0;
            return;
        }
        TextBuffer formatCopy;
        copyFormatForCLibrary(format, formatCopy);
        va_list measuring;
        va_copy(measuring, arguments);
        char probe[1];
        const int length = std::vsnprintf(probe, sizeof probe, formatCopy.text(), measuring);
        va_end(measuring);
        if (length < 0) {
            text_.reserve(1)[0] = 0;
            return;
        }
        char* out = text_.reserve(static_cast<size_t>(length) + 1);
        std::vsnprintf(out, static_cast<size_t>(length) + 1, formatCopy.text(), arguments);
    }
    const char* text() const { return text_.text(); }

private:
    TextBuffer text_;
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

// The recording hooks format exactly as a stream would (vsnprintf over the format and arguments
// the channel passes) and keep the text under a mutex, since channels may be used from any
// thread.
#include "ChannelRecorder.h"

#include "runtime/KZDiagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// All tests in the process share this list. SetUp empties it, and the mutex guards every read and
// write.
std::mutex recordMutex;
std::vector<RecordedMessage> recorded;

// The first vsnprintf runs on a copy, because a va_list can be read only once. With a null buffer
// it returns the length, so "%d" with 42 gives 2. The second call gets size 3 so the terminator
// lands in the string's own spare byte. Formatting happens outside the lock, and only the append
// is serialized. The length is returned as printf would return it.
int record(RecordedChannel channel, const char* format, va_list arguments) {
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    const std::lock_guard<std::mutex> lock(recordMutex);
    recorded.push_back(RecordedMessage{channel, std::move(text)});
    return length;
}

int recordPrint(const char* format, va_list arguments) {
    return record(RecordedChannel::Print, format, arguments);
}
int recordPrintf(const char* format, va_list arguments) {
    return record(RecordedChannel::Printf, format, arguments);
}
int recordWarning(const char* format, va_list arguments) {
    return record(RecordedChannel::Warning, format, arguments);
}
int recordError(const char* format, va_list arguments) {
    return record(RecordedChannel::Error, format, arguments);
}
int recordFatal(const char* format, va_list arguments) {
    return record(RecordedChannel::Fatal, format, arguments);
}

} // namespace

void ChannelRecorderTest::SetUp() {
    // Clearing first keeps messages from earlier tests out of this one.
    clearMessages();
    KZSetPrintCallback(recordPrint);
    KZSetPrintfCallback(recordPrintf);
    KZSetWarningCallback(recordWarning);
    KZSetErrorCallback(recordError);
    KZSetFatalErrorCallback(recordFatal);
}

void ChannelRecorderTest::TearDown() {
    KZSetPrintCallback(nullptr);
    KZSetPrintfCallback(nullptr);
    KZSetWarningCallback(nullptr);
    KZSetErrorCallback(nullptr);
    KZSetFatalErrorCallback(nullptr);
    // These are the default prefixes and suffixes, so texts asserted in later tests keep their
    // default wrapping.
    KZSetPrintPrefixSuffix("", "\n");
    KZSetWarningPrefixSuffix("WARNING: ", "\n");
    KZSetErrorPrefixSuffix("ERROR: ", "\n");
    KZSetFatalErrorPrefixSuffix("FATAL ERROR: ", "\n");
    KZSetAbortOnError(false);
}

// This returns a copy taken under the lock, so callers iterate without holding it while other
// threads keep writing.
std::vector<RecordedMessage> ChannelRecorderTest::messages() {
    const std::lock_guard<std::mutex> lock(recordMutex);
    return recorded;
}

std::vector<std::string> ChannelRecorderTest::texts(RecordedChannel channel) {
    std::vector<std::string> result;
    for (const RecordedMessage& message : messages()) {
        if (message.channel == channel) result.push_back(message.text);
    }
    return result;
}

void ChannelRecorderTest::clearMessages() {
    const std::lock_guard<std::mutex> lock(recordMutex);
    recorded.clear();
}

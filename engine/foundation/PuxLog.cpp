// The log's paths, its outputs and its categories. Three locks: the output mutex keeps one
// debug-output or log-file line whole; the listener lock guards the listener slot and is only
// tried when offering; the alert lock keeps the application's hooks from being entered twice and
// is only ever tried, so a message raised from inside a hook skips the hooks.
#include "engine/foundation/PuxLog.h"

#include "engine/foundation/PuxArray.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/foundation/PuxVersion.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int32_t MessageBufferSize = 4096;
constexpr char LogFileName[] = "%s/Log.txt";
constexpr char PreferenceKey[] = "debug/logs";
constexpr char ErrorCategory[] = "error";

std::mutex outputMutex;
std::atomic<bool> fileLogging{false};
std::atomic<bool> debugEnabled{true};
PuxString* logFilePath = nullptr; // built once, under the output mutex

// A lock that can be tried from the thread that holds it (the try fails) and waited for.
class ListenerLock {
public:
    bool tryLock() {
        std::lock_guard<std::mutex> lock(mutex);
        if (held) return false;
        held = true;
        return true;
    }
    void lock() {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [this] { return !held; });
        held = true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = false;
        }
        released.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};

ListenerLock listenerLock;
PuxLogListener listener = nullptr; // guarded by listenerLock

// Holds the listener lock for a scope, either waited for or only tried.
class ListenerGuard {
public:
    explicit ListenerGuard(bool wait) : owned(true) {
        if (wait) {
            listenerLock.lock();
        } else {
            owned = listenerLock.tryLock();
        }
    }
    ~ListenerGuard() {
        if (owned) listenerLock.unlock();
    }
    ListenerGuard(const ListenerGuard&) = delete;
    ListenerGuard& operator=(const ListenerGuard&) = delete;
    bool owned;
};

std::atomic<bool> alertHeld{false};

// Holds the alert lock when it was free, without waiting; every exit of a path releases it.
class AlertGuard {
public:
    AlertGuard() : owned(!alertHeld.exchange(true, std::memory_order_acquire)) {}
    ~AlertGuard() {
        if (owned) alertHeld.store(false, std::memory_order_release);
    }
    AlertGuard(const AlertGuard&) = delete;
    AlertGuard& operator=(const AlertGuard&) = delete;
    bool owned;
};

// Formats into the caller's 4,096-byte buffer; false for a null format.
bool formatMessage(char (&message)[MessageBufferSize], const char* format, va_list arguments) {
    if (format == nullptr) return false;
    message[0] = 0;
    PuxVFormatBuffer(message, MessageBufferSize, format, arguments);
    return true;
}

std::size_t localTimeText(char* buffer, std::size_t size, const char* pattern) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    return std::strftime(buffer, size, pattern, &local);
}

// One debug-output line: optional time stamp, one space, the message, optional line end. A
// message too long for the line is cut so that the line end still fits.
void writeDebugOutput(const char* message, bool timestamp, bool lineEnd) {
    char line[MessageBufferSize];
    std::size_t used = timestamp ? localTimeText(line, sizeof line, "[%H:%M:%S] ") : 0;
    line[used++] = ' ';
    std::size_t tail = lineEnd ? 2 : 0;
    std::size_t room = sizeof line - 1 - used - tail;
    std::size_t length = std::strlen(message);
    if (length > room) length = room;
    std::memcpy(line + used, message, length);
    used += length;
    if (lineEnd) {
        line[used++] = '\r';
        line[used++] = '\n';
    }
    std::lock_guard<std::mutex> lock(outputMutex);
    std::fwrite(line, 1, used, stderr);
    std::fflush(stderr);
}

void appendPiece(const char* text) {
    PuxAppendDataToFile(logFilePath, text, static_cast<int32_t>(std::strlen(text)));
}

// One log-file line: optional date stamp, the message and a line end, each appended on its own
// so the file is closed between pieces. Unwritable files are skipped silently.
void writeLogFile(const char* message, bool stamp) {
    std::lock_guard<std::mutex> lock(outputMutex);
    PuxString* folder = PuxSaveFolder();
    if (folder == nullptr) return;
    if (logFilePath == nullptr) {
        char* path = PuxFormatAlloc(LogFileName, folder->cString());
        if (path == nullptr) return;
        logFilePath = PuxMakeImmortal(new PuxString(path));
        std::free(path);
        if (logFilePath == nullptr) return;
    }
    if (!fileLogging.load(std::memory_order_relaxed)) return;
    if (stamp) {
        char date[64];
        if (localTimeText(date, sizeof date, "[%x %X] ") > 0) appendPiece(date);
    }
    appendPiece(message);
    appendPiece("\r\n");
}

// True when the listener took the message: main thread only, and only when the listener lock
// is free at once.
bool offerToListener(int32_t level, const char* text) {
    if (!PuxIsMainThread()) return false;
    ListenerGuard guard(false);
    if (!guard.owned || listener == nullptr) return false;
    listener(level, text);
    return true;
}

void errorPath(const char* message) {
    writeLogFile(message, true);
    PuxAppInterface* app = PuxRunningApp();
    AlertGuard alert;
    if (alert.owned && app->showErrorAlert(message) == PuxStatusHandled) return;
    char text[MessageBufferSize];
    PuxFormatBuffer(text, sizeof text, "%s [%s]", message, PuxVersionString()->cString());
    writeDebugOutput(text, true, true);
    if (offerToListener(PuxLogLevelError, message)) return;
    app->fatalError(text);
}

void warningPath(const char* message) {
    AlertGuard alert;
    if (alert.owned && PuxRunningApp()->showWarningAlert(message) == PuxStatusHandled) return;
    if (!offerToListener(PuxLogLevelWarning, message)) writeDebugOutput(message, true, true);
}

void fatalPath(const char* message) {
    writeDebugOutput(message, true, true);
    writeLogFile(message, true);
    offerToListener(PuxLogLevelError, message);
    PuxAppInterface* app = PuxRunningApp();
    app->setFullscreen(false);
    AlertGuard alert;
    if (alert.owned) app->fatalErrorOccurred(message);
    app->fatalError(message);
}

void infoPath(const char* message) {
    if (!offerToListener(PuxLogLevelInfo, message)) writeDebugOutput(message, true, true);
}

// The category array lives for the whole process and is never torn down, so categories stay
// valid for anything that logs while the process ends.
std::vector<PuxLogCategory*>& categories() {
    static auto* list = new std::vector<PuxLogCategory*>();
    return *list;
}

// Categories are registered on the main thread in practice, but a worker's message for an
// unknown name registers one too, so the array is guarded. Recursive: a for-each callback may
// register.
std::recursive_mutex& categoryMutex() {
    static auto* mutex = new std::recursive_mutex();
    return *mutex;
}

const char* withoutBang(const char* name) {
    return name[0] == '!' ? name + 1 : name;
}

} // namespace

void PuxLogErrorV(const char* format, va_list arguments) {
    char message[MessageBufferSize];
    if (formatMessage(message, format, arguments)) errorPath(message);
}

void PuxLogFatalV(const char* format, va_list arguments) {
    char message[MessageBufferSize];
    if (formatMessage(message, format, arguments)) fatalPath(message);
}

void PuxLogWarningV(const char* format, va_list arguments) {
    char message[MessageBufferSize];
    if (formatMessage(message, format, arguments)) warningPath(message);
}

void PuxLogWarningObject(PuxObject* object) {
    if (object == nullptr) return;
    const char* text = object->cString();
    if (text != nullptr) warningPath(text);
}

void PuxLogInfoV(const char* format, va_list arguments) {
    char message[MessageBufferSize];
    if (formatMessage(message, format, arguments)) infoPath(message);
}

void PuxLogInfoToFileV(const char* format, va_list arguments) {
    char message[MessageBufferSize];
    if (!formatMessage(message, format, arguments)) return;
    infoPath(message);
    writeLogFile(message, true);
}

void PuxLogMessageV(const char* format, va_list arguments) {
    char message[MessageBufferSize];
    if (!formatMessage(message, format, arguments)) return;
    offerToListener(PuxLogLevelInfo, message);
    writeDebugOutput(message, true, true);
}

void PuxLogDebugV(const char* format, va_list arguments) {
    if (!debugEnabled.load(std::memory_order_relaxed)) return;
    char message[MessageBufferSize];
    if (formatMessage(message, format, arguments)) writeDebugOutput(message, true, true);
}

void PuxLogRaw(const char* text) {
    if (text != nullptr) writeDebugOutput(text, false, false);
}

void PuxLogAppendToFile(const char* text) {
    if (text != nullptr) writeLogFile(text, false);
}

const char* PuxLogTimestamp() {
    thread_local char stamp[50];
    if (localTimeText(stamp, sizeof stamp, "[%H:%M:%S] ") == 0) stamp[0] = 0;
    return stamp;
}

void PuxLogSetFileLogging(bool on) {
    fileLogging.store(on, std::memory_order_relaxed);
}

void PuxLogSetDebugEnabled(bool on) {
    debugEnabled.store(on, std::memory_order_relaxed);
}

bool PuxLogFileLoggingEnabled() {
    return fileLogging.load(std::memory_order_relaxed);
}

void PuxLogSetListener(PuxLogListener newListener) {
    ListenerGuard guard(true);
    listener = newListener;
}

PuxLogCategory* PuxLogFindCategory(const char* name) {
    if (name == nullptr) return nullptr;
    name = withoutBang(name);
    std::lock_guard<std::recursive_mutex> lock(categoryMutex());
    for (PuxLogCategory* category : categories()) {
        if (std::strcmp(category->name, name) == 0) return category;
    }
    return nullptr;
}

PuxLogCategory* PuxLogRegisterCategory(const char* name, bool enabled) {
    if (name == nullptr) return nullptr;
    if (name[0] == '!') {
        enabled = true;
        name++;
    }
    std::lock_guard<std::recursive_mutex> lock(categoryMutex());
    if (PuxLogCategory* existing = PuxLogFindCategory(name)) return existing;
    std::size_t size = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, name, size);
    auto* category = new PuxLogCategory{enabled, copy};
    categories().push_back(category);
    return category;
}

void PuxLogCategoryMessageV(const char* name, const char* format, va_list arguments) {
    if (name == nullptr || format == nullptr) return;
    PuxLogCategory* category = PuxLogFindCategory(name);
    if (category == nullptr) {
        // Registered disabled, whatever a leading "!" would say at registration.
        PuxLogRegisterCategory(withoutBang(name), false);
        return;
    }
    if (!category->enabled) return;
    char message[MessageBufferSize];
    if (formatMessage(message, format, arguments)) infoPath(message);
}

void PuxLogForEachCategory(void (*callback)(PuxLogCategory* category, void* context), void* context) {
    if (callback == nullptr) return;
    // By index: a callback may register categories, which grows the array.
    std::lock_guard<std::recursive_mutex> lock(categoryMutex());
    for (std::size_t index = 0; index < categories().size(); index++) {
        callback(categories()[index], context);
    }
}

void PuxLogLoadEnabledCategories() {
    PuxString* list = PuxPublicPreferences()->getString(PreferenceKey, nullptr);
    if (list == nullptr) return;
    PuxArray<PuxString*>* names = list->splitByChar(',');
    for (PuxString* name : *names) {
        if (name->length == 0) continue;
        if (PuxLogCategory* category = PuxLogFindCategory(name->cString())) {
            category->enabled = true;
        } else {
            PuxLogRegisterCategory(name->cString(), true);
        }
    }
}

void PuxLogSaveEnabledCategories() {
    PuxMutableString* text = PuxString::mutableCopy(nullptr);
    {
        std::lock_guard<std::recursive_mutex> lock(categoryMutex());
        for (PuxLogCategory* category : categories()) {
            if (!category->enabled || std::strcmp(category->name, ErrorCategory) == 0) continue;
            text->appendCString(category->name);
            text->appendCharacter(',');
        }
    }
    PuxPublicPreferences()->setString(PreferenceKey, text->stringValue());
}

#define PUX_LOG_VARIADIC(name)                                                                               \
    void name(const char* format, ...) {                                                                     \
        va_list arguments;                                                                                   \
        va_start(arguments, format);                                                                         \
        name##V(format, arguments);                                                                          \
        va_end(arguments);                                                                                   \
    }

PUX_LOG_VARIADIC(PuxLogError)
PUX_LOG_VARIADIC(PuxLogFatal)
PUX_LOG_VARIADIC(PuxLogWarning)
PUX_LOG_VARIADIC(PuxLogInfo)
PUX_LOG_VARIADIC(PuxLogInfoToFile)
PUX_LOG_VARIADIC(PuxLogMessage)
PUX_LOG_VARIADIC(PuxLogDebug)

void PuxLogCategoryMessage(const char* name, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    PuxLogCategoryMessageV(name, format, arguments);
    va_end(arguments);
}

// The debugger output stream: a field-less object whose Stream write hands each write, cut to
// 1,023 bytes and NUL-terminated, to the debugger's output line while one is attached.
#include "platform/QYDebugStream.h"

#include "runtime/KZClass.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZStream.h"
#include "sys/win32/base/Win32Debug.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t lineSize = 1024;

KZLazyClass streamClass;
void* sharedStream;
uint32_t sharedStreamLock;

size_t writeToDebugger(void*, const void* bytes, size_t size, size_t count) {
    if (bytes != nullptr && IsDebuggerPresent()) {
        char line[lineSize];
        // The product may wrap for absurd arguments; the cut keeps the copy inside the line.
        const size_t total = size != 0 && count > (SIZE_MAX / size) ? lineSize - 1 : size * count;
        const size_t length = std::min(total, lineSize - 1);
        std::memcpy(line, bytes, length);
        line[length] = '\0';
        OutputDebugStringA(line);
    }
    return count;
}

void installStreamInterface(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_Stream());
    auto* stream = reinterpret_cast<KZStreamInterface*>(interface);
    stream->seek = [](void*, int32_t, int32_t) { return 0; };
    stream->tell = [](void*) { return 0; };
    stream->read = [](void*, void*, size_t, size_t) -> size_t { return 0; };
    stream->write = writeToDebugger;
    stream->flush = [](void*) { return 0; };
    stream->getStatus = [](void*) { return 0; };
    stream->getLength = [](void*) -> int64_t { return 0; };
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

KZClass* debuggerOutputStreamClass() {
    static const KZClassDefinition definition{"QYDebuggerOutputStream", KZObjectClass, 0, 0, nullptr, nullptr,
                                              installStreamInterface};
    return KZGetLazyClass(&streamClass, definition);
}

} // namespace

void* QYGetDebuggerOutputStream() {
    return KZCreateOnce(&sharedStream, &sharedStreamLock,
                        [] { return KZInit(KZAlloc(debuggerOutputStreamClass(), 0)); });
}

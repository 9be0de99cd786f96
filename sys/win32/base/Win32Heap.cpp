// The process heap over calloc and malloc; the handle is the address of a private marker.
#include "sys/win32/base/Win32Heap.h"

#include "sys/win32/base/Win32Errors.h"

#include <cstdlib>

namespace {

char processHeapMarker;

} // namespace

HANDLE GetProcessHeap() {
    return &processHeapMarker;
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    if (hHeap != &processHeapMarker) return nullptr;
    const SIZE_T size = dwBytes == 0 ? 1 : dwBytes;
    return (dwFlags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(1, size) : std::malloc(size);
}

BOOL HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
    if (hHeap != &processHeapMarker) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::free(lpMem);
    return TRUE;
}

// The process heap of the Win32 stand-in's base: blocks from the C allocator under the Win32 names,
// for callers that allocate scratch blocks the way Windows code does.
#pragma once

#include "sys/win32/base/Win32Types.h"

#include <cstddef>

typedef size_t SIZE_T;

constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

// The one heap there is; its handle only identifies it.
HANDLE GetProcessHeap();
// A block of dwBytes (zeroed with HEAP_ZERO_MEMORY), or null when memory runs out or hHeap is not
// the process heap.
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// Frees a block of HeapAlloc; a null block is accepted. FALSE with ERROR_INVALID_HANDLE for
// another heap.
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);

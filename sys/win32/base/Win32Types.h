// The Win32 scalar, handle and small record types that the stand-in's calls take, declared in our
// own words with the widths Windows gives them on 64 bits: a DWORD or LONG is 32 bits here too,
// unlike a Linux long, WPARAM/LPARAM/LRESULT are pointer-sized, and a WCHAR is a UTF-16 unit.
#pragma once

#include <cstdint>

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint32_t UINT;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef ULONGLONG* PULONGLONG;
typedef int32_t HRESULT;
typedef WORD ATOM;

typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t DWORD_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

// wchar_t is 32 bits on Linux; Win32 text is UTF-16, so its unit is char16_t.
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char CHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Handles are opaque: each kind is a pointer to its own incomplete type, so that they do not mix.
typedef void* HANDLE;
typedef struct Win32InstanceHandle* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct Win32WindowHandle* HWND;
typedef struct Win32MonitorHandle* HMONITOR;
typedef struct Win32MenuHandle* HMENU;
typedef struct Win32CursorHandle* HCURSOR;
typedef struct Win32IconHandle* HICON;
typedef struct Win32BrushHandle* HBRUSH;
typedef struct Win32DeviceContextHandle* HDC;
typedef void* HGDIOBJ;

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

// 100-nanosecond ticks since 1601-01-01 UTC, split in two 32-bit halves.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

struct POINT {
    LONG x;
    LONG y;
};
typedef POINT* LPPOINT;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

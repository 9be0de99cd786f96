// The shell side of the Win32 stand-in: icons, system cursors, the thread's execution state (the
// screen saver), dropped files, and the clipboard with the movable global memory it trades in. Both back ends
// serve them: SDL with its icons, cursors, screen saver, drop events and clipboard; the headless one with an
// in-memory clipboard, a log of the rest (Win32HeadlessTakeCalls) and injected drops.
#pragma once

#include "sys/win32/base/Win32Heap.h"
#include "sys/win32/base/Win32Types.h"

#include <cstdint>

typedef struct Win32DropHandle* HDROP;
typedef HANDLE HGLOBAL;
typedef DWORD EXECUTION_STATE;

constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// The system cursor ids LoadCursorW knows.
constexpr WORD OCR_NORMAL = 32512;
constexpr WORD OCR_IBEAM = 32513;
constexpr WORD OCR_SIZENWSE = 32642;
constexpr WORD OCR_SIZENESW = 32643;
constexpr WORD OCR_SIZEWE = 32644;
constexpr WORD OCR_SIZENS = 32645;
constexpr WORD OCR_SIZEALL = 32646;
constexpr WORD OCR_NO = 32648;
constexpr WORD OCR_HAND = 32649;

constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x00000001;
constexpr EXECUTION_STATE ES_DISPLAY_REQUIRED = 0x00000002;
constexpr EXECUTION_STATE ES_CONTINUOUS = 0x80000000;

constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT GMEM_MOVEABLE = 0x0002;

// The icon registered under the name (see Win32RegisterIcon); null with ERROR_RESOURCE_NAME_NOT_FOUND
// for another name. The module is not read: the program has one.
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
// Stand-in call, not Win32: registers (or replaces) the icon of the name, width x height pixels of
// 32 bits (0xAARRGGBB), copied. FALSE for a null name or pixels or a size outside 1-256.
BOOL Win32RegisterIcon(LPCWSTR name, int width, int height, const uint32_t* pixels);

// The cursor set shown over the application's windows; null hides the cursor. Answers the
// previous cursor.
HCURSOR SetCursor(HCURSOR hCursor);

// ES_CONTINUOUS with ES_DISPLAY_REQUIRED keeps the display awake (the screen saver is disabled);
// ES_CONTINUOUS alone lets it sleep again. Answers the previous state.
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE esFlags);

// Whether the window receives WM_DROPFILES: the files of one drop arrive as one HDROP in wParam,
// which the receiver frees with DragFinish.
void DragAcceptFiles(HWND hWnd, BOOL fAccept);
// Index 0xFFFFFFFF answers the file count; a null buffer the length of the file's UTF-8 path,
// without its terminating 0; otherwise at most cch - 1 bytes of it and a 0, answering the bytes
// copied. 0 for an unknown drop or index.
UINT DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch);
void DragFinish(HDROP hDrop);

// The clipboard belongs to one window at a time between OpenClipboard and CloseClipboard. Text
// placed while it is open reaches the system's clipboard (as UTF-8) at CloseClipboard.
BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
BOOL IsClipboardFormatAvailable(UINT format);
// The clipboard's Unicode text as movable memory the clipboard keeps (valid until it is closed).
HANDLE GetClipboardData(UINT uFormat);
// The clipboard takes the memory over; only CF_UNICODETEXT is kept.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
// Null after freeing, the handle for an unknown one.
HGLOBAL GlobalFree(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);

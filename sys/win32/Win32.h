// The whole Win32 stand-in in one include, as the platform layer's sources read it: the POSIX base
// (clock, yield, system time, GUIDs and COM, folders, system facts, text, last error) and the
// windows, messages, input (legacy mouse, pointer, touch, gesture and raw) and displays served by
// an SDL2 or a headless back end, and the shell calls (icons, cursors, drops, clipboard).
#pragma once

#include "sys/win32/Win32BackEnd.h"
#include "sys/win32/Win32Displays.h"
#include "sys/win32/Win32Input.h"
#include "sys/win32/Win32MessageBox.h"
#include "sys/win32/Win32Messages.h"
#include "sys/win32/Win32Pointer.h"
#include "sys/win32/Win32RawInput.h"
#include "sys/win32/Win32Shell.h"
#include "sys/win32/Win32Touch.h"
#include "sys/win32/Win32Windows.h"
#include "sys/win32/base/Win32Com.h"
#include "sys/win32/base/Win32Errors.h"
#include "sys/win32/base/Win32Files.h"
#include "sys/win32/base/Win32System.h"
#include "sys/win32/base/Win32Text.h"
#include "sys/win32/base/Win32Threads.h"
#include "sys/win32/base/Win32Time.h"
#include "sys/win32/base/Win32Types.h"
#include "sys/win32/base/Win32Version.h"

// The platform layer's one reporting channel: a level, a numbered code and a text formatted by the
// runtime's formatter, handed to the application's callback or, without one, printed through the
// runtime's channels. Also the hooks that route the runtime's own channels into the same callback,
// and three message selectors that timers, motors and the shard tick share.
#pragma once

#include <cstdarg>
#include <cstdint>

struct KZSelector;

// The callback the application installs: (level, code, flags, text). The text lives for the call.
typedef void (*QYReportCallback)(uint32_t level, uint32_t code, uintptr_t flags, const char* text);

// The levels. Without a callback: plain "%s" and diagnostic "D%05d - %s" on the print channel,
// warning "W%05d - %s" on the warning channel, error "E%05d - %s" on the error channel and then
// abort(), fatal "F%05d - %s" on the fatal channel; any other level prints nothing.
constexpr uint32_t QYReportLevelPlain = 0;
constexpr uint32_t QYReportLevelDiagnostic = 1;
constexpr uint32_t QYReportLevelWarning = 2;
constexpr uint32_t QYReportLevelError = 3;
constexpr uint32_t QYReportLevelFatal = 4;

// The codes, grouped by the part of the system that raises them. Where an area owns a range, its
// first and last codes are named; each caller names its own codes within the range.
constexpr uint32_t QYReportCodeGeneral = 1001; // also every message that comes through the hooks
constexpr uint32_t QYReportCodeLockingMisuse = 1003;
constexpr uint32_t QYReportCodeAllocationFailure = 1004;
constexpr uint32_t QYReportCodeInvalidValue = 1006; // an invalid key, value or conversion
constexpr uint32_t QYReportCodeUnsupportedInput = 1007;
constexpr uint32_t QYReportCodeNotImplemented = 1008;
constexpr uint32_t QYReportCodeInconsistentState = 1010; // responder chain, settings, debug menu
constexpr uint32_t QYReportCodeSimulationFirst = 1102;   // geometry and simulation
constexpr uint32_t QYReportCodeSimulationLast = 1107;
constexpr uint32_t QYReportCodeSettingsFile = 1201;
constexpr uint32_t QYReportCodeAssetLoading = 1202;
constexpr uint32_t QYReportCodeAssetDecoding = 1205;
constexpr uint32_t QYReportCodeGraphicsFirst = 4001;
constexpr uint32_t QYReportCodeGraphicsLast = 4142;
constexpr uint32_t QYReportCodeD3D12First = 4401;
constexpr uint32_t QYReportCodeD3D12Last = 4593;
constexpr uint32_t QYReportCodeVulkanFirst = 4803;
constexpr uint32_t QYReportCodeVulkanLast = 4984;
constexpr uint32_t QYReportCodeWin32First = 12001; // Win32 services and raw input
constexpr uint32_t QYReportCodeWin32Last = 12102;
constexpr uint32_t QYReportCodeAppDataDirectory = 12001;

// Reports one message; the format takes printf conversions plus "%@". Flags reach the callback
// unchanged. Without a callback, levels 3 and 4 end the process; with one, the callback decides.
// Safe from any thread.
void QYReport(uint32_t level, uint32_t code, uintptr_t flags, const char* format, ...);
void QYReportv(uint32_t level, uint32_t code, uintptr_t flags, const char* format, va_list arguments);

// NULL goes back to printing. Installed once at start-up, before other threads exist.
void QYSetReportCallback(QYReportCallback callback);

// Output hooks for the runtime's channels (KZSetPrintCallback and its siblings). Each formats the
// channel's text and reports it with its fixed level and code: print (0, 0), debug (1, 1001),
// warning (2, 1001), error (3, 1001), fatal (4, 1001). Each returns 1.
int QYReportPrintHook(const char* format, va_list arguments);
int QYReportDebugHook(const char* format, va_list arguments);
int QYReportWarningHook(const char* format, va_list arguments);
int QYReportErrorHook(const char* format, va_list arguments);
int QYReportFatalHook(const char* format, va_list arguments);

// Message selectors with one method each and no parent, made once on first use.
// "QYGamepadListener": (listener, selector, list of gamepad devices, frame record).
KZSelector* QYGamepadListener();
// "QYSignal": (object, selector, sender).
KZSelector* QYSignal();
// "QYHasSignaled": (object, selector).
KZSelector* QYHasSignaled();

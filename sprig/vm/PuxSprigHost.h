// The script host: the process-wide functions through which engine code starts and stops the
// one script VM, loads and compiles scripts, runs source strings, calls script functions, ticks
// the scheduler once per frame, collects garbage and routes the VM's printing and errors to the
// debug console (PuxSprigConsole.h) or, without one, to the application and the log.
// Main thread only.
#pragma once

#include "sprig/vm/SprigValue.h"

#include <cstdint>

class PuxString;
class PuxObject;
class PuxDictionary;

namespace Sprig {
class FunctionClosure;
class SprigVM;
class Table;
class Thread;
} // namespace Sprig

// Called once at start, after the system and standard natives are registered.
using PuxSprigRegistrationCallback = void (*)();
// The compiler's addfolder statement for the files the host loads.
using PuxSprigAddFolderCallback = void (*)(PuxString* folder);

// Life cycle. Both return 0.
int32_t PuxSprigStartVM(PuxSprigRegistrationCallback registration);
int32_t PuxSprigStopVM();
// The host's VM (also the current one), null while stopped.
Sprig::SprigVM* PuxSprigHostVM();
// The per-frame entry: script motors, then the scheduler pass; its time goes to the profiler's
// "Scripts" slot. Nothing while a breakpoint holds the scripts. Returns 0.
int32_t PuxSprigTick(float seconds);
// A full collection marking the root table and every scheduled thread; nothing without a VM.
void PuxSprigCollectGarbage();

// Loading. The from-packs form reads a compiled unit; otherwise the source text is read,
// preprocessed and compiled. The unit's root function runs at once and, when it suspends,
// becomes a global thread. 0, or -1 when the file or the compile fails.
int32_t PuxSprigLoadFile(const char* name, bool fromPacks);
// "defines.sprig" as source first, then the named file; PuxSprigScriptsLoaded is 0 meanwhile.
// Returns the named file's result.
int32_t PuxSprigLoadFileWithDefines(const char* name, bool fromPacks);
// The compiler's include loader: the preprocessed text of a source file, or null.
PuxObject* PuxSprigLoadSourceText(PuxString* name);
// The folder callback handed to the compiler for loaded files (the game adds development
// search paths with it); null for none.
void PuxSprigSetAddFolderCallback(PuxSprigAddFolderCallback callback);
// 1 once PuxSprigLoadFileWithDefines has loaded its files.
extern uint8_t PuxSprigScriptsLoaded;
// The lines of every source file loaded as text, by source name (arrays of PuxString).
PuxDictionary* PuxSprigSourceLines();

// Source strings, compiled through the cache (one compile per distinct text, unit name and first
// line). ExecString runs the code to completion: out (may be null) receives its result, null when
// it returned nothing or suspended, Sprig::invalidValue when the compile failed; the same value
// is returned. StartString starts it as a global thread: its id, or 0.
Sprig::Value PuxSprigExecString(Sprig::Value* out, const char* source, bool quiet, bool preprocess,
                                const char* unitName, int32_t firstLine);
int32_t PuxSprigStartString(const char* source, bool quiet, bool preprocess, const char* unitName,
                            int32_t firstLine);
// The number of compiles the cache has run since the VM started.
int32_t PuxSprigCompileCount();

// Calls from engine code on a temporary thread, with up to five argument pointers: a null
// pointer is skipped and later arguments follow in order. out (may be null) receives the result,
// Sprig::invalidValue when the call fails, suspends where that is refused, or finds no closure;
// the same value is returned.
Sprig::Value PuxSprigCallGlobal(Sprig::Value* out, const Sprig::Value& key, const Sprig::Value* a1 = nullptr,
                                const Sprig::Value* a2 = nullptr, const Sprig::Value* a3 = nullptr,
                                const Sprig::Value* a4 = nullptr, const Sprig::Value* a5 = nullptr);
Sprig::Value PuxSprigCallMethod(Sprig::Value* out, const Sprig::Value& tableValue, const Sprig::Value& key,
                                const Sprig::Value* a1 = nullptr, const Sprig::Value* a2 = nullptr,
                                const Sprig::Value* a3 = nullptr, const Sprig::Value* a4 = nullptr,
                                const Sprig::Value* a5 = nullptr);
Sprig::Value PuxSprigCallTableFunction(Sprig::Value* out, Sprig::Table* table, const Sprig::Value& key,
                                       const Sprig::Value* a1 = nullptr, const Sprig::Value* a2 = nullptr,
                                       const Sprig::Value* a3 = nullptr, const Sprig::Value* a4 = nullptr,
                                       const Sprig::Value* a5 = nullptr);
Sprig::Value PuxSprigCallClosure(Sprig::Value* out, Sprig::FunctionClosure* closure,
                                 const Sprig::Value* a1 = nullptr, const Sprig::Value* a2 = nullptr,
                                 const Sprig::Value* a3 = nullptr, const Sprig::Value* a4 = nullptr,
                                 const Sprig::Value* a5 = nullptr);
// The same on a thread the caller made and pushed argumentCount arguments onto; the thread is
// released in every case.
Sprig::Value PuxSprigCallTableFunctionOnThread(Sprig::Value* out, Sprig::Thread* thread, Sprig::Table* table,
                                               const Sprig::Value& key, int32_t argumentCount);
Sprig::Value PuxSprigCallMethodOnThread(Sprig::Value* out, Sprig::Thread* thread,
                                        const Sprig::Value& tableValue, const Sprig::Value& key,
                                        int32_t argumentCount);
// Whether the root table (or its delegate) holds a closure at the key.
bool PuxSprigHasGlobalFunction(const Sprig::Value& key);

// The host error that natives set: a code and a message of at most 999 characters ("%@"
// allowed). A null format changes nothing. Returns the code.
int32_t PuxSprigSetLastError(int32_t code, const char* format, ...);
int32_t PuxSprigLastErrorCode();
const char* PuxSprigLastErrorMessage();

// The routing the start installs.
// The VM's print callback: to the console's category PuxLogLevelInfo, or raw to the debug output.
void PuxSprigPrintToConsole(const char* text);
// The VM's error callback: logged with a stack dump with the console; without it the application
// is told and the error logged as fatal. Either way every script stops until the next compile.
void PuxSprigReportError(Sprig::Thread* thread, const char* message, const char* source, int32_t line);
// The VM's compile-error callback: logs "%s(%d) %s", or the message alone without a source.
void PuxSprigLogCompileError(const char* message, const char* source, int32_t line);
// The engine log's listener while a debug console exists.
void PuxSprigLogListener(int32_t level, const char* text);

// The value written with a comma between each group of three digits ("1,234,567").
void PuxSprigFormatWithCommas(int64_t value, char* buffer, int32_t size);

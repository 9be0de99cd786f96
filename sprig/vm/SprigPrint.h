// The print operation of the current script VM, as the heap's dumps and traces reach it: a
// printf-style call whose text goes to an installed handler. The VM installs its print callback
// here when it becomes current; without a handler printing does nothing.
#pragma once

namespace Sprig {

using PrintHandler = void (*)(const char* text);

void setVMPrintHandler(PrintHandler handler);
PrintHandler vmPrintHandler();
// Formats into a 10,000-byte buffer and hands the text to the handler. Not reentrant.
void vmPrint(const char* format, ...);

} // namespace Sprig

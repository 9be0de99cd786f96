// The VM print seam: one process-wide handler and one formatting buffer, main thread only.
#include "sprig/vm/SprigPrint.h"

#include "engine/foundation/PuxFormat.h"

#include <cstdarg>

namespace Sprig {

namespace {

constexpr int PrintBufferSize = 10000;

PrintHandler printHandler = nullptr;
char printBuffer[PrintBufferSize];

} // namespace

void setVMPrintHandler(PrintHandler handler) {
    printHandler = handler;
}

PrintHandler vmPrintHandler() {
    return printHandler;
}

void vmPrint(const char* format, ...) {
    if (printHandler == nullptr || format == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    PuxVFormatBuffer(printBuffer, PrintBufferSize, format, arguments);
    va_end(arguments);
    printHandler(printBuffer);
}

} // namespace Sprig

// The recording report callback that test harnesses and tools install in place of the printing
// default: it keeps every report as (level, code, flags, text), so that a level-3 report returns
// to its caller instead of ending the process, and tests can read what was reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct QYRecordedReport {
    uint32_t level;
    uint32_t code;
    uintptr_t flags;
    std::string text;
};

// The callback itself, for QYSetReportCallback; safe from any thread.
void QYReportRecorderCallback(uint32_t level, uint32_t code, uintptr_t flags, const char* text);
// Installs the recorder as the report callback. With echo, each report is also written to
// standard error as the line the level table prints ("W01001 - text"), for tools.
void QYInstallReportRecorder(bool echo);
// A copy of the reports recorded so far, oldest first.
std::vector<QYRecordedReport> QYReportRecorderGetReports();
void QYReportRecorderClear();

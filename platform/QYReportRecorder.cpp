// The recording report callback. Reports may come from any thread, so the records are kept under
// a mutex; a tool's echo is written under the same mutex so that its lines do not interleave.
#include "platform/QYReportRecorder.h"

#include "platform/QYReport.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex recorderMutex;
std::vector<QYRecordedReport> recordedReports;
bool echoReports = false;

void echo(const QYRecordedReport& report) {
    static const char letters[] = {0, 'D', 'W', 'E', 'F'};
    if (report.level == QYReportLevelPlain) {
        std::fprintf(stderr, "%s\n", report.text.c_str());
    } else if (report.level <= QYReportLevelFatal) {
        std::fprintf(stderr, "%c%05d - %s\n", letters[report.level], static_cast<int>(report.code),
                     report.text.c_str());
    }
}

} // namespace

void QYReportRecorderCallback(uint32_t level, uint32_t code, uintptr_t flags, const char* text) {
    QYRecordedReport report{level, code, flags, text != nullptr ? text : ""};
    const std::lock_guard<std::mutex> lock(recorderMutex);
    if (echoReports) echo(report);
    recordedReports.push_back(std::move(report));
}

void QYInstallReportRecorder(bool echo) {
    {
        const std::lock_guard<std::mutex> lock(recorderMutex);
        echoReports = echo;
    }
    QYSetReportCallback(QYReportRecorderCallback);
}

std::vector<QYRecordedReport> QYReportRecorderGetReports() {
    const std::lock_guard<std::mutex> lock(recorderMutex);
    return recordedReports;
}

void QYReportRecorderClear() {
    const std::lock_guard<std::mutex> lock(recorderMutex);
    recordedReports.clear();
}

#pragma once
// The background mails of SQL error reports on their way. The sender counts each from
// before its thread starts until it has ended; the core library's shut-down waits a few
// seconds for those still running.

namespace zeter {

void error_report_started();
void error_report_ended();

// Waits until every report thread has ended; false when some still run after the time.
bool wait_for_error_reports(int timeout_ms);

}  // namespace zeter

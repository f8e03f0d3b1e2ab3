#pragma once
// What the report tests share: a recording user interface and settings store, a screen
// back-end that keeps what the report handed over, a recorder of graphic requests, and
// a company whose page header is known.

#include "printing/report/grid_record.h"
#include "printing/report/output_part.h"
#include "printing/report/print_report.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zeter::test {

struct RecordingSink : GridRecordSink {
    struct Entry {
        QString what;  // "record", "row_end", "page_break"
        GridRecord record;
    };
    std::vector<Entry> entries;
    void record(const GridRecord& r) override { entries.push_back({QStringLiteral("record"), r}); }
    void row_end() override { entries.push_back({QStringLiteral("row_end"), {}}); }
    void page_break() override { entries.push_back({QStringLiteral("page_break"), {}}); }
    std::vector<GridRecord> records(int kind = -1) const;
};

// What a back-end was handed: the stream's text and file, the sheets.
struct HandedOutput {
    int calls = 0;
    QString text;
    QString file_name;
    std::shared_ptr<ReportStream> stream;
    std::vector<std::shared_ptr<GridSheet>> sheets;
    bool grid_preview = false;
    bool fail = false;  // the back-end answers that it made nothing
};

class ReportFixture {
public:
    ReportFixture();
    ~ReportFixture();
    ReportFixture(const ReportFixture&) = delete;
    ReportFixture& operator=(const ReportFixture&) = delete;

    // A report on the plain-text screen preview (the old-style setting), started.
    std::unique_ptr<PrintReport> text_report(const QString& title = QStringLiteral("Seznam"),
                                             const QString& subtitle = {});
    // A report on graphic output (kind 6, or 7 for landscape) with the recorder as sink.
    std::unique_ptr<PrintReport> graphic_report(bool landscape = false, const QString& title = {});
    QStringList boxes() const;  // texts of the message boxes so far
    int boxes_with(const QString& text) const;

    HandedOutput handed;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    TempSettings settings;
    RecordingUiGuard ui;

private:
    ReportBackEnd previous_;
    QString saved_name_, saved_key_, saved_menu_;
    int saved_year_ = 0;
};

// The stream with today's date replaced by "<DATUM>", for golden files.
QString without_today(const QString& text);
// A golden file of tests/golden, read as it is. With PRINTING_GOLDEN_OUT set, the text
// the test produced is written there under the same name (to review a changed format).
QString golden(const QString& name, const QString& produced = {});

}  // namespace zeter::test

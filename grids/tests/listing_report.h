/*
 * Turns a printed listing into plain text that a test can compare. While the guard lives, its
 * factory hands out report objects that write into the guard's list: Init opens an entry and the
 * later calls add to the newest one, so Init must come first. A column is kept as a pointer and
 * read at each PrintRecord, so the caller's variables must outlive the listing and be filled
 * before each record.
 */
#pragma once
// A report object for the grid tests: it keeps the title, the title lines and one
// "column: value | ..." line per listed record, read from the column variables.

#include "forms/interfaces/report_object.h"

#include <QStringList>

#include <vector>

namespace zeter::test {

struct ListedReport {
    QString title;
    QStringList headings;
    QStringList rows;
};

class ListingReport : public PForm {
public:
    explicit ListingReport(std::vector<ListedReport>& out) : out_(out) {}
    bool Init(int, int, const QString& title, const QString&, bool) override {
        out_.push_back({title, {}, {}});
        return true;
    }
    void AddTitleLine(const QString& text, int, int) override { out_.back().headings << text; }
    bool AddTextColumn(int, const QString&, int, const QString* variable, int, db::Dataset*, const QString&,
                       const QString&, int, const QString&) override {
        columns_.push_back(variable);
        return true;
    }
    void PrintRecord(int, int, double, double) override {
        QStringList cells;
        // A column without a variable gives an empty cell, which keeps the later cells in place.
        for (const QString* v : columns_)
            cells << (v ? *v : QString());
        out_.back().rows << cells.join(QStringLiteral(" | "));
    }
    void PrintLeftLine(const QString& text) override { out_.back().rows << text; }
    void EndListing() override {}
    bool Finish() override { return true; }

private:
    std::vector<ListedReport>& out_;
    std::vector<const QString*> columns_;
};

// Installs the report for a scope.
class ListingReportGuard {
public:
    ListingReportGuard() {
        // The factory holds the guard's address, so the guard cannot be copied and must outlive
        // the reports.
        previous_ = set_report_object_factory([this] { return std::make_unique<ListingReport>(reports); });
    }
    ~ListingReportGuard() { set_report_object_factory(previous_); }
    ListingReportGuard(const ListingReportGuard&) = delete;
    ListingReportGuard& operator=(const ListingReportGuard&) = delete;
    std::vector<ListedReport> reports;

private:
    ReportObjectFactory previous_;
};

}  // namespace zeter::test

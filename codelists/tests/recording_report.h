/*
 * Listings print into memory here, so that a test can compare what was declared and printed.
 * ListingRecorderGuard installs a factory whose recorders append to the guard's own reports
 * vector. Init starts a report, the Add calls declare its columns and store a reader for each, and
 * PrintRecord runs the readers to turn the current values into text. Init has to come first,
 * because the other calls write to the last report in the vector.
 */
#pragma once
// A report object that keeps what a listing declares and prints: the Init arguments,
// title lines, columns (line, caption, width, source) and, per printed record, the
// cells of each line read from the dataset fields or the caller's variables.

#include "core/db/dataset.h"
#include "forms/interfaces/report_object.h"

#include <QStringList>

#include <vector>

namespace zeter::test {

struct RecordedColumn {
    int line = 0;
    QString caption;
    int width = 0;
    QString kind;      // text, integer, date, integer lookup, text lookup
    QString source;    // field name, or "var"
    QString lookup;    // lookup table.key.name
};

struct RecordedReport {
    int output = 0;
    QString title;
    int lines_per_record = 0;
    int layout = 0;
    bool sheet = false;
    QStringList title_lines;
    std::vector<RecordedColumn> columns;
    // A line printed with PrintLeftLine is kept here too, as a record of one text.
    std::vector<QStringList> records;  // per record: one "a | b | c" text per line
    // Copied from the form's settings at each PrintRecord, so -1 means that no record was printed
    // that way.
    int record_separator = -1;
    bool memo_auto_height = false;
    bool ended = false, finished = false;
    QString empty_text;
};

class ListingRecorder : public PForm {
public:
    ListingRecorder(std::vector<RecordedReport>& out, bool sheet) : out_(out), sheet_(sheet) {}
    bool Init(int output, bool, const QString& title, const QString&, int lines_per_record, int, int layout,
              bool) override {
        // Settings left from an earlier use are dropped, so a caller changes fields_ after Init
        // and before printing.
        fields_ = PFormFields{};
        out_.push_back({});
        r().output = output;
        r().title = title;
        r().lines_per_record = lines_per_record;
        r().layout = layout;
        r().sheet = sheet_;
        return true;
    }
    // The short form declares one line per record and hands over to the full Init, so both start a
    // report in the same way.
    bool Init(int output, int layout, const QString& title, const QString& subtitle, bool) override {
        return Init(output, false, title, subtitle, 1, 0, layout, false);
    }
    bool SheetOutput() const override { return sheet_; }
    void AddTitleLine(const QString& text, int, int) override { r().title_lines << text; }
    bool AddTextColumn(int line, const QString& caption, int width, const QString* variable, int, db::Dataset* ds,
                       const QString& field, const QString&, int, const QString&) override {
        return add(line, caption, width, "text", ds, field, {}, [variable] { return *variable; });
    }
    bool AddIntegerColumn(int line, const QString& caption, int width, const int* variable, int, db::Dataset* ds,
                          const QString& field, const QString&, int, const QString&) override {
        return add(line, caption, width, "integer", ds, field, {}, [variable] { return QString::number(*variable); });
    }
    bool AddDateColumn(int line, const QString& caption, int width, const QDateTime* variable, int,
                       db::Dataset* ds, const QString& field, const QString&, int, const QString&) override {
        // The variable is read when a record is printed, not here, so it must stay alive and hold
        // that record's value by then. An invalid date gives an empty cell.
        return add(line, caption, width, "date", ds, field, {},
                   [variable] { return variable->date().toString("dd.MM.yyyy"); });
    }
    bool AddIntegerLookupColumn(int line, const QString& caption, int width, const int* variable, const QString*,
                                int, db::Dataset* ds, const QString& field, const QString&, const QString&, int,
                                const QString&, const QString& table, const QString& key,
                                const QString& name) override {
        // The lookup is noted as table.key.name but not carried out: the cell holds the code
        // itself.
        return add(line, caption, width, "integer lookup", ds, field, table + "." + key + "." + name,
                   [variable] { return QString::number(*variable); });
    }
    bool AddTextLookupColumn(int line, const QString& caption, int width, const QString* variable, const QString*,
                             int, db::Dataset* ds, const QString& field, const QString&, const QString&, int,
                             const QString&, const QString& table, const QString& key,
                             const QString& name) override {
        return add(line, caption, width, "text lookup", ds, field, table + "." + key + "." + name,
                   [variable] { return *variable; });
    }
    void PrintRecord(int, int, double, double) override {
        int lines = 0;
        for (const auto& c : r().columns) lines = std::max(lines, c.line);
        QStringList rec;
        for (int l = 1; l <= lines; ++l) {
            QStringList cells;
            for (std::size_t i = 0; i < r().columns.size(); ++i)
                if (r().columns[i].line == l) cells << readers_[i]();
            rec << cells.join(" | ");
        }
        r().records.push_back(rec);
        r().record_separator = fields_.record_separator;
        r().memo_auto_height = fields_.memo_cell_auto_height;
    }
    void PrintLeftLine(const QString& text) override { r().records.push_back({text}); }
    void EndListing() override {
        r().ended = true;
        // A left line counts as a record, so a listing that printed just such a line gets no empty
        // text.
        if (r().records.empty()) r().empty_text = QString::fromUtf8("Ni podatkov za izpis!");
    }
    bool Finish() override { r().finished = true; return true; }

private:
    // Looked up at each call and not held, because a push_back in a later Init can move the
    // reports.
    RecordedReport& r() { return out_.back(); }
    template <class F>
    bool add(int line, const QString& caption, int width, const QString& kind, db::Dataset* ds, const QString& field,
             const QString& lookup, F variable_reader) {
        // Column and reader are added together, which lets PrintRecord pair them by index. Without
        // a dataset the source is "var" and the field name is ignored.
        r().columns.push_back({line, caption, width, kind, ds ? field : QStringLiteral("var"), lookup});
        if (ds) {
            // The reader keeps the dataset pointer and reads whatever row is current when it runs,
            // so the dataset must outlive the printing.
            readers_.push_back([ds, field, kind] {
                const db::Field f = ds->field(field);
                if (f.is_null()) return QString();
                if (kind == "date") return f.as_date_time().date().toString("dd.MM.yyyy");
                // The prefix covers "integer lookup" as well; both text kinds fall through to the
                // trimmed string.
                if (kind.startsWith("integer")) return QString::number(f.as_integer());
                return f.as_string().trimmed();
            });
        } else {
            readers_.push_back(variable_reader);
        }
        return true;
    }
    std::vector<RecordedReport>& out_;
    bool sheet_;
    std::vector<std::function<QString()>> readers_;
};

// Installs the recorder for a scope; sheet makes it a one-line (grid or spreadsheet) output.
class ListingRecorderGuard {
public:
    explicit ListingRecorderGuard(bool sheet = false) {
        // The factory holds this guard's address, so recorders must not be used after the guard is
        // gone.
        previous_ = set_report_object_factory([this, sheet] { return std::make_unique<ListingRecorder>(reports, sheet); });
    }
    // Putting back the factory found at the start lets guards nest, provided they end in reverse
    // order.
    ~ListingRecorderGuard() { set_report_object_factory(previous_); }
    ListingRecorderGuard(const ListingRecorderGuard&) = delete;
    ListingRecorderGuard& operator=(const ListingRecorderGuard&) = delete;
    std::vector<RecordedReport> reports;

private:
    ReportObjectFactory previous_;
};

}  // namespace zeter::test

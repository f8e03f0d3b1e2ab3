#pragma once
// The sheets a report fills for the grid preview and spreadsheet files: per sheet an
// append-only row store of the listed records (table 1), an optional table of code
// names of its grouping columns (table 2), the sheet's name, column descriptors and
// spreadsheet options. The report's output part holds them; a preview or writer that
// keeps a sheet keeps its files alive.

#include "core/db/dataset.h"
#include "core/files/spreadsheet_format.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zeter {

namespace memdata {
class MemDataset;
}

// The field name of a column title: upper case, 0-9 and A-Z kept, Č Š Ž as C S Z, any
// other character "_"; one trailing "_" and every leading "_" removed; "X" when empty.
QString caption_to_field_name(const QString& title);

// Table 1 of a sheet. Rows are appended in order; a bounded number stays in memory and
// the older ones go to a spill file in the private temporary folder. Read forward with
// a cursor. Every failure is kept in last_error().
class SheetRowStore {
public:
    static constexpr int kRowsInMemory = 4096;

    explicit SheetRowStore(std::vector<db::FieldDef> fields, int rows_in_memory = kRowsInMemory);
    ~SheetRowStore();
    SheetRowStore(const SheetRowStore&) = delete;
    SheetRowStore& operator=(const SheetRowStore&) = delete;

    const std::vector<db::FieldDef>& fields() const { return fields_; }
    int field_index(const QString& name) const;
    // Field labels, alignments (L, C, R) and display widths for the grid and the writers.
    QStringList labels;
    QString alignments;
    std::vector<int> display_widths;
    std::vector<bool> hidden;

    bool append(db::Row row);
    qint64 record_count() const { return count_; }
    // The longest text (in characters) seen per field.
    const std::vector<int>& longest_text() const { return longest_; }
    const QString& spill_file_name() const { return spill_path_; }
    const QString& last_error() const { return error_; }

    class Cursor {
    public:
        // The next row into `row`; false at the end or on a read error.
        bool next(db::Row& row);

    private:
        friend class SheetRowStore;
        explicit Cursor(const SheetRowStore* store);
        bool fill(qsizetype bytes);  // at least bytes unread in the buffer
        bool read_value(QVariant& v);
        const SheetRowStore* store_;
        std::unique_ptr<QFile> file_;
        QByteArray buffer_;
        qsizetype position_ = 0;
        qint64 from_file_ = 0;
        std::size_t memory_index_ = 0;
    };
    // A cursor from the first row; rows appended later are not seen by it.
    Cursor cursor() const;

    // A copy of every row in an in-memory dataset (the grid preview's table).
    bool copy_to(memdata::MemDataset& target) const;

private:
    bool spill();

    std::vector<db::FieldDef> fields_;
    int rows_in_memory_;
    std::vector<db::Row> memory_;
    std::vector<int> longest_;
    std::vector<bool> text_field_;
    qint64 count_ = 0;
    qint64 spilled_ = 0;
    QString spill_path_;
    QFile spill_;
    QByteArray spill_buffer_;
    QString error_;
};

// A column descriptor of a sheet.
struct TMtxPolja {
    QString Title;
    QString Napis1, Napis2;
    QChar TipPolja;
    QString FieldName;
    QString FormatString;
    int Sort = 0;
    int Len = 0;
    int Decimalk = 0;
    bool Sestejem = false;
    bool XlsVisible = true;
    int MtPoljeIdx = -1, Mt2PoljeIdx = -1;
    bool BrezVmesnihVsot = false;
};

// One sheet (an element of TMtx).
struct GridSheet {
    std::shared_ptr<SheetRowStore> mt;
    std::shared_ptr<memdata::MemDataset> mt2;  // none without grouping names
    QString SheetName;
    SpreadsheetFormat Format = SpreadsheetFormat::Xls;  // the workbook the sheet goes to
    bool AddSheetNum = false;
    int XlsxSheetNum = 1;
    QStringList BufVrh, BufSpodaj;
    std::vector<TMtxPolja> Polja;
    std::vector<QStringList> PogojBarvanjeExcelCelice;
};

using TMtx = std::vector<std::shared_ptr<GridSheet>>;

}  // namespace zeter

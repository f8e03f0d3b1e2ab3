#pragma once
// ReportColumn, one column of a listing: where it prints (listing line, width,
// alignment, frame), where its value comes from (a dataset field or the caller's
// variable), its total level and running sums. Five kinds differ only in formatting and
// summing.

#include <QChar>
#include <QDateTime>
#include <QString>

#include <array>
#include <unordered_map>
#include <optional>

namespace zeter {

namespace db {
class Dataset;
}

class ReportColumn {
public:
    virtual ~ReportColumn() = default;
    ReportColumn(const ReportColumn&) = delete;
    ReportColumn& operator=(const ReportColumn&) = delete;

    virtual void Done() {}
    // The value as printed, aligned in the width; with fetch a variable source is read first.
    virtual QString FormatValue(bool fetch, bool graphic) = 0;
    virtual void AddToSums() = 0;
    // Reads the current record's field into the value (columns with a dataset source);
    // false when the dataset lacks the field.
    bool ReadField();
    // Trimmed, then centred (C), padded on the left (D, R) or right, cut to the width.
    QString AlignText(const QString& text) const;
    bool has_dataset_source() const { return dataset != nullptr; }
    // A name source for the grid preview's second table.
    bool has_name_source() const { return name_variable || !name_field.isEmpty() || !lookup_table.isEmpty(); }

    int line = 1;
    int width = 0;
    int decimals = 0;
    QString caption, caption1, caption2;
    const QString* name_variable = nullptr;
    bool summed = false;
    int level = 0;
    QChar alignment = u'L';
    db::Dataset* dataset = nullptr;
    QString field_name;
    QString name_field;
    QString lookup_table, lookup_key_field, lookup_name_field;
    QString frame;
    QChar source_kind;
    QChar kind_letter;
    int cell_weight = 0;
    int grid_index = -1, grid2_index = -1;
    QString format;
    bool bool_value = false;
    QString text_value;
    double number_value = 0;
    QDateTime date_value;
    int int_value = 0;
    bool no_subtotals = false;
    std::array<QString, 4> group_value{QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" ")};  // 1..3 used
    std::array<long double, 4> sums{0, 0, 0, 0};  // 0 the grand total, 1-3 the groups
    // The grand total as it was printed (the sums start again afterwards); the grid
    // preview shows it in its footer.
    std::optional<long double> printed_grand_total;

protected:
    ReportColumn(QChar kind, int line, const QString& caption, int width, int decimals, db::Dataset* dataset,
                 const QString& field_name, const QString& frame, int cell_weight, const QString* name_variable,
                 const QString& name_field, const QString& lookup_table, const QString& key_field,
                 const QString& lookup_name_field);
    void add_to_all(long double v);

private:
    const db::Dataset* field_dataset_ = nullptr;
    int field_index_ = -1;
    int field_count_ = 0;
    // Local midnights of the dates read so far (by Julian day): making one asks the time
    // zone, which costs a file system call a time.
    std::unordered_map<qint64, QDateTime> midnights_;
};

// An amount as the report takes it: NaN and infinities are 0, decimals below 5 round.
double report_amount(double x, int decimals);

class BooleanColumn : public ReportColumn {
public:
    BooleanColumn(int line, const QString& caption, int width, const bool* variable, db::Dataset* dataset,
                  const QString& field_name, const QString& frame, int cell_weight);
    QString FormatValue(bool fetch, bool graphic) override;
    void AddToSums() override;
    const bool* variable;
};

class TextColumn : public ReportColumn {
public:
    TextColumn(int line, const QString& caption, int width, const QString* variable, db::Dataset* dataset,
               const QString& field_name, const QString& frame, int cell_weight, const QString* name_variable = nullptr,
               const QString& name_field = {}, const QString& lookup_table = {}, const QString& key_field = {},
               const QString& lookup_name_field = {});
    QString FormatValue(bool fetch, bool graphic) override;
    void AddToSums() override {}
    const QString* variable;
};

class IntegerColumn : public ReportColumn {
public:
    IntegerColumn(int line, const QString& caption, int width, const int* variable, db::Dataset* dataset,
                  const QString& field_name, const QString& frame, int cell_weight, const QString* name_variable = nullptr,
                  const QString& name_field = {}, const QString& lookup_table = {}, const QString& key_field = {},
                  const QString& lookup_name_field = {});
    QString FormatValue(bool fetch, bool graphic) override;
    void AddToSums() override;
    const int* variable;
};

class DateColumn : public ReportColumn {
public:
    DateColumn(int line, const QString& caption, int width, const QDateTime* variable, db::Dataset* dataset,
               const QString& field_name, const QString& frame, int cell_weight);
    QString FormatValue(bool fetch, bool graphic) override;
    void AddToSums() override;
    const QDateTime* variable;
};

class NumberColumn : public ReportColumn {
public:
    NumberColumn(int line, const QString& caption, int width, int decimals, const double* variable,
                 db::Dataset* dataset, const QString& field_name, const QString& frame, int cell_weight);
    QString FormatValue(bool fetch, bool graphic) override;
    void AddToSums() override;
    const double* variable;
};

}  // namespace zeter

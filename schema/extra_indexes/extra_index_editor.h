#pragma once
// The work behind the extra-index editor of one table: the table's own indexes read from
// the catalogue, its extra indexes from DODATNI_INDEKSI (rows of the running program),
// which carry STATUS 2 while the editor holds them; confirming stores the editor's rows
// with STATUS 1 and rebuilds the table's indexes, cancelling gives the rows back.

#include <QString>
#include <QStringList>

#include <vector>

namespace zeter {

struct TDatoteke;

struct ExtraIndexRow {
    int zs = 0;
    QString name;         // own indexes: the index name
    QStringList fields;   // always seven entries, the unused ones empty
    int sortiranje = 0;   // 0 ascending, 1 descending
    bool kljuc = false;   // own indexes: unique (and nothing else)
    QString opis;
};

class ExtraIndexEditor {
public:
    ExtraIndexEditor(TDatoteke& defs, const QString& connection, const QString& table);

    // Reads the indexes and the columns and marks the extra rows; false (shown) when the
    // table cannot be read.
    bool load();
    // The error of a new index, empty when it may be added.
    QString check_new(const QStringList& fields, int sortiranje) const;
    bool extra_index_exists(const QStringList& fields, int sortiranje) const;
    // Appends a checked index; the description's lines are trimmed, each followed by " \n".
    void add(const QStringList& fields, int sortiranje, const QString& opis);
    void remove(int row);
    // Stores the rows, drops the replaced ones and rebuilds the table's indexes when the
    // definitions hold the table. False when a statement failed (shown).
    bool confirm();
    void cancel();

    const std::vector<ExtraIndexRow>& own() const { return own_; }
    const std::vector<ExtraIndexRow>& extra() const { return extra_; }
    const QStringList& columns() const { return columns_; }
    const QString& table() const { return table_; }

private:
    TDatoteke& defs_;
    QString connection_;
    QString table_;
    QString program_;
    int zap_st_ = 0;
    std::vector<ExtraIndexRow> own_;
    std::vector<ExtraIndexRow> extra_;
    QStringList columns_;
};

// Seven entries: the given fields trimmed, padded with empty ones.
QStringList seven_fields(const QStringList& fields);

}  // namespace zeter

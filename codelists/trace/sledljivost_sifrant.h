#pragma once
// TSledljivostSifrant: the field-by-field trace of one change of a code-list record in
// LOGDAT_SIFRANT. Before the change the record is read from its table (ReadOldRecord);
// after it, or just before the post, the edited row is taken (ReadNewRecord); LogChanges
// writes one row per field that differs. Rows are snapshots (field to value), so the
// caller's dataset may move or change in between. The log rows join the caller's open
// transaction, so the change and its trace commit together.

#include "codelists/vp_n_sifrant.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace zeter {

namespace db {
class Dataset;
}

// One LOGDAT_SIFRANT row, values bound as parameters; written only when the index is the
// registered list of the table. Type letters I, C, D, R, M (any case); another writes
// nothing. False when the insert failed (the error was shown); a database without the
// table writes nothing and gives true.
bool write_code_change_log(int code_list_index, const QString& table, int operation, QChar type_letter,
                           const QString& field, const QString& code, const QString& old_value,
                           const QString& new_value, const QString& description, int code2,
                           const QString& connection_name, const QString& menu, const QString& user);

class TSledljivostSifrant : public SifrantTrace {
public:
    struct FieldValue {
        QString name;      // upper case
        QChar letter;      // I C D R M, or none: not traced
        QString text;      // the value as the log compares it
    };
    struct Snapshot {
        bool valid = false;
        std::vector<FieldValue> fields;
        const FieldValue* find(const QString& name) const;
    };

    QString table_name;
    QString connection_name;
    QString code, code2;
    int code_list_index = -1;
    QString menu, user;
    QString old_code, old_code2;
    Snapshot old_row, new_row;
    QString last_old_value, last_new_value;

    // The full form of Init; the hook's form calls it with empty codes and user.
    void Init(const QString& table, const QString& code_, const QString& code2_, int index,
              const QString& connection, const QString& user_);
    void Init(const QString& table, const QString& connection, int abs_sifrant) override;
    void ReadKey(db::Dataset& dataset) override;
    // The record as it is in the table now, by the trace's code (or the one given).
    void ReadOldRecord(db::Dataset& dataset) override;
    bool ReadOldRecordByCode(const QString& key_field, const QString& code_);
    // The dataset's current row (also while it is edited).
    void ReadNewRecord(db::Dataset& dataset) override;
    void SetCode(const QString& code_) override { code = code_; }
    bool LogChanges(int Kaj, bool PredPost, bool BrisiLogirajVse) override;
    // With the description for OPIS2 and the names used where a row lacks a name field.
    bool LogChanges(int operation, const QString& description, const QString& old_default,
                    const QString& new_default, bool before_post, bool log_all);
    void Done() override;

    // The text a field's value is compared by, and its letter (none: not traced).
    static FieldValue value_of(const db::Dataset& dataset, int field);

private:
    const Trec_sifrant* descriptor() const;
    bool active() const;
};

// Installs the trace of the browse forms' record commands.
void install_code_list_trace();

}  // namespace zeter

#pragma once
// Code changes and deletes across the tables that refer to a code list, as the rows of
// RELACIJE name them: whether a code may be deleted, deleting the referencing rows, and
// moving every reference from an old code to a new one. A change runs in one
// transaction: when any statement fails, nothing of it stays, and the failure is
// reported.

#include <QString>
#include <QStringList>

namespace zeter {

struct CodeRelationsRequest {
    QChar mode = u'B';  // S change, D delete the referencing rows, anything else: may it be deleted
    QString caption;
    QString table;      // the code list
    QString key1, key2; // key fields; key2 empty for a one-part key
    QString old1, old2, new1, new2;
    bool report = false;
    bool change_own = false;  // also change the code-list row itself
    bool progress = false;
    QString database;   // connection of the code list; empty = by the definitions
    int output = 0;     // report target
    QStringList fields; // mode D: only the relations on these columns
};

struct CodeRelationsOutcome {
    int count = 0;      // uses found (listed) or changed
    bool failed = false;
    QString error;      // what failed; everything was rolled back
};

// True when nothing was found or changed, or when the cloud platform refused the change.
bool code_relations_apply(const CodeRelationsRequest& request, CodeRelationsOutcome* outcome = nullptr);
bool code_relations_apply_single(QChar mode, const QString& caption, const QString& table, const QString& key1,
                                 const QString& old1, const QString& new1, bool report, bool change_own, bool progress,
                                 const QString& database, const QStringList& fields = {});
// True: no use found, the code may be deleted.
bool code_delete_allowed(const QString& caption, const QString& table, const QString& key1, const QString& database,
                         bool progress, bool report, const QString& code);
bool code_delete_allowed_2key(const QString& caption, const QString& table, const QString& key1, const QString& key2,
                              const QString& old1, const QString& old2, bool report, bool progress,
                              const QString& database);

// 1 the code itself was changed, 2 the references moved onto an existing code, 3 nothing
// was changed, 0 the change failed and was rolled back, -1 refused at the conflict
// question (conflict 0 asks, 2 refuses, others go on), -2 neither code exists.
int code_change(const QString& caption, const QString& table, const QString& key1, const QString& key2,
                const QString& old1, const QString& old2, const QString& new1, const QString& new2, bool report,
                int conflict, bool progress, const QString& database, const QString& name_field, int output = 0);
int code_change_single(const QString& caption, const QString& table, const QString& key1, const QString& old1,
                       const QString& new1, bool report, int conflict, bool progress, const QString& database,
                       const QString& name_field, int output = 0);
bool code_change_ok(const QString& caption, const QString& table, const QString& key1, const QString& key2,
                    const QString& old1, const QString& old2, const QString& new1, const QString& new2, bool report,
                    int conflict, bool progress, const QString& database, const QString& name_field, int output = 0);
bool code_change_single_ok(const QString& caption, const QString& table, const QString& key1, const QString& old1,
                           const QString& new1, bool report, int conflict, bool progress, const QString& database,
                           const QString& name_field, int output = 0);

}  // namespace zeter

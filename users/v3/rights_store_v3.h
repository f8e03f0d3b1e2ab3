#pragma once
// The store of the V3 rights scheme: UPORABNIK_PODATKI and UPORABNIK_PRAVICE_V3 of the
// companies database, read into the administration's buffers and written back one user
// at a time. Every statement runs on the named connection with its values bound; every
// write of more than one statement is one transaction that rolls back on any error.

#include "users/v3/user_records_v3.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace zeter {

class TSplash;

// The buffers the administration keeps and lends to the individual rights form.
struct RightsV3Buffers {
    RightsV3Buffers();

    std::map<int, QString> firme;     // company number -> name
    std::vector<RecUporabnik> users;  // position 0: the empty record (no user)
    std::map<QString, int> index;     // user name -> position (never 0)
    QStringList programi;             // position 0: "" (all programs)

    // The user list and index anew, with only the empty record at position 0.
    void reset_users();
    // The position of the name, 0 when it is not in the index.
    int position_of(const QString& name) const;
    // Empties every buffer and wipes the passwords typed (closing the administration).
    void clear();
};

// The default program list, appended when there is no user and no program.
const QStringList& default_programs_v3();
// Appends the defaults (each only when absent, no sorting) when the user list holds only
// its empty record and the program list only its empty entry; true when it did.
bool add_default_programs_v3(RightsV3Buffers& b);

// "select * from ZAVIZ order by SIFRA"; only while the connection is open.
bool BeriSeznamPodjetij(const QString& connection, RightsV3Buffers& b);
// The program list from the caller's codes (from the second on), the program files of
// `folder` and the codes of the rights table; sorted, the empty entry at position 0.
bool BeriSeznamProgramov(const QString& connection, RightsV3Buffers& b, const QStringList& site_programs,
                         const QString& folder = {});
// Appends one record per row of UPORABNIK_PODATKI in NAZIV order.
bool BeriSeznamUporabnikov(const QString& connection, RightsV3Buffers& b);
// The rights of every user in the list, in one reading transaction (trimmed values, long
// texts cut; unknown users and companies skipped). progress may be null.
bool BeriPraviceUporabnikov(const QString& connection, RightsV3Buffers& b, TSplash* progress);

// One user's data; false when the name is blank or the row does not exist.
bool ReadUserData(const QString& connection, const QString& name, TUporabnikPodatki& data);
// Adds one user's stored rows to the record, whole (untrimmed), with individual rights of
// companies no longer in ZAVIZ.
bool ReadUserRights(const QString& connection, const QString& name, RecUporabnik& rec);

// The user row (without the password columns): updated when it exists, else inserted.
bool SaveUserData(const QString& connection, const RecUporabnik& rec);
// The password columns, only when SprGeslo is set (its hash is computed from it).
bool SavePassword(const QString& connection, const RecUporabnik& rec);
// The user's rows of UPORABNIK_PRAVICE_V3 replaced by the record's, in one transaction;
// on any error nothing changes.
bool SaveUserRights(const QString& connection, const RecUporabnik& rec);
// The user row and all his rights rows, in one transaction.
bool DeleteUserV3(const QString& connection, const QString& name);
// Whether the user has any rights row (a forbidden company counts); false on error with
// *ok false.
bool user_has_rights_v3(const QString& connection, const QString& name, bool* ok = nullptr);

// The switch SKUPNA_GESLA_V3: read (padding and first character), kept in the company state.
bool read_v3_switch(const QString& connection);
// Writes "1" or "0" and keeps the state; false when the write failed.
bool write_v3_switch(const QString& connection, bool on);

// Text checks of a record before it is saved; empty when it fits the columns.
QString record_error_v3(const RecUporabnik& rec);

}  // namespace zeter

#pragma once
// The change tables of a synchronisation run: what the run changed in the company
// database and what it sent to the cloud, one row per changed field, and the rules by
// which one compared record becomes rows.

#include "webservices/sync/sync_records.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

namespace zeter::db {
class Dataset;
}
namespace zeter::memdata {
class MemDataset;
}

namespace zeter::cloud {

struct ChangeColumn {
    const char* name;
    int width;  // 0: a date-time
    QString label;
};
// G_E, SIFRANT, AKCIJA, SIFRA, POLJE, STARA_VREDNOST, NOVA_VREDNOST, LOKALNO_DT, EMERKO_DT.
const std::vector<ChangeColumn>& change_table_columns();

// "eMerko": the side of the cloud.
QString cloud_side_label();

// A new, empty, open change table indexed by "mt1" on G_E.
std::unique_ptr<memdata::MemDataset> create_change_table();
// Appends one row to a table create_change_table made; texts longer than their field are
// cut. False when the row was refused.
bool append_change_row(memdata::MemDataset& table, const QString& g_e, const QString& sifrant, const QString& akcija,
                       const QString& sifra, const QString& polje, const QString& stara_vrednost,
                       const QString& nova_vrednost, const QDateTime& lokalno_dt, const QDateTime& emerko_dt);

// The ten letters whose UTF-8 bytes were read as Windows-1250 characters, put back.
QString repair_utf8_letters(const QString& text);

// One item of a distribution key on either side.
struct DistributionItem {
    int sm = 0, sm2 = 0, sm3 = 0;
    double share = 0;
};
// "SM/SM2/SM3/share; ..." with the share in its shortest form and a decimal comma, cut to 70.
QString format_distribution_items(const std::vector<DistributionItem>& items);
QString format_cloud_distribution_items(const std::vector<TDelitevPostavka>& items);
// The local items: the rows of a DELITEV_POS dataset whose SIFRA is the key's code.
QString format_local_distribution_items(db::Dataset& items, int sifra);
std::vector<DistributionItem> local_distribution_items(db::Dataset& items, int sifra);
// Another count, or a cloud item without an untaken local item of the same SM, SM2 and
// SM3 whose share lies within 0.0001.
bool distribution_items_differ(const std::vector<DistributionItem>& cloud, const std::vector<DistributionItem>& local);

// An info entry has this code (accounts by text, the others by number).
bool cloud_info_contains(const std::vector<TKontoSyncInfo>& info, const QString& code);
template <class Info>
bool cloud_info_contains(const std::vector<Info>& info, int code) {
    for (const Info& i : info)
        if (i.Sifra == code) return true;
    return false;
}

// One compared record as the report sees it: the code, the cloud's texts of the code
// list's fields (repaired and cut) and the cloud hash date as the step compared it.
struct CloudChangeRecord {
    QString code;
    std::vector<std::pair<QString, QString>> fields;  // in the code list's order
    QDateTime hash_date;
    std::vector<TDelitevPostavka> items;  // distribution keys
};
CloudChangeRecord change_record(const TKontoSyncList& r, const QDateTime& hash_date);
CloudChangeRecord change_record(const TPartnerSyncList& r, const QDateTime& hash_date);
CloudChangeRecord change_record(const TSmSyncList& r, const QDateTime& hash_date);
CloudChangeRecord change_record(const TSm2SyncList& r, const QDateTime& hash_date);
CloudChangeRecord change_record(const TSm3SyncList& r, const QDateTime& hash_date);
CloudChangeRecord change_record(const TTipPFSyncList& r, const QDateTime& hash_date);
CloudChangeRecord change_record(const TDelitevSyncList& r, const QDateTime& hash_date);

// The rows of one record ("Vnos" or "Popravljanje") on the side given; `local` is
// positioned on the local record (nullptr: none). For "DELITEV" local_items holds the
// key's DELITEV_POS rows. new_code > 0: a partner renumbered on upload, shown "old-new".
// True when at least one row was written; an error while composing stops quietly.
bool add_change_rows(memdata::MemDataset& table, const QString& side, const QString& sifrant, int new_code,
                     const CloudChangeRecord* cloud, db::Dataset* local, const QString& akcija,
                     db::Dataset* local_items = nullptr);

}  // namespace zeter::cloud

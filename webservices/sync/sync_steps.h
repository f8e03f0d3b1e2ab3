#pragma once
// The steps of a synchronisation run: the two-way reconciliation of accounts, SM, SM2,
// SM3, TIP_PF, distribution keys and partners (the later side wins, equal dates send the
// local copy, one-sided records go to the other side, nothing is deleted), and the
// one-way upload of the book kinds and the symbols.

#include "webservices/sync/sync_records.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace zeter::db {
class Dataset;
}

namespace zeter::cloud {

class SyncRun;

// Each raises on a failed call or statement; the run handles it.
void sync_accounts(SyncRun& run);
void sync_sm(SyncRun& run);
void sync_sm2(SyncRun& run);
void sync_sm3(SyncRun& run);
void sync_tip_pf(SyncRun& run);
void sync_distribution_keys(SyncRun& run);
// False when a renewed login failed (the run ends without a report).
bool sync_partners(SyncRun& run);

// The cloud's hash date as the code-list steps compare it: moved back by the zone's
// offset from UTC at that date.
QDateTime shifted_cloud_date(const QDateTime& hash_date);
// A cloud text as it is written: repaired, every character Windows-1250 lacks replaced,
// cut to the width (0: not cut).
QString cloud_text_for_database(const QString& text, int width);

int max_cloud_partner_code(const std::vector<TPartnerSyncInfo>& info);
// A code for a local partner whose code the cloud cannot take; 100000000 when none is free.
int next_free_partner_code(const std::vector<TPartnerSyncInfo>& info);

// The uploads: run when the newest SYNC_HASH_DATE is over a second newer than the stored one.
void sync_book_kinds(SyncRun& run);
void sync_symbols(SyncRun& run);
void upload_book_kinds(SyncRun& run);
void upload_symbols(SyncRun& run);

// The upload payload of the last upload.
TEMAPIMergeData& upload_data();
// Reads the table and adds it to upload_data when it has rows; the summary line (or the
// error) is appended to the run's upload lines. False when the table was not prepared
// whole (then nothing of it is in upload_data).
bool add_table_to_upload(const QString& table, const QString& columns, const QString& caption, SyncRun& run);
// Adds the open dataset as one table; true only when nothing was prepared because the
// cloud user name is empty. A failure (or a cancel in the progress window) ends the
// table, leaves none of its rows in upload_data and fills `error`.
bool add_dataset_to_merge_data(db::Dataset& dataset, const QString& table, QString& error, SyncRun* run = nullptr);
QString field_type_name(const db::Dataset& dataset, int field);
QString field_value_as_text(const db::Dataset& dataset, int field);
bool is_key_column(const QString& table, const QString& field);
bool is_uploaded_vat_parameter(const QString& name);
QString cloud_user_name();

}  // namespace zeter::cloud

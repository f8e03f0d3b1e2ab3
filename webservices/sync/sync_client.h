#pragma once
// The client of the cloud platform's synchronisation service: per code list an info call
// (codes, hashes, hash times), a data call (the full rows of the codes asked for) and a
// merge call (the local rows sent), each a POST of a small JSON envelope whose list is
// packed (sync_packing.h); and the one-way table upload MergeData. Requests go through the
// program's one HTTP request like TeMerkoAPIClient's. LogNapaka describes the last call
// past its login check with its lists unpacked; it never holds the token or a password.

#include "webservices/sync/sync_records.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace zeter {
class TSplash;
}

namespace zeter::cloud {

class TSynceMerkoAPIClient {
public:
    explicit TSynceMerkoAPIClient(const QString& base_address);
    TSynceMerkoAPIClient(const TSynceMerkoAPIClient&) = delete;
    TSynceMerkoAPIClient& operator=(const TSynceMerkoAPIClient&) = delete;

    QString ca_file;  // empty: the system's certificate authorities
    int connect_timeout_seconds = 15;
    int timeout_seconds = 120;
    qsizetype max_answer_bytes = qsizetype(256) << 20;
    // During each call (see call_progress.h): the caller's window (not owned), else one
    // of the client's own with this text; neither: the call just waits.
    TSplash* progress = nullptr;
    QString progress_text;

    int remoteDatabase = 0;
    QString LogNapaka;

    bool logged_in() const { return !token_.isEmpty(); }

    // Logs in with E_MERKO_UPORABNIK / E_MERKO_GESLO and the tax number DAVCNA_STEVILKA
    // (`user` is not used). With IzpisNapake failures are shown in a box (false), else
    // raised. True when a token was obtained.
    bool PrijavaSync(const QString& user, bool IzpisNapake, int e_merko_st_baze);

    std::vector<TKontoSyncInfo> KontoSyncGetKontoSyncInfo();
    std::vector<TKontoSyncList> KontoSyncGetKontoSyncData(const TKontoList& list);
    bool KontoSyncMergeKontoData(const std::vector<TKontoSyncList>& rows);

    // A 406 answer: the platform keeps no partner table (empty result, no error).
    std::vector<TPartnerSyncInfo> PartnerSyncGetPartnerSyncInfo(bool& tabela_partner_obstaja);
    std::vector<TPartnerSyncList> PartnerSyncGetPartnerSyncData(const TCodeList& list);
    bool PartnerSyncMergePartnerData(const std::vector<TPartnerSyncList>& rows);

    // A 404 answer sets not_found (empty result, no error).
    std::vector<TSmSyncInfo> SMSyncGetSMSyncInfo(bool& not_found);
    std::vector<TSmSyncList> SMSyncGetSMSyncData(const TCodeList& list);
    bool SMSyncMergeSMData(const std::vector<TSmSyncList>& rows);

    std::vector<TSm2SyncInfo> SM2SyncGetSM2SyncInfo();
    std::vector<TSm2SyncList> SM2SyncGetSM2SyncData(const TCodeList& list);
    bool SM2SyncMergeSM2Data(const std::vector<TSm2SyncList>& rows);

    std::vector<TSm3SyncInfo> SM3SyncGetSM3SyncInfo();
    std::vector<TSm3SyncList> SM3SyncGetSM3SyncData(const TCodeList& list);
    bool SM3SyncMergeSM3Data(const std::vector<TSm3SyncList>& rows);

    std::vector<TDelitevSyncInfo> DelitevSyncGetDelitevSyncInfo();
    std::vector<TDelitevSyncList> DelitevSyncGetDelitevSyncData(const TCodeList& list);
    bool DelitevSyncMergeDelitevData(const std::vector<TDelitevSyncList>& rows);

    std::vector<TTipPFSyncInfo> TipPFSyncGetTipPFSyncInfo();
    std::vector<TTipPFSyncList> TipPFSyncGetTipPFSyncData(const TCodeList& list);
    bool TipPFSyncMergeTipPFData(const std::vector<TTipPFSyncList>& rows);

    // With vZip the tables travel packed in tablesBase64Zip (and `tables` is emptied).
    bool MergeData(TEMAPIMergeData& MergeData, bool vZip);

    int status_code() const { return status_; }
    QString status_text() const;
    const QByteArray& content() const { return content_; }

private:
    // How an operation meets a transport failure.
    enum class OnTransport { Raise, InfoThenStatus, InfoWithStatusThenStatus, InfoEmpty };
    struct Envelope {
        bool database_numbers = true;  // remoteDatabase and clientDatabase
        const char* list_key = nullptr;
        QByteArray list_json;          // the list unpacked; packed into the body
        bool log_database_numbers = false;
    };

    bool execute(const QString& resource, const QByteArray& body);
    bool success() const { return status_ >= 200 && status_ < 300; }
    void require_login() const;
    [[noreturn]] void raise_server_call_error() const;
    QString failed_call_text(const QString& what, bool with_status) const;
    // Logs, builds and sends the envelope; false after a transport failure.
    bool call(const QString& resource, const Envelope& envelope);
    // The packed list of the response envelope's key (or the answer's dataList), read
    // as it inflates by sync_list_from_packed.
    QByteArray response_packed(const char* key) const;
    template <class R>
    std::vector<R> info_or_data(const QString& resource, const Envelope& envelope, const char* response_key,
                                OnTransport on_transport);
    template <class R>
    bool merge(const QString& resource, const char* list_key, const std::vector<R>& rows, bool database_numbers);

    QString base_;
    QString token_;
    QByteArray authorization_;
    int status_ = 0;
    QByteArray content_;
    QString transport_error_;
};

}  // namespace zeter::cloud

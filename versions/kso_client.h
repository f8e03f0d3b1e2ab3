#pragma once
// TKSO: the client of the version service KSO. ZeterConnect logs in on one of three
// servers (chosen at random, a failed one skipped for the rest of the run) and returns
// the list of program versions; DownLoadApp downloads the marked programs, checks and
// unpacks each archive and puts the new program file in place of the old one in the
// installation folder (the current folder).
//
// Nothing downloaded is installed unchecked: every address must be https (http only to
// the loopback host); the archive streams into core's ZIP stream reader, which inflates
// only the program's own member into a private folder of the installation folder while
// the bytes arrive, and the archive is trusted only when it came whole at exactly the
// listed size (never read further), every CRC held, the central directory agreed and no
// wanted member leaves the folder or is a link. An archive whose layout the stream cannot
// follow is downloaded whole into a private run folder and unpacked by core's unzip with
// the same checks. The member is synced and then renamed over the old file; a failed or
// cut download leaves the old file as it was.

#include "core/files/zip_stream.h"
#include "core/memdata/mem_dataset.h"
#include "core/net/http_request.h"
#include "core/ui/splash.h"
#include "versions/kso_messages.h"

#include <QColor>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <set>

namespace zeter::versions {

enum class TKSOKlic { tkZETER };

// Module state: the server chosen last and the servers that failed in this run.
QString& kso_working_server();
std::set<QString>& kso_failed_servers();
void reset_kso_servers();

// A whole number from 0 to 99; empty: the process's random generator.
using RandomSource = std::function<int()>;
void set_kso_random_source(RandomSource source);

// A text setting of the program's section of the current user.
QString text_setting(const QString& name, const QString& default_value = {});
// The base address of a server (call names KSOX2, KSOX3, KSOX4: settings of the
// program's section, empty unless configured).
QString kso_server_base(const QString& call_name);
// Chooses a server that did not fail, stores it as the working server and returns it.
QString choose_random_server();
// The WSDL address of a call: "URLSERVER=" of the command line, else the working server.
// Whether the version service has an address: one of the settings KSOX2, KSOX3, KSOX4,
// or a URLSERVER= argument (there is no built-in one).
bool version_service_address_known();
QString VrniDelujociServerUrl(const QString& AKliciServer, TKSOKlic ATipKlica);
// The working server counts as failed; the next call chooses anew.
void mark_kso_server_failed();

// The user name as the service knows it.
QString normalize_service_user(const QString& user);
// The identifier of this installation: made once at random and stored.
QString installation_id();
// The link with its unsafe characters encoded and the installation identifier appended.
QString url_encode_link(const QString& link);

// The certificate authorities of the service calls (tests: their own); empty: the system's.
void set_kso_ca_file(const QString& file);
const QString& kso_ca_file();

// One HTTP request run off the user-interface thread, which waits in an event loop and
// gets the progress queued to it; cancel (read while data move) stops the transfer.
HttpResponse run_http_off_thread(HttpRequest request, const std::function<void(qint64, qint64)>& on_progress = {},
                                 const std::atomic<bool>* cancel = nullptr);

// The version list's fields.
void define_version_list(memdata::MemDataset& list);

struct ConnectResult {
    QString error;  // an error of the login itself (both servers, or the version list)
    bool failed() const { return !error.isEmpty(); }
};

class TKSO {
public:
    TKSO() = default;
    ~TKSO();
    TKSO(const TKSO&) = delete;
    TKSO& operator=(const TKSO&) = delete;

    // The login and the list (null when the service offered no program). AObvestilo:
    // 2 internal error of the service, 3 refused user, else unchanged.
    ConnectResult ZeterConnect(const QString& AUser, const QString& AGeslo, SoapClientOptions& AHTTPRio,
                               std::unique_ptr<memdata::MemDataset>& AProgrami, QString& ARez, QString& AStatus,
                               QColor& AColor, QColor& ABackColor, int& AObvestilo);

    // Installs the rows marked "N" (page 0) or "B" into the current folder; every program
    // that is not installed adds a line to AInfoStrinNeuspesno.
    void DownLoadApp(memdata::MemDataset& CDS_Programi, int AActivePage, QString& AInfoStrinNeuspesno,
                     int MaxPoizkusov);

    // Program files (upper-cased) the last DownLoadApp replaced.
    const std::set<QString>& replaced_programs() const { return replaced_; }
    // The private folder of the last DownLoadApp (removed when it ended).
    const QString& last_run_folder() const { return last_run_folder_; }

    // One archive from the link (the backup on failure) into the run folder, read no
    // further than limit bytes; "OK" or the failure text.
    QString download_program_file(const QString& link, const QString& backup_link, const QString& file_name,
                                  qint64 limit = qint64(0xffffffffu));
    // Extracts the members matching the mask; "OK" or "Napaka ZIP: " and the reason.
    QString unzip_file(const QString& mask, const QString& archive, const QString& password, bool create_folders,
                       const QString& target);

    TSplash spl;
    QString DownloadFolder;  // the installation folder, with a trailing separator
    QString RunFolder;       // private folder of the archives of one run
    QString KSOUporabnik;
    QString KSOGeslo;

private:
    // What the list offers for one program.
    struct ArchiveOffer {
        QString archive;  // the archive's file name
        QString description;
        QString program_name;  // the member to install
        QString map_name;      // the beta's map member
        bool beta = false;
        QString link;
        QString backup;
        qint64 expected = -1;  // the listed size; -1 when the list has none
        qint64 limit = 0;      // bytes read at most
    };
    // The members unpacked into the private folder, or why not.
    struct Unpacked {
        QString failure;  // the failure line; empty on success
        QString program;  // the program's file; empty when the archive has none
        QString map;
    };
    // A streamed archive: result is empty when an answer came whole, else the failure text.
    struct StreamedArchive {
        QString result;
        qint64 received = 0;
        bool over_size = false;
        std::unique_ptr<ZipStreamReader> reader;
    };
    HttpRequest archive_request(const QString& url) const;
    HttpResponse run_archive_request(HttpRequest request, qint64 limit);
    StreamedArchive stream_program_file(const QString& link, const QString& backup_link, const QString& file_name,
                                        const QString& folder, const QStringList& members, qint64 limit);
    Unpacked fetch_and_unpack(const ArchiveOffer& offer, const QString& folder);
    Unpacked unpack_downloaded(const ArchiveOffer& offer, const QString& folder);
    QString install_row(memdata::MemDataset& list, const QString& archive, const QString& program, bool beta);
    std::set<QString> replaced_;
    int MaxRounds = 5;
    QString last_run_folder_;
};

}  // namespace zeter::versions

/*
 * Talks to the version service and replaces programs in the current folder with the versions it
 * offers. ZeterConnect picks a server, checks the login and hands back the offered programs as an
 * in-memory list; DownLoadApp walks the marked rows of such a list and passes each to install_row,
 * which downloads, unpacks and renames the new file over the old one. The working server and the
 * failed ones are state shared by the whole process. ZeterConnect also sets the user and password
 * that the archive downloads send, so it has to run before DownLoadApp. Transfers run on a worker
 * thread while the calling thread processes events.
 */
#include "versions/kso_client.h"

#include "admin/program_globals.h"
#include "core/crypto/scramble_text.h"
#include "core/files/file_helpers.h"
#include "core/files/temp_files.h"
#include "core/files/unzip_files.h"
#include "core/files/zip_stream.h"
#include "core/partners/service_credentials.h"
#include "core/settings/settings.h"
#include "core/system/clock.h"
#include "core/system/system_error_text.h"
#include "core/ui/messages.h"
#include "forms/widgets/notice_window.h"
#include "versions/version_files.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace zeter::versions {

namespace {

const QString kPath = QStringLiteral("/KsoServerV2.php?WSDL");
// Names of settings, not of hosts: kso_server_base reads the base address stored under each.
const char* const kServers[] = {"KSOX2", "KSOX3", "KSOX4"};

// While no source is set the function is empty, and choose_random_server draws from
// QRandomGenerator instead.
RandomSource& random_source() {
    static RandomSource s;
    return s;
}

QString& ca_file_value() {
    static QString f;
    return f;
}

// Puts an unpacked file (in a private folder of the target's own folder) in place of the
// target: synced, given its permissions and renamed over the target, whose folder is
// synced after. The target keeps its old content on any failure.
bool put_in_place(const QString& source, const QString& target, QFileDevice::Permissions permissions, QString& error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    // The content has to reach the disk before the rename; otherwise a crash could leave the
    // target's name on an incomplete file.
    if (::fsync(in.handle()) != 0) {
        error = QStringLiteral("zapis na disk ni uspel");
        return false;
    }
    in.close();
    // Set while the file still has its private name, so it already has its final rights at the
    // moment it becomes the target.
    if (!QFile::setPermissions(source, permissions)) {
        error = QStringLiteral("pravic datoteke ni mogoče nastaviti");
        return false;
    }
    // QFile::rename refuses an existing target; the POSIX call replaces it in one step, provided
    // both paths lie on the same file system.
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
        error = system_error_text(errno);
        return false;
    }
    // Makes the rename itself durable. The target is already replaced at this point, so a folder
    // that cannot be opened or synced does not count as a failure.
    const int dir = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// The most the wanted members of an archive may take in the folder they are unpacked
// into: what its file system has free less a reserve left to everything else, and never
// more than a ZIP without ZIP64 can declare.
std::int64_t unpack_room(const QString& folder) {
    constexpr std::int64_t kReserve = 64LL << 20;
    constexpr std::int64_t kZipMost = 0xffffffffLL;
    const QStorageInfo disk(folder);
    // Unknown free space does not block the installation; the ZIP ceiling alone applies then.
    if (!disk.isValid() || disk.bytesAvailable() < 0) return kZipMost;
    // With 100 MiB free the result is 36 MiB, with 50 MiB free it is 0, and with 10 GiB free it is
    // kZipMost.
    return std::clamp<std::int64_t>(disk.bytesAvailable() - kReserve, 0, kZipMost);
}

}  // namespace

// Empty means no server is chosen: choose_random_server fills it and mark_kso_server_failed
// empties it again.
QString& kso_working_server() {
    static QString s;
    return s;
}

// Holds base addresses, not setting names, so two settings with the same address count as failed
// together.
std::set<QString>& kso_failed_servers() {
    static std::set<QString> s;
    return s;
}

void reset_kso_servers() {
    kso_working_server().clear();
    kso_failed_servers().clear();
}

void set_kso_random_source(RandomSource source) { random_source() = std::move(source); }

void set_kso_ca_file(const QString& file) { ca_file_value() = file; }
const QString& kso_ca_file() { return ca_file_value(); }

QString text_setting(const QString& name, const QString& default_value) {
    return read_setting(QString(), name, default_value, false, RegistryRoot::CurrentUser).toString();
}

QString kso_server_base(const QString& call_name) { return text_setting(call_name).trimmed(); }

// Weighted draw that skips failed addresses. It ends at the first usable server, once all three
// have been drawn and found failed, or after 1000 draws, which bounds a source that keeps giving
// the same number. A setting without an address leaves chosen empty and is not noted, so the
// drawing goes on.
QString choose_random_server() {
    const RandomSource& random = random_source();
    std::set<int> noted;
    QString chosen;
    for (int i = 0; i < 1000 && chosen.isEmpty() && noted.size() < 3; ++i) {
        const int draw = random ? random() : static_cast<int>(QRandomGenerator::global()->bounded(100));
        // Draws of 0 to 29 give KSOX2, 30 to 69 KSOX3 and the rest KSOX4: a split of 30, 40 and 30
        // in a hundred.
        const int pick = draw < 30 ? 0 : draw < 70 ? 1 : 2;
        const QString base = kso_server_base(QLatin1String(kServers[pick]));
        if (!kso_failed_servers().count(base))
            chosen = base;
        else
            noted.insert(pick);
    }
    // With no usable server drawn KSOX4 is taken even if it has failed before, so the result is
    // empty only when KSOX4 itself has no address.
    if (chosen.isEmpty()) chosen = kso_server_base(QStringLiteral("KSOX4"));
    kso_working_server() = chosen;
    return chosen;
}

// The remembered server is reused until it is marked as failed, which keeps a series of calls on
// one address.
QString VrniDelujociServerUrl(const QString&, TKSOKlic) {
    QString base = kso_working_server();
    if (base.isEmpty()) base = choose_random_server();
    // The first argument with the marker replaces the base for this call but leaves the remembered
    // server as it is. Only the marker is cut out, in any letter case; whatever else the argument
    // holds becomes part of the address.
    for (const QString& arg : program_globals().arguments)
        if (arg.toUpper().contains(QStringLiteral("URLSERVER="))) {
            base = QString(arg).remove(QStringLiteral("URLSERVER="), Qt::CaseInsensitive);
            break;
        }
    return base + kPath;
}

// Looks at the same sources as VrniDelujociServerUrl but draws no server, so asking has no effect
// on the shared state.
bool version_service_address_known() {
    for (const char* name : kServers)
        if (!kso_server_base(QLatin1String(name)).isEmpty()) return true;
    for (const QString& arg : program_globals().arguments)
        if (arg.toUpper().contains(QStringLiteral("URLSERVER="))) return true;
    return false;
}

// Emptying the working server makes the next VrniDelujociServerUrl draw again, and the set keeps
// that draw away from this address. An empty address is not recorded, since it would stand for
// every setting left blank.
void mark_kso_server_failed() {
    if (!kso_working_server().isEmpty()) kso_failed_servers().insert(kso_working_server());
    kso_working_server().clear();
}

// The default account becomes user 1. For a name with the marker, characters 6 to 9 of the whole
// name are read, wherever the marker stands: a leading marker followed by 0123 gives 123, followed
// by letters it gives 0. Other names pass unchanged.
QString normalize_service_user(const QString& user) {
    if (is_default_service_user(user)) return QStringLiteral("1");
    if (!user.toUpper().contains(QStringLiteral("MERKO"))) return user;
    bool ok = false;
    const int n = user.mid(5, 4).toInt(&ok);
    return QString::number(ok ? n : 0);
}

// Made on first need and written to the settings, so that later calls read the same id back. It
// goes out as SN with the login and as the serial in the download links.
QString installation_id() {
    QString id = text_setting(QStringLiteral("KSO_SN"));
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        write_setting(QString(), QStringLiteral("KSO_SN"), id, RegistryRoot::CurrentUser);
    }
    return id;
}

// Tolerant parsing accepts links with characters such as spaces and encodes them. A link ending in
// "get?id=5" gets "&serial=" and one ending in "a.zip" gets "?serial=".
QString url_encode_link(const QString& link) {
    const QString encoded = QUrl(link.trimmed(), QUrl::TolerantMode).toString(QUrl::FullyEncoded);
    // A link without a query starts one.
    return encoded + (encoded.contains(u'?') ? QStringLiteral("&serial=") : QStringLiteral("?serial=")) +
           QString::fromLatin1(QUrl::toPercentEncoding(installation_id()));
}

// Runs the blocking request on a worker thread while a local event loop serves the window. To the
// caller it is still a plain call that returns when the request is over, but other events are
// handled meanwhile, so the caller's state may be reached from the window during the call.
HttpResponse run_http_off_thread(HttpRequest request, const std::function<void(qint64, qint64)>& on_progress,
                                 const std::atomic<bool>* cancel) {
    QEventLoop loop;
    QPointer<QEventLoop> target(&loop);
    struct Shared {
        // A negative value means nothing has been shown yet, which lets the first report through
        // whatever its size.
        std::atomic<qint64> shown{-2};
    };
    auto shared = std::make_shared<Shared>();
    const auto previous = request.progress;
    request.progress = [&, shared](qint64 received, qint64 total) {
        // Runs on the worker thread. The request's own check is asked first; run_archive_request
        // puts its size limit there.
        if (previous && !previous(received, total)) return false;
        if (cancel && cancel->load()) return false;
        // Only a change of at least 64 KiB (or the end) is queued to the window.
        const qint64 shown = shared->shown.load();
        // After 100000 bytes were shown, a report of 160000 is dropped and one of 165536 passes,
        // unless 160000 is the total.
        if (on_progress && (shown < 0 || received - shown >= (64 << 10) || received == total)) {
            shared->shown = received;
            // Posted to the loop object, so on_progress runs on the calling thread, where it may
            // touch widgets. Reports still waiting when the loop object is destroyed are dropped
            // with it, so the captured reference does not outlive the call.
            QMetaObject::invokeMethod(
                &loop, [&on_progress, received, total] { on_progress(received, total); }, Qt::QueuedConnection);
        }
        return true;
    };
    HttpResponse response;
    std::thread worker([&] {
        response = http_request(request);
        // Queued, so that it also works when the request ends before exec has started: the event
        // waits until the loop runs.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // The worker writes response, so it may be read only after the join.
    worker.join();
    return response;
}

// The field order is a contract with append_record in ZeterConnect, which fills the values by
// position; a field added or moved here has to be added or moved there too.
void define_version_list(memdata::MemDataset& list) {
    using db::FieldType;
    list.close();
    list.clear_field_defs();
    list.add_field(QStringLiteral("ID"), FieldType::VarChar, 20);
    list.add_field(QStringLiteral("Description"), FieldType::VarChar, 80);
    list.add_field(QStringLiteral("Name_File"), FieldType::VarChar, 80);
    list.add_field(QStringLiteral("BuildTime"), FieldType::Timestamp);
    list.add_field(QStringLiteral("BetaDate"), FieldType::Timestamp);
    list.add_field(QStringLiteral("VerzijaDate"), FieldType::Timestamp);
    list.add_field(QStringLiteral("File_Size"), FieldType::VarChar, 30);
    list.add_field(QStringLiteral("File_Size_text"), FieldType::VarChar, 30);
    // "N" marks the row for the normal version and "B" for the beta one; DownLoadApp sets "0"
    // after a replacement.
    list.add_field(QStringLiteral("Izbrano"), FieldType::VarChar, 1);
    // "D" once the program has been replaced in a run.
    list.add_field(QStringLiteral("Status"), FieldType::VarChar, 1);
    list.add_field(QStringLiteral("DownLoadLink"), FieldType::VarChar, 250);
    list.add_field(QStringLiteral("DownLoadLinkBeta"), FieldType::VarChar, 250);
    list.add_field(QStringLiteral("DownLoadLinkBackup"), FieldType::VarChar, 250);
    list.add_field(QStringLiteral("DownLoadLinkBackupBeta"), FieldType::VarChar, 250);
    list.set_cut_long_texts(true);
}

TKSO::~TKSO() { spl.Done(); }

// The result carries a text only when a service call failed. A verdict of 0 or -1 returns an empty
// result and is told through AObvestilo, 3 or 2; for other verdicts AObvestilo keeps the caller's
// value. The same holds for AStatus and the colours, which only -1 sets.
ConnectResult TKSO::ZeterConnect(const QString& AUser, const QString& AGeslo, SoapClientOptions& AHTTPRio,
                                 std::unique_ptr<memdata::MemDataset>& AProgrami, QString& ARez, QString& AStatus,
                                 QColor& AColor, QColor& ABackColor, int& AObvestilo) {
    KSOUporabnik = normalize_service_user(AUser);
    KSOGeslo = AGeslo;
    checkUser request;
    request.User = KSOUporabnik;
    // Upper-cased for this request, so letter case makes no difference here; KSOGeslo keeps the
    // password as given, and archive_request sends that.
    request.Geslo = QStringLiteral("#") + scramble_text(AGeslo.toUpper(), true);
    request.SN = installation_id();

    const QString proxy = text_setting(QStringLiteral("PROXY_SERVER"));
    if (!proxy.isEmpty()) {
        AHTTPRio.proxy = proxy;
        AHTTPRio.proxy_user = text_setting(QStringLiteral("PROXY_USER"));
        AHTTPRio.proxy_password = unscramble_text(text_setting(QStringLiteral("PROXY_PWD")), false);
    }
    // Two seconds to connect and ten for the answer, so that a dead server soon gives way to the
    // second attempt.
    AHTTPRio.connect_timeout_ms = 2000;
    AHTTPRio.receive_timeout_ms = 10000;
    // This and the transport are presets: a caller that has set its own keeps it.
    if (AHTTPRio.ca_file.isEmpty()) AHTTPRio.ca_file = kso_ca_file();
    if (!AHTTPRio.transport) AHTTPRio.transport = [](const HttpRequest& r) { return run_http_off_thread(r); };

    TSplash busy;
    busy.Init(QStringLiteral("Počakajte trenutek... Preverjam dostop..."));

    // Asks for the address anew each time, so after mark_kso_server_failed the second attempt can
    // reach another server. A port comes back only if checkUser was answered on it.
    auto attempt = [&](checkUserResponse& answer, QString& address, QString& error) {
        address = VrniDelujociServerUrl(QString(), TKSOKlic::tkZETER);
        std::optional<KSOServicePortType> port = GetKSOServicePortType(address, AHTTPRio, error);
        return port && port->call_checkUser(request, answer, error) ? std::move(port) : std::nullopt;
    };
    checkUserResponse users;
    QString address, error;
    std::optional<KSOServicePortType> port = attempt(users, address, error);
    if (!port) {
        // One retry only. The answer is emptied first, so nothing of a half-read one remains. An
        // address given by argument stays the same for both attempts.
        mark_kso_server_failed();
        users = {};
        port = attempt(users, address, error);
        if (!port) {
            busy.Done();
            return {QStringLiteral("Napaka pri klicu storitve KSO (%1): %2").arg(address, error)};
        }
    }
    const User& verdict = users.return_.front();
    ARez = verdict.Rez.value_or(QString());
    // A missing number counts as 0 and so takes the branch that loads no list.
    const int result = verdict.RezStevilka.value_or(0);
    if (result == -1) {
        AStatus = QStringLiteral("Interna napaka");
        AColor = Qt::white;
        ABackColor = Qt::red;
        AObvestilo = 2;
    } else if (result == 0) {
        AObvestilo = 3;
    } else {
        // Any other verdict loads the list over the same port, that is from the server that has
        // just answered checkUser. This call is not retried.
        getVersionsResponse versions;
        if (!port->call_getVersions(request, versions, error)) {
            busy.Done();
            return {QStringLiteral("Napaka pri klicu storitve KSO (%1): %2").arg(address, error)};
        }
        const Versions& v = versions.return_.front();
        // Without programs AProgrami keeps what the caller had in it and the result is still
        // empty, so the caller has to look at the pointer too.
        if (v.RezStevilka.value_or(0) > 0 && !v.Program_.empty()) {
            auto list = std::make_unique<memdata::MemDataset>(QStringLiteral("CDS_Programi"));
            define_version_list(*list);
            list->open();
            auto text = [](const std::optional<QString>& s) { return s ? QVariant(*s) : QVariant(); };
            auto date = [](const std::optional<QDateTime>& d) { return d ? QVariant(*d) : QVariant(); };
            // A blank link becomes null instead of an address made of the serial alone;
            // install_row then reads it as empty text and skips an empty backup.
            auto link = [](const std::optional<QString>& s) {
                return s && !s->trimmed().isEmpty() ? QVariant(url_encode_link(*s)) : QVariant();
            };
            for (const Program& p : v.Program_) {
                // A row needs a version date and a main link, normal or beta; backup links alone
                // do not qualify a program.
                const bool has_link = (p.DownloadLink && !p.DownloadLink->isEmpty()) ||
                                      (p.DownloadLinkBeta && !p.DownloadLinkBeta->isEmpty());
                if (!p.VerzijaDate || !has_link) continue;
                // The two nulls in the middle are Izbrano and Status: rows start unmarked.
                list->append_record({text(p.ID), text(p.Description), text(p.Name_File), date(p.BuildTime),
                                     date(p.BetaDate), date(p.VerzijaDate), text(p.File_Size), text(p.File_Size_text),
                                     QVariant(), QVariant(), link(p.DownloadLink), link(p.DownloadLinkBeta),
                                     link(p.DownloadLinkBackup), link(p.DownloadLinkBetaBackup)});
            }
            list->first();
            AProgrami = std::move(list);
        }
    }
    busy.Done();
    return {};
}

// Gives a failing unpack three tries and reports the text of the last one. Success is the bare
// "OK" the callers compare with.
QString TKSO::unzip_file(const QString& mask, const QString& archive, const QString& password, bool create_folders,
                         const QString& target) {
    QString result;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = unzip_files(mask, archive, target, create_folders, password);
        if (result == u"OK") return result;
    }
    return QStringLiteral("Napaka ZIP: ") + result;
}

// Sends the normalized user name, as the login did, and takes the proxy from the same settings as
// ZeterConnect.
HttpRequest TKSO::archive_request(const QString& url) const {
    HttpRequest r;
    r.url = url;
    r.user = KSOUporabnik;
    r.password = KSOGeslo;
    r.auth_on_challenge = true;
    r.connect_timeout_seconds = 2;
    // No limit is set on the whole transfer, as a large archive on a slow line may take long; the
    // low-speed pair below is there for a transfer that stalls.
    r.timeout_seconds = 0;
    r.low_speed_bytes = 1;
    r.low_speed_seconds = 10;
    r.ca_file = kso_ca_file();
    r.max_redirects = 3;
    const QString proxy = text_setting(QStringLiteral("PROXY_SERVER"));
    if (!proxy.isEmpty()) {
        r.proxy = proxy;
        r.proxy_user = text_setting(QStringLiteral("PROXY_USER"));
        r.proxy_password = unscramble_text(text_setting(QStringLiteral("PROXY_PWD")), false);
    }
    return r;
}

// Replaces any progress check the request already has. Exactly limit bytes still pass; one more
// makes the check return false.
HttpResponse TKSO::run_archive_request(HttpRequest request, qint64 limit) {
    request.progress = [limit](qint64 received, qint64) { return received <= limit; };
    return run_http_off_thread(request, [this](qint64 received, qint64 total) {
        // Without a known total there is no share to show, so the bar stays as it is.
        if (total > 0) spl.SetProgress(static_cast<double>(received), static_cast<double>(total));
    });
}

namespace {

QString transfer_failure(const QString& file_name, const QString& message) {
    return QStringLiteral("Napaka pri prenosu datoteke ") + file_name + QStringLiteral(".\nOpis napake: ") + message +
           QStringLiteral("\nNapaka pri klicu: \n") + message;
}

// The transfer's own failure, or the answer's status when it is not 200; empty for a 200.
QString answer_failure(const HttpResponse& response) {
    if (!response.ok) return response.error;
    if (response.status != 200) return QStringLiteral("HTTP %1").arg(response.status);
    return {};
}

}  // namespace

// Writes into RunFolder, which DownLoadApp sets before it installs rows. Returns "OK" or the
// failure text.
QString TKSO::download_program_file(const QString& link, const QString& backup_link, const QString& file_name,
                                    qint64 limit) {
    const QString target = QDir(RunFolder).filePath(file_name);
    auto fetch = [&](const QString& url) -> QString {
        // Clears what an earlier attempt left, so the backup link starts from nothing.
        QFile::remove(target);
        // Tested inside fetch, so the backup link has to pass as well. The message leaves out the
        // query, which carries the installation's serial.
        if (!is_allowed_service_address(url))
            return QStringLiteral("naslov %1 ni naslov https").arg(QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
        HttpRequest r = archive_request(url);
        r.output_file = target;
        r.sync_output_file = false;  // read back and removed at once; only the program is synced
        const QString error = answer_failure(run_archive_request(r, limit));
        if (!error.isEmpty()) QFile::remove(target);
        return error;
    };
    QString error = fetch(link);
    if (error.isEmpty()) return QStringLiteral("OK");
    QString result = transfer_failure(file_name, error);
    // A backup equal to the first link is not tried again. Its outcome replaces the first failure
    // text.
    if (!backup_link.isEmpty() && backup_link != link) {
        error = fetch(backup_link);
        result = error.isEmpty() ? QStringLiteral("OK") : transfer_failure(file_name, error);
    }
    if (result != u"OK") QFile::remove(target);
    return result;
}

// Unpacks while the bytes arrive, without storing the archive. An empty result says only that no
// transfer failure is to be reported: the caller still has to check over_size and the reader's
// state.
TKSO::StreamedArchive TKSO::stream_program_file(const QString& link, const QString& backup_link,
                                                const QString& file_name, const QString& folder,
                                                const QStringList& members, qint64 limit) {
    StreamedArchive out;
    int attempt = 0;
    auto fetch = [&](const QString& url) -> QString {
        if (!is_allowed_service_address(url))
            return QStringLiteral("naslov %1 ni naslov https")
                .arg(QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
        // Each attempt unpacks into a folder of its own.
        const QString into = QDir(folder).filePath(QString::number(++attempt));
        if (!QDir().mkdir(into)) return QStringLiteral("mape %1 ni mogoče narediti").arg(into);
        // A half-fed reader cannot go on with bytes from another link, so each attempt gets a new
        // one, with the count reset and the free space measured again.
        out.reader = std::make_unique<ZipStreamReader>(into, members, unpack_room(into));
        out.received = 0;
        HttpRequest r = archive_request(url);
        // The size limit is the request's progress check, which stops any answer; the sink
        // only counts (the bytes of the piece that passed the limit may still reach it).
        r.body_sink = [&out](const char* data, qint64 size) {
            out.received += size;
            return out.reader->feed(data, size);
        };
        const HttpResponse response = run_archive_request(r, limit);
        out.over_size = out.received > limit;
        // A refusal of the archive itself is the reader's to tell, not the transfer's.
        if (out.over_size || (response.stopped_by_sink && out.reader->state() != ZipStreamReader::State::Reading))
            return {};
        return answer_failure(response);
    };
    // Empty also when the reader refused the archive or the limit was passed, so the backup link
    // is used for failed transfers, not for a bad archive.
    QString error = fetch(link);
    if (error.isEmpty()) return out;
    out.result = transfer_failure(file_name, error);
    if (!backup_link.isEmpty() && backup_link != link) {
        error = fetch(backup_link);
        out.result = error.isEmpty() ? QString() : transfer_failure(file_name, error);
    }
    return out;
}

// The archive of one program streamed into a private folder of the installation folder
// (or, for a layout the stream cannot follow, downloaded whole and unpacked there); the
// files of the wanted members or the failure line.
TKSO::Unpacked TKSO::fetch_and_unpack(const ArchiveOffer& offer, const QString& folder) {
    Unpacked u;
    const QString app = QStringLiteral("Aplikacija: ") + offer.description;
    QStringList members{offer.program_name};
    if (offer.beta) members << offer.map_name;
    StreamedArchive streamed =
        stream_program_file(offer.link, offer.backup, offer.archive, folder, members, offer.limit);
    // The reader may have stopped the stream partway, so the whole archive is fetched again from
    // the start. A failed transfer goes on to the error below instead.
    if (streamed.reader && streamed.reader->state() == ZipStreamReader::State::Unsupported && streamed.result.isEmpty())
        return unpack_downloaded(offer, folder);
    spl.SetText(QStringLiteral("Prenos ") + offer.description +
                    QStringLiteral(" zaključen! Odpakiranje in namestitev poteka..."),
                true);
    if (!streamed.result.isEmpty()) {
        show_error(QStringLiteral("Prišlo je do napake pri posodabljanju programa!\nTehnični opis napake: ") +
                   streamed.result + QStringLiteral("\nRezultat funkcije: 0"));
        u.failure = streamed.result + u'\n';
        return u;
    }
    ZipStreamReader& reader = *streamed.reader;
    const bool refused = reader.state() != ZipStreamReader::State::Reading;
    // The count is compared only if the reader took the stream to its end, as a refusal cuts it
    // short. With 1000 listed and 990 received, a willing reader leads to this message; after a
    // refusal the reader's own error is told below.
    if (offer.expected >= 0 && (streamed.over_size || (!refused && streamed.received != offer.expected))) {
        u.failure = app + QStringLiteral(" NI POSODOBLJENA, ker velikost prenesenega arhiva (%1) ni %2!\n")
                              .arg(streamed.received)
                              .arg(offer.expected);
        return u;
    }
    // An archive over its limit gets here only when no size is listed, since the check above has
    // returned otherwise. The order of the test spares finish for streams that stayed within the
    // limit.
    if (streamed.over_size || !reader.finish()) {
        const QString reason =
            streamed.over_size ? QStringLiteral("arhiv je večji od %1 bajtov").arg(offer.limit) : reader.error();
        u.failure =
            reader.state() == ZipStreamReader::State::Failed
                ? app + QStringLiteral(" NI POSODOBLJENA, ker programa ni bilo mogoče zapisati: %1\n").arg(reason)
                : offer.archive +
                      QStringLiteral(" Napaka ZIP: Napaka pri razširjanju arhiva %1: %2").arg(offer.archive, reason);
        return u;
    }
    u.program = reader.file_of(offer.program_name);
    if (offer.beta) u.map = reader.file_of(offer.map_name);
    return u;
}

// The earlier way for archives the stream cannot read: the whole archive into the run
// folder, its size checked, the members unpacked by unzip_files, the archive removed.
TKSO::Unpacked TKSO::unpack_downloaded(const ArchiveOffer& offer, const QString& folder) {
    Unpacked u;
    const QString app = QStringLiteral("Aplikacija: ") + offer.description;
    const QString result = download_program_file(offer.link, offer.backup, offer.archive, offer.limit);
    spl.SetText(QStringLiteral("Prenos ") + offer.description +
                    QStringLiteral(" zaključen! Odpakiranje in namestitev poteka..."),
                true);
    if (result != u"OK") {
        show_error(QStringLiteral("Prišlo je do napake pri posodabljanju programa!\nTehnični opis napake: ") + result +
                   QStringLiteral("\nRezultat funkcije: 0"));
        u.failure = result + u'\n';
        return u;
    }
    const QString archive_path = QDir(RunFolder).filePath(offer.archive);
    // Compared before unpacking, so an archive of the wrong size is deleted without being opened.
    const qint64 size = QFileInfo(archive_path).size();
    if (offer.expected >= 0 && size != offer.expected) {
        QFile::remove(archive_path);
        u.failure = app + QStringLiteral(" NI POSODOBLJENA, ker velikost prenesenega arhiva (%1) ni %2!\n")
                              .arg(size)
                              .arg(offer.expected);
        return u;
    }
    QString unzip = unzip_file(offer.program_name, archive_path, QString(), false, folder);
    if (unzip == u"OK" && offer.beta) unzip = unzip_file(offer.map_name, archive_path, QString(), false, folder);
    QFile::remove(archive_path);
    if (unzip != u"OK") {
        u.failure = offer.archive + u' ' + unzip;
        return u;
    }
    // The archive may spell a member in other letter case than the wanted name, so the unpacked
    // file is looked up instead of its path being assumed. An empty path means it was not found;
    // install_row tests for that.
    auto in_folder = [&](const QString& name) {
        const QString found = find_file_any_case(folder, name);
        return found.isEmpty() ? QString() : QDir(folder).filePath(found);
    };
    u.program = in_folder(offer.program_name);
    if (offer.beta) u.map = in_folder(offer.map_name);
    return u;
}

// One marked program; empty on success, else its failure text.
QString TKSO::install_row(memdata::MemDataset& list, const QString& archive, const QString& description, bool beta) {
    const QString app = QStringLiteral("Aplikacija: ") + description;
    // Comes first because the name is built into the file paths below.
    if (!valid_archive_name(archive))
        return app + QStringLiteral(" NI POSODOBLJENA, ker ime arhiva \"%1\" ni veljavno!\n").arg(archive);
    // Prog.zip gives the stem Prog, from which Prog.exe, Prog-rename.exe and Prog.map are formed.
    const QString stem = archive.left(archive.size() - 4);
    const QString program_name = stem + QStringLiteral(".exe");
    const QString program = find_file_any_case(DownloadFolder, program_name);
    const QString renamed = find_file_any_case(DownloadFolder, stem + QStringLiteral("-rename.exe"));
    // Only an installed program is replaced. The set-aside copy counts as installed, because a
    // running program has been moved to that name.
    if (program.isEmpty() && renamed.isEmpty())
        return app + QStringLiteral(" NI POSODOBLJENA, ker ni nameščena na vašem računalniku! Pot: ") + DownloadFolder +
               program_name + u'\n';
    if (!program.isEmpty()) {
        QFile f(DownloadFolder + program);
        // Opened only as a test: ReadWrite does not truncate, and Linux refuses write access to a
        // program file that is being executed.
        if (!f.open(QIODevice::ReadWrite)) return app + QStringLiteral(" NI POSODOBLJENA, ker je nekdo v programu!\n");
    }
    // With only PROG-rename.exe present the target is PROG.exe, so the new file keeps the spelling
    // of the installed one.
    const QString target_name =
        !program.isEmpty() ? program : renamed.left(renamed.size() - int(QStringLiteral("-rename.exe").size())) + ".exe";
    const QString target = DownloadFolder + target_name;
    // The new file takes over the rights of the old one or of its set-aside copy. The owner's
    // rights are added so that it can be started and a later run can open it for writing.
    const QFileDevice::Permissions permissions =
        QFileInfo(DownloadFolder + (program.isEmpty() ? renamed : program)).permissions() | QFileDevice::ReadOwner |
        QFileDevice::WriteOwner | QFileDevice::ExeOwner;

    spl.Init(QStringLiteral("Prenašam ") + description + QStringLiteral("..."));
    spl.SetProgress(-1, 0);
    // The transfer handles window events, which may move the list to another row; the position is
    // kept here and restored after it.
    const int row = list.position();
    ArchiveOffer offer;
    offer.archive = archive;
    offer.description = description;
    offer.program_name = program_name;
    offer.map_name = stem + QStringLiteral(".map");
    offer.beta = beta;
    offer.link =
        list.value(list.field_index(beta ? QStringLiteral("DownLoadLinkBeta") : QStringLiteral("DownLoadLink")))
            .toString();
    offer.backup = list.value(list.field_index(beta ? QStringLiteral("DownLoadLinkBackupBeta")
                                                    : QStringLiteral("DownLoadLinkBackup")))
                       .toString();
    bool numeric = false;
    const qint64 listed =
        list.value(list.field_index(QStringLiteral("File_Size"))).toString().trimmed().toLongLong(&numeric);
    // A listed "1048576" makes both expected and limit 1048576. An empty or unreadable size gives
    // -1, which turns the comparison off, and a limit of 4294967295.
    offer.expected = numeric ? listed : -1;
    // The answer is never read past the listed size (or past what a ZIP without ZIP64 holds).
    offer.limit = numeric && listed >= 0 ? listed : qint64(0xffffffffu);
    // Unpacked into a private folder of the installation folder: the checked member then
    // takes the program's place by a rename, without another copy.
    QTemporaryDir unpacked_dir(DownloadFolder + QStringLiteral(".zeter-new-XXXXXX"));
    if (!unpacked_dir.isValid())
        return app + QStringLiteral(" NI POSODOBLJENA, ker programa %1 ni bilo mogoče zapisati: %2\n")
                         .arg(target, unpacked_dir.errorString());
    const Unpacked unpacked = fetch_and_unpack(offer, unpacked_dir.path());
    list.move_to(row);
    if (!unpacked.failure.isEmpty()) return unpacked.failure;
    spl.Init(QStringLiteral("Odpakiranje datoteke ") + description);
    // One second a round: with MaxRounds 3 the wait lasts about three seconds at most, and a zero
    // or negative value means no wait.
    for (int round = 0; round < qMax(0, MaxRounds) && file_in_use(target); ++round) {
        spl.SetText(QStringLiteral("Program je v uporabi, čakam na zapiranje..."), true);
        clock().wait_ms(1000);
    }
    // Asked again, because the loop also ends when its rounds are used up.
    if (file_in_use(target))
        return app + QStringLiteral(" NI POSODOBLJENA, ker je program ") + target +
               QStringLiteral(" trenutno v uporabi!\n");
    if (unpacked.program.isEmpty())
        return app + QStringLiteral(" NI POSODOBLJENA, ker arhiv %1 nima datoteke %2!\n").arg(archive, program_name);
    QString error;
    if (!put_in_place(unpacked.program, target, permissions, error))
        return app + QStringLiteral(" NI POSODOBLJENA, ker programa %1 ni bilo mogoče zapisati: %2\n").arg(target, error);
    // The program is already in place here. A failure with the map still returns a text, so
    // DownLoadApp lists the row among the failures and leaves its mark.
    if (beta && !unpacked.map.isEmpty() &&
        !put_in_place(
            unpacked.map, DownloadFolder + offer.map_name,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther, error))
        return app + QStringLiteral(" je nameščena, a datoteke .map ni bilo mogoče zapisati: %1\n").arg(error);
    // Upper-cased, so that one program is held once whatever its spelling.
    replaced_.insert(target_name.toUpper());
    return {};
}

// AInfoStrinNeuspesno is written only when a run gets to its end; with an empty list or no marked
// row it keeps the caller's text.
void TKSO::DownLoadApp(memdata::MemDataset& CDS_Programi, int AActivePage, QString& AInfoStrinNeuspesno,
                       int MaxPoizkusov) {
    replaced_.clear();
    if (!CDS_Programi.active() || CDS_Programi.is_empty()) return;
    MaxRounds = MaxPoizkusov;
    // Read once for the run. The trailing slash is needed because install_row joins paths by plain
    // concatenation.
    DownloadFolder = QDir::currentPath();
    if (!DownloadFolder.endsWith(u'/')) DownloadFolder += u'/';
    spl.Init(QStringLiteral("Namestitev poteka..."));
    // A row carries a single mark, so one run handles either the normal or the beta versions, as
    // the open tab says.
    const QString mark = AActivePage == 0 ? QStringLiteral("N") : QStringLiteral("B");
    const int izbrano = CDS_Programi.field_index(QStringLiteral("Izbrano"));
    // Column and mark are captured by value, since the filter remains set after a completed run
    // returns.
    CDS_Programi.set_filter([izbrano, mark](const db::Row& row) { return row[izbrano].toString() == mark; });
    if (CDS_Programi.record_count() == 0) {
        show_info(QStringLiteral("Označi vsaj en program za zamenjavo!"));
        CDS_Programi.set_filter({});
        spl.Done();
        return;
    }
    QTemporaryDir run(QDir(temp_folder()).filePath(QStringLiteral("zeter-verzije-XXXXXX")));
    QString success, failure;
    if (!run.isValid()) {
        failure = QStringLiteral("Začasne mape za prenos ni mogoče narediti: %1\n").arg(run.errorString());
    } else {
        QFile::setPermissions(run.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        RunFolder = run.path();
        last_run_folder_ = RunFolder;
        const int name_col = CDS_Programi.field_index(QStringLiteral("Name_File"));
        const int desc_col = CDS_Programi.field_index(QStringLiteral("Description"));
        // The marked rows by key: a replaced row leaves the filter.
        std::vector<std::pair<QString, QString>> rows;
        for (const db::Row& row : CDS_Programi.rows()) rows.emplace_back(row[name_col].toString(), row[desc_col].toString());
        const int total = static_cast<int>(rows.size());
        int done = 0;
        for (const auto& [archive, description] : rows) {
            spl.SetText(QString());
            // Makes the row current, which install_row relies on when it reads links and size. A
            // row that can no longer be found is passed over.
            if (!CDS_Programi.locate(QStringLiteral("Name_File;Description"), {archive, description})) continue;
            const QString line = install_row(CDS_Programi, archive, description, AActivePage != 0);
            if (line.isEmpty()) {
                success += QStringLiteral("Aplikacija: ") + description + u'\n';
                // Located again, because events handled during the transfer may have moved the
                // list.
                if (CDS_Programi.locate(QStringLiteral("Name_File;Description"), {archive, description}) &&
                    CDS_Programi.edit()) {
                    CDS_Programi.set_value(QStringLiteral("Status"), QStringLiteral("D"));
                    // Matches neither mark, so the row leaves the filter and the next run skips it
                    // unless it is marked again.
                    CDS_Programi.set_value(QStringLiteral("Izbrano"), QStringLiteral("0"));
                    CDS_Programi.post();
                }
            } else {
                failure += line;
            }
            spl.SetProgress(++done, total);
        }
        // The folder goes with run at the end of this block; last_run_folder_ still tells where it
        // was.
        RunFolder.clear();
    }
    // The heading is added only to real failures, so an empty text keeps meaning that there were
    // none.
    if (!failure.isEmpty()) failure = QStringLiteral("Neuspešno: \n\n") + failure;
    spl.Done();
    show_timed_notice_details(20, QStringLiteral("Zamenjava verzij je končana!"),
                              QStringLiteral("Uspešno posodobljeno: \n") + success, failure);
    AInfoStrinNeuspesno = failure;
}

}  // namespace zeter::versions

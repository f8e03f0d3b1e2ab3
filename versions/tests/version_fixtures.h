#pragma once
// Fixtures of the versions tests: a version service on an HTTPS loopback server (its
// WSDL, the SOAP answers the test sets, archives), ZIP files made with libzip, and a
// catcher of the self-closing notices that records and closes them.

#include "testsupport/https_server.h"
#include "testsupport/temp_settings.h"
#include "testsupport/test_certificates.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace httplib {
struct Response;
}

namespace zeter::versions::test {

struct ZipMember {
    QString name;
    QByteArray data;
    bool symlink = false;
    bool store = false;  // uncompressed
};
// Writes the archive; false when libzip refuses.
bool make_zip(const QString& path, const std::vector<ZipMember>& members);
QByteArray sha256_of_file(const QString& path);

// The answers of a checkUser and a getVersions call, as the test sets them.
QByteArray check_user_answer(int result, const QString& text = QStringLiteral("OK"));
// programs: the inner XML of each Program element.
QByteArray get_versions_answer(int result, const QStringList& programs);
QByteArray soap_fault(const QString& text);
// A Program element's inner XML for the usual fields.
QString program_xml(const QString& id, const QString& description, const QString& name_file, const QString& link,
                    qint64 size, const QString& beta_link = {});

class FakeVersionService {
public:
    FakeVersionService();
    ~FakeVersionService();

    // The base address to put after "URLSERVER=".
    QString base() const;
    QString url(const QString& path) const { return server_->url(path); }
    const QString& ca_file() const { return ca_->ca_file(); }
    const zeter::test::TestCertificateAuthority& authority() const { return *ca_; }
    httplib::Server& server() { return server_->server(); }

    // Answers by SOAP action (without "urn:"); an empty text answers nothing (200, empty).
    void set_answer(const QString& action, const QByteArray& answer, int status = 200);
    // Files served under /files/<name>.
    void set_file(const QString& name, const QByteArray& data);
    std::vector<QString> actions() const;
    std::vector<QByteArray> bodies() const;
    std::vector<QString> authorizations() const;  // Authorization headers of file requests
    void release();  // lets a held slow answer end
    // Files answer 401 with a Basic challenge until a request carries credentials.
    void set_require_auth(bool on) { require_auth_ = on; }
    // How a file's answer goes out: whole with its length; its first half under the whole
    // length, then the connection closed; without a length (chunked), whole or only its
    // first half; or without a length, the file and then more bytes for as long as the
    // client reads (at most 256 MiB).
    enum class Delivery { Whole, CutUnderLength, NoLength, NoLengthHalf, NoLengthEndless };
    void set_delivery(Delivery delivery) { delivery_ = delivery; }
    // The body bytes the last answer of a file got out.
    std::size_t file_bytes_sent() const { return sent_; }

private:
    void send_file(httplib::Response& r, const QByteArray& file);
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<zeter::test::TestCertificateAuthority> ca_;
    std::unique_ptr<zeter::test::HttpsLoopbackServer> server_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    std::atomic<bool> require_auth_{false};
    std::atomic<Delivery> delivery_{Delivery::Whole};
    std::atomic<std::size_t> sent_{0};
    std::map<QString, std::pair<QByteArray, int>> answers_;
    std::map<QString, QByteArray> files_;
    std::vector<QString> actions_;
    std::vector<QByteArray> bodies_;
    std::vector<QString> authorizations_;
};

struct CaughtNotice {
    QString caption;
    QString text;
    QString details;
    int seconds = 0;
};

// Records every self-closing notice shown while it lives and closes it at once.
class NoticeCatcher : public QObject {
public:
    NoticeCatcher();
    ~NoticeCatcher() override;
    const std::vector<CaughtNotice>& notices() const { return notices_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<CaughtNotice> notices_;
};

}  // namespace zeter::versions::test

/*
 * Plays the version service for the tests. The test thread stores SOAP answers and files under a
 * mutex; handlers on the server's threads look them up, record what the client sent and reply over
 * HTTPS, and the getters hand out copies of those records. The answer builders produce the XML to
 * store, each wrapped in the same SOAP envelope. Apart from the server, one helper writes ZIP
 * archives and an application-wide event filter records notices as they are shown and closes them.
 */
#include "versions/tests/version_fixtures.h"

#include "forms/widgets/notice_window.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

#include <httplib.h>
#include <zip.h>

namespace zeter::versions::test {

namespace {
// The response elements are in this namespace; the fields inside the return element are in the one
// below.
const char kService[] = "http://kso.example/ws";
const char kData[] = "http://kso.example/ws/xsd";

// The inner bytes go in unchanged, so they must already be well-formed UTF-8 XML.
QByteArray envelope(const QByteArray& inner) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><soapenv:Envelope "
                      "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>") +
           inner + "</soapenv:Body></soapenv:Envelope>";
}
}  // namespace

// Truncates an archive already at this path, so a test can write the same name again for its next
// case.
bool make_zip(const QString& path, const std::vector<ZipMember>& members) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    // libzip does not copy the buffers and reads them only in zip_close, so the bytes have to live
    // until then.
    std::vector<QByteArray> keep;
    keep.reserve(members.size());
    for (const ZipMember& m : members) {
        keep.push_back(m.data);
        zip_source_t* src = zip_source_buffer(z, keep.back().constData(), static_cast<zip_uint64_t>(keep.back().size()), 0);
        // With the overwrite flag a second member of the same name replaces the first, so an
        // archive with duplicate names cannot be made this way.
        const zip_int64_t index = zip_file_add(z, m.name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        // After a successful add the archive owns the source; only after a failed one must it be
        // freed here.
        if (index < 0) {
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
        if (m.store) zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        // The Unix mode sits in the upper 16 bits of the attributes: octal 0120777 is 0xA1FF,
        // which gives 0xA1FF0000. The member's data then serves as the link's target.
        if (m.symlink)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(0120777) << 16);
    }
    // The file is written here, so errors such as an unwritable folder show up only now.
    return zip_close(z) == 0;
}

// Gives lower-case hex, or an empty array when the file cannot be opened.
QByteArray sha256_of_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// The text is not escaped, so markup in it becomes part of the XML. It is filled in last, so a
// percent sign in it is not taken for a placeholder.
QByteArray check_user_answer(int result, const QString& text) {
    return envelope(QStringLiteral("<ns:checkUserResponse xmlns:ns=\"%1\" xmlns:ax=\"%2\"><ns:return>"
                                   "<ax:UserID>77</ax:UserID><ax:RezStevilka>%3</ax:RezStevilka><ax:Rez>%4</ax:Rez>"
                                   "</ns:return></ns:checkUserResponse>")
                        .arg(QLatin1String(kService), QLatin1String(kData))
                        .arg(result)
                        .arg(text)
                        .toUtf8());
}

// The programs go in last, so sequences such as %20 in their links are left alone by arg.
QByteArray get_versions_answer(int result, const QStringList& programs) {
    QString inner;
    for (const QString& p : programs) inner += QStringLiteral("<ax:Program>") + p + QStringLiteral("</ax:Program>");
    return envelope(QStringLiteral("<ns:getVersionsResponse xmlns:ns=\"%1\" xmlns:ax=\"%2\"><ns:return>"
                                   "<ax:RezStevilka>%3</ax:RezStevilka>%4</ns:return></ns:getVersionsResponse>")
                        .arg(QLatin1String(kService), QLatin1String(kData))
                        .arg(result)
                        .arg(inner)
                        .toUtf8());
}

QByteArray soap_fault(const QString& text) {
    return envelope(QStringLiteral("<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>%1</faultstring>"
                                   "</soapenv:Fault>")
                        .arg(text)
                        .toUtf8());
}

// Only the links are escaped; the other texts must already be fit for XML. The size fills both
// places of %4, so 1 gives "1" and "1 B".
QString program_xml(const QString& id, const QString& description, const QString& name_file, const QString& link,
                    qint64 size, const QString& beta_link) {
    QString x = QStringLiteral("<ax:ID>%1</ax:ID><ax:Description>%2</ax:Description><ax:Name_File>%3</ax:Name_File>"
                               "<ax:BuildTime>2026-11-30T08:00:00</ax:BuildTime>"
                               "<ax:VerzijaDate>2026-12-01T10:00:00</ax:VerzijaDate>"
                               "<ax:File_Size>%4</ax:File_Size><ax:File_Size_text>%4 B</ax:File_Size_text>")
                    .arg(id, description, name_file)
                    .arg(size);
    // An empty link leaves the element out altogether instead of sending it empty; BetaDate
    // likewise appears only together with a beta link.
    if (!link.isEmpty()) x += QStringLiteral("<ax:DownloadLink>%1</ax:DownloadLink>").arg(link.toHtmlEscaped());
    if (!beta_link.isEmpty())
        x += QStringLiteral("<ax:BetaDate>2026-12-10T10:00:00</ax:BetaDate><ax:DownloadLinkBeta>%1</ax:DownloadLinkBeta>")
                 .arg(beta_link.toHtmlEscaped());
    return x;
}

FakeVersionService::FakeVersionService() {
    dir_ = std::make_unique<QTemporaryDir>();
    ca_ = std::make_unique<zeter::test::TestCertificateAuthority>(dir_->path());
    server_ = std::make_unique<zeter::test::HttpsLoopbackServer>(ca_->issue_server("kso", {"localhost", "127.0.0.1"}));
    httplib::Server& s = server_->server();
    s.Get("/KsoServerV2.php", [this](const httplib::Request&, httplib::Response& r) {
        // Two wrong addresses come before the right one: a port of the same name in another
        // service, and the SOAP 1.2 port of the right service. A client that takes the first
        // address, or goes by the port name alone, ends up at port 1.
        const QString wsdl =
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
                "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                "xmlns:ns=\"%1\" targetNamespace=\"%1\"><wsdl:types>"
                "<xs:schema targetNamespace=\"%1\"/><xs:schema targetNamespace=\"%2\"/></wsdl:types>"
                "<wsdl:service name=\"Other\"><wsdl:port name=\"KSOServiceHttpSoap11Endpoint\"><soap:address "
                "location=\"https://localhost:1/wrong\"/></wsdl:port></wsdl:service>"
                "<wsdl:service name=\"KSOService\"><wsdl:port name=\"KSOServiceHttpSoap12Endpoint\"><soap:address "
                "location=\"https://localhost:1/wrong12\"/></wsdl:port>"
                "<wsdl:port name=\"KSOServiceHttpSoap11Endpoint\"><soap:address location=\"%3\"/></wsdl:port>"
                "</wsdl:service></wsdl:definitions>")
                .arg(QLatin1String(kService), QLatin1String(kData), server_->url(QStringLiteral("/soap")));
        r.set_content(wsdl.toStdString(), "text/xml");
    });
    s.Post("/soap", [this](const httplib::Request& q, httplib::Response& r) {
        // Quotes and the urn: part are dropped, so "urn:checkUser" finds the answer stored under
        // checkUser.
        QString action = QString::fromStdString(q.get_header_value("SOAPAction")).remove(u'"');
        action.remove(QStringLiteral("urn:"));
        std::pair<QByteArray, int> answer;
        {
            std::lock_guard lock(mutex_);
            actions_.push_back(action);
            bodies_.push_back(QByteArray::fromStdString(q.body));
            // An action without an answer gets an empty entry with status 0, which goes out below
            // as 200 with an empty body.
            answer = answers_[action];
        }
        r.status = answer.second ? answer.second : 200;
        r.set_content(answer.first.toStdString(), "text/xml; charset=utf-8");
    });
    s.Get(R"(/files/(.+))", [this](const httplib::Request& q, httplib::Response& r) {
        const QString name = QString::fromStdString(q.matches[1]);
        std::lock_guard lock(mutex_);
        // Recorded before the challenge, so a request answered with 401 leaves an empty entry in
        // the list.
        authorizations_.push_back(QString::fromStdString(q.get_header_value("Authorization")));
        // Any Authorization header will do; its contents are not compared with anything.
        if (require_auth_ && q.get_header_value("Authorization").empty()) {
            r.status = 401;
            r.set_header("WWW-Authenticate", "Basic realm=\"kso\"");
            r.set_content("login", "text/plain");
            return;
        }
        const auto it = files_.find(name);
        if (it == files_.end()) {
            r.status = 404;
            r.set_content("not here", "text/plain");
            return;
        }
        send_file(r, it->second);
    });
    // The same file from another host name (another origin).
    s.Get(R"(/away/(.+))", [this](const httplib::Request& q, httplib::Response& r) {
        // The redirect changes the host name, so the recorded headers show whether the client
        // carried its credentials across.
        r.set_redirect(server_->url(QStringLiteral("/files/") + QString::fromStdString(q.matches[1]),
                                    QStringLiteral("127.0.0.1"))
                           .toStdString(),
                       302);
    });
    server_->start();
}

// Runs with the mutex held, but the content providers below are called after the handler has
// returned. They therefore share a copy of the file and touch only the atomic counter.
void FakeVersionService::send_file(httplib::Response& r, const QByteArray& file) {
    sent_ = 0;
    // Read once, so a change of the setting does not affect an answer already under way.
    const Delivery delivery = delivery_;
    if (delivery == Delivery::Whole) {
        r.set_content(file.toStdString(), "application/zip");
        // Counts the whole file as soon as it is handed over, before it has gone out.
        sent_ = std::size_t(file.size());
        return;
    }
    auto data = std::make_shared<QByteArray>(file);
    if (delivery == Delivery::CutUnderLength) {
        // Announces the full size but delivers half: of 10 bytes the first call sends 5, and the
        // next, at offset 5, returns false and breaks the connection.
        r.set_content_provider(std::size_t(data->size()), "application/zip",
                               [this, data](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   const std::size_t half = std::size_t(data->size()) / 2;
                                   if (offset >= half) return false;  // the connection is closed
                                   sink.write(data->constData() + offset, half - offset);
                                   sent_ = half;
                                   return true;
                               });
        return;
    }
    r.set_chunked_content_provider("application/zip", [this, data, delivery](std::size_t offset,
                                                                             httplib::DataSink& sink) {
        // The endless delivery stops at 256 shifted by 20, that is 268435456 bytes.
        const std::size_t end = delivery == Delivery::NoLengthHalf      ? std::size_t(data->size()) / 2
                                : delivery == Delivery::NoLengthEndless ? std::size_t(256) << 20
                                                                        : std::size_t(data->size());
        if (offset >= end) {
            // Ends the chunked body properly, so with half a file nothing in the transfer itself
            // shows that bytes are lacking.
            sink.done();
            return true;
        }
        // Pieces hold at most 65536 bytes. A file of 100000 under the endless delivery goes out as
        // 65536, then the remaining 34464, then blocks of x.
        const QByteArray piece = offset < std::size_t(data->size())
                                     ? data->mid(qsizetype(offset), std::min<qsizetype>(65536, qsizetype(end - offset)))
                                     : QByteArray(qsizetype(std::min<std::size_t>(65536, end - offset)), 'x');
        // A failed write means the client has stopped reading; the counter keeps the end of the
        // last piece written.
        if (!sink.write(piece.constData(), std::size_t(piece.size()))) return false;
        sent_ = offset + std::size_t(piece.size());
        return true;
    });
}

// The handlers use the mutex and the maps, which are declared after the server and so destroyed
// before it. The server has to be stopped first.
FakeVersionService::~FakeVersionService() {
    release();
    server_->stop();
}

QString FakeVersionService::base() const {
    QString u = server_->url(QStringLiteral("/"));
    // Drops the final slash, so an address ending in :5000/ ends in :5000.
    u.chop(1);
    return u;
}

void FakeVersionService::set_answer(const QString& action, const QByteArray& answer, int status) {
    std::lock_guard lock(mutex_);
    answers_[action] = {answer, status};
}

void FakeVersionService::set_file(const QString& name, const QByteArray& data) {
    std::lock_guard lock(mutex_);
    files_[name] = data;
}

// Returns a copy made under the lock, because a handler may be adding to the list at the same
// time.
std::vector<QString> FakeVersionService::actions() const {
    std::lock_guard lock(mutex_);
    return actions_;
}

std::vector<QByteArray> FakeVersionService::bodies() const {
    std::lock_guard lock(mutex_);
    return bodies_;
}

std::vector<QString> FakeVersionService::authorizations() const {
    std::lock_guard lock(mutex_);
    return authorizations_;
}

void FakeVersionService::release() {
    {
        std::lock_guard lock(mutex_);
        release_ = true;
    }
    released_.notify_all();
}

// Installed on the application object, the filter sees the events of every widget, so the
// QApplication must exist before a catcher is made.
NoticeCatcher::NoticeCatcher() { qApp->installEventFilter(this); }
NoticeCatcher::~NoticeCatcher() { qApp->removeEventFilter(this); }

bool NoticeCatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        if (auto* notice = qobject_cast<Tform_Obvestilo*>(watched)) {
            CaughtNotice n;
            n.caption = notice->windowTitle();
            // isVisibleTo asks whether the memo would show within the notice, whatever the state
            // of the notice itself. A hidden or empty memo means the message is in the panel.
            n.text = notice->Memo1 && notice->Memo1->isVisibleTo(notice) && !notice->Memo1->toPlainText().isEmpty()
                         ? notice->Memo1->toPlainText()
                         : notice->PanInfo->text();
            n.details = notice->Memo2 ? notice->Memo2->toPlainText() : QString();
            n.seconds = notice->MaxTime;
            notices_.push_back(n);
            // Closing waits for the event loop, so the show event is finished first. With the
            // notice as context, the call is dropped if the notice is destroyed before then.
            QTimer::singleShot(0, notice, [notice] { notice->cxButton1Click(); });
        }
    return QObject::eventFilter(watched, event);
}

}  // namespace zeter::versions::test

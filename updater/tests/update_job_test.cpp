// The whole update against a loopback HTTP server, with a stand-in for the running
// program. After every failure the old program must be byte-identical and no
// partial file may be left beside it.
#include "updater/update_job.h"
#include "updater/close_program.h"

#include "job_fixture.h"
#include "loopback_server.h"
#include "zip_builder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace upvane::test {
namespace {

const QString kCannot = QStringLiteral("Posodobitev programa ni mogoče narediti.");
const QString kDownloadFailed = QStringLiteral("Prenos datoteke ni narejen!\n") + kCannot;
const QString kArchiveFailed = QStringLiteral("Odpiranje arhiva ni narejeno!\n") + kCannot;
const QString kDone = QStringLiteral("Posodobitev programa je uspešno končana.");
const char* const kModified = "Wed, 21 Oct 2015 07:28:00 GMT";

QString no_access(const QString& url) {
    return QStringLiteral("Nimate dostopa do datoteke:\n") + url + QStringLiteral("\n") + kCannot;
}

int mode_of(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return static_cast<int>(st.st_mode & 0777);
}

// Root writes into any folder: while this lives, the calling thread lacks the
// capabilities that override file permissions, so a folder's mode counts.
class FilePermissionsCount {
public:
    FilePermissionsCount() {
        ok_ = ::syscall(SYS_capget, &header_, saved_) == 0;
        __user_cap_data_struct dropped[2] = {saved_[0], saved_[1]};
        dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) |
                                  (1u << CAP_FOWNER));
        ok_ = ok_ && ::syscall(SYS_capset, &header_, dropped) == 0;
    }
    ~FilePermissionsCount() {
        if (ok_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    bool ok() const { return ok_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool ok_ = false;
};

class UpdateJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = make_case_dir();
        app_dir = root + "/suite";
        ASSERT_TRUE(QDir().mkpath(app_dir));
        app = app_dir + "/prog";
        old_program = stand_in_program("old");
        new_program = stand_in_program("new");
        write_file(app, old_program, 0755);
        options.close_interval_ms = 200;
        options.stall_timeout_s = 5;
        options.proxy_text = QString();
    }

    void TearDown() override {
        if (running) {
            running->kill();
            running->waitForFinished();
        }
    }

    bool run(const QString& url, const QString& aut = {}) {
        UpdateJob job(view, options);
        job_ = &job;
        QStringList arguments{"-App=" + app, "-Cap=Program", "-Url=" + url};
        if (!aut.isEmpty())
            arguments << "-Aut=" + aut;
        const bool done = job.run(arguments);
        job_ = nullptr;
        return done;
    }

    void start_running_program(const char* mode) {
        running = std::make_unique<QProcess>();
        running->start(app, {QString::fromLatin1(mode)});
        ASSERT_TRUE(running->waitForStarted());
        ASSERT_TRUE(running->waitForReadyRead());  // it prints "ready" once its signals are set
    }

    // What the restarted program recorded; empty when it did not start.
    QString started() {
        const QString path = app_dir + "/started.txt";
        QDeadlineTimer deadline(std::chrono::seconds(20));
        while (!QFileInfo::exists(path) && !deadline.hasExpired())
            QThread::msleep(20);
        return QString::fromUtf8(read_file(path));
    }

    QString canonical_app_dir() const { return QFileInfo(app_dir).canonicalFilePath(); }

    void expect_old_program_kept(QStringList others = {}) {
        EXPECT_EQ(read_file(app), old_program);
        others << "prog";
        others.sort();
        EXPECT_EQ(entries(app_dir), others);
        EXPECT_EQ(entries(root), QStringList{"suite"});
    }

    QString root, app_dir, app;
    QByteArray old_program, new_program;
    LoopbackServer server;
    RecordingView view;
    JobOptions options;
    UpdateJob* job_ = nullptr;
    std::unique_ptr<QProcess> running;
};

TEST_F(UpdateJobTest, ClosesTheRunningProgramReplacesItAndStartsItAgain) {
    server.serve("/v/prog", new_program);
    server.start();
    start_running_program("--wait");

    ASSERT_TRUE(run(server.url("/v/prog"), "--restarted \"dva dela\" tri"));

    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('|').toStdString();
    EXPECT_TRUE(running->state() == QProcess::NotRunning || running->waitForFinished(30000));
    EXPECT_EQ(running->exitStatus(), QProcess::CrashExit);  // ended by SIGTERM
    EXPECT_EQ(read_file(app), new_program);
    EXPECT_EQ(mode_of(app), 0755);
    EXPECT_EQ(started(), "version=new\n" + canonical_app_dir() + "\n--restarted\ndva dela\ntri\n");
    EXPECT_EQ(view.statuses, QStringList({"Berem vhodne parametre...", "Preverjam dostop...",
                                          "Zapiranje programa, počakajte...", "Prenos datoteke...",
                                          kDone + "\nOdpiranje programa..."}));
    ASSERT_FALSE(view.progress.empty());
    EXPECT_EQ(view.progress.back(), 100);
    EXPECT_FALSE(view.download_visible);
    EXPECT_EQ(entries(app_dir), QStringList({"prog", "started.txt"}));
}

TEST_F(UpdateJobTest, AProgramThatIgnoresSigtermIsNeitherDownloadedNorReplaced) {
    server.serve("/v/prog", new_program);
    server.start();
    start_running_program("--ignore-term");

    EXPECT_FALSE(run(server.url("/v/prog")));

    EXPECT_EQ(view.errors, QStringList{"Zapiranje programa " + app + " ni uspelo!\n" + kCannot});
    EXPECT_EQ(server.gets, 0);
    EXPECT_EQ(running->state(), QProcess::Running);
    expect_old_program_kept();
}

TEST_F(UpdateJobTest, AFolderThatCannotBeWrittenStopsBeforeTheProgramIsClosed) {
    server.serve("/v/prog", new_program);
    server.start();
    start_running_program("--wait");

    ASSERT_EQ(::chmod(QFile::encodeName(app_dir).constData(), 0555), 0);
    bool done = true;
    {
        FilePermissionsCount permissions;
        ASSERT_TRUE(permissions.ok());
        done = run(server.url("/v/prog"));
    }
    ::chmod(QFile::encodeName(app_dir).constData(), 0755);

    EXPECT_FALSE(done);
    EXPECT_EQ(view.errors, QStringList{"V mapo " + app_dir + " ni mogoče pisati!\n" + kCannot});
    EXPECT_FALSE(view.statuses.contains("Zapiranje programa, počakajte..."));
    EXPECT_TRUE(program_in_use(app));
    EXPECT_EQ(server.gets, 0);
    expect_old_program_kept();
}

TEST_F(UpdateJobTest, ANameDifferingOnlyInCaseReplacesTheProgramDirectly) {
    server.serve("/v/PROG", new_program);
    server.start();

    ASSERT_TRUE(run(server.url("/v/PROG")));
    EXPECT_EQ(read_file(app), new_program);
    EXPECT_EQ(started().section('\n', 0, 0), "version=new");
    EXPECT_EQ(entries(app_dir), QStringList({"prog", "started.txt"}));
}

TEST_F(UpdateJobTest, OnlyTheMemberNamedLikeTheProgramIsUnpackedWithoutItsPath) {
    const QString zip = make_case_dir() + "/pkg.zip";
    write_zip(zip, {{"readme.txt", "Beri me."}, {"bin/prog", new_program}, {"bin/prog.txt", "ne"}});
    server.serve("/v/pkg.zip", read_file(zip));
    server.start();

    ASSERT_TRUE(run(server.url("/v/pkg.zip")));
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('|').toStdString();
    EXPECT_TRUE(view.statuses.contains("Odpakiranje datoteke..."));
    EXPECT_EQ(read_file(app), new_program);
    EXPECT_EQ(mode_of(app), 0755);
    EXPECT_EQ(started().section('\n', 0, 0), "version=new");
    // The archive stays where it was downloaded; nothing else of it is unpacked.
    EXPECT_EQ(read_file(app_dir + "/pkg.zip"), read_file(zip));
    EXPECT_EQ(entries(app_dir), QStringList({"pkg.zip", "prog", "started.txt"}));
}

TEST_F(UpdateJobTest, UnpackingNeverWritesThroughALinkedSubfolder) {
    const QString outside = make_case_dir();
    write_file(outside + "/prog", "tuje", 0755);
    ASSERT_TRUE(QFile::link(outside, app_dir + "/bin"));
    const ZipMember link{"lib", outside.toUtf8(), false, true};  // a link in the archive too
    const QString zips = make_case_dir();
    write_zip(zips + "/two.zip", {link, {"lib/prog", "tuje2"}, {"bin/prog", new_program}});
    write_zip(zips + "/one.zip", {link, {"bin/prog", new_program}, {"bin/notes.txt", "x"}});
    server.serve("/two/pkg.zip", read_file(zips + "/two.zip"));
    server.serve("/one/pkg.zip", read_file(zips + "/one.zip"));
    server.start();

    // lib/prog and bin/prog would both be the program: refused, nothing written.
    EXPECT_FALSE(run(server.url("/two/pkg.zip")));
    EXPECT_EQ(view.errors, QStringList{kArchiveFailed});
    EXPECT_EQ(read_file(app), old_program);

    view = RecordingView{};
    ASSERT_TRUE(run(server.url("/one/pkg.zip")));
    EXPECT_EQ(read_file(app), new_program);
    EXPECT_EQ(started().section('\n', 0, 0), "version=new");
    EXPECT_EQ(read_file(outside + "/prog"), "tuje");
    EXPECT_EQ(entries(outside), QStringList{"prog"});
    EXPECT_EQ(entries(app_dir), QStringList({"bin", "pkg.zip", "prog", "started.txt"}));
}

TEST_F(UpdateJobTest, AFileOfAnotherNameIsStoredBesideTheProgramWhichStartsAgain) {
    server.serve("/v/novosti.txt", "Nova verzija.");
    server.start();

    ASSERT_TRUE(run(server.url("/v/novosti.txt?od=2024")));
    EXPECT_FALSE(view.statuses.contains("Odpakiranje datoteke..."));
    EXPECT_EQ(read_file(app_dir + "/novosti.txt"), "Nova verzija.");
    EXPECT_EQ(started().section('\n', 0, 0), "version=old");
    EXPECT_EQ(read_file(app), old_program);
}

TEST_F(UpdateJobTest, AFileThatIsNoProgramIsReplacedAndReportedWithoutStartingAnything) {
    app = app_dir + "/knjiznica.so";
    write_file(app, "stara", 0640);
    server.serve("/v/knjiznica.so", "nova");
    server.start();

    ASSERT_TRUE(run(server.url("/v/knjiznica.so")));
    EXPECT_EQ(view.informations, QStringList{kDone});
    EXPECT_FALSE(view.statuses.contains("Zapiranje programa, počakajte..."));
    EXPECT_EQ(view.statuses.last(), "Prenos datoteke...");
    EXPECT_EQ(read_file(app), "nova");
    EXPECT_EQ(mode_of(app), 0640);
}

// Archives that must not touch the program. Each builds its ZIP bytes from the
// case's root folder (for members that point outside AppDir).
struct BadArchive {
    const char* name;
    std::function<QByteArray(const QString& root, const QByteArray& program)> bytes;
};

void PrintTo(const BadArchive& archive, std::ostream* out) { *out << archive.name; }

QByteArray zip_bytes(const std::vector<ZipMember>& members) {
    const QString path = make_case_dir() + "/a.zip";
    write_zip(path, members);
    return read_file(path);
}

class BadArchiveTest : public UpdateJobTest, public ::testing::WithParamInterface<BadArchive> {};

TEST_P(BadArchiveTest, LeavesTheProgramAsItWas) {
    server.serve("/v/pkg.zip", GetParam().bytes(root, new_program));
    server.start();

    EXPECT_FALSE(run(server.url("/v/pkg.zip")));
    EXPECT_EQ(view.errors, QStringList{kArchiveFailed});
    expect_old_program_kept({"pkg.zip"});
}

INSTANTIATE_TEST_SUITE_P(
    Archives, BadArchiveTest,
    ::testing::Values(
        BadArchive{"without_the_member",
                   [](const QString&, const QByteArray& p) {
                       return zip_bytes({{"readme.txt", "x"}, {"prog2", p}, {"prog/", ""}});
                   }},
        BadArchive{"parent_member",
                   [](const QString&, const QByteArray& p) { return zip_bytes({{"../prog", p}}); }},
        BadArchive{"climbing_member",
                   [](const QString&, const QByteArray& p) {
                       return zip_bytes({{"readme.txt", "x"}, {"sub/../../prog", p}});
                   }},
        BadArchive{"absolute_member",
                   [](const QString& root, const QByteArray& p) {
                       return zip_bytes({{root + "/prog", p}});
                   }},
        BadArchive{"two_candidates",
                   [](const QString&, const QByteArray& p) {
                       return zip_bytes({{"a/prog", p}, {"b/PROG", "drugi"}});
                   }},
        BadArchive{"link_member",
                   [](const QString&, const QByteArray&) {
                       return zip_bytes({{"prog", "/bin/sh", false, true}});
                   }},
        BadArchive{"member_with_bad_crc",
                   [](const QString&, const QByteArray& p) {
                       QByteArray bytes = zip_bytes({{"prog", p, true}});
                       const qsizetype at = bytes.indexOf(p.left(256));
                       bytes[at + 200] = static_cast<char>(bytes[at + 200] ^ 0x55);
                       return bytes;
                   }},
        BadArchive{"other_member_with_bad_crc",
                   [](const QString&, const QByteArray& p) {
                       const QByteArray notes(4000, 'n');
                       QByteArray bytes = zip_bytes({{"prog", p}, {"notes", notes, true}});
                       bytes[bytes.indexOf(notes) + 10] = 'x';
                       return bytes;
                   }},
        BadArchive{"not_a_zip",
                   [](const QString&, const QByteArray&) {
                       return QByteArray("To ni arhiv, ampak besedilo.\n");
                   }},
        BadArchive{"truncated_zip",
                   [](const QString&, const QByteArray& p) {
                       return zip_bytes({{"prog", p}}).chopped(40);
                   }}),
    [](const ::testing::TestParamInfo<BadArchive>& info) { return std::string(info.param.name); });

TEST_F(UpdateJobTest, AnUnreachableOrRefusedAddressStopsBeforeAnythingIsTouched) {
    server.http().Get("/nolm/prog", [this](const httplib::Request& rq, httplib::Response& rs) {
        count_request(server, rq);
        rs.set_content("x", "application/octet-stream");
    });
    server.http().Get("/old/prog", [this](const httplib::Request& rq, httplib::Response& rs) {
        count_request(server, rq);
        rs.set_header("Last-Modified", "Mon, 01 Jan 1877 00:00:00 GMT");
        rs.set_content("x", "application/octet-stream");
    });
    server.http().Get("/gone/prog", [this](const httplib::Request& rq, httplib::Response& rs) {
        count_request(server, rq);
        rs.status = 404;
        rs.set_header("Last-Modified", kModified);
    });
    server.start();

    struct Case {
        QString url;
        QString proxy;
    };
    const Case cases[] = {
        {server.url("/nolm/prog"), {}},                       // no Last-Modified
        {server.url("/old/prog"), {}},                        // not later than 30.12.1899
        {server.url("/gone/prog"), {}},                       // 404
        {QStringLiteral("http://127.0.0.1:1/v/prog"), {}},    // nobody listens
        {QStringLiteral("http://update.invalid/v/prog"), {}}, // plain http off loopback
        {QStringLiteral("ftp://127.0.0.1/v/prog"), {}},
        {server.url("/nolm/prog"), QStringLiteral("127.0.0.1:80x")},  // port not a number
    };
    for (const Case& c : cases) {
        view = RecordingView{};
        options.proxy_text = c.proxy;
        EXPECT_FALSE(run(c.url)) << c.url.toStdString();
        EXPECT_EQ(view.errors, QStringList{no_access(c.url)}) << c.url.toStdString();
        EXPECT_FALSE(view.statuses.contains("Prenos datoteke...")) << c.url.toStdString();
    }
    EXPECT_EQ(server.gets, 0);
    expect_old_program_kept();
}

TEST_F(UpdateJobTest, CredentialsInTheAddressAreSentButNeverShown) {
    const auto guarded = [this](bool last_modified) {
        return [this, last_modified](const httplib::Request& rq, httplib::Response& rs) {
            count_request(server, rq);
            if (rq.get_header_value("Authorization") != "Basic YW5hOnNrcml0bw==") {  // ana:skrito
                rs.status = 401;
                return;
            }
            if (last_modified)
                rs.set_header("Last-Modified", kModified);
            rs.set_content(new_program.toStdString(), "application/octet-stream");
        };
    };
    server.http().Get("/zaprto/prog", guarded(true));
    server.http().Get("/zaprto-brez/prog", guarded(false));
    server.start();
    const QString base = QStringLiteral("http://ana:skrito@127.0.0.1:%1").arg(server.port());

    EXPECT_FALSE(run(base + "/zaprto-brez/prog"));
    EXPECT_EQ(view.errors, QStringList{no_access(server.url("/zaprto-brez/prog"))});
    const QString shown = view.errors.join('\n') + view.statuses.join('\n');
    EXPECT_FALSE(shown.contains("skrito"));
    EXPECT_FALSE(shown.contains("ana"));
    EXPECT_EQ(read_file(app), old_program);

    // However the address is written, the message holds neither name nor password.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    const QString stripped = "http://" + host + "/zaprto/prog";
    const std::pair<QString, QString> cases[] = {
        {"ana:skrito@" + host + "/zaprto/prog", host + "/zaprto/prog"},  // no scheme
        {"http://ana:skr/ito@" + host + "/zaprto/prog", stripped},
        {"http://ana:skr/i?to@" + host + "/zaprto/prog", stripped},
        {"http://ana:skr/i#to@" + host + "/zaprto/prog", stripped},
    };
    for (const auto& [url, without] : cases) {
        view = RecordingView{};
        EXPECT_FALSE(run(url)) << url.toStdString();
        EXPECT_EQ(view.errors, QStringList{no_access(without)}) << url.toStdString();
    }
    EXPECT_EQ(read_file(app), old_program);

    view = RecordingView{};
    EXPECT_TRUE(run(base + "/zaprto/prog"));
    EXPECT_EQ(read_file(app), new_program);
    EXPECT_EQ(started().section('\n', 0, 0), "version=new");
}

TEST_F(UpdateJobTest, TheProxyOfTheEnvironmentTextIsUsed) {
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    // Nobody listens on port 1: the program can only arrive through the proxy.
    server.http().Get(".*", [this](const httplib::Request& rq, httplib::Response& rs) {
        count_request(server, rq);
        if (rq.path != "http://127.0.0.1:1/v/prog") {
            rs.status = 404;
            return;
        }
        rs.set_header("Last-Modified", kModified);
        rs.set_content(new_program.toStdString(), "application/octet-stream");
    });
    server.start();
    options.proxy_text = QStringLiteral("ftp=a:21;http=127.0.0.1:%1").arg(server.port());

    ASSERT_TRUE(run(QStringLiteral("http://127.0.0.1:1/v/prog")));
    EXPECT_EQ(server.heads, 1);
    EXPECT_EQ(server.gets, 1);
    EXPECT_EQ(read_file(app), new_program);
    EXPECT_EQ(started().section('\n', 0, 0), "version=new");
}

// Answers HEAD with a Last-Modified; tells whether the request was a HEAD.
bool head_ok(LoopbackServer& server, const httplib::Request& rq, httplib::Response& rs) {
    rs.set_header("Last-Modified", kModified);
    return count_request(server, rq);
}

// The body without Content-Length and without chunks: it ends where the connection
// closes, so a cut cannot be told from the end. The first `size` bytes are sent.
void serve_until_close(LoopbackServer& server, const std::string& path, const QByteArray& body,
                       qsizetype size) {
    const std::string sent = body.left(size).toStdString();
    server.http().Get(path, [&server, sent](const httplib::Request& rq, httplib::Response& rs) {
        head_ok(server, rq, rs);
        rs.set_content_provider("application/octet-stream",
                                [sent](size_t offset, httplib::DataSink& sink) {
                                    if (offset == 0)
                                        sink.write(sent.data(), sent.size());
                                    sink.done();
                                    return true;
                                });
    });
}

// Chunked: the last chunk marks the end. With cut, the connection closes before it.
void serve_chunked(LoopbackServer& server, const std::string& path, const QByteArray& body, bool cut) {
    const std::string content = body.toStdString();
    server.http().Get(path, [&server, content, cut](const httplib::Request& rq, httplib::Response& rs) {
        head_ok(server, rq, rs);
        rs.set_chunked_content_provider("application/octet-stream",
                                        [content, cut](size_t offset, httplib::DataSink& sink) {
                                            if (offset > 0) {
                                                if (cut)
                                                    return false;
                                                sink.done();
                                                return true;
                                            }
                                            sink.write(content.data(),
                                                       cut ? content.size() / 2 : content.size());
                                            return true;
                                        });
    });
}

TEST_F(UpdateJobTest, NoProxyDecidesWhetherTheProxyIsUsed) {
    // The server is its own proxy: a proxied request names the whole address.
    app = app_dir + "/knjiznica.so";  // nothing to close or start
    write_file(app, "stara", 0640);
    std::mutex mutex;
    QStringList paths;
    server.http().Get(".*", [&](const httplib::Request& rq, httplib::Response& rs) {
        count_request(server, rq);
        const std::lock_guard<std::mutex> lock(mutex);
        paths << QString::fromStdString(rq.path);
        rs.set_header("Last-Modified", kModified);
        rs.set_content("nova", "application/octet-stream");
    });
    server.start();
    const QString url = server.url("/v/knjiznica.so");
    const QString proxy = QStringLiteral("127.0.0.1:%1").arg(server.port());
    const QString broken = QStringLiteral("127.0.0.1:80x");

    struct Case {
        const char* no_proxy;  // nullptr: not set
        const char* upper;     // NO_PROXY; nullptr: not set
        QString proxy_text;
        QString requested;     // what the server sees; empty: the job fails
    };
    const Case cases[] = {
        {nullptr, nullptr, proxy, url},
        {"127.0.0.1", nullptr, proxy, "/v/knjiznica.so"},
        {"127.0.0.1", nullptr, broken, "/v/knjiznica.so"},  // an exempted host needs no proxy text
        {nullptr, "localhost, 127.0.0.0/8", broken, "/v/knjiznica.so"},
        {"*", nullptr, broken, "/v/knjiznica.so"},
        {"", "127.0.0.1", proxy, "/v/knjiznica.so"},  // an empty no_proxy leaves NO_PROXY, as in libcurl
        {"h.example", "127.0.0.1", proxy, url},       // a no_proxy with a list is read alone
        {"h.example,127.0.0.2", nullptr, proxy, url},
        {"h.example,127.0.0.2", nullptr, broken, {}},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.no_proxy ? c.no_proxy : "-") + " / " +
                                 (c.upper ? c.upper : "-") + " / " + c.proxy_text.toStdString();
        c.no_proxy ? qputenv("no_proxy", c.no_proxy) : qunsetenv("no_proxy");
        c.upper ? qputenv("NO_PROXY", c.upper) : qunsetenv("NO_PROXY");
        view = RecordingView{};
        paths.clear();
        options.proxy_text = c.proxy_text;
        write_file(app, "stara", 0640);

        EXPECT_EQ(run(url), !c.requested.isEmpty()) << name;
        const std::lock_guard<std::mutex> lock(mutex);
        if (c.requested.isEmpty()) {
            EXPECT_EQ(view.errors, QStringList{no_access(url)}) << name;
            EXPECT_TRUE(paths.isEmpty()) << name;
        } else {
            EXPECT_EQ(paths, QStringList({c.requested, c.requested})) << name;  // HEAD and GET
            EXPECT_EQ(read_file(app), "nova") << name;
        }
    }
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
}

TEST_F(UpdateJobTest, AFailedOrIncompleteDownloadLeavesNoPartialFile) {
    server.http().Get("/error/prog", [this](const httplib::Request& rq, httplib::Response& rs) {
        if (!head_ok(server, rq, rs))
            rs.status = 500;
    });
    server.http().Get("/cut/prog", [this](const httplib::Request& rq, httplib::Response& rs) {
        head_ok(server, rq, rs);
        const std::string half = new_program.left(new_program.size() / 2).toStdString();
        rs.set_content_provider(static_cast<size_t>(new_program.size()), "application/octet-stream",
                                [half](size_t offset, size_t, httplib::DataSink& sink) {
                                    if (offset > 0)
                                        return false;  // the connection closes early
                                    sink.write(half.data(), half.size());
                                    return true;
                                });
    });
    server.http().Get("/hang/prog", [this](const httplib::Request& rq, httplib::Response& rs) {
        head_ok(server, rq, rs);
        rs.set_content_provider(static_cast<size_t>(new_program.size()), "application/octet-stream",
                                [this](size_t, size_t, httplib::DataSink&) {
                                    while (!server.stopping())
                                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                    return false;
                                });
    });
    serve_until_close(server, "/until-close-cut/prog", new_program, new_program.size() / 2);
    serve_until_close(server, "/until-close-whole/prog", new_program, new_program.size());
    serve_chunked(server, "/chunked-cut/prog", new_program, true);
    server.http().Get("/no-content/prog", [this](const httplib::Request& rq, httplib::Response& rs) {
        if (!head_ok(server, rq, rs))
            rs.status = 204;
    });
    server.http().Get("/empty/prog", [this](const httplib::Request& rq, httplib::Response& rs) {
        head_ok(server, rq, rs);
        rs.set_content("", "application/octet-stream");
    });
    server.http().Get("/partial/prog", [this](const httplib::Request& rq, httplib::Response& rs) {
        head_ok(server, rq, rs);
        rs.status = 206;
        rs.set_header("Content-Range", "bytes 0-99/" + std::to_string(new_program.size()));
        rs.set_content(new_program.left(100).toStdString(), "application/octet-stream");
    });
    server.start();
    options.stall_timeout_s = 1;

    const char* const paths[] = {
        "/error/prog",         "/cut/prog",         "/hang/prog",  "/until-close-cut/prog",
        // A whole body is refused too: nothing proves it whole.
        "/until-close-whole/prog", "/chunked-cut/prog", "/no-content/prog", "/empty/prog",
        "/partial/prog",
    };
    for (const char* path : paths) {
        view = RecordingView{};
        EXPECT_FALSE(run(server.url(path))) << path;
        EXPECT_EQ(view.errors, QStringList{kDownloadFailed}) << path;
        EXPECT_FALSE(view.download_visible) << path;
        EXPECT_EQ(read_file(app), old_program) << path;
    }
    EXPECT_EQ(server.gets, static_cast<int>(std::size(paths)));
    expect_old_program_kept();
}

TEST_F(UpdateJobTest, AChunkedBodyIsProvenWholeAndAZipByItsOwnChecks) {
    serve_chunked(server, "/chunked/prog", new_program, false);
    const QString zip = make_case_dir() + "/pkg.zip";
    write_zip(zip, {{"prog", new_program}});
    const QByteArray archive = read_file(zip);
    serve_until_close(server, "/whole/pkg.zip", archive, archive.size());
    serve_until_close(server, "/cut/pkg.zip", archive, archive.size() - 40);
    server.start();

    ASSERT_TRUE(run(server.url("/chunked/prog")));
    EXPECT_EQ(read_file(app), new_program);
    EXPECT_EQ(started().section('\n', 0, 0), "version=new");

    // Until the connection closes: the archive's directory and CRCs decide.
    QFile::remove(app);  // the restarted program may still run
    write_file(app, old_program, 0755);
    view = RecordingView{};
    EXPECT_FALSE(run(server.url("/cut/pkg.zip")));
    EXPECT_EQ(view.errors, QStringList{kArchiveFailed});
    EXPECT_EQ(read_file(app), old_program);

    view = RecordingView{};
    EXPECT_TRUE(run(server.url("/whole/pkg.zip")));
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('|').toStdString();
    EXPECT_EQ(read_file(app), new_program);
}

TEST_F(UpdateJobTest, AFullDiskLeavesTheOldProgram) {
    const QByteArray big(4 * 1024 * 1024, 'b');
    server.serve("/v/prog", big);
    server.start();

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool done = run(server.url("/v/prog"));
    ::setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(done);
    EXPECT_EQ(view.errors, QStringList{kDownloadFailed});
    expect_old_program_kept();
}

// Serves the new program slowly, in small pieces, so that the user can cancel.
void serve_slowly(LoopbackServer& server, const QByteArray& body) {
    const std::string content = body.toStdString();
    server.http().Get("/slow/prog", [&server, content](const httplib::Request& rq, httplib::Response& rs) {
        count_request(server, rq);
        rs.set_header("Last-Modified", kModified);
        rs.set_content_provider(content.size(), "application/octet-stream",
                                [&server, content](size_t offset, size_t length, httplib::DataSink& sink) {
                                    if (server.stopping())
                                        return false;
                                    std::this_thread::sleep_for(std::chrono::milliseconds(25));
                                    const size_t piece = std::min<size_t>(length, 4096);
                                    return sink.write(content.data() + offset, piece);
                                });
    });
}

TEST_F(UpdateJobTest, TheUsersYesCancelsTheDownload) {
    serve_slowly(server, new_program);
    server.start();
    bool asked = false;
    view.on_events = [&] {
        if (!asked && job_ && job_->downloading() && !view.progress.empty() && view.progress.back() > 0) {
            asked = true;
            job_->btnCancelClick();
        }
    };

    EXPECT_FALSE(run(server.url("/slow/prog")));
    EXPECT_EQ(view.questions, QStringList{"Ali res želite prekiniti prenos?"});
    EXPECT_EQ(view.errors, QStringList{kDownloadFailed});
    EXPECT_EQ(view.statuses.last(), QString());  // emptied by the cancel
    EXPECT_EQ(view.progress.back(), 0);
    EXPECT_FALSE(view.download_visible);
    expect_old_program_kept();
}

TEST_F(UpdateJobTest, TheUsersNoLetsTheDownloadFinish) {
    serve_slowly(server, new_program);
    server.start();
    view.answer = false;
    bool asked = false;
    view.on_events = [&] {
        if (!asked && job_ && job_->downloading() && !view.progress.empty() && view.progress.back() > 0) {
            asked = true;
            job_->btnCancelClick();
        }
    };

    EXPECT_TRUE(run(server.url("/slow/prog")));
    EXPECT_EQ(view.questions.size(), 1);
    EXPECT_TRUE(view.errors.isEmpty());
    EXPECT_EQ(read_file(app), new_program);
    EXPECT_EQ(started().section('\n', 0, 0), "version=new");
}

}  // namespace
}  // namespace upvane::test

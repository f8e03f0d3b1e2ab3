// The one HTTP request against HTTPS loopback servers with certificates of a test
// authority: verification, redirects, credentials, cut and cancelled bodies, a large
// streamed body; and http_download as its user.
#include "core/net/curl_transfer.h"
#include "core/net/http_request.h"

#include "testsupport/faults/failing_calls.h"
#include "testsupport/https_server.h"
#include "testsupport/raw_answer_server.h"
#include "testsupport/test_certificates.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace zeter {
namespace {

// Sent as a bearer token, as a password and inside a URL; the refusal test searches error texts
// for its middle part, SECRET, so a new value must keep that word.
const char kSecret[] = "tok-SECRET-4711";

// The second number in /proc/self/statm counts resident pages, so it is multiplied by the page
// size. Both counts start at 0, and a file that cannot be read gives 0.
qint64 resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}

// Letters a to w, repeating every 23 bytes. Since 23 shares no factor with a power of two, a lost
// or doubled 64 KiB piece shows: byte 0 is 'a', but byte 65536 is 'j' (65536 % 23 is 9).
char pattern_byte(qint64 i) { return static_cast<char>('a' + i % 23); }

// Two servers share one certificate and differ in their port, which is enough for the request to
// treat them as different hosts. main_ holds the ordinary, redirecting and broken routes; other_
// reports which credentials reached it.
class HttpRequestTest : public ::testing::Test {
protected:
    // Both servers must exist before add_routes(), which registers handlers on each of them, and
    // the routes are in place before either server starts.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ca_ = std::make_unique<test::TestCertificateAuthority>(dir_.path());
        const test::PemPair good = ca_->issue_server("good", {"localhost", "127.0.0.1"});
        main_ = std::make_unique<test::HttpsLoopbackServer>(good);
        other_ = std::make_unique<test::HttpsLoopbackServer>(good);
        add_routes();
        main_->start();
        other_->start();
    }
    // Servers stop here, not in their destructors: mutex_ and released_ are declared after them
    // and so are destroyed first, while a /slow handler could still be using both.
    void TearDown() override {
        {
            // The flag changes under the mutex, so a /slow handler cannot test it, find it false
            // and then miss the wake-up before it begins to wait.
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        // Waiting handlers are woken before the servers stop; one still blocked in /slow would
        // keep its server thread busy.
        released_.notify_all();
        main_->stop();
        other_->stop();
    }

    // The common starting point: it trusts the test authority and carries credentials in two
    // headers, Authorization and Cookie. Tests that need other credentials clear the headers or
    // add user, password or bearer_token.
    HttpRequest request(const QString& path) const {
        HttpRequest r;
        r.url = main_->url(path);
        r.ca_file = ca_->ca_file();
        r.headers = {{"Authorization", QByteArray("Bearer ") + kSecret}, {"Cookie", "session=abc"}};
        r.timeout_seconds = 120;
        return r;
    }

    // Handlers that redirect to a server ask for its port or URL when a request comes in, not when
    // they are registered.
    void add_routes() {
        httplib::Server& s = main_->server();
        // Sends the Authorization value it received back in a response header, so a test sees what
        // the last hop of a redirect chain was given. Without such a header the value is empty.
        s.Get("/hello", [](const httplib::Request& q, httplib::Response& r) {
            r.set_header("X-Seen-Authorization", q.get_header_value("Authorization"));
            r.set_content("hello", "text/plain");
        });
        s.Post("/echo", [](const httplib::Request& q, httplib::Response& r) {
            r.status = 201;
            r.set_content(q.method + ":" + q.body, "text/plain");
        });
        // Same machine and port but plain http, so the scheme is what the client has to object to.
        s.Get("/to-http", [this](const httplib::Request&, httplib::Response& r) {
            r.set_redirect(QStringLiteral("http://localhost:%1/hello").arg(main_->port()).toStdString(), 302);
        });
        s.Get("/to-same", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/hello", 302); });
        s.Get("/to-other", [this](const httplib::Request&, httplib::Response& r) {
            r.set_redirect(other_->url("/who").toStdString(), 302);
        });
        // First leg of a round trip: /back on the other server redirects to /hello here, whose
        // answer shows whether dropped credentials came back.
        s.Get("/to-other-and-back", [this](const httplib::Request&, httplib::Response& r) {
            r.set_redirect(other_->url("/back").toStdString(), 307);
        });
        // Redirects to itself, so the chain ends only when the client's redirect limit is reached.
        s.Get("/loop", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/loop", 301); });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("not here", "text/plain");
        });
        // Announces 100000 bytes but delivers 1000: the provider's second call, at offset 1000,
        // returns false. The client sees the connection close with 99000 bytes outstanding.
        s.Get("/cut", [](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(100000, "application/octet-stream",
                                   [](size_t offset, size_t, httplib::DataSink& sink) {
                                       if (offset > 0) return false;  // closes the connection mid-body
                                       const std::string part(1000, 'x');
                                       sink.write(part.data(), part.size());
                                       return true;
                                   });
        });
        // Announces 1 MiB, sends 4096 bytes and then holds the connection open, so the client has
        // a known amount in hand and a transfer that cannot finish by itself.
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(1 << 20, "application/octet-stream",
                                   [this](size_t offset, size_t, httplib::DataSink& sink) {
                                       if (offset == 0) {
                                           const std::string part(4096, 's');
                                           sink.write(part.data(), part.size());
                                           return true;
                                       }
                                       // The rest never comes until the test ends.
                                       std::unique_lock lock(mutex_);
                                       // The predicate covers spurious wake-ups and also a handler
                                       // that gets here after TearDown() has already set the flag.
                                       released_.wait(lock, [this] { return release_; });
                                       return false;
                                   });
        });
        // The body is computed piece by piece from its offset. The server runs in the test's own
        // process, so a body held whole here would count in resident_bytes() and spoil the memory
        // check.
        s.Get("/big", [](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(kBig, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
                std::string part(64 << 10, '\0');
                // Keeps the last piece within the announced length. 50 MiB is exactly 800 pieces
                // of 64 KiB, so the limit starts to matter once kBig is no multiple of that.
                const size_t n = std::min(part.size(), size_t(kBig) - offset);
                for (size_t i = 0; i < n; ++i) part[i] = pattern_byte(qint64(offset + i));
                return sink.write(part.data(), n);
            });
        });
        httplib::Server& o = other_->server();
        // Puts the credentials it received into the body; "auth=;cookie=" therefore means that
        // neither header arrived.
        o.Get("/who", [](const httplib::Request& q, httplib::Response& r) {
            r.set_content("auth=" + q.get_header_value("Authorization") + ";cookie=" + q.get_header_value("Cookie"),
                          "text/plain");
        });
        o.Get("/back", [this](const httplib::Request&, httplib::Response& r) {
            r.set_redirect(main_->url("/hello").toStdString(), 302);
        });
    }

    // 52428800 bytes, well above the 16 MiB of memory growth the streaming test allows, so a
    // client that buffered the whole body would exceed that bound.
    static constexpr qint64 kBig = qint64(50) << 20;
    // Declared first and so destroyed last: the folder with the certificate files outlives the
    // authority and the servers.
    QTemporaryDir dir_;
    std::unique_ptr<test::TestCertificateAuthority> ca_;
    std::unique_ptr<test::HttpsLoopbackServer> main_;
    std::unique_ptr<test::HttpsLoopbackServer> other_;
    std::mutex mutex_;
    std::condition_variable released_;
    // Guarded by mutex_; set once, in TearDown(), and read by the waiting /slow handlers.
    bool release_ = false;
};

// Separates ok from success(): ok says that an HTTP answer arrived complete, success() also wants
// a 2xx status. A 404 is therefore ok without being a success, and its body is still delivered.
TEST_F(HttpRequestTest, AGoodCertificateGivesStatusHeadersAndBody) {
    HttpResponse r = http_request(request("/hello"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello");
    EXPECT_EQ(r.header("content-type"), "text/plain");
    // The server set this header as X-Seen-Authorization, so the lookup by a lower-case name also
    // shows that header() ignores case.
    EXPECT_EQ(r.header("x-seen-authorization"), QByteArray("Bearer ") + kSecret);
    EXPECT_TRUE(r.success());

    HttpRequest post = request("/echo");
    post.method = "POST";
    post.body = "a=1&b=2";
    r = http_request(post);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, "POST:a=1&b=2");

    r = http_request(request("/missing"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 404);
    EXPECT_FALSE(r.success());
    EXPECT_EQ(r.body, "not here");
}

// Every failure here names its reason, keeps no file and shows none of the credentials.
TEST_F(HttpRequestTest, RefusedConnectionsAndRedirects) {
    // Issued by the trusted authority but for another name, so the name check alone can refuse it.
    // The self-signed certificate below is the reverse: its names fit, but the authority did not
    // sign it.
    test::HttpsLoopbackServer wrong_host(ca_->issue_server("wrong", {"other.invalid"}));
    wrong_host.server().Get("/hello", [](const httplib::Request&, httplib::Response& r) { r.set_content("x", "text/plain"); });
    wrong_host.start();
    test::HttpsLoopbackServer self_signed(ca_->self_signed("self", {"localhost", "127.0.0.1"}));
    self_signed.server().Get("/hello", [](const httplib::Request&, httplib::Response& r) { r.set_content("x", "text/plain"); });
    self_signed.start();

    struct Case {
        const char* name;
        QString url;
        const char* error_part;  // empty: any error
    };
    // An empty url marks the case without a CA file: the loop then asks the good server for /hello
    // with ca_file cleared, and the test authority is unknown to the client. An empty error_part
    // matches any text, since every string contains the empty one.
    const Case cases[] = {
        {"wrong host", wrong_host.url("/hello", "127.0.0.1"), ""},
        {"wrong host by name", wrong_host.url("/hello"), ""},
        {"self-signed", self_signed.url("/hello"), ""},
        {"system authorities only", QString(), ""},
        {"redirect to http", main_->url("/to-http"), "ni https"},
        {"301 loop", main_->url("/loop"), "Preveč preusmeritev"},
        {"cut body", main_->url("/cut"), ""},
        {"user in the URL", QStringLiteral("https://me:%1@localhost:%2/hello").arg(kSecret).arg(main_->port()),
         "uporabniškega imena"},
        {"not http", QStringLiteral("ftp://localhost:%1/hello").arg(main_->port()), "ni veljaven"},
        {"header with a line break", main_->url("/hello"), "Glava"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest q = request("/");
        q.url = c.url.isEmpty() ? main_->url("/hello") : c.url;
        if (c.url.isEmpty()) q.ca_file.clear();
        // Sent as it stands, the value would end its own line and add a second header, X-Injected,
        // to the request.
        if (QByteArray(c.name) == "header with a line break") q.headers.push_back({"X-A", "b\r\nX-Injected: 1"});
        // User and password come on top of the Authorization and Cookie headers, so each error
        // text is checked with all of these credentials in play.
        q.user = "user";
        q.password = kSecret;
        q.output_file = dir_.path() + "/out.bin";
        const HttpResponse r = http_request(q);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.error_part))) << r.error.toStdString();
        EXPECT_FALSE(r.error.contains("SECRET")) << r.error.toStdString();
        EXPECT_FALSE(r.error.contains("session")) << r.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(q.output_file));
        // The pattern also finds temporary files whose names begin with the target's; hidden ones
        // are included because a plain listing skips them.
        EXPECT_TRUE(QDir(dir_.path()).entryList({"out.bin*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

// Credentials come from headers and from user and password alike, and both kinds must stop at a
// change of host.
TEST_F(HttpRequestTest, CredentialsStayWithTheirHost) {
    // Another host (here another port): the redirect is followed without the credentials.
    HttpRequest q = request("/to-other");
    q.user = "user";
    q.password = kSecret;
    HttpResponse r = http_request(q);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "auth=;cookie=");
    // final_url is the address that gave the answer after redirects, not the one first asked for.
    EXPECT_EQ(r.final_url, other_->url("/who"));

    // The same host keeps them.
    r = http_request(request("/to-same"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.header("x-seen-authorization"), QByteArray("Bearer ") + kSecret);

    // Once dropped they do not come back when the chain returns to the first host.
    r = http_request(request("/to-other-and-back"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.body, "hello");
    EXPECT_EQ(r.header("x-seen-authorization"), "");

    // Without redirects the redirect itself is the answer.
    q = request("/to-other");
    // With no redirects allowed a 302 is an ordinary answer: ok stays true and the Location header
    // is there to read. This differs from running past a limit, as /loop does, which is an error.
    q.max_redirects = 0;
    r = http_request(q);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.header("location"), other_->url("/who").toUtf8());
}

TEST_F(HttpRequestTest, BearerTokensGoThroughLibcurlAndStayWithTheirHost) {
    HttpRequest q = request("/hello");
    // Without the prepared Authorization header, what the server reports can come from
    // bearer_token alone.
    q.headers.clear();
    q.bearer_token = "at+/=";
    HttpResponse r = http_request(q);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.header("x-seen-authorization"), "Bearer at+/=");
    EXPECT_EQ(r.status_text, "OK");

    // The same request is reused with a new address, so the token is still set when the redirect
    // leaves for the other server.
    q.url = main_->url("/to-other");
    r = http_request(q);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.body, "auth=;cookie=");

    q.url = main_->url("/missing");
    r = http_request(q);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.status_text, "Not Found");
}

// A token over plain http is refused for a distant host, and is_loopback_host() decides what
// counts as this computer. It has to accept odd spellings of loopback addresses without accepting
// names that merely contain one.
TEST_F(HttpRequestTest, PlainHttpOnlyToThisComputerAndQueriesEncoded) {
    HttpRequest q;
    q.url = "http://example.com/x";
    q.bearer_token = kSecret;
    HttpResponse r = http_request(q);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("localhost")) << r.error.toStdString();
    for (const char* host : {"localhost", "127.0.0.1", "127.1.2.3", "::1", "a.localhost", "127.1", "0x7f.0.0.1",
                             "2130706433", "::ffff:127.0.0.1", "0:0:0:0:0:0:0:1", "::1%lo", "LocalHost"})
        EXPECT_TRUE(is_loopback_host(host)) << host;
    for (const char* host : {"example.com", "10.0.0.1", "localhost.example.com", "128.0.0.1", "", "::", "::ffff:10.0.0.1",
                             "127.0.0.1 example.com", "127.0.0.1.example.com", "[::1]", "1.2.3.4%lo"})
        EXPECT_FALSE(is_loopback_host(host)) << host;
    EXPECT_FALSE(is_loopback_host(QString::fromLatin1("127.0.0.1\0.example.com", 22)));

    // Names and values are both encoded: a space becomes %20 and not +, and a literal + becomes
    // %2B, so a server that reads + as a space still gets the right value.
    EXPECT_EQ(url_with_query("https://h/p", {{"id", "a+b/c=="}, {"x y", "&=%"}}),
              "https://h/p?id=a%2Bb%2Fc%3D%3D&x%20y=%26%3D%25");
    // An address that already has a query is continued with & instead of a second ?, and the
    // letter is encoded from its two UTF-8 bytes, C4 and 8D.
    EXPECT_EQ(url_with_query("https://h/p?a=1", {{"b", QString::fromUtf8("č")}}), "https://h/p?a=1&b=%C4%8D");
    EXPECT_EQ(url_with_query("https://h/p", {}), "https://h/p");
}

// Returning false from the progress function ends the transfer as cancelled, a state apart from
// other failures, and the part already received does not become a file.
TEST_F(HttpRequestTest, ASlowBodyIsCancelledByItsProgressFunction) {
    HttpRequest q = request("/slow");
    q.output_file = dir_.path() + "/slow.bin";
    std::atomic<qint64> seen_total{0};
    q.progress = [&](qint64 received, qint64 total) {
        seen_total = total;
        return received == 0;  // stops once the first part arrived
    };
    const HttpResponse r = http_request(q);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    // Exactly the first part: the server sends nothing more until TearDown(), so the count does
    // not depend on timing.
    EXPECT_EQ(r.received, 4096);
    EXPECT_EQ(seen_total.load(), 1 << 20);
    EXPECT_FALSE(QFileInfo::exists(q.output_file));
}

TEST_F(HttpRequestTest, FiftyMebibytesStreamIntoAFileWithFlatMemory) {
    HttpRequest q = request("/big");
    q.output_file = dir_.path() + "/big.bin";
    // The download has to replace an existing file, so the size and content checked below cannot
    // come from the old text.
    QFile old(q.output_file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the earlier version");
    old.close();
    // Measured before the request, so everything the transfer allocates counts as growth. The peak
    // is sampled inside the progress function, while data is still flowing.
    const qint64 start = resident_bytes();
    qint64 peak = start;
    qint64 last = 0;
    int calls = 0;
    bool monotonic = true;
    q.progress = [&](qint64 received, qint64) {
        peak = std::max(peak, resident_bytes());
        if (received < last) monotonic = false;
        last = received;
        ++calls;
        return true;
    };
    const HttpResponse r = http_request(q);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_EQ(r.received, kBig);
    EXPECT_TRUE(monotonic);
    EXPECT_GT(calls, 2);
    // AddressSanitizer holds freed blocks back and ThreadSanitizer's shadow memory grows with
    // every block touched, so resident size tells nothing under either.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(peak - start, qint64(16) << 20) << "resident memory grew by " << (peak - start) << " bytes";
#endif

    QFile f(q.output_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_EQ(f.size(), kBig);
    qint64 pos = 0;
    bool same = true;
    // Compares in 1 MiB parts to keep this check small in memory too. pos is the file offset of
    // the current part, and pattern_byte() gives the expected byte at each offset.
    while (!f.atEnd() && same) {
        const QByteArray part = f.read(1 << 20);
        for (qsizetype i = 0; i < part.size(); ++i)
            if (part[i] != pattern_byte(pos + i)) {
                same = false;
                break;
            }
        // Added after a mismatch as well, so the reported position is the end of the part that
        // differs: a difference at byte 10 is reported as 1048576.
        pos += part.size();
    }
    EXPECT_TRUE(same) << "differs near byte " << pos;
}

// With an error status the body goes to r.body even though an output file was asked for, so a
// caller can read the server's message while the file keeps its content.
TEST_F(HttpRequestTest, AnErrorStatusLeavesTheEarlierFileInPlace) {
    const QString path = dir_.path() + "/kept.bin";
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier");
    old.close();
    HttpRequest q = request("/missing");
    q.output_file = path;
    const HttpResponse r = http_request(q);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "not here");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "earlier");
}

// Synced or a scratch file: the body takes the file's place only when it arrived whole
// with a 2xx status, and no temporary file stays beside it.
TEST_F(HttpRequestTest, AnOutputFileIsReplacedOnlyByAWholeBody) {
    struct Case {
        const char* name;
        const char* path;
        QByteArray expected;  // the file afterwards
    };
    const Case cases[] = {
        {"whole", "/hello", "hello"},
        {"error status", "/missing", "earlier"},
        {"cut body", "/cut", "earlier"},
    };
    // Both ways of writing the file must give the same outcome; sync_output_file chooses between
    // them.
    for (const bool sync : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (sync ? ", synced" : ", scratch"));
            // Each case starts in an emptied folder, so a file left by one case cannot be counted
            // against the next.
            QDir(dir_.path() + "/out").removeRecursively();
            ASSERT_TRUE(QDir().mkpath(dir_.path() + "/out"));
            const QString path = dir_.path() + "/out/file.bin";
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("earlier");
            old.close();
            HttpRequest q = request(c.path);
            q.output_file = path;
            q.sync_output_file = sync;
            // The result is ignored on purpose: the promise under test is the state of the file
            // and its folder, whatever the request reports.
            http_request(q);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), c.expected);
            EXPECT_EQ(QDir(dir_.path() + "/out").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{"file.bin"});
        }
}

// A whole body that cannot take the file's name (a flush or a rename that fails) is a
// failed request: the earlier file stays and no temporary file is left beside it.
TEST_F(HttpRequestTest, AnOutputFileThatCannotBePutInPlaceIsAFailure) {
    // fail_flush picks which step fails. The scratch file has just the rename case, since it is
    // written without the flush to disk.
    struct Case {
        const char* name;
        bool sync;
        bool fail_flush;
    } cases[] = {{"synced, flush", true, true}, {"synced, rename", true, false}, {"scratch, rename", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir_.path() + "/out").removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_.path() + "/out"));
        const QString path = dir_.path() + "/out/file.bin";
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier");
        old.close();
        HttpRequest q = request("/hello");
        q.output_file = path;
        q.sync_output_file = c.sync;
        // Created after the earlier file has been written, so the injected failures do not touch
        // the preparation. It lives until the end of the loop body, and each case gets a fresh
        // one.
        test::FailingCalls calls;
        if (c.fail_flush) {
            calls.fail_sync("*", EIO);
        } else {
            calls.fail_rename("file.bin", EIO);
        }
        const HttpResponse r = http_request(q);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.startsWith("Datoteke " + path + " ni mogoče zapisati")) << r.error.toStdString();
        // Proves that the injected failure was really reached; without this, a request failing for
        // another reason could pass the test.
        EXPECT_GT(calls.failures(), 0);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "earlier");
        EXPECT_EQ(QDir(dir_.path() + "/out").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"file.bin"});
    }
}

// A body sink gets the body of a 2xx answer in order and nothing else; an error answer
// stays in memory as for a file; the sink's refusal stops the transfer at once.
TEST_F(HttpRequestTest, ABodySinkGetsOnlyASuccessfulBody) {
    QByteArray got;
    HttpRequest q = request("/to-same");
    q.body_sink = [&](const char* data, qint64 size) {
        got.append(data, size);
        return true;
    };
    HttpResponse r = http_request(q);
    EXPECT_TRUE(r.success()) << r.error.toStdString();
    EXPECT_EQ(got, "hello") << "the redirect's body is not the sink's";
    EXPECT_TRUE(r.body.isEmpty());

    // Cleared because the sink appends: "hello" from the first request would otherwise hide
    // whether the 404 body reached it.
    got.clear();
    q.url = main_->url("/missing");
    r = http_request(q);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "not here");
    EXPECT_TRUE(got.isEmpty());

    qint64 seen = 0;
    q.url = main_->url("/big");
    // Refuses with the call that brings the count to 1 MiB or more. That call's bytes are already
    // counted, so seen may end above the limit.
    q.body_sink = [&](const char*, qint64 size) {
        seen += size;
        return seen < (1 << 20);
    };
    r = http_request(q);
    EXPECT_FALSE(r.ok);
    // A refusing sink and a cancelling progress function both end the transfer early, and the two
    // flags let a caller tell them apart.
    EXPECT_TRUE(r.stopped_by_sink);
    EXPECT_FALSE(r.cancelled);
    // The half MiB of slack is for the piece that crossed the limit; a transfer that ran on would
    // soon pass 1.5 MiB of the 50.
    EXPECT_LT(seen, (1 << 20) + (1 << 19)) << "nothing more after the refusal";
}

TEST_F(HttpRequestTest, AMemoryBodyIsCapped) {
    HttpRequest q = request("/big");
    // With neither a file nor a sink the body collects in memory, where this limit applies. The
    // error text names it in bytes: 1 << 20 is 1048576.
    q.max_body_bytes = 1 << 20;
    const HttpResponse r = http_request(q);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("1048576")) << r.error.toStdString();
}

// http_download is a user of the request: plain http works, an error status fails, and a
// redirect to http is refused.
TEST(HttpDownload, GoesThroughTheRequest) {
    httplib::Server plain;
    plain.Get("/a", [](const httplib::Request&, httplib::Response& r) { r.set_content("plain", "text/plain"); });
    plain.Get("/gone", [](const httplib::Request&, httplib::Response& r) { r.status = 410; });
    plain.Get("/again", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/a", 302); });
    // Binding comes before the thread starts, so the port is known and the base address can be
    // built without waiting on the other thread.
    const int port = plain.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread thread([&] { plain.listen_after_bind(); });
    while (!plain.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QByteArray body;
    TransferResult t = http_download(base + "/a", 30, &body);
    EXPECT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(body, "plain");
    t = http_download(base + "/gone", 30, &body);
    EXPECT_FALSE(t.ok);
    EXPECT_TRUE(t.error.contains("410")) << t.error.toStdString();
    // Even a request that began with plain http to loopback may not be redirected to plain http,
    // although the target is the same server.
    t = http_download(base + "/again", 30, &body);
    EXPECT_FALSE(t.ok);
    EXPECT_TRUE(t.error.contains("ni https")) << t.error.toStdString();
    // listen_after_bind() returns only once the server is stopped, so joining first would wait
    // forever.
    plain.stop();
    thread.join();
}

// Status lines that libcurl reads otherwise than a strict parser: whatever status the
// transfer takes from them, a body reaches the file or the sink whole with a 2xx status,
// and otherwise the earlier file stays; never an empty file with ok and 200.
TEST(HttpRawAnswers, TheStatusIsTheTransfersOwn) {
    // A mix of regular and malformed lines: doubled spaces, odd letter case, a missing reason, a
    // four-digit status. The test fixes no status for them, just that status, body and file agree
    // with each other.
    const char* lines[] = {
        "HTTP/1.1 200 OK",  "HTTP/1.1  200 OK",       "HTTp/1.0 200 OK", "http/1.1 200 OK",
        "HTTP/x.0 1200 OK", "HTTP/1.1 404 Not Found", "HTTP/1.1 200",    "HTTP/1.0 204 No Content",
    };
    const QByteArray body = "hello body";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::RawAnswerServer server;
    for (const char* line : lines)
        for (const bool with_length : {true, false}) {
            SCOPED_TRACE(std::string(line) + (with_length ? ", with a length" : ", to the close"));
            QByteArray answer = QByteArray(line) + "\r\nContent-Type: text/plain\r\n";
            // Without a length the body runs until the connection closes, a second way for the
            // client to learn where it ends.
            if (with_length) answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
            server.set_answer(answer + "\r\n" + body);
            const QString path = dir.filePath("file.bin");
            for (const int mode : {0, 1, 2, 3}) {  // synced file, scratch file, sink, memory
                SCOPED_TRACE(mode);
                // Written again for each mode, because a successful file mode before it has
                // replaced the content.
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("earlier");
                old.close();
                HttpRequest q;
                q.url = server.url("/x");
                q.timeout_seconds = 60;
                // Declared outside the branch because the sink keeps a reference to it and is
                // called later, inside http_request().
                QByteArray sunk;
                if (mode < 2) {
                    q.output_file = path;
                    q.sync_output_file = mode == 0;
                } else if (mode == 2) {
                    q.body_sink = [&](const char* data, qint64 size) {
                        sunk.append(data, size);
                        return true;
                    };
                }
                const HttpResponse r = http_request(q);
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                const QByteArray file = f.readAll();
                if (!r.success()) {
                    EXPECT_EQ(file, "earlier");
                    EXPECT_TRUE(sunk.isEmpty());
                    continue;
                }
                // HTTP allows no body with a 204, so the bytes the server still sends after the
                // header section must not be delivered.
                const QByteArray expected = r.status == 204 ? QByteArray() : body;
                // Looks where the mode should have put the body: modes 0 and 1 in the file, 2 in
                // the sink, 3 in r.body.
                const QByteArray& got = mode < 2 ? file : mode == 2 ? sunk : r.body;
                EXPECT_EQ(got, expected) << "status " << r.status;
                EXPECT_EQ(r.received, expected.size());
            }
        }
}

// Trailers after a chunked body stay apart from the header section: a 302 without a
// Location whose trailer names one is returned as it is, not followed.
TEST(HttpRawAnswers, TrailersAreNoHeaders) {
    test::RawAnswerServer server;
    const QByteArray elsewhere = server.url("/elsewhere").toLatin1();
    const struct {
        const char* status;
        QByteArray chunks;
    } answers[] = {
        {"HTTP/1.1 302 Found", "5\r\nmoved\r\n"},
        {"HTTP/1.1 302 Found", ""},  // no body bytes before the trailers
        {"HTTP/1.1 200 OK", "5\r\nhello\r\n"},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(std::string(a.status) + (a.chunks.isEmpty() ? ", no body" : ", a body"));
        // The chunk of size 0 ends the body; the lines between it and the last empty line are
        // trailers. With empty chunks that end marker follows the header section directly.
        server.set_answer(QByteArray(a.status) + "\r\nTransfer-Encoding: chunked\r\nX-Head: 1\r\n\r\n" + a.chunks +
                          "0\r\nLocation: " + elsewhere + "\r\nX-Tail: 2\r\n\r\n");
        HttpRequest q;
        q.url = server.url("/x");
        q.timeout_seconds = 60;
        const HttpResponse r = http_request(q);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.status, QByteArray(a.status).contains("302") ? 302 : 200);
        EXPECT_EQ(r.final_url, q.url) << "not followed";
        EXPECT_EQ(r.header("x-head"), "1");
        EXPECT_TRUE(r.header("location").isEmpty());
        EXPECT_TRUE(r.header("x-tail").isEmpty());
        // The trailers are not lost: they are kept in their own list, in the order sent and with
        // their names as written.
        EXPECT_EQ(r.trailers, (HttpHeaders{{"Location", elsewhere}, {"X-Tail", "2"}}));
        // Skips the chunk's size line, "5" and its line break (3 bytes), and takes the 5 bytes of
        // data: "5\r\nhello\r\n" gives "hello".
        EXPECT_EQ(r.body, a.chunks.isEmpty() ? QByteArray() : a.chunks.mid(3, 5));
    }
}

}  // namespace
}  // namespace zeter

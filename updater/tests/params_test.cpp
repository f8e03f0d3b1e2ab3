// Command line, address rules and proxy texts of the updater.
#include "updater/params.h"
#include "updater/proxy.h"
#include "updater/url.h"

#include "job_fixture.h"

#include <QDir>

#include <gtest/gtest.h>

namespace upvane {
namespace {

const QString kUrl = QStringLiteral("-Url=https://h.example/dl/prog.zip");

TEST(ProcessParamStr, ReadsEveryKeyAndDerivesTheNames) {
    const auto p = ProcessParamStr({QStringLiteral("-App=  /opt/suite/gk.exe "), QStringLiteral("ignored"),
                                    QStringLiteral("-Cap=Glavna knjiga"), kUrl,
                                    QStringLiteral("-Aut=-firma=3 \"a b\"")});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->App, "/opt/suite/gk.exe");
    EXPECT_EQ(p->Cap, "Glavna knjiga");
    EXPECT_EQ(p->Url, "https://h.example/dl/prog.zip");
    EXPECT_EQ(p->Aut, "-firma=3 \"a b\"");
    EXPECT_EQ(p->AppDir, "/opt/suite");
    EXPECT_EQ(p->AppFileName, "gk.exe");
    EXPECT_EQ(p->UrlFileName, "prog.zip");
    EXPECT_TRUE(p->UnZipp);
}

TEST(ProcessParamStr, TheLastKeyCounts) {
    const auto p = ProcessParamStr({QStringLiteral("-App=/a/first"), QStringLiteral("-Cap=c"), kUrl,
                                    QStringLiteral("-App=/b/second")});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->App, "/b/second");
    EXPECT_EQ(p->AppDir, "/b");
}

TEST(ProcessParamStr, ARelativeProgramIsTakenFromTheCurrentFolder) {
    const auto p = ProcessParamStr({QStringLiteral("-App=bin/prog"), QStringLiteral("-Cap=c"), kUrl});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->App, QDir::currentPath() + "/bin/prog");
    EXPECT_EQ(p->AppFileName, "prog");
}

TEST(ProcessParamStr, RefusesMissingEmptyOrMisspeltKeys) {
    const QString app = QStringLiteral("-App=/opt/prog");
    const QString cap = QStringLiteral("-Cap=Prog");
    const std::vector<QStringList> refused = {
        {},
        {QStringLiteral("-app=/opt/prog"), cap, kUrl},          // keys are case-sensitive
        {app, QStringLiteral("-CAP=Prog"), kUrl},
        {QStringLiteral(" -App=/opt/prog"), cap, kUrl},          // the key starts the argument
        {cap, kUrl},
        {app, kUrl},
        {app, cap},
        {QStringLiteral("-App=   "), cap, kUrl},
        {app, QStringLiteral("-Cap="), kUrl},
        {app, cap, QStringLiteral("-Url=")},
        {QStringLiteral("-App=/opt/"), cap, kUrl},               // no program file name
        {app, cap, QStringLiteral("-Url=https://h.example/dl/")},  // no file name to download
        {app, cap, QStringLiteral("-Url=https://h.example/dl/..")},
    };
    for (const QStringList& arguments : refused)
        EXPECT_FALSE(ProcessParamStr(arguments)) << arguments.join(' ').toStdString();
}

TEST(ProcessParamStr, UnpacksOnlyAZipOfAnotherName) {
    struct Case {
        const char* app;
        const char* url;
        bool unzip;
    };
    const Case cases[] = {
        {"/o/prog", "https://h/v/prog.zip", true},
        {"/o/prog", "https://h/v/PROG.ZIP?x=1", true},
        {"/o/prog.zip", "https://h/v/PROG.zip", false},   // the program itself, case ignored
        {"/o/prog", "https://h/v/prog", false},
        {"/o/prog", "https://h/v/notes.txt", false},
        {"/o/prog", "https://h/v/prog.zip.txt", false},
    };
    for (const Case& c : cases) {
        const auto p = ProcessParamStr({QStringLiteral("-App=") + c.app, QStringLiteral("-Cap=c"),
                                        QStringLiteral("-Url=") + c.url});
        ASSERT_TRUE(p) << c.url;
        EXPECT_EQ(p->UnZipp, c.unzip) << c.app << " " << c.url;
    }
}

TEST(UrlFileName, StripsQueryAndFragmentAndDecodes) {
    const std::pair<const char*, const char*> accepted[] = {
        {"https://h/dl/prog.zip", "prog.zip"},
        {"https://h/dl/prog.zip?token=a/b", "prog.zip"},
        {"https://h/dl/prog.zip#part/2", "prog.zip"},
        {"https://h/dl/moj%20program.zip", "moj program.zip"},
        {"https://h/dl/%C4%8Drke.zip", "črke.zip"},
        {"https://user:pw@h:8443/a/b/c", "c"},
    };
    for (const auto& [url, name] : accepted)
        EXPECT_EQ(url_file_name(QString::fromUtf8(url)), QString::fromUtf8(name)) << url;

    const char* refused[] = {
        "https://h",        "https://h/",         "https://h/dl/?prog.zip", "https://h/dl/.",
        "https://h/dl/%2e%2e", "https://h/dl/..%2Fprog", "https://h/dl/a%5Cb", "https://h/dl/a\\b",
        "https://h/dl/a%0Ab",  "https://h/dl/a%00b",  "https://h/dl/%FF%FE",
    };
    for (const char* url : refused)
        EXPECT_FALSE(url_file_name(QString::fromUtf8(url))) << url;
}

TEST(Url, CredentialsNeverShowAndOnlySafeAddressesPass) {
    const std::pair<const char*, const char*> shown[] = {
        {"https://ana:skrito@h.example/a/p.zip", "https://h.example/a/p.zip"},
        {"https://h.example/a/p.zip", "https://h.example/a/p.zip"},
        {"ana:skrito@h.example/a/p.zip", "h.example/a/p.zip"},  // no scheme
        {"ana:skrito@h.example/p.zip?r=https://x", "h.example/p.zip?r=https://x"},
        {"https://ana:sk/rito@h.example/p.zip", "https://h.example/p.zip"},
        {"https://ana:sk?rito@h.example/p.zip", "https://h.example/p.zip"},
        {"https://ana:sk#rito@h.example/p.zip", "https://h.example/p.zip"},
        {"https://ana:sk@rito@h.example/p.zip", "https://h.example/p.zip"},
        // Password or path? The message cannot know, so it shows neither.
        {"https://ana@h.example/a@b", "https://b"},
    };
    for (const auto& [url, message] : shown)
        EXPECT_EQ(without_credentials(url), message) << url;

    const std::pair<const char*, bool> cases[] = {
        {"https://h.example/p", true},       {"HTTPS://h.example/p", true},
        {"http://127.0.0.1:8080/p", true},   {"http://127.5.0.1/p", true},
        {"http://localhost/p", true},        {"http://[::1]:80/p", true},
        {"http://h.example/p", false},       {"http://127.0.0.1.h.example/p", false},
        {"http://ana@10.0.0.1/p", false},    {"http://h.example@127.0.0.1/p", true},
        {"ftp://127.0.0.1/p", false},        {"file:///opt/p", false},
        {"h.example/p", false},              {"https:///p", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(is_allowed_address(url), allowed) << url;
}

TEST(ProxyText, IsCutByTheHttpPartHostAndWholeNumberPort) {
    using Kind = ProxySetting::Kind;
    struct Case {
        const char* text;
        Kind kind;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"ftp=a:21;http=b:80", Kind::proxy, "b", 80},
        {"b:80", Kind::proxy, "b", 80},
        {"http=b:80;https=c:443", Kind::proxy, "b", 80},
        {"http://proxy.example:3128/", Kind::proxy, "proxy.example", 3128},
        {"http://ana:skrito@proxy.example:3128", Kind::proxy, "proxy.example", 3128},
        {"", Kind::none, "", 0},
        {"b", Kind::none, "", 0},
        {"ftp=a;http=b", Kind::none, "", 0},
        {"b:8o", Kind::invalid, "", 0},
        {"b:", Kind::invalid, "", 0},
        {"b:-1", Kind::invalid, "", 0},
        {"b:70000", Kind::invalid, "", 0},
        {":80", Kind::invalid, "", 0},
    };
    for (const Case& c : cases) {
        const ProxySetting setting = parse_proxy_text(c.text);
        EXPECT_EQ(setting.kind, c.kind) << c.text;
        if (c.kind == Kind::proxy) {
            EXPECT_EQ(setting.proxy.host, c.host) << c.text;
            EXPECT_EQ(setting.proxy.port, c.port) << c.text;
        }
    }
}

TEST(ProxyText, ComesFromTheVariableOfTheScheme) {
    qputenv("http_proxy", "plain:80");
    qputenv("https_proxy", "secure:443");
    EXPECT_EQ(proxy_text_from_environment("http://127.0.0.1/p"), "plain:80");
    EXPECT_EQ(proxy_text_from_environment("https://h/p"), "secure:443");
    qunsetenv("https_proxy");
    qputenv("HTTPS_PROXY", "upper:8443");
    EXPECT_EQ(proxy_text_from_environment("https://h/p"), "upper:8443");
}

TEST(ProxyText, NoProxyExemptsHostsAsCurlReadsIt) {
    qunsetenv("NO_PROXY");
    struct Case {
        const char* no_proxy;
        const char* url;
        bool exempted;
    };
    const Case cases[] = {
        {"*", "https://h.example/p", true},
        {"h.example", "https://h.example/p", true},
        {"h.example", "https://www.H.Example/p", true},  // subdomains, case ignored
        {"h.example", "https://noth.example/p", false},
        {"h.example", "https://h.example.org/p", false},
        {".h.example", "https://h.example/p", true},
        {"H.EXAMPLE.", "https://h.example./p", true},
        {"a.example, b.example", "https://b.example/p", true},
        {"a.example b.example", "https://b.example/p", true},
        {"a.example", "https://b.example/p", false},
        {"10.0.0.0/8", "https://10.1.2.3:8443/p", true},
        {"10.0.0.0/8", "https://11.0.0.1/p", false},
        {"10.1.2.3", "https://10.1.2.3/p", true},
        {"10.1.2.3", "https://10.1.2.4/p", false},
        {"127.0.0.1", "http://localhost/p", false},  // no name lookups
        {"localhost", "http://127.0.0.1/p", false},
        {"::1", "http://[::1]:80/p", true},
        {"[fe80::]/10", "https://[fe80::1]/p", true},
        {"10.0.0.0/8", "https://[::ffff:0a00:1]/p", false},
        {"*.example", "https://h.example/p", false},  // "*" alone only
        {"", "https://h.example/p", false},
        // libcurl's reading where another would differ: only blanks and commas part entries,
        // an IPv4 entry is four plain numbers, "/bits" is atoi's and above 32 matches nothing,
        // an IPv4 entry of 128 bytes or more matches nothing.
        {"a.example\nb.example", "https://b.example/p", false},
        {"b.example\n", "https://b.example/p", false},
        {"a.example\t, ,,b.example", "https://b.example/p", true},
        {"10.7.0/8", "https://10.20.30.4/p", false},
        {"10.01.2.3", "https://10.1.2.3/p", false},
        {"10.0.0.0/8x", "https://10.1.2.3/p", true},
        {"10.0.0.0/33", "https://10.1.2.3/p", false},
        {"10.0.0.0/4294967304", "https://10.1.2.3/p", true},
        {"10.0.0.0/0", "https://10.1.2.3/p", false},
        {"10.0.0.0/0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000008",  // 128 bytes
         "https://10.1.2.3/p", false},
        {"h.example..", "https://h.example/p", false},
        {"..h.example", "https://h.example/p", false},
    };
    for (const Case& c : cases) {
        qputenv("no_proxy", c.no_proxy);
        EXPECT_EQ(proxy_exempted(c.url), c.exempted) << c.no_proxy << " " << c.url;
    }

    // NO_PROXY counts while no_proxy is not set or empty (libcurl takes an empty
    // variable for one not set); a no_proxy with a list is read alone.
    qputenv("NO_PROXY", "h.example");
    qputenv("no_proxy", "");
    EXPECT_TRUE(proxy_exempted("https://h.example/p"));
    qputenv("no_proxy", "a.example");
    EXPECT_FALSE(proxy_exempted("https://h.example/p"));
    qunsetenv("no_proxy");
    EXPECT_TRUE(proxy_exempted("https://h.example/p"));
    qunsetenv("NO_PROXY");
    EXPECT_FALSE(proxy_exempted("https://h.example/p"));
}

TEST(IsProgram, ExeInAnyCaseOrAnExecutableFile) {
    const QString root = test::make_case_dir();
    test::write_file(root + "/tool", "#!/bin/sh\n", 0755);
    test::write_file(root + "/data.so", "x", 0644);
    test::write_file(root + "/OLD.EXE", "x", 0644);
    QDir(root).mkdir("folder");
    const std::pair<QString, bool> cases[] = {
        {root + "/tool", true},         {root + "/OLD.EXE", true},
        {root + "/missing.Exe", true},  {root + "/data.so", false},
        {root + "/missing", false},     {root + "/folder", false},
    };
    for (const auto& [path, program] : cases)
        EXPECT_EQ(is_program(path), program) << path.toStdString();
}

}  // namespace
}  // namespace upvane

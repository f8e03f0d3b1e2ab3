#pragma once
// A loopback fake of the cloud platform's REST interface over HTTPS with a certificate of
// the test authority: it records every request and answers each "METHOD path" with what
// the test set (200 and "{}" by default; the login answers a token).

#include "testsupport/https_server.h"
#include "testsupport/test_certificates.h"

#include <QByteArray>
#include <QMap>
#include <QTemporaryDir>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zeter::cloud {

// The password the tests log in to the fake with.
inline constexpr char kLoginPassword[] = "geslo-SECRET-9";

struct RecordedRequest {
    std::string method;
    std::string path;                               // without the base folder
    std::multimap<std::string, std::string> query;  // decoded
    std::string body;
    std::string content_type;
    std::vector<std::string> authorization;          // every Authorization header sent

    nlohmann::json json() const { return nlohmann::json::parse(body); }
};

struct FakeAnswer {
    int status = 200;
    std::string body = "{}";
    std::string location;  // a redirect's target
};

class FakeCloud {
public:
    // self_signed: a certificate the authority did not issue (clients must refuse it).
    explicit FakeCloud(bool self_signed = false);
    ~FakeCloud();

    // Base address of the API ("https://localhost:port/api").
    QString base() const;
    const QString& ca_file() const { return ca_->ca_file(); }
    test::HttpsLoopbackServer& server() { return *server_; }

    // The answer to "METHOD path" (path below the base, e.g. "SkupniSifranti/partner").
    void answer(const std::string& method, const std::string& path, int status, const std::string& body,
                const std::string& location = {});
    // Answers before the fixed ones: a request the function answers (by its query or
    // body) gets that answer. Set before the first request.
    void respond(std::function<std::optional<FakeAnswer>(const RecordedRequest&)> responder);
    std::vector<RecordedRequest> requests() const;
    // The requests other than the login.
    std::vector<RecordedRequest> calls() const;
    void clear();

private:
    void handle(const std::string& method, const void* request, void* response);

    QTemporaryDir dir_;
    std::unique_ptr<test::TestCertificateAuthority> ca_;
    std::unique_ptr<test::HttpsLoopbackServer> server_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, FakeAnswer> answers_;
    std::function<std::optional<FakeAnswer>(const RecordedRequest&)> responder_;
};

}  // namespace zeter::cloud

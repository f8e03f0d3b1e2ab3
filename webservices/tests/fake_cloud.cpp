/*
 * Serves canned answers over an HTTPS loopback server and records what arrives. Catch-all routes
 * for four HTTP methods lead to handle(), which stores the request and then picks the answer.
 * Server threads run it while the test thread reads or changes the same state, so once the server
 * has started that state is used under one mutex.
 */
#include "webservices/tests/fake_cloud.h"

#include <httplib.h>

namespace zeter::cloud {

namespace {
const std::string kCloudApiBase = "/api/";
}

FakeCloud::FakeCloud(bool self_signed) {
    ca_ = std::make_unique<test::TestCertificateAuthority>(dir_.path());
    const test::PemPair pem = self_signed ? ca_->self_signed("cloud", {"localhost", "127.0.0.1"})
                                          : ca_->issue_server("cloud", {"localhost", "127.0.0.1"});
    server_ = std::make_unique<test::HttpsLoopbackServer>(pem);
    answers_["POST Avtentikacija"] = {200, R"({"apiKey":"tok-1"})"};
    httplib::Server& s = server_->server();
    const auto route = [this](const std::string& method) {
        // The handler outlives this call, so method is captured by copy.
        return [this, method](const httplib::Request& q, httplib::Response& r) { handle(method, &q, &r); };
    };
    s.Get(".*", route("GET"));
    s.Post(".*", route("POST"));
    s.Put(".*", route("PUT"));
    s.Delete(".*", route("DELETE"));
    server_->start();
}

// Handlers use the mutex and the records, which are declared after server_ and so destroyed before
// it; the server has to stop first.
FakeCloud::~FakeCloud() { server_->stop(); }

QString FakeCloud::base() const { return server_->url(QStringLiteral("/api")); }

void FakeCloud::answer(const std::string& method, const std::string& path, int status, const std::string& body,
                       const std::string& location) {
    std::lock_guard lock(mutex_);
    answers_[method + " " + path] = {status, body, location};
}

void FakeCloud::respond(std::function<std::optional<FakeAnswer>(const RecordedRequest&)> responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

std::vector<RecordedRequest> FakeCloud::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> FakeCloud::calls() const {
    std::vector<RecordedRequest> out;
    // requests() locks and returns a copy. Locking here as well would deadlock, as std::mutex is
    // not recursive.
    for (const RecordedRequest& r : requests())
        if (r.path != "Avtentikacija") out.push_back(r);
    return out;
}

void FakeCloud::clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void FakeCloud::handle(const std::string& method, const void* request, void* response) {
    const auto& q = *static_cast<const httplib::Request*>(request);
    auto& r = *static_cast<httplib::Response*>(response);
    RecordedRequest rec;
    rec.method = method;
    // "/api/SkupniSifranti/partner" becomes "SkupniSifranti/partner"; a path outside the base is
    // kept whole.
    rec.path = q.path.rfind(kCloudApiBase, 0) == 0 ? q.path.substr(kCloudApiBase.size()) : q.path;
    for (const auto& [name, value] : q.params) rec.query.emplace(name, value);
    rec.body = q.body;
    rec.content_type = q.get_header_value("Content-Type");
    const auto range = q.headers.equal_range("Authorization");
    for (auto it = range.first; it != range.second; ++it) rec.authorization.push_back(it->second);
    FakeAnswer a;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(rec);
        const auto it = answers_.find(method + " " + rec.path);
        if (it != answers_.end()) a = it->second;
        // Runs with the mutex held, so the responder must not call this object's locking methods.
        // Returning nullopt keeps the fixed answer, or the default one.
        if (responder_)
            if (const std::optional<FakeAnswer> own = responder_(rec)) a = *own;
    }
    r.status = a.status;
    if (!a.location.empty()) r.set_header("Location", a.location);
    r.set_content(a.body, "application/json");
}

}  // namespace zeter::cloud

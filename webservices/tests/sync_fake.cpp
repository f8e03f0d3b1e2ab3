/*
 * Serves the synchronisation calls over loopback HTTPS from lists held in memory. Each POST loses
 * its API prefix, passes the test's hook, is optionally logged raw, and goes to handle, which
 * applies planned failures first and then picks an answer by path. Merged rows go into the same
 * lists that later info and data calls read, so a test can follow a whole exchange. One mutex
 * guards the lists, counters and logs, since requests arrive on server threads while the test
 * reads. The public flags and the hook are plain fields that the test writes without that mutex.
 */
#include "webservices/tests/sync_fake.h"

#include "webservices/sync/sync_packing.h"

#include <httplib.h>

namespace zeter::cloud {

namespace {

using json = nlohmann::json;

// The closing slash belongs to the prefix: "/api/v1/KontoSync/mergeKontoData" becomes
// "KontoSync/mergeKontoData", the form that kRoutes, fail and calls use.
const std::string kSyncApiBase = "/api/v1/";

struct Route {
    const char* list;
    const char* info;
    const char* data;
    const char* merge;
    const char* request_key;  // the list key of data and merge requests and of the info answer
    const char* data_key;     // the list key of the data answer
};

// The last two rows use the same key for requests and answers, so only the path tells their lists
// apart.
const Route kRoutes[] = {
    {"konto", "KontoSync/getKontoSyncInfo", "KontoSync/getKontoSyncData", "KontoSync/mergeKontoData", "kontoList",
     "kontoToSyncList"},
    {"partner", "PartnerSync/getPartnerSyncInfo", "PartnerSync/getPartnerSyncData", "PartnerSync/mergePartnerData",
     "partnerList", "partnerToSyncList"},
    {"sm", "SmSync/getSmSyncInfo", "SmSync/getSmSyncData", "SmSync/mergeSmData", "smList", "smToSyncList"},
    {"sm2", "Sm2Sync/getSm2SyncInfo", "Sm2Sync/getSm2SyncData", "Sm2Sync/mergeSm2Data", "sm2List", "sm2ToSyncList"},
    {"sm3", "Sm3Sync/getSm3SyncInfo", "Sm3Sync/getSm3SyncData", "Sm3Sync/mergeSm3Data", "sm3List", "sm3ToSyncList"},
    {"delitev", "DelitevSync/SyncInfo", "DelitevSync/syncData", "DelitevSync/mergeData", "dataList", "dataList"},
    {"tip_pf", "TipPFSync/SyncInfo", "TipPFSync/syncData", "TipPFSync/mergeData", "dataList", "dataList"},
};

// Codes arrive as numbers or strings, and both must give one map key: 12 and "12" both become 12,
// while dump() on a string would keep its quotes.
std::string code_text(const json& code) { return code.is_string() ? code.get<std::string>() : code.dump(); }

std::string pack(const json& j) { return pack_list_text(QString::fromStdString(j.dump())).toStdString(); }

// A missing key, or a body that did not parse, gives an empty array. A key that is present must
// hold a string, or get throws.
json unpack(const json& body, const char* key) {
    if (!body.contains(key)) return json::array();
    return json::parse(unpack_text(QString::fromStdString(body[key].get<std::string>())).toStdString());
}

}  // namespace

SyncFake::SyncFake() {
    // The order matters: the authority writes into dir_, the server needs its certificate, and the
    // handler must be in place before start. The certificate names both loopback spellings.
    ca_ = std::make_unique<test::TestCertificateAuthority>(dir_.path());
    server_ = std::make_unique<test::HttpsLoopbackServer>(ca_->issue_server("sync", {"localhost", "127.0.0.1"}));
    server_->server().Post(".*", [this](const httplib::Request& q, httplib::Response& r) {
        const std::string path = q.path.rfind(kSyncApiBase, 0) == 0 ? q.path.substr(kSyncApiBase.size()) : q.path;
        int status = 200;
        std::string answer;
        // Runs before the mutex is taken, so a call stalled here does not block the test's own
        // calls() or records(). The call is not counted yet.
        if (before_answer) before_answer(path);
        if (keep_requests) {
            // The inner scope frees the mutex before handle locks it again; std::mutex is not
            // recursive.
            std::lock_guard lock(mutex_);
            requests_.push_back({q.path, q.get_header_value("Content-Type"), q.body});
        }
        handle(path, q.body, status, answer);
        r.status = status;
        r.set_content(answer, "application/json");
    });
    server_->start();
}

// The handler uses members declared after server_, which are destroyed before it, so the server
// has to stop first.
SyncFake::~SyncFake() { server_->stop(); }

QString SyncFake::base() const { return server_->url(QStringLiteral("/api/v1")); }

void SyncFake::put(const std::string& list, const json& record, const std::string& hash, const std::string& hash_date) {
    std::lock_guard lock(mutex_);
    lists_[list][code_text(record.at("Sifra"))] = {record, hash, hash_date};
}

std::map<std::string, json> SyncFake::records(const std::string& list) const {
    std::lock_guard lock(mutex_);
    std::map<std::string, json> out;
    const auto it = lists_.find(list);
    if (it != lists_.end())
        for (const auto& [code, e] : it->second) out[code] = e.record;
    return out;
}

void SyncFake::fail(const std::string& path, int nth, int status, const std::string& body) {
    std::lock_guard lock(mutex_);
    // The count runs from the fake's creation, not from this call: after two calls of a path, nth
    // = 3 hits the next one.
    failures_[path].push_back({nth, status, body});
}

void SyncFake::tamper_data(std::function<void(const std::string&, json&)> f) {
    std::lock_guard lock(mutex_);
    // handle runs this function with the mutex held, so it must not call the fake's locking
    // methods.
    tamper_ = std::move(f);
}

int SyncFake::calls(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
}

std::vector<std::size_t> SyncFake::merge_sizes(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = merges_.find(path);
    return it == merges_.end() ? std::vector<std::size_t>() : it->second;
}

std::vector<json> SyncFake::uploads() const {
    std::lock_guard lock(mutex_);
    return uploads_;
}

std::vector<SyncFake::Request> SyncFake::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> SyncFake::paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
}

void SyncFake::handle(const std::string& path, const std::string& body_text, int& status, std::string& answer) {
    std::lock_guard lock(mutex_);
    const int n = ++counts_[path];
    paths_.push_back(path);
    // A planned failure returns before any list is touched, so a failed merge stores nothing and
    // adds no merge size, yet it still counts as a call.
    for (const Failure& f : failures_[path])
        if (f.nth == n) {
            status = f.status;
            answer = f.body;
            return;
        }
    if (path == "Avtentikacija") {
        answer = R"({"apiKey":"tok-SYNC-RUN"})";
        return;
    }
    const json body = json::parse(body_text, nullptr, false);
    if (path == "MerkoAdmin/mergeData") {
        uploads_.push_back(json::parse(
            unpack_text(QString::fromStdString(body.at("tablesBase64Zip").get<std::string>())).toStdString()));
        answer = "{}";
        return;
    }
    for (const Route& r : kRoutes) {
        std::map<std::string, Entry>& list = lists_[r.list];
        if (path == r.info) {
            // The two flags change only the info answer; data and merge calls for these lists go
            // on working.
            if (std::string(r.list) == "partner" && !partner_table) {
                status = 406;
                answer = R"({"message":"no partner table"})";
                return;
            }
            if (std::string(r.list) == "sm" && !sm_found) {
                status = 404;
                answer = "{}";
                return;
            }
            json info = json::array();
            for (const auto& [code, e] : list) {
                json i = {{"Sifra", e.record.at("Sifra")}, {"Hash", e.hash}, {"HashDate", e.hash_date}};
                if (e.record.contains("Davcna")) i["Davcna"] = e.record["Davcna"];
                info.push_back(i);
            }
            answer = json{{r.request_key, pack(info)}}.dump();
            return;
        }
        if (path == r.data) {
            json rows = json::array();
            // Unknown codes are skipped: asking for 1200 and 9999 when only 1200 is stored returns
            // one row.
            for (const json& code : unpack(body, r.request_key)) {
                const auto it = list.find(code_text(code));
                if (it != list.end()) rows.push_back(it->second.record);
            }
            if (tamper_) tamper_(r.list, rows);
            answer = json{{r.data_key, pack(rows)}}.dump();
            return;
        }
        if (path == r.merge) {
            const json rows = unpack(body, r.request_key);
            merges_[path].push_back(rows.size());
            // A merged row replaces the whole stored record. Its new hash is derived from the
            // row's text, so within one run equal rows get equal hashes.
            for (const json& row : rows)
                list[code_text(row.at("Sifra"))] = {row, "merged-" + std::to_string(std::hash<std::string>()(row.dump())),
                                                    merged_hash_date};
            answer = std::string(r.list) == "partner" ? R"({"isOk":true,"message":""})" : "{}";
            return;
        }
    }
    status = 404;
    answer = "{}";
}

}  // namespace zeter::cloud

#pragma once
// A stateful loopback fake of the synchronisation service: it keeps a cloud copy of each
// code list (records with their hash and hash time), answers the info, data and merge
// calls with packed lists as the platform does, records what was merged, and can be told
// to answer one call with another status or with garbage.

#include "testsupport/https_server.h"
#include "testsupport/test_certificates.h"

#include <QString>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zeter::cloud {

class SyncFake {
public:
    SyncFake();
    ~SyncFake();

    QString base() const;
    const QString& ca_file() const { return ca_->ca_file(); }

    // A cloud record of a list ("konto", "partner", "sm", "sm2", "sm3", "tip_pf", "delitev");
    // its code is the record's "Sifra".
    void put(const std::string& list, const nlohmann::json& record, const std::string& hash,
             const std::string& hash_date);
    // The records of a list by code text.
    std::map<std::string, nlohmann::json> records(const std::string& list) const;

    // The n-th (from 1) call of the path answers this instead.
    void fail(const std::string& path, int nth, int status, const std::string& body);
    // Changes the rows a data call returns before they are packed.
    void tamper_data(std::function<void(const std::string& list, nlohmann::json& rows)> f);
    bool partner_table = true;  // false: 406 on the partner info
    bool sm_found = true;       // false: 404 on the SM info
    std::string merged_hash_date = "2031-01-01T00:00:00.000Z";
    // Runs (on the server's thread) before each answer: a test stalls a call here. Set
    // before the first request.
    std::function<void(const std::string& path)> before_answer;

    // Every request as it came (its whole path, content type and body) is kept while set;
    // set before the first request.
    bool keep_requests = false;
    struct Request {
        std::string path, content_type, body;
    };
    std::vector<Request> requests() const;

    int calls(const std::string& path) const;
    int logins() const { return calls("Avtentikacija"); }
    // Rows of each merge call of the path, in order.
    std::vector<std::size_t> merge_sizes(const std::string& path) const;
    // The unpacked tables JSON of each MerkoAdmin/mergeData call.
    std::vector<nlohmann::json> uploads() const;
    std::vector<std::string> paths() const;  // every call in order

private:
    struct Entry {
        nlohmann::json record;
        std::string hash, hash_date;
    };
    struct Failure {
        int nth;
        int status;
        std::string body;
    };
    void handle(const std::string& path, const std::string& body, int& status, std::string& answer);

    QTemporaryDir dir_;
    std::unique_ptr<test::TestCertificateAuthority> ca_;
    std::unique_ptr<test::HttpsLoopbackServer> server_;
    mutable std::mutex mutex_;
    std::map<std::string, std::map<std::string, Entry>> lists_;
    std::map<std::string, std::vector<Failure>> failures_;
    std::map<std::string, int> counts_;
    std::map<std::string, std::vector<std::size_t>> merges_;
    std::vector<nlohmann::json> uploads_;
    std::vector<std::string> paths_;
    std::vector<Request> requests_;
    std::function<void(const std::string&, nlohmann::json&)> tamper_;
};

}  // namespace zeter::cloud

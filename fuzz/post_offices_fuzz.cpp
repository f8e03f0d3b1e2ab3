// The post offices' XML list on any bytes, read as an import reads it: the rows go to a
// keeper as they come (the import's own reading into its writer, with a keeper that holds
// them as the table's transaction would), and the list collected whole beside it. A
// refused list leaves the keeper with no rows and says why; an accepted one keeps exactly
// the rows of the list, no value past its limit.

#include "fuzz/fuzz_support.h"

#include "codelists/postal/postal_import.h"

#include <QBuffer>

namespace {

using namespace zeter;

// Rows written are pending until finish keeps or drops them; it fails a row when told to,
// as a statement can.
class KeepingSink : public PostalRowSink {
public:
    explicit KeepingSink(int fail_at) : fail_at_(fail_at) {}
    bool write(const PostOffice& office) override {
        if (finished_) fuzz::fault("a row written after the import finished");
        if (static_cast<int>(pending_.size()) == fail_at_) {
            failed_ = true;
            return false;
        }
        pending_.push_back(office);
        return true;
    }
    PostalImportResult finish(bool keep, const QString& reason) override {
        if (finished_) fuzz::fault("an import finished twice");
        finished_ = true;
        PostalImportResult r;
        r.error = failed_ ? QStringLiteral("the row could not be written") : reason;
        if (keep && r.error.isEmpty()) {
            kept_ = std::move(pending_);
            r.ok = true;
            r.written = static_cast<int>(kept_.size());
        }
        pending_.clear();
        return r;
    }
    const std::vector<PostOffice>& kept() const { return kept_; }
    bool finished() const { return finished_; }

private:
    int fail_at_;
    bool failed_ = false, finished_ = false;
    std::vector<PostOffice> pending_, kept_;
};

bool same_rows(const std::vector<PostOffice>& a, const std::vector<PostOffice>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].short_name != b[i].short_name || a[i].long_name != b[i].long_name) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The row the keeper fails, by the input's length (so that any list reaches both):
    // one of the first eight for a length divisible by 3, else none.
    const int fail_at = size % 3 == 0 ? static_cast<int>(size / 3 % 8) : -1;
    QByteArray bytes = fuzz::input_bytes(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    KeepingSink sink(fail_at);
    const PostalImportResult r = read_post_offices_into(&buffer, sink);
    if (!sink.finished()) fuzz::fault("an import left its rows unfinished");
    QBuffer again(&bytes);
    again.open(QIODevice::ReadOnly);
    std::vector<PostOffice> rows;
    QString error;
    const bool read = read_post_offices(&again, rows, &error);
    if (!read && error.isEmpty()) fuzz::fault("a refusal without its reason");
    if (!r.ok) {
        if (!sink.kept().empty()) fuzz::fault("a refused import kept rows");
        if (r.error.isEmpty()) fuzz::fault("a refused import without its reason");
        if (read && (fail_at < 0 || static_cast<int>(rows.size()) <= fail_at))
            fuzz::fault("an import refused a list that reads whole");
        return 0;
    }
    if (!read) fuzz::fault("an import kept a list that does not read whole");
    if (!same_rows(sink.kept(), rows)) fuzz::fault("an import kept other rows than the list holds");
    for (const PostOffice& p : rows) {
        if (p.id.size() > kPostalValueLimit || p.short_name.size() > kPostalValueLimit ||
            p.long_name.size() > kPostalValueLimit)
            fuzz::fault("a value past its limit");
    }
    return 0;
}

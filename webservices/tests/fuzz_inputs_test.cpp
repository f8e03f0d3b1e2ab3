// The answers the fuzz runs keep for the cloud client's records and the sync client's
// packed lists (fuzz/corpus/cloud_records, fuzz/corpus/sync_lists), read as the targets
// read them: a result, or a CloudRecordError with its text; nothing else escapes.
#include "testsupport/fuzz_inputs.h"
#include "webservices/cloud/bounded_json.h"
#include "webservices/cloud/cloud_records.h"
#include "webservices/sync/sync_packing.h"
#include "webservices/sync/sync_records.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zeter::cloud {
namespace {

template <class R>
void read_record(const QByteArray& text) {
    R record;
    from_json(text, record);
}

// The first byte picks the record, as in the fuzz target.
void read_cloud(int kind, const QByteArray& text) {
    switch (kind % 6) {
    case 0: read_record<TEMAPIPartnerVnos>(text); break;
    case 1: read_record<TEMAPIPrilogeArray_2>(text); break;
    case 2: read_record<TEMAPIPartner>(text); break;
    case 3: read_record<std::vector<TEMAPIPartner>>(text); break;
    case 4: read_record<std::vector<TEMAPIDobiAktivnaPolja>>(text); break;
    default: (void)parse_bounded_json(text.constBegin(), text.constEnd()); break;
    }
}

// A packed text is read as it inflates, as the sync client reads it.
bool g_packed = false;

template <class R>
void read_list(const QByteArray& text) {
    (void)(g_packed ? sync_list_from_packed<R>(text) : sync_list_from_json<R>(text));
}

void read_sync(int kind, const QByteArray& text) {
    switch (kind) {
    case 0: read_list<QString>(text); break;
    case 1: read_list<int>(text); break;
    case 2: read_list<TKontoSyncInfo>(text); break;
    case 3: read_list<TKontoSyncList>(text); break;
    case 4: read_list<TPartnerSyncInfo>(text); break;
    case 5: read_list<TPartnerSyncList>(text); break;
    case 6: read_list<TSmSyncInfo>(text); break;
    case 7: read_list<TSmSyncList>(text); break;
    case 8: read_list<TSm2SyncList>(text); break;
    case 9: read_list<TSm3SyncList>(text); break;
    case 10: read_list<TDelitevSyncList>(text); break;
    case 11: read_list<TTipPFSyncInfo>(text); break;
    case 12: read_list<TTipPFSyncList>(text); break;
    default: {
        TEPrenosStatus status;
        (void)read_prenos_status(g_packed ? unpack_bytes(text) : text, status);
        break;
    }
    }
}

// Runs the read; true when it gave a result, false after a CloudRecordError with a text.
template <class F>
bool reads(F&& read) {
    try {
        read();
        return true;
    } catch (const CloudRecordError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        return false;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "escaped: " << e.what();
        return false;
    }
}

TEST(CloudFuzzInputs, EveryKeptAnswerGivesItsRecordsOrAClearError) {
    int read = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("cloud_records")) {
        if (in.bytes.isEmpty()) continue;
        SCOPED_TRACE(in.name.toStdString());
        read += reads([&] { read_cloud(static_cast<unsigned char>(in.bytes[0]), in.bytes.mid(1)); });
    }
    EXPECT_GT(read, 0);
}

TEST(SyncFuzzInputs, EveryKeptListGivesItsRecordsOrAClearError) {
    int read = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("sync_lists")) {
        if (in.bytes.isEmpty()) continue;
        SCOPED_TRACE(in.name.toStdString());
        const auto first = static_cast<unsigned char>(in.bytes[0]);
        const QByteArray text = in.bytes.mid(1);
        read += reads([&] { read_sync((first & 0x7f) % 14, first & 0x80 ? unpack_bytes(text) : text); });
        if (!(first & 0x80)) continue;
        g_packed = true;
        reads([&] { read_sync((first & 0x7f) % 14, text); });
        g_packed = false;
    }
    EXPECT_GT(read, 0);
}

// The codes of the lists are int: a number beyond its range (1.1e87 in the kept input) or
// with a fraction is refused, not cast (which is undefined and gave any code).
TEST(SyncFuzzInputs, CodesOutsideIntAreRefused) {
    EXPECT_THROW(sync_list_from_json<int>(::zeter::test::fuzz_input("sync_lists", "code_beyond_int.json").mid(1)),
                 CloudRecordError);
    struct Case {
        const char* text;
        bool read;
        int sifra;
    };
    const Case cases[] = {
        {R"([{"Sifra":7}])", true, 7},
        {R"([{"Sifra":7.0}])", true, 7},
        {R"([{"Sifra":true}])", true, 1},
        {R"([{"Sifra":-2147483648}])", true, -2147483647 - 1},
        {R"([{"Sifra":2147483648}])", false, 0},
        {R"([{"Sifra":1e87}])", false, 0},
        {R"([{"Sifra":7.5}])", false, 0},
        {R"([{"Sifra":"7"}])", false, 0},
        {R"([{"Sifra":null}])", false, 0},
        {R"([7])", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.read) {
            const auto list = sync_list_from_json<TSmSyncList>(c.text);
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].Sifra, c.sifra);
        } else {
            EXPECT_THROW(sync_list_from_json<TSmSyncList>(c.text), CloudRecordError);
        }
    }
    EXPECT_EQ(sync_list_from_json<int>("[1, 2.0, -3]"), (std::vector<int>{1, 2, -3}));
    TEPrenosStatus status;
    EXPECT_FALSE(read_prenos_status(R"({"remoteDatabase":1e20,"isOk":true})", status));
}

}  // namespace
}  // namespace zeter::cloud

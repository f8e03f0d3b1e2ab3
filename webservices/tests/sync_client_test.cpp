// The synchronisation client: the packed text against Python's zlib, and every operation
// against a loopback fake (paths, envelopes, the unpacked lists, the special statuses,
// the failure rules, bad packed answers).
#include "webservices/sync/sync_client.h"
#include "webservices/sync/sync_packing.h"

#include "core/state/company_state.h"
#include "webservices/cloud/bounded_json.h"
#include "webservices/cloud/cloud_client.h"
#include "webservices/sync/sync_records.h"
#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "webservices/tests/fake_cloud.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <istream>
#include <set>
#include <string>

namespace zeter::cloud {
namespace {

using nlohmann::json;

// Both secrets are distinctive literals so that expect_no_secret can search the client's log for
// them. SetUp stores the password among the parameters and puts the token into the login answer.
const char kSyncPassword[] = "sync-GESLO-77";
const char kToken[] = "tok-SYNC-5150";

// The packed side is compared byte for byte, not just round-tripped. A change of compression
// level, window or zlib implementation can therefore fail here even though the text still unpacks
// correctly.
TEST(SyncPacking, MatchesPythonZlibAndRoundTrips) {
    // python3: base64.b64encode(zlib.compressobj(-1, zlib.DEFLATED, -15).compress(t) + flush)
    const std::pair<const char*, const char*> vectors[] = {
        {"[]", "i44FAA=="},
        {R"(["100","2000"])", "i1YyNDBQ0lEyMgBSsQA="},
        {"[{\"Sifra\":1,\"Naziv\":\"Čevlji šž\"}]", "i65WCs5MK0pUsjLUUfJLrMosU7JSOtKTWpaTlalwdOHRfUq1sQA="},
    };
    // The plain text is read as UTF-8 because the third vector holds letters outside ASCII. The
    // packed side is Base64, so Latin-1 is enough for it.
    for (const auto& [text, packed] : vectors) {
        EXPECT_EQ(pack_list_text(QString::fromUtf8(text)), QString::fromLatin1(packed)) << text;
        EXPECT_EQ(unpack_text(QString::fromLatin1(packed)), QString::fromUtf8(text)) << text;
    }
    EXPECT_EQ(unpack_text(pack_list_text("[]")), "[]");
    EXPECT_EQ(unpack_text(QString()), QString());
    // An empty string must pass through both steps: it unpacks to empty text, and the list reader
    // takes empty text as an empty list rather than as broken JSON.
    EXPECT_TRUE(sync_list_from_json<int>(unpack_text(QString()).toUtf8()).empty());

    // Enough text that the compressed data passes 57 bytes: lines of 76 with CR LF.
    QString big = "[";
    // The multiplied and reduced hash varies the digits from row to row (i = 200 gives 1583800 %
    // 1000003 = 583797), which keeps the compressed data long enough to wrap. Each round leaves a
    // trailing comma, so the 0 added after the loop makes the array well formed.
    for (int i = 0; i < 400; ++i) big += QStringLiteral("{\"Sifra\":%1,\"Hash\":\"%2\"},").arg(i).arg(i * 7919 % 1000003);
    big += "0]";
    const QString list = pack_list_text(big);
    EXPECT_FALSE(list.contains(u'\r') || list.contains(u'\n'));
    // The table form must hold the same Base64 as the list form and differ only in its line
    // breaks. 57 bytes become 57 / 3 * 4 = 76 characters, hence the line length checked below.
    const QString table = pack_table_text(big);
    const QStringList lines = table.split("\r\n");
    ASSERT_GT(lines.size(), 2);
    // Only the lines before the last must be full, since the last one takes whatever is left over.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 76);
    EXPECT_LE(lines.back().size(), 76);
    // With the CR LF pairs removed, any remaining LF would be one that had no CR before it.
    EXPECT_FALSE(QString(table).remove("\r\n").contains(u'\n'));
    EXPECT_EQ(lines.join(QString()), list);
    // unpack_text has to accept the CR LF breaks inside the Base64, because the table form goes
    // back through the same function as the list form.
    EXPECT_EQ(unpack_text(pack_table_text(big)), big);
}

TEST(SyncPacking, BadPackedTextsAreClearErrors) {
    // A stream of 4 MiB of zeros that packs into a few kilobytes.
    const QString bomb = pack_list_text(QString(4 << 20, u'0'));
    EXPECT_LT(bomb.size(), 20000);
    // The default cap must let these 4,194,304 characters through. The last case below unpacks the
    // same text under a cap of 1 << 20, so there it is the cap that refuses it and not the data.
    EXPECT_EQ(unpack_text(bomb).size(), 4 << 20);
    const QString whole = QString::fromLatin1("i65WCs5MK0pUsjLUUfJLrMosU7JSOtKTWpaTlalwdOHRfUq1sQA=");
    // Each row should fail at a different check. The first three are not valid Base64: wrong
    // characters, a length of 7 instead of a multiple of 4, and a letter outside ASCII. The fourth
    // is well-formed Base64 around bytes that are not DEFLATE. The fifth is a good stream cut to
    // 10 bytes, and the last passes its cap.
    const struct {
        QString packed;
        qsizetype cap;
        const char* why;
    } cases[] = {
        {"@@@@", kMaxUnpackedBytes, "Base64"},
        {"i44FAA=", kMaxUnpackedBytes, "Base64"},
        {QString::fromUtf8("i44FAAč="), kMaxUnpackedBytes, "Base64"},
        {"//////////8=", kMaxUnpackedBytes, "DEFLATE"},
        {QString::fromLatin1(QByteArray::fromBase64(whole.toLatin1()).left(10).toBase64()), kMaxUnpackedBytes,
         "nepopolni"},
        {bomb, 1 << 20, "presega"},
    };
    // ADD_FAILURE does not leave the loop, so one text that is wrongly accepted still lets the
    // other rows run. An exception of another type is not caught here and ends the test as a
    // failure.
    for (const auto& c : cases) {
        try {
            unpack_text(c.packed, c.cap);
            ADD_FAILURE() << "no error for " << c.packed.left(40).toStdString();
        } catch (const CloudRecordError& e) {
            EXPECT_TRUE(e.message().startsWith("Napaka pri razpakiranju seznama: ")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.why))) << e.message().toStdString();
        }
    }
}

// A packed list read as it inflates gives what the whole text gives; a bad packing is
// the unpacking's error even where the text cut short would also be bad JSON.
TEST(SyncPacking, PackedListsReadAsTheyInflate) {
    // The last text leaves most fields out of its second record, so the comparison also covers
    // what absent fields turn into. The expected values come from sync_list_from_json, so this
    // shows that the two readers agree, not which values are right.
    const QByteArray texts[] = {
        "", "  \r\n ", "[]",
        R"([{"Sifra":7,"Davcna":"12345678","Hash":"-1","HashDate":"2024-05-06T07:08:09.010Z"},{"Sifra":8}])",
    };
    for (const QByteArray& text : texts) {
        const QByteArray packed = pack_list_text(QString::fromUtf8(text)).toLatin1();
        const auto whole = sync_list_from_json<TPartnerSyncInfo>(text);
        const auto streamed = sync_list_from_packed<TPartnerSyncInfo>(packed);
        // This has to be an ASSERT: the loop below indexes both vectors by the size of one, and a
        // shorter streamed list would be read past its end.
        ASSERT_EQ(streamed.size(), whole.size()) << text.toStdString();
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(streamed[i].Sifra, whole[i].Sifra);
            EXPECT_EQ(streamed[i].Davcna, whole[i].Davcna);
            EXPECT_EQ(streamed[i].HashDate, whole[i].HashDate);
        }
    }
    EXPECT_TRUE(sync_list_from_packed<int>(QByteArray()).empty());
    const QByteArray list = pack_list_text(R"([{"Sifra":1},{"Sifra":2},{"Sifra":3}])").toLatin1();
    // The cut is made in the compressed bytes and then encoded again. The Base64 stays valid, and
    // only the DEFLATE stream is incomplete.
    const QByteArray cut = QByteArray::fromBase64(list).left(12).toBase64();
    // Whole messages are compared here, so the prefix matters too. The last row is a complete
    // packing of JSON that stops early, and it gets the server-answer prefix instead of the
    // unpacking one.
    const struct {
        QByteArray packed;
        const char* why;
    } cases[] = {
        {"@@@@", "Napaka pri razpakiranju seznama: besedilo ni Base64."},
        {"//////////8=", "Napaka pri razpakiranju seznama: podatki niso stisnjeni z DEFLATE."},
        {cut, "Napaka pri razpakiranju seznama: podatki so nepopolni."},
        {pack_list_text(R"([{"Sifra":1},)").toLatin1(), "Napaka v odgovoru strežnika: odgovor ni veljaven JSON."},
    };
    for (const auto& c : cases) {
        try {
            sync_list_from_packed<TPartnerSyncInfo>(c.packed);
            ADD_FAILURE() << c.why;
        } catch (const CloudRecordError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.why));
        }
    }
}

// A list of ever more empty records is refused a few pieces into its inflation, long
// before the cap on the whole text; the cap still ends a text that would pass it.
TEST(SyncPacking, InflatingListIsRefusedBeforeItIsWhole) {
    // The array grows by 3 bytes a record from a start of 3, so it stops at 8,388,609 bytes with
    // 2,796,203 empty records. That is about twice the 4 << 20 cap used below, so reading it to
    // the end would run into the cap.
    QByteArray records = "[{}";
    while (records.size() < (8 << 20)) records += ",{}";
    records += "]";
    const QByteArray packed = pack_list_text(QString::fromLatin1(records)).toLatin1();
    // The stream only borrows the buffer, so the buffer is declared first and is destroyed after
    // it.
    UnpackingBuffer text(packed, 4 << 20);
    std::istream in(&text);
    try {
        // The callback drops each record, so the test itself stores nothing. The refusal has to
        // come from the reader's own rule on empty records, which the message check below
        // confirms.
        read_bounded_json_array(in, text.produced(), 16, [](json&) {});
        ADD_FAILURE() << "the list was not refused";
    } catch (const CloudRecordError& e) {
        EXPECT_TRUE(e.message().contains(u"praznih zapisov")) << e.message().toStdString();
    }
    // Less than 1 MiB of the more than 8 MiB may have been inflated by the time the reader gives
    // up. This is what tells an early refusal from one made after unpacking everything.
    EXPECT_LT(text.produced(), 1 << 20);
    text.raise_if_failed();  // the packing itself is sound
    try {
        // Unpacking to bytes does not look at the JSON, so the empty records do not matter here
        // and only the cap can stop it.
        unpack_bytes(packed, 4 << 20);
        ADD_FAILURE() << "the cap did not hold";
    } catch (const CloudRecordError& e) {
        EXPECT_TRUE(e.message().contains(u"presega")) << e.message().toStdString();
    }
    // With the default cap the same packing must come back whole, so lowering that default below
    // these 8,388,610 bytes would break this line.
    EXPECT_EQ(unpack_bytes(packed), records);
}

// Answers for the fake are packed with the client's own packer. They prove reading only as far as
// the packer is right, which the fixed vectors in MatchesPythonZlibAndRoundTrips establish
// separately.
std::string packed(const std::string& json_text) {
    return pack_list_text(QString::fromStdString(json_text)).toStdString();
}

// The unpacked list of a request's key.
json sent_list(const RecordedRequest& r, const char* key) {
    // A missing key, a value that is no string or a bad packing throws here and ends the calling
    // test, instead of returning something that might compare equal.
    const json body = r.json();
    return json::parse(unpack_text(QString::fromStdString(body.at(key).get<std::string>())).toStdString());
}

// Returning a set makes the comparison independent of key order and exact, so an extra key fails
// just as a missing one does. An empty array would give the same empty set as an empty object,
// which is why one test also compares the raw body with "{}".
std::set<std::string> keys(const json& j) {
    std::set<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.insert(it.key());
    return out;
}

// Every test starts with company 7, stored login parameters and a fake service that accepts the
// login. The 7 comes back as "clientDatabase" in the request bodies, so changing it here means
// changing the envelope test as well.
class SyncClient : public ::testing::Test {
protected:
    void SetUp() override {
        // This flag is reached through a function and outlives the fixture. It is cleared before
        // and after each test, because a 406 answer sets it and it would otherwise carry over into
        // the next test.
        cloud_partner_table_missing() = false;
        current_company().izbrano_podjetje = 7;
        parameters_->values["E_MERKO_UPORABNIK"] = "sync-uporabnik";
        parameters_->values["E_MERKO_GESLO"] = kSyncPassword;
        parameters_->values["DAVCNA_STEVILKA"] = "87654321";
        fake_.answer("POST", "Avtentikacija", 200, std::string(R"({"apiKey":")") + kToken + "\"}");
    }
    void TearDown() override {
        cloud_partner_table_missing() = false;
        reset_company_state();
    }

    // Logs in unless told not to, then clears the recorded requests and messages so that a test
    // counts only what it causes itself. Tests here set their answers after this call.
    std::unique_ptr<TSynceMerkoAPIClient> client(bool log_in = true) {
        auto c = std::make_unique<TSynceMerkoAPIClient>(fake_.base());
        // The certificate file must be set before the login, which makes the first connection to
        // the fake.
        c->ca_file = fake_.ca_file();
        if (log_in) {
            // An ASSERT would not compile in a function that returns a value, so a failed login is
            // only recorded and the test goes on with a client that is not logged in.
            EXPECT_TRUE(c->PrijavaSync("ni-uporabljen", false, 0));
        }
        fake_.clear();
        ui_->clear_messages();
        return c;
    }

    // Looks only at the log as it stands now, so the envelope test calls it after every operation.
    void expect_no_secret(const TSynceMerkoAPIClient& c) {
        EXPECT_FALSE(c.LogNapaka.contains(kToken));
        EXPECT_FALSE(c.LogNapaka.contains(kSyncPassword));
    }

    test::TempSettings settings_;
    test::ParameterStoreGuard parameters_;
    test::RecordingUiGuard ui_;
    FakeCloud fake_;
};

TEST_F(SyncClient, LoginUsesTheParametersAndTheTokenGoesWithEveryCall) {
    // The client is built by hand because client() would clear the login request that this test
    // examines.
    TSynceMerkoAPIClient c(fake_.base());
    c.ca_file = fake_.ca_file();
    // Starting from 5 shows that the login itself writes the field. The third argument is 0 as
    // well, so the test does not tell a reset from a copy of that argument.
    c.remoteDatabase = 5;
    ASSERT_TRUE(c.PrijavaSync("ni-uporabljen", false, 0));
    EXPECT_EQ(c.remoteDatabase, 0);
    const std::vector<RecordedRequest> sent = fake_.requests();
    ASSERT_EQ(sent.size(), 1u);
    const json body = sent[0].json();
    EXPECT_EQ(body.at("username"), "sync-uporabnik");
    EXPECT_EQ(body.at("password"), kSyncPassword);
    EXPECT_EQ(body.at("taxNumber"), "87654321");
    EXPECT_EQ(body.at("year"), 0);

    fake_.answer("POST", "Sm3Sync/getSm3SyncInfo", 200, R"({"sm3List":""})");
    EXPECT_TRUE(c.SM3SyncGetSM3SyncInfo().empty());
    // Two requests have been made by now, but calls() holds one: it leaves the login out, while
    // requests() included it above.
    const std::vector<RecordedRequest> calls = fake_.calls();
    ASSERT_EQ(calls.size(), 1u);
    // Comparing the whole vector demands exactly one Authorization header, so a duplicate would
    // fail too.
    EXPECT_EQ(calls[0].authorization, std::vector<std::string>{std::string("Bearer ") + kToken});
    expect_no_secret(c);
}

TEST_F(SyncClient, FailedLoginsRaiseOrShowTheirBox) {
    // No "apiKey": raised with the body, or the box and false.
    fake_.answer("POST", "Avtentikacija", 401, R"({"napaka":"zavrnjeno"})");
    TSynceMerkoAPIClient c(fake_.base());
    c.ca_file = fake_.ca_file();
    try {
        c.PrijavaSync("", false, 0);
        ADD_FAILURE() << "no error";
    } catch (const CloudError& e) {
        EXPECT_TRUE(e.message().contains("zavrnjeno"));
        EXPECT_FALSE(e.message().contains(kSyncPassword));
    }
    // The second argument chooses how a failed login is reported. With false it throws, as above;
    // with true it shows the box and returns false. The same client is used again, and it must not
    // count as logged in afterwards.
    EXPECT_FALSE(c.PrijavaSync("", true, 0));
    EXPECT_TRUE(ui_->last_message().text.contains("Napaka pri prijavi na eMerko (meni 7.1, zavihek 10): (401 "));
    EXPECT_FALSE(c.logged_in());

    // A transport failure.
    FakeCloud gone;
    // The address is taken while the server still runs, and the server is stopped afterwards, so
    // the login meets a port where nothing answers.
    const QString closed = gone.base();
    gone.server().stop();
    TSynceMerkoAPIClient nobody(closed);
    nobody.ca_file = fake_.ca_file();
    try {
        nobody.PrijavaSync("", false, 0);
        ADD_FAILURE() << "a closed port logged in";
    } catch (const CloudTransportError& e) {
        EXPECT_EQ(e.message(), "Napaka pri prijavi na eMerko!");
    }
    ui_->clear_messages();
    // The field goes back to 0 even when the login fails, so a caller must set its database number
    // after logging in, not before.
    nobody.remoteDatabase = 3;
    EXPECT_FALSE(nobody.PrijavaSync("", true, 0));
    EXPECT_EQ(nobody.remoteDatabase, 0);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.contains("Napaka pri prijavi na eMerko!"));
}

TEST_F(SyncClient, CallsBeforeLoginSendNothing) {
    auto c = client(false);
    bool flag = false;
    // The merges are given empty lists and are still refused, so having nothing to send does not
    // skip the login check. MergeData is not among these calls because it works without a login.
    const std::function<void()> calls[] = {
        [&] { c->KontoSyncGetKontoSyncInfo(); },
        [&] { c->KontoSyncMergeKontoData({}); },
        [&] { c->PartnerSyncGetPartnerSyncInfo(flag); },
        [&] { c->PartnerSyncGetPartnerSyncData({1}); },
        [&] { c->SMSyncGetSMSyncInfo(flag); },
        [&] { c->SM2SyncMergeSM2Data({}); },
        [&] { c->DelitevSyncGetDelitevSyncInfo(); },
        [&] { c->TipPFSyncMergeTipPFData({}); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const CloudCallError& e) {
            EXPECT_EQ(e.message(), "Napaka pri klicu strežnika: Sync.eMerko ni prijavljen.");
        }
    }
    EXPECT_TRUE(fake_.requests().empty());
    // The check comes before the log is written as well as before anything is sent, so a refused
    // call leaves no trace of a request.
    EXPECT_TRUE(c->LogNapaka.isEmpty());
}

// body_keys is the exact set of top-level keys. When list_key is null the body is expected to
// carry no list, and the list text is not looked at.
struct EnvelopeCase {
    const char* name;
    std::function<void(TSynceMerkoAPIClient&)> call;
    std::string path;
    std::set<std::string> body_keys;
    const char* list_key;     // nullptr: no list
    std::string list;         // the unpacked list sent
};

TEST_F(SyncClient, EveryOperationSendsItsPathAndEnvelope) {
    auto c = client();
    c->remoteDatabase = 11;
    const std::set<std::string> numbers{"remoteDatabase", "clientDatabase"};
    // Works on a copy of the two number keys, so the shared set stays as it is for the rows that
    // use it directly.
    const auto with = [&](const char* key) {
        std::set<std::string> s = numbers;
        s.insert(key);
        return s;
    };
    bool flag = false;
    TKontoSyncList konto;
    konto.Sifra = "1200";
    konto.Naziv = "Kupci";
    konto.Saldakonto = 1;
    TSm3SyncList sm3;
    sm3.Sifra = 4;
    sm3.Naziv = "Ljubljana";
    TDelitevSyncList delitev;
    delitev.Sifra = 2;
    delitev.Opis = "Pol-pol";
    // The entry is filled by position: Sm, Sm2, Sm3, Delez, Hash, HashDate. Reordering the
    // record's fields would shift these values. The time is given in UTC, so it is expected
    // unchanged in the text as 03:04:05.000Z.
    delitev.Postavke = {{1, 0, 0, 33.3333, "h", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc())}};
    // The envelopes differ by family. Partners and the three sm families send both database
    // numbers with every call, accounts send them with info and data but not with the merge, and
    // distribution keys and document types never send them. Paths are compared with case, so
    // SyncInfo beside getSmSyncInfo is deliberate.
    const EnvelopeCase cases[] = {
        {"konto info", [](auto& k) { k.KontoSyncGetKontoSyncInfo(); }, "KontoSync/getKontoSyncInfo", numbers, nullptr, ""},
        {"konto data", [](auto& k) { k.KontoSyncGetKontoSyncData({"1200", "2200"}); }, "KontoSync/getKontoSyncData",
         with("kontoList"), "kontoList", R"(["1200","2200"])"},
        {"konto merge", [&](auto& k) { k.KontoSyncMergeKontoData({konto}); }, "KontoSync/mergeKontoData",
         {"kontoList"}, "kontoList",
         R"([{"DavcniKonto":0,"Devizni":0,"Naziv":"Kupci","SMesto":0,"SMesto1":0,"SMesto2":0,"SMesto3":0,"Saldakonto":1,"Sifra":"1200","StranDovoljenoKnjizenje":0,"StranSaldakonti":0,"VrstaKnjige":0}])"},
        {"partner info", [&](auto& k) { k.PartnerSyncGetPartnerSyncInfo(flag); }, "PartnerSync/getPartnerSyncInfo",
         numbers, nullptr, ""},
        {"partner data", [](auto& k) { k.PartnerSyncGetPartnerSyncData({5, 6}); }, "PartnerSync/getPartnerSyncData",
         with("partnerList"), "partnerList", "[5,6]"},
        {"partner merge", [](auto& k) { k.PartnerSyncMergePartnerData({}); }, "PartnerSync/mergePartnerData",
         with("partnerList"), "partnerList", "[]"},
        {"sm info", [&](auto& k) { k.SMSyncGetSMSyncInfo(flag); }, "SmSync/getSmSyncInfo", numbers, nullptr, ""},
        {"sm data", [](auto& k) { k.SMSyncGetSMSyncData({1}); }, "SmSync/getSmSyncData", with("smList"), "smList",
         "[1]"},
        {"sm merge", [](auto& k) { k.SMSyncMergeSMData({}); }, "SmSync/mergeSmData", with("smList"), "smList", "[]"},
        {"sm2 info", [](auto& k) { k.SM2SyncGetSM2SyncInfo(); }, "Sm2Sync/getSm2SyncInfo", numbers, nullptr, ""},
        {"sm2 data", [](auto& k) { k.SM2SyncGetSM2SyncData({2}); }, "Sm2Sync/getSm2SyncData", with("sm2List"),
         "sm2List", "[2]"},
        {"sm2 merge", [](auto& k) { k.SM2SyncMergeSM2Data({}); }, "Sm2Sync/mergeSm2Data", with("sm2List"), "sm2List",
         "[]"},
        {"sm3 info", [](auto& k) { k.SM3SyncGetSM3SyncInfo(); }, "Sm3Sync/getSm3SyncInfo", numbers, nullptr, ""},
        {"sm3 data", [](auto& k) { k.SM3SyncGetSM3SyncData({3}); }, "Sm3Sync/getSm3SyncData", with("sm3List"),
         "sm3List", "[3]"},
        {"sm3 merge", [&](auto& k) { k.SM3SyncMergeSM3Data({sm3}); }, "Sm3Sync/mergeSm3Data", with("sm3List"),
         "sm3List", R"([{"Naziv":"Ljubljana","Neaktiven":0,"Sifra":4}])"},
        {"delitev info", [](auto& k) { k.DelitevSyncGetDelitevSyncInfo(); }, "DelitevSync/SyncInfo", {}, nullptr, ""},
        {"delitev data", [](auto& k) { k.DelitevSyncGetDelitevSyncData({2}); }, "DelitevSync/syncData",
         {"dataList"}, "dataList", "[2]"},
        {"delitev merge", [&](auto& k) { k.DelitevSyncMergeDelitevData({delitev}); }, "DelitevSync/mergeData",
         {"dataList"}, "dataList",
         R"([{"Opis":"Pol-pol","Postavke":[{"Delez":33.3333,"Hash":"h","HashDate":"2024-01-02T03:04:05.000Z","Sm":1,"Sm2":0,"Sm3":0}],"Sifra":2}])"},
        {"tip_pf info", [](auto& k) { k.TipPFSyncGetTipPFSyncInfo(); }, "TipPFSync/SyncInfo", {}, nullptr, ""},
        {"tip_pf data", [](auto& k) { k.TipPFSyncGetTipPFSyncData({9}); }, "TipPFSync/syncData", {"dataList"},
         "dataList", "[9]"},
        {"tip_pf merge", [](auto& k) { k.TipPFSyncMergeTipPFData({}); }, "TipPFSync/mergeData", {"dataList"},
         "dataList", "[]"},
    };
    // Clearing the fake on each round lets the count of one show that the operation made a single
    // request. A different count stops the whole test, because the checks below read the first
    // entry.
    for (const EnvelopeCase& e : cases) {
        SCOPED_TRACE(e.name);
        fake_.clear();
        e.call(*c);
        const std::vector<RecordedRequest> sent = fake_.calls();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].path, e.path);
        EXPECT_EQ(sent[0].content_type, "application/json");
        const json body = sent[0].json();
        EXPECT_EQ(keys(body), e.body_keys);
        if (body.contains("clientDatabase")) {
            EXPECT_EQ(body["clientDatabase"], 7);
            EXPECT_EQ(body["remoteDatabase"], 11);
        }
        if (e.list_key) {
            EXPECT_TRUE(body.at(e.list_key).is_string());
            // Both sides are parsed first, so key order and spacing in the packed text do not
            // matter here.
            EXPECT_EQ(sent_list(sent[0], e.list_key), json::parse(e.list));
        }
        // The log: the path, the body with the list unpacked, the answer.
        EXPECT_TRUE(c->LogNapaka.startsWith(QString::fromStdString("Resource := " + e.path + "\nBody := ")));
        if (e.list_key) {
            // The log is compared as text, not as JSON. dump() writes compact JSON with sorted
            // keys, so the client has to log the unpacked list in that same form.
            EXPECT_TRUE(c->LogNapaka.contains(QString::fromStdString(json::parse(e.list).dump())))
                << c->LogNapaka.toStdString();
        }
        // No answer was set for these paths and the fake replies "{}". The info and data calls
        // must therefore also accept an answer without its list.
        EXPECT_TRUE(c->LogNapaka.endsWith("\nResponse := {}"));
        expect_no_secret(*c);
    }
    // The account merge sends no database numbers but logs them.
    fake_.clear();
    c->KontoSyncMergeKontoData({konto});
    EXPECT_TRUE(c->LogNapaka.contains(R"("clientDatabase":7)"));
    EXPECT_TRUE(c->LogNapaka.contains(R"("remoteDatabase":11)"));
    // The info of distribution keys and document types is "{}".
    fake_.clear();
    c->TipPFSyncGetTipPFSyncInfo();
    EXPECT_EQ(fake_.calls().at(0).body, "{}");
}

TEST_F(SyncClient, AnswersAreUnpackedIntoRecords) {
    auto c = client();
    fake_.answer("POST", "KontoSync/getKontoSyncInfo", 200,
                 json{{"remoteDatabase", 0},
                      {"clientDatabase", 7},
                      {"kontoList", packed(R"([{"Sifra":"1200","Hash":"-4711","HashDate":"2024-05-06T07:08:09.010Z"}])")}}
                     .dump());
    const std::vector<TKontoSyncInfo> info = c->KontoSyncGetKontoSyncInfo();
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].Sifra, "1200");
    EXPECT_EQ(info[0].Hash, "-4711");
    // Date and time are checked as written in the text, the .010 as 10 milliseconds. Converting to
    // local time while reading would break this wherever the offset is not zero.
    EXPECT_EQ(info[0].HashDate.date(), QDate(2024, 5, 6));
    EXPECT_EQ(info[0].HashDate.time(), QTime(7, 8, 9, 10));

    // The data answer carries its list under "partnerToSyncList", while the request and the info
    // answer use "partnerList". The null Sektor must be read as an empty string, not refused as a
    // wrong type.
    fake_.answer("POST", "PartnerSync/getPartnerSyncData", 200,
                 json{{"partnerToSyncList",
                       packed(R"([{"Sifra":123456789,"Naziv":"Podjetje d.o.o.","Davcna":"SI123","Trr":"SI56 0110",)"
                              R"("DavcniZavezanec":1,"Drzava":705,"ImaDokumente":0,"Maticna":"123","Sektor":null}])")}}
                     .dump());
    const std::vector<TPartnerSyncList> partners = c->PartnerSyncGetPartnerSyncData({123456789});
    ASSERT_EQ(partners.size(), 1u);
    EXPECT_EQ(partners[0].Sifra, 123456789);
    EXPECT_EQ(partners[0].Naziv, "Podjetje d.o.o.");
    EXPECT_EQ(partners[0].Drzava, 705);
    EXPECT_TRUE(partners[0].Sektor.isEmpty());

    fake_.answer("POST", "DelitevSync/syncData", 200,
                 json{{"dataList", packed(R"([{"Sifra":2,"Opis":"x","Postavke":[{"Sm":1,"Delez":33.33333}]}])")}}.dump());
    const std::vector<TDelitevSyncList> keys_ = c->DelitevSyncGetDelitevSyncData({2});
    ASSERT_EQ(keys_.size(), 1u);
    ASSERT_EQ(keys_[0].Postavke.size(), 1u);
    EXPECT_DOUBLE_EQ(keys_[0].Postavke[0].Delez, 33.33333);

    // Bad answers: not JSON, a list that is no packed text, a packed non-array, wrong types.
    const std::string bad[] = {
        "<html>",
        R"({"dataList":"@@@"})",
        json{{"dataList", packed(R"({"Sifra":1})")}}.dump(),
        json{{"dataList", packed(R"([{"Sifra":"ena"}])")}}.dump(),
        json{{"dataList", packed(R"([{"Sifra":1,"HashDate":"včeraj"}])")}}.dump(),
        R"({"dataList":17})",
    };
    // All these answers come with status 200, so the error can only arise from reading the body.
    // Whether the envelope, the packing or a record is at fault, the caller sees the same error
    // type.
    for (const std::string& body : bad) {
        fake_.answer("POST", "DelitevSync/SyncInfo", 200, body);
        EXPECT_THROW(c->DelitevSyncGetDelitevSyncInfo(), CloudRecordError) << body;
    }
}

// What a hostile or broken service can pack: nesting deeper than the limit (in the list or
// in the envelope), and a list that inflates a thousand times into ever more empty records.
TEST_F(SyncClient, HostileListsAreRefusedWithinBounds) {
    auto c = client();
    // The brackets are balanced, so the text is valid JSON and only its depth of 100,000 against
    // the limit of 64 can get it refused.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string records = "[";
    for (int i = 0; i < 3'400'000; ++i) records += i ? ",{}" : "{}";
    records += "]";
    const std::string bomb = packed(records);
    // The text is 10,200,001 bytes, so the packing must stay within 20,359 characters. DEFLATE
    // reaches roughly 1032 to 1 at best and Base64 gives back a third, which leaves about 774 to 1
    // and explains why the threshold is 500.
    ASSERT_GT(records.size() / bomb.size(), 500u) << "a packed answer that inflates about a thousand times";
    // Swapping with a temporary really frees the 10 MB before the client starts inflating, which
    // clear() need not do. It must come after the ratio check, which needs the size.
    std::string().swap(records);

    const struct {
        std::string body;
        const char* text;
    } cases[] = {
        {json{{"dataList", packed(deep)}}.dump(), "gnezdenje JSON je globlje od 64 ravni."},
        {json{{"dataList", packed(R"([{"Sifra":1,"Hash":)" + deep + "}]")}}.dump(), "gnezdenje JSON je globlje od"},
        {R"({"dataList":)" + deep + "}", "gnezdenje JSON je globlje od"},
        // Refused by its memory or its count, whichever the record size reaches first.
        {json{{"dataList", bomb}}.dump(), "Napaka v odgovoru strežnika: "},
    };
    // One client serves all the rows, so each refusal must also leave it able to make the next
    // call.
    for (const auto& k : cases) {
        fake_.answer("POST", "DelitevSync/SyncInfo", 200, k.body);
        try {
            c->DelitevSyncGetDelitevSyncInfo();
            ADD_FAILURE() << k.text;
        } catch (const CloudRecordError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(k.text))) << e.message().toStdString();
        }
    }
    // A merge answer too deep to read is ignored like any unreadable one.
    fake_.answer("POST", "PartnerSync/mergePartnerData", 200, R"({"isOk":)" + deep + "}");
    EXPECT_TRUE(c->PartnerSyncMergePartnerData({}));
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(SyncClient, SpecialStatusesAndFailures) {
    auto c = client();
    // Starts as true so that the 406 visibly turns it to false. The 200 answer further down must
    // turn it back.
    bool exists = true;
    fake_.answer("POST", "PartnerSync/getPartnerSyncInfo", 406, "ni tabele");
    EXPECT_TRUE(c->PartnerSyncGetPartnerSyncInfo(exists).empty());
    EXPECT_FALSE(exists);
    EXPECT_TRUE(cloud_partner_table_missing());
    fake_.answer("POST", "PartnerSync/getPartnerSyncInfo", 200,
                 json{{"partnerList", packed(R"([{"Sifra":3,"Davcna":"1","Hash":"2"}])")}}.dump());
    EXPECT_EQ(c->PartnerSyncGetPartnerSyncInfo(exists).size(), 1u);
    EXPECT_TRUE(exists);

    // This flag has the opposite sense to the partner one: true means the service answered 404.
    // Callers must not treat the two alike.
    bool not_found = false;
    fake_.answer("POST", "SmSync/getSmSyncInfo", 404, "");
    EXPECT_TRUE(c->SMSyncGetSMSyncInfo(not_found).empty());
    EXPECT_TRUE(not_found);
    fake_.answer("POST", "SmSync/getSmSyncInfo", 200, R"({"smList":""})");
    c->SMSyncGetSMSyncInfo(not_found);
    EXPECT_FALSE(not_found);

    // 500 anywhere else is the server-call error, its body in the text and the log kept.
    fake_.answer("POST", "SmSync/getSmSyncData", 500, "pokvarjeno");
    try {
        c->SMSyncGetSMSyncData({1});
        ADD_FAILURE() << "no error";
    } catch (const CloudCallError& e) {
        EXPECT_EQ(e.status(), 500);
        EXPECT_EQ(e.message(), "Napaka pri klicu strežnika: (500 Internal Server Error) pokvarjeno");
    }
    EXPECT_TRUE(c->LogNapaka.startsWith("Resource := SmSync/getSmSyncData\nBody := "));
    fake_.answer("POST", "KontoSync/mergeKontoData", 404, "");
    // The special statuses belong to single operations. 404 is tolerated by the SM info but not by
    // the account merge, and 406 by the partner info but not by the SM info below.
    EXPECT_THROW(c->KontoSyncMergeKontoData({}), CloudCallError);
    fake_.answer("POST", "SmSync/getSmSyncInfo", 406, "");
    EXPECT_THROW(c->SMSyncGetSMSyncInfo(not_found), CloudCallError);

    // A partner merge the platform refused in its status record: a box, still a success.
    ui_->clear_messages();
    fake_.answer("POST", "PartnerSync/mergePartnerData", 200, R"({"isOk":false,"message":"Davčna ni veljavna"})");
    EXPECT_TRUE(c->PartnerSyncMergePartnerData({}));
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.contains("Davčna ni veljavna"));
    ui_->clear_messages();
    // An answer that cannot be read gives neither a box nor a failure. A true result from this
    // merge therefore does not prove that the platform confirmed it.
    fake_.answer("POST", "PartnerSync/mergePartnerData", 200, "ni JSON");
    EXPECT_TRUE(c->PartnerSyncMergePartnerData({}));
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(SyncClient, TransportFailuresFollowEachOperationsRule) {
    FakeCloud other;
    other.answer("POST", "Avtentikacija", 200, R"({"apiKey":"t"})");
    TSynceMerkoAPIClient c(other.base());
    c.ca_file = other.ca_file();
    // The login has to succeed before the server stops. Otherwise the calls below would be refused
    // by the login check and never reach the transport.
    ASSERT_TRUE(c.PrijavaSync("", false, 0));
    other.server().stop();

    // Partner data: a box and an empty result.
    EXPECT_TRUE(c.PartnerSyncGetPartnerSyncData({1}).empty());
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.contains("klic \"PartnerSync/getPartnerSyncData\""));
    // Account info: a box, then the status test.
    ui_->clear_messages();
    EXPECT_THROW(c.KontoSyncGetKontoSyncInfo(), CloudCallError);
    // Exactly one box: the exception that follows the failed transport must not add a second.
    EXPECT_EQ(ui_->messages().size(), 1u);
    // The others reach the caller.
    ui_->clear_messages();
    // These operations leave the reporting to the caller, so no box may appear. The account merge
    // and MergeData raise the server-call error where the first two raise the transport error, and
    // a caller has to be ready for both.
    EXPECT_THROW(c.SM3SyncGetSM3SyncData({1}), CloudTransportError);
    EXPECT_THROW(c.TipPFSyncMergeTipPFData({}), CloudTransportError);
    EXPECT_THROW(c.KontoSyncMergeKontoData({}), CloudCallError);
    TEMAPIMergeData data;
    EXPECT_THROW(c.MergeData(data, false), CloudCallError);
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(SyncClient, MergeDataSendsTheTablesPlainOrPacked) {
    auto c = client(false);  // no login check
    TEMAPIMergeData data;
    TEMAPIMergeDataTables t;
    t.rowBatchSize = 100;
    t.tableName = "SIMBOL";
    t.tableColumns = {{"SIFRA", "Integer", true, false}, {"NAZIV", "String", false, false}};
    // Sixty numbered rows make the packed text longer than one line of 76 characters, which the
    // search for CR LF further down depends on.
    for (int i = 0; i < 60; ++i) t.tableRows.push_back({{QString::number(i), QStringLiteral("Simbol %1").arg(i)}});
    data.tables = {t};
    ASSERT_TRUE(c->MergeData(data, false));
    json body = fake_.calls().at(0).json();
    EXPECT_EQ(fake_.calls().at(0).path, "MerkoAdmin/mergeData");
    EXPECT_EQ(body.at("tables").at(0).at("tableColumns").at(0).at("isPrimaryKey"), true);
    EXPECT_EQ(body.at("tables").at(0).at("tableRows").at(59).at("rowValues").at(1), "Simbol 59");
    // Both keys are sent in either form, and the unused one is empty: an empty string here, an
    // empty array in the packed form below.
    EXPECT_EQ(body.at("tablesBase64Zip"), "");

    fake_.clear();
    ASSERT_TRUE(c->MergeData(data, true));
    // Packing empties the caller's own tables, while the plain call before it left them in place.
    // Code that needs the tables after a packed merge must keep a copy.
    EXPECT_TRUE(data.tables.empty());
    body = fake_.calls().at(0).json();
    EXPECT_TRUE(body.at("tables").empty());
    const std::string zip = body.at("tablesBase64Zip").get<std::string>();
    EXPECT_NE(zip.find("\r\n"), std::string::npos);
    const json tables = json::parse(unpack_text(QString::fromStdString(zip)).toStdString());
    EXPECT_EQ(tables.at(0).at("tableName"), "SIMBOL");
    EXPECT_EQ(tables.at(0).at("tableRows").size(), 60u);

    fake_.answer("POST", "MerkoAdmin/mergeData", 500, "ne");
    // The tables are empty by this point, yet the call still goes out and meets the 500, so
    // MergeData does not skip an empty merge.
    EXPECT_THROW(c->MergeData(data, false), CloudCallError);
}

}  // namespace
}  // namespace zeter::cloud

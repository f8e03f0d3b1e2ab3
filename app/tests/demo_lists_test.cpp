// Each subsystem's lists on a fresh demo folder, opened through the program's own code:
// the saved filters, searches, postal codes and code-change trace of the code lists, the
// list of sent mail with the cipher key its settings form stores a password with, and
// the scan folders, symbols and a scanned letter of the document store.
#include "codelists/filters/code_list_filters.h"
#include "codelists/postal/vp_posta.h"
#include "codelists/search/advanced_search.h"
#include "codelists/trace/code_change_report.h"
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "mail/compose/vp_seznam_poslane_poste.h"
#include "mail/settings/mail_settings.h"
#include "scanning/folders/folder_buffer.h"
#include "scanning/register_scanning.h"
#include "scanning/store/document_store.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace zeter {
namespace {

int count_of(const QString& sql, const QString& connection) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection;
    return odpri_q(sql, q, o) ? int(q->field(0).as_integer()) : -1;
}

class DemoLists : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        DemoDataOptions options;
        options.company_data = true;
        options.demo_settings = true;
        const DemoDataResult made = make_demo_data_folder(dir_.path() + "/demo", options);
        ASSERT_TRUE(made.ok) << made.error.toStdString();
        reset_company_state();
        TPodatkiPodjetja& cc = current_company();
        cc.direktorij = dir_.path() + "/demo/1/";
        cc.ime_programa = "ZETER";
        cc.user = "ANA";
        cc.user_id = 2;
        data_ = test::open_database_file("DEMO_PODATKI", dir_.path() + "/demo/1/merko.fdb");
        attachments_ = test::open_database_file("DEMO_PRILOGE", dir_.path() + "/demo/1/merko_priloge.fdb");
        // As the program's register sets them up: the company's data on its definitions'
        // connection, the documents on the attachments connection.
        defs_.ime_programa = "ZAVIZ";
        defs_.ime_baze = data_->name();
        set_table_definitions(&defs_);
        set_attachments_connection(attachments_.get());
        scanning::refresh_documents_connection_name();
    }
    void TearDown() override {
        scanning::set_documents_connection({});
        set_attachments_connection(nullptr);
        set_table_definitions(nullptr);
        attachments_.reset();
        data_.reset();
        reset_company_state();
    }

    test::RecordingUiGuard ui_;
    test::TempSettings settings_;
    QTemporaryDir dir_{test::private_temp_root() + "/demo-lists-XXXXXX"};
    TDatoteke defs_;
    std::unique_ptr<db::Connection> data_;
    std::unique_ptr<db::Connection> attachments_;
};

TEST_F(DemoLists, CodeListsShowTheirSavedFiltersSearchesPostOfficesAndTrace) {
    // The postal codes are this program's code list: their saved filters and search.
    register_postal_codes();
    ASSERT_TRUE(load_code_list_filters("MXS_POSTA"));
    Trec_sifrant* postal = find_code_list("MXS_POSTA");
    ASSERT_NE(postal, nullptr);
    EXPECT_EQ(postal->filter.max, 3);
    const std::optional<rec_sifrant_iskanje> search = read_saved_search("ZAVIZ", "MXS_POSTA", u'P', -1);
    ASSERT_TRUE(search.has_value());
    EXPECT_EQ(search->naziv_iskanja, QString::fromUtf8("Pošte od 2000 do 4999"));
    EXPECT_EQ(lookup_postal_code("2000", 40).trimmed(), "2000 Maribor");

    // The partners' trace, as the code-change report reads it.
    CodeChangeFilter trace;
    trace.table = "PARTNER";
    trace.all_programs = true;
    std::unique_ptr<db::Query> rows;
    ASSERT_TRUE(odpri_q(code_change_statement(trace, u'I', false), rows));
    EXPECT_EQ(rows->record_count(), 3);
    // Contact persons of two partners.
    EXPECT_EQ(count_of("select count(distinct PARTNER) from KONTAKTNA_OSEBA", data_->name()), 2);
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();
}

TEST_F(DemoLists, TheListOfSentMailShowsTheDemoMailAndItsSettingsCanStoreAPassword) {
    Tvf_seznam_poslane_poste form;
    EXPECT_EQ(form.row_count(), 3);
    // The mail settings encipher a password with the installation's key, which the demo
    // settings now hold.
    const QString stored = encipher_mail_secret("skrivno geslo");
    ASSERT_FALSE(stored.isEmpty());
    QString plain;
    ASSERT_TRUE(decipher_mail_secret(stored, plain));
    EXPECT_EQ(plain, "skrivno geslo");
    EXPECT_TRUE(settings_.contents().contains("aes_default_key_256_a=")) << settings_.contents().toStdString();
    // The mail settings point at a loopback port (this program's store, as it is read
    // without a login).
    current_company().user.clear();
    current_company().user_id = 0;
    EXPECT_EQ(mail_store_in_force(), mail_store_registry);
    EXPECT_EQ(mail_store_text(mail_store_registry, "HOST_SMTP"), "127.0.0.1");
    // Nobody signed in is no sender; ANA, signed in, is.
    EXPECT_EQ(mail_store_text(mail_store_registry, "NASLOV_SMTP"), "");
    current_company().user = "ANA";
    current_company().user_id = 2;
    EXPECT_EQ(mail_store_in_force(), mail_store_registry);
    EXPECT_EQ(mail_store_text(mail_store_registry, "NASLOV_SMTP"), "ana@demo.si");
}

TEST_F(DemoLists, TheDocumentStoreShowsItsFoldersSymbolsAndAScannedLetter) {
    // Symbols are a code list of the company database, so the folder entry finds them.
    EXPECT_TRUE(table_exists("SIMBOL"));
    EXPECT_FALSE(table_exists("SIMBOL", attachments_->name()));
    EXPECT_TRUE(scanning::register_symbol_code_list());
    EXPECT_EQ(scanning::documents_connection(), attachments_->name());
    scanning::RecSkenBufMape folders;
    QString error;
    ASSERT_TRUE(scanning::load_folder_buffer(folders, true, false, &error)) << error.toStdString();
    // Three folders and the programs that link documents.
    EXPECT_GE(scanning::folder_count(folders), 4);
    EXPECT_EQ(count_of("select count(*) from DOKUMENT_VSEBINA where ID_DOK = 20", attachments_->name()), 2);
    EXPECT_EQ(count_of("select count(*) from SKEN_POSTA where ID_DOK = 20 and MAPA = 1", attachments_->name()), 1);
    EXPECT_GT(count_of("select count(*) from DOKUMENT_VEZA", attachments_->name()), 0);
}

}  // namespace
}  // namespace zeter

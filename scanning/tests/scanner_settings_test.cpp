// The scanning set-up from the registry store and the scan parameters.

#include "core/settings/registry_store.h"
#include "core/state/company_state.h"
#include "scanning/settings/scanner_settings.h"
#include "testsupport/parameter_store.h"
#include "testsupport/temp_settings.h"

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

// Writes settings as registry strings, has read_scanner_settings fill a TSkenerNastavitve and
// compares the fields. Each test first sets up temporary settings and resets the company state,
// and only then writes values and reads. The last test adds a parameter store, which takes over
// from the registry for some of the values. A failed ASSERT in this helper leaves only the helper,
// not the test that called it.
void put(const QString& name, const QString& value) {
    ASSERT_TRUE(registry_write(RegistryRoot::CurrentUser, "\\SOFTWARE\\MERKO\\skeniranje", name,
                               RegistryValue::string(value)));
}

TEST(ScannerSettings, EmptyStoreGivesDefaultsAndCreatesTheKey) {
    zeter::test::TempSettings settings;
    reset_company_state();
    TSkenerNastavitve s;
    read_scanner_settings(s);
    // Reading is not free of side effects: it creates the key when it is missing.
    EXPECT_TRUE(registry_key_exists(RegistryRoot::CurrentUser, "SOFTWARE\\Merko\\Skeniranje"));
    EXPECT_TRUE(s.SkenBrezKode);
    EXPECT_EQ(s.SkenFinalDpi, 200);
    EXPECT_EQ(s.SkenSizeCompress, 200);
    EXPECT_EQ(s.SteviloOCRProcesorjev, 2);
    for (const TSkenerMailbox& m : s.Email) {
        EXPECT_EQ(m.PopPort, 110);
        EXPECT_TRUE(m.PopDel);
    }
    EXPECT_EQ(s.GumbCaption, "#02");
    EXPECT_EQ(s.GumbHint, "Ura #03 (#01) #04");
    EXPECT_EQ(s.EZadevaWyrn, "Račun #02 - #05");
    EXPECT_EQ(s.LenKodaDobavnica, 0);  // 3 is outside 7..18
}

TEST(ScannerSettings, StringValuesDelimitersAndBadNumbers) {
    zeter::test::TempSettings settings;
    reset_company_state();
    // One trailing delimiter is dropped, be it a slash or a backslash, so code that joins a file
    // name to these folders has to add its own.
    put("SKEN_MAPA_JPG_TIF", "/srv/sken/");
    put("SKEN_PDF_LOKACIJA", "C:\\pdf\\");
    put("SKEN_FINAL_DPI", "ne");  // not a number: the default
    put("SKEN_BREZ_KOD", "0");
    put("SKEN_DELAJ_OCR", "5");   // any non-zero number is true
    // The names with suffix 2 belong to Email[1]; the names without a suffix belong to Email[0].
    put("PORT_POP2", "995");
    put("IMAP_FOLDER_POP2", "INBOX");  // mailbox 1 has no folder
    put("PASS_POP", "skrito");
    ASSERT_TRUE(registry_write(RegistryRoot::CurrentUser, "Software\\Merko\\Skeniranje", "SKEN_VRSTA",
                               RegistryValue::from_dword(2)));
    TSkenerNastavitve s;
    read_scanner_settings(s);
    EXPECT_EQ(s.MapaJpgTif, "/srv/sken");
    EXPECT_EQ(s.PDFLokacija, "C:\\pdf");
    EXPECT_EQ(s.SkenFinalDpi, 200);
    EXPECT_FALSE(s.SkenBrezKode);
    EXPECT_TRUE(s.DelajOCR);
    EXPECT_EQ(s.Email[1].PopPort, 995);
    EXPECT_EQ(s.Email[1].PopImapFolder, "");
    EXPECT_EQ(s.Email[0].PopPass, "skrito");
    EXPECT_EQ(s.Vrsta, 0);  // strings only
}

TEST(ScannerSettings, ScanParametersOverrideTheLocalValues) {
    zeter::test::TempSettings settings;
    reset_company_state();
    put("SKEN_FINAL_DPI", "300");
    put("SKEN_TIP_PRIPENJANJA", "4");
    put("HOST_POP2", "pop2.example");
    put("HOST_POP", "pop.example");
    zeter::test::ParameterStoreGuard params;
    // This switch makes the scan parameters the source. Values left out of them do not all behave
    // alike, as the checks below show.
    params->values["SKEN_LOKALNI_PARAMETRI"] = "1";
    params->values["SKEN_TIP_PRIPENJANJA"] = "9";
    params->values["HOST_POP"] = "lokalni.example";
    struct Case {
        int digits;
        int length;
        bool code;
    };
    // The code length is the number of digits plus 3 and must lie in 7..18. 4 gives 7 and 15 gives
    // 18, the two bounds; 16 gives 19, so the length becomes 0 and the code is turned off although
    // its parameter is 1.
    for (const Case& c : {Case{4, 7, true}, Case{16, 0, false}, Case{15, 18, true}}) {
        params->values["SKEN_KODA_DOBAVNICE"] = "1";
        params->values["DOB_DOLZINA_STEVILKE"] = c.digits;
        // A new object for each case, so the 0 and false expected for 16 digits cannot be hidden
        // or helped by the case before.
        TSkenerNastavitve s;
        read_scanner_settings(s);
        EXPECT_TRUE(s.LokalniParametri);
        EXPECT_EQ(s.SkenFinalDpi, 0);         // from the parameters, which lack it
        EXPECT_EQ(s.TipPripenjanja, 4);       // never local
        EXPECT_EQ(s.Email[0].PopHost, "lokalni.example");
        EXPECT_EQ(s.Email[1].PopHost, "pop2.example");
        EXPECT_EQ(s.LenKodaDobavnica, c.length) << c.digits;
        EXPECT_EQ(s.SkenKodaDobavnica, c.code) << c.digits;
    }
}

}  // namespace
}  // namespace zeter::scanning

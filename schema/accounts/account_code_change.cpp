/*
 * Replaces one account code by another wherever the two lists below say a code is stored: in table
 * columns and in program parameters. The lists are expanded into single table and column or
 * program and name pairs, and account_code_change walks them inside one database transaction.
 * Parameters of two of the programs also live in an in-memory store, which the transaction does
 * not cover, so the function undoes those entries itself when something fails. The first failure
 * stops the work and becomes the message for the caller.
 */
#include "schema/accounts/account_code_change.h"

#include "core/db/connection_manager.h"
#include "core/lookups/lookups.h"
#include "core/settings/program_parameters.h"
#include "core/sql/activity_log.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "schema/parameter_store.h"

#include <QHash>

#include <vector>

namespace zeter {

namespace {

// One row of either list below. Both pointers refer to string literals, so they stay valid for the
// whole run. The names are split at each comma and not trimmed: a space would become part of a
// name, and a trailing comma would add an empty one.
struct Names {
    const char* owner;  // table or program code
    const char* names;  // comma-separated
};

// The places in the database that hold an account code. A table or column that this database does
// not have is skipped at run time, so the list may name more than one installation contains. A
// column left out here keeps the old code without any message, so a new column that stores an
// account code has to be added. The texts go straight into the SQL and must be plain identifiers.
const Names kAccountColumns[] = {
        {"KONTO", "SIFRA,EV_KONTO1,EV_KONTO2,EV_KONTO3"},
        {"SIMBOL", "KONTO"},
        {"PARTNER", "KONTO_220,KONTO_BRUTO_VREDNOST"},
        {"KARTICE", "KONTO,PROTIKONTO,KONTO_PROVIZIJE,KONTO_BREZ_PROVIZIJE"},
        {"DRZAVA", "KONTO"},
        {"SM", "KONTO_BRUTO_DOMACA,KONTO_BRUTO_EU,KONTO_BRUTO_IZVOZ"},
        {"TIP_PARTNERJA", "KONTO_PLACILA,KONTO_BRUTO_VREDNOST,KONTO_REAL_Z_DOB,KONTO_REAL_BREZ_DOB"},
        {"TQ_KNJIZBA", "KONTO,PROTI_KONTO"},
        {"TQ_OPIS_DOKUMENTA", "KONTO"},
        {"TQ_KNJIZBA_PROTIKONTO", "KONTO"},
        {"TQ_KNJIZBA_EV", "KONTO"},
        {"TQ_KK_TMP", "KONTO"},
        {"TQ_IZJEMA_ZAPIRANJE", "KONTO"},
        {"TQ_KONTI_NAV_SM_VOD", "OD_KONTA,DO_KONTA,RAZEN_KONTA1,RAZEN_KONTA2,RAZEN_KONTA3"},
        {"TQ_DELITEV_KLJUC_POS", "NA_KONTO"},
        {"TQ_KOMPENZACIJA_POS", "KONTO"},
        {"TQ_PREDLOG_KOMP_POS", "KONTO"},
        {"TQ_KVARTALNO_POS2_KNJ", "KONTO"},
        {"TQ_POROCILO_76A_POS2_KNJ", "KONTO"},
        {"TQ_DDV_O", "KONTO_BREME,KONTO_DOBRO,PROTIKONTO1,PROTIKONTO2,KONTO_POZ,KONTO_NEG"},
        {"TQ_KNJIZBA_STANJE", "KONTO,PROTI_KONTO"},
        {"HZU_DELAVEC", "KONTO"},
        {"HZU_TEMELJNICA", "KONTO_BREME,KONTO_DOBRO"},
        {"WQO_TIP_PARTNERJA", "KONTO_TERJATEV"},
        {"WQO_KONTI", "KONTO"},
        {"QZ_VRSTE_PRODAJE", "KONTO_ZNESEK,KONTO_OSNOVA,KONTO_DDV1,KONTO_DDV2,KONTO_NEGOTOVINA"},
        {"QZ_PRIPRAVA_TQ", "KONTO,PROTI_KONTO"},
        {"QO_KONTO_SIFRA", "KONTO"},
        {"QO_SKLADISCE", "KONTO,KONTO_REAL_DOBAVNICA,KONTO_REAL_DN,KONTO_REAL_PARAGON,KONTO_NABAVNA"},
        {"QO_GRUPA", "KONTO,KONTO_IZVOZ,KONTO_REAL_NEZAVEZANCI,KONTO_EU,KONTO_REAL_PARAGONI"},
        {"QO_GRUPA_DOD", "KONTO,KONTO_IZVOZ"},
        {"QO_GRUPA_KONTI", "KONTO"},
        {"QO_BLAGOVNA", "KONTO,KONTO_IZVOZ,KONTO_REAL_NEZAVEZANCI,KONTO_EU"},
        {"QO_ARTIKEL", "KONTO"},
        {"QO_NACIN_PLACILA", "KONTO"},
        {"QO_ODVISNI", "KONTO_DOB"},
        {"QO_PREVZEMNICA_KNJIZBA", "KONTO"},
        {"QO_NET_PREVZEMNICA_KNJIZBA", "KONTO"},
        {"QO_OTVORITEV_KNJIZBA", "KONTO"},
        {"QO_INVENTURA_KNJIZBA", "KONTO"},
        {"QO_DOBAVNICA", "KONTO_BRUTO_VREDNOST,KONTO_EVIDENCNI"},
        {"QO_DOBAVNICA_KNJIZBA", "KONTO"},
        {"QO_RACUN", "KONTO,KONTO_BRUTO_VREDNOST,KONTO_EVIDENCNI"},
        {"QO_NET_RACUN", "KONTO,KONTO_BRUTO_VREDNOST,KONTO_EVIDENCNI"},
        {"QO_RACUN_KNJIZBA", "KONTO,KONTO_EVIDENCNI"},
        {"QO_NET_RACUN_KNJIZBA", "KONTO,KONTO_EVIDENCNI"},
        {"QO_RACUN_TIP", "KONTO_BRUTO_VREDNOST"},
        {"QO_PARAGON_KNJIZBA", "KONTO"},
        {"QO_PARAGON_KNJIZBA_SPR", "KONTO"},
        {"QO_INTERNI", "KONTO"},
        {"QO_INTERNI_KNJIZBA", "KONTO"},
        {"QO_ZAPISNIK_KNJIZBA", "KONTO"},
        {"QO_ZAPISNIK_PRIPRAVA", "KONTO"},
        {"QO_DN_NALOG_KNJ", "KONTO"},
        {"QO_TIP_ODVISNI", "KONTO"},
        {"QO_TEMELJNICA_KNJIZBA", "KONTO_DEBET,KONTO_KREDIT"},
        {"QO_NET_ARTIKEL", "KONTO"},
        {"QO_NET_INTERNI", "KONTO"},
        {"QO_NET_INTERNI_KNJIZBA", "KONTO"},
        {"TIP_PF", "KONTO_DEBET,KONTO_KREDIT"},
        {"WYR_PR_FAK", "KONTO_OSNOVNI,KONTO_EVIDENCNI"},
        {"WYR_PR_FAK_K", "KONTO"},
        {"WYR_OSKAR_PREVZEM", "KONTO"},
        {"WYR_DR_KONTO", "KONTO"},
        {"WYR_DR_EVIDENCNE_KNJIZBE", "KONTO_DEBET,KONTO_KREDIT"},
        {"WYR_PREDRACUN_KONTO", "KONTO"},
        {"WYR_EVIDENCNE_KNJIZBE", "KONTO,KONTO_DEBET,KONTO_KREDIT"},
        {"NIR_OPIS", "SIFRA_KONTO,SIFRA_PROTIKONTO"},
        {"NIR_KNJIZBA", "SIFRA_PROTIKONTO,SIFRA_KONTA"},
        {"NIR_KNJIZBA_TMP", "SIFRA_PROTIKONTO,SIFRA_KONTA"},
        {"NIR_EVIDENCNE_KNJIZBE", "KONTO"},
        {"NIR_OMU_KNJ_PARAM", "KONTO,DEBET_K,KREDIT_K"},
        {"NIR_AKONTACIJE", "KONTO"},
        {"NIR_SPAN", "KONTO"},
        {"NIR_VALUTA_KONTO", "KONTO"},
        {"CUQ_TEMELJNICA", "KONTO_BREME,KONTO_DOBRO"},
        {"JQ_TIP", "KONTO"},
        {"JQ_SREDSTVO", "KONTO"},
        {"JQ_AMORT_SK1", "KONTO,KO_POPRAVEK_VR,KO_POPRAVEK_POSP,KO_AM_MED_LETOM,KO_DONACIJA_BREME,KO_DONACIJA_DOBRO,KO_INV_NAD_BREME,KO_INV_NAD_DOBRO,KO_EURO_SRED_BREME,KO_EURO_SRED_DOBRO,KO_ODPIS_POPRAVEK_VR,KO_ODPIS_TEKOCA_AM,KO_ODPIS_PRIHODKI,KO_ODPIS_ODHODKI,KO_ODLOZ_TER_BREME,KO_ODLOZ_TER_DOBRO,KO_ZMANJ_TER_DOBRO,KO_ZMANJ_TER_BREME,KO_KUMUL_TER_DOBRO,KO_KUMUL_TER_BREME,KO_ODLOZ_OBV_DOBRO,KO_ODLOZ_OBV_BREME,KO_ZMANJ_OBV_BREME,KO_ZMANJ_OBV_DOBRO,KO_KUMUL_OBV_BREME,KO_KUMUL_OBV_DOBRO,KO_V_PRIPRAVI"},
        {"JQ_AMORT_SK2", "KONTO,KO_POPRAVEK_VR,KO_POPRAVEK_POSP,KO_AM_MED_LETOM,KO_DONACIJA_BREME,KO_DONACIJA_DOBRO,KO_INV_NAD_BREME,KO_INV_NAD_DOBRO,KO_EURO_SRED_BREME,KO_EURO_SRED_DOBRO,KO_ODPIS_POPRAVEK_VR,KO_ODPIS_TEKOCA_AM,KO_ODPIS_PRIHODKI,KO_ODPIS_ODHODKI,KO_ODLOZ_TER_BREME,KO_ODLOZ_TER_DOBRO,KO_ZMANJ_TER_DOBRO,KO_ZMANJ_TER_BREME,KO_KUMUL_TER_DOBRO,KO_KUMUL_TER_BREME,KO_ODLOZ_OBV_DOBRO,KO_ODLOZ_OBV_BREME,KO_ZMANJ_OBV_BREME,KO_ZMANJ_OBV_DOBRO,KO_KUMUL_OBV_BREME,KO_KUMUL_OBV_DOBRO,KO_V_PRIPRAVI"},
        {"QU_TEMELJNICA", "KONTO_BREME,KONTO_DOBRO"},
        {"QU_SP_TEMELJNICA", "KONTO_BREME,KONTO_DOBRO"},
};

// Parameters whose value is an account code, grouped by program. The long texts are adjacent
// literals that the compiler joins, so each piece except the last of a row must end with its comma
// inside the quotes; without it the last name of one piece and the first of the next would merge
// into one unknown name. The program also decides how account_code_change writes the value: TQ and
// SKUPNI through the parameter store, the others directly in the PARAM table.
const Names kAccountParameters[] = {
        {"SKUPNI",
         "DDV_KONTO_DOM_8,DDV_KONTO_DOM_19,DDV_KONTO_PAVSAL,DDV_KONTO_DOM_IZVEN_8,"
         "DDV_KONTO_DOM_IZVEN_8_PROTI,DDV_KONTO_DOM_IZVEN_19,DDV_KONTO_DOM_IZVEN_19_PROTI,"
         "DDV_KONTO_SAMO_16_85,DDV_KONTO_SAMO_26_85,DDV_KONTO_SAMO_16_20,DDV_KONTO_SAMO_26_20,"
         "DDV_KONTO_ZN_EU_16_85,DDV_KONTO_ZN_EU_26_85,DDV_KONTO_ZN_EU_16_20,DDV_KONTO_ZN_EU_26_20,"
         "DDV_KONTO_ZN_EU_S_16_85,DDV_KONTO_ZN_EU_S_26_85,DDV_KONTO_ZN_EU_S_16_20,DDV_KONTO_ZN_EU_S_26_20,"
         "DDV_KONTO_UVOZ_8,DDV_KONTO_UVOZ_19,DDV_KONTO_UVOZ_16_85,DDV_KONTO_UVOZ_26_85,"
         "DDV_KONTO_UVOZ_16_20,DDV_KONTO_UVOZ_26_20,DDV_O_KONTO_POZ,DDV_O_KONTO_NEG"},
        {"TQ",
         "ZAKLJUCEK_LETA_POPRAVEK_KONTO,EVIDENCNE_PROTIKONTO4,EVIDENCNE_PROTIKONTO7,DDV_KONTO_REALIZACIJA,"
         "DDV_KONTO_REALIZACIJA_TUJI,DDV_KONTO_DAVCNI_19,DDV_KONTO_DAVCNI_8,DDV_KONTO_KONCNI_19,"
         "DDV_KONTO_KONCNI_8,DDV_KONTO_DAVCNI_20,DDV_KONTO_DAVCNI_85,DDV_KONTO_KONCNI_20,"
         "DDV_KONTO_KONCNI_85,DDV_KONTO_DAVCNI_20_AV,DDV_KONTO_DAVCNI_85_AV,DDV_KONTO_DODATNO,"
         "DDV_KONTO_SPREMENJEN_DDV,DDV_KONTO_SPREMENJEN_BREZ,DDV_KONTO_SPREMENJEN_OTVORITEV,"
         "DDV_SPREMENJEN_DELEZ_IZJEME,UVOZ_IR_KONTO_KUPCI_DOM,UVOZ_IR_KONTO_KUPCI_TUJ,"
         "UVOZ_IR_KONTO_DDV_20_DZ,UVOZ_IR_KONTO_DDV_85_DZ,UVOZ_IR_KONTO_DDV_20_NZ,UVOZ_IR_KONTO_DDV_85_NZ,"
         "UVOZ_IR_KONTO_REAL_D1,UVOZ_IR_KONTO_REAL_D2,UVOZ_IR_KONTO_REAL_D3,UVOZ_IR_KONTO_REAL_T,"
         "UVOZ_IR_KONTO_STOTINSKE_P,UVOZ_IR_KONTO_STOTINSKE_M,STOTINSKE_KONTO_PLUS,STOTINSKE_KONTO_MINUS,"
         "PRENOS_AD_PROTIKONTO,PRENOS_AD_KONTO_AVANS,PRENOS_AD_PROTIKONTO_IZRAVNAVE,"
         "PRENOS_SAOP_KONTO_KUPCI,PRENOS_SAOP_KONTO_DDV_IF_20,PRENOS_SAOP_KONTO_DDV_IF_85,"
         "PRENOS_SAOP_KONTO_REAL_IF,PRENOS_SAOP_KONTO_DOB,PRENOS_SAOP_KONTO_DDV_PF_20,"
         "PRENOS_SAOP_KONTO_DDV_PF_85,PRENOS_SAOP_KONTO_REAL_PF,PRENOS_MTM_KONTO_KUPCI,"
         "PRENOS_MTM_KONTO_KUPCI_MALO,PRENOS_MTM_KONTO_DDV_IF_20,PRENOS_MTM_KONTO_DDV_IF_85,"
         "PRENOS_MTM_KONTO_REAL_IF,PRENOS_MTM_KONTO_DOB,PRENOS_MTM_KONTO_DDV_PF_20,"
         "PRENOS_MTM_KONTO_DDV_PF_85,PRENOS_MTM_KONTO_REAL_PF,BRANJE_IZPISKA_TRR_KONTO,"
         "BRANJE_IZPISKA_TRR2_KONTO,BRANJE_IZPISKA_TRR3_KONTO,BRANJE_IZPISKA_TRR4_KONTO,"
         "BRANJE_IZPISKA_TRR5_KONTO,BRANJE_IZPISKA_TRR6_KONTO,BRANJE_IZPISKA_TRR7_KONTO,"
         "BRANJE_IZPISKA_TRR8_KONTO,BRANJE_IZPISKA_TRR9_KONTO,BRANJE_IZPISKA_TRR10_KONTO,"
         "IZVOZ_SALDAKONTOV_KONTO1,IZVOZ_SALDAKONTOV_KONTO2,UVOZ_ZC_KONTO,UVOZ_ZC_PROTIKONTO,"
         "IZVOZ_ZA_WYRN_XML_KONTO,OPOMINI_KONTO,OPOMINI_PROTIKONTO,DDV_O_KONTO_BREME,DDV_O_KONTO_DOBRO,"
         "DDV_O_PROTIKONTO1,DDV_O_PROTIKONTO2,DDV_O_POLJE_21_KONTO,DDV_O_POLJE_22_KONTO,"
         "DDV_O_POLJE_23_KONTO,DDV_O_POLJE_23A_KONTO,DDV_O_POLJE_24_KONTO,DDV_O_POLJE_24A_KONTO,"
         "DDV_O_POLJE_25_KONTO,DDV_O_POLJE_25A_KONTO,DDV_O_POLJE_26_KONTO,DDV_O_POLJE_41_KONTO_1,"
         "DDV_O_POLJE_42_KONTO_1,DDV_O_POLJE_43_KONTO_1,DDV_O_POLJE_31_KONTO,DDV_O_POLJE_32_KONTO,"
         "DDV_O_POLJE_33_KONTO,DDV_O_POLJE_34_KONTO,DDV_O_POLJE_35_KONTO,DDV_O_POLJE_36_KONTO,"
         "DDV_O_POLJE_37_KONTO,DDV_O_POLJE_41_KONTO,DDV_O_POLJE_42_KONTO,DDV_O_POLJE_43_KONTO,"
         "DDV_O_POLJE_44_KONTO,DDV_O_POLJE_45_KONTO,DDV_O_POLJE_46_KONTO,DDV_O_POLJE_47_KONTO,"
         "DDV_O_POLJE_48_KONTO,VELDANA_KONTO_IF_DDV_20,VELDANA_KONTO_IF_DDV_85,VELDANA_KONTO_IOP,"
         "VELDANA_KONTI_PLACIL,PRENOS_HIPOFIZA_KONTO_IR,PRENOS_HIPOFIZA_KONTO_IR_DDV_20,"
         "PRENOS_HIPOFIZA_KONTO_IR_DDV_85,PRENOS_HIPOFIZA_KONTO_IR_REAL,PRENOS_SIHOT_KONTO_IR,"
         "PRENOS_SIHOT_KONTO_IR_DDV_20,PRENOS_SIHOT_KONTO_IR_DDV_85,PRENOS_SIHOT_KONTO_IR_REAL,"
         "PRENOS_SIHOT_KONTO_TUJINA,ASSIST_KONTO_KUPCI_DZ_TRR,ASSIST_KONTO_KUPCI_WY_TRR,"
         "ASSIST_KONTO_KUPCI_DZ_NIR,ASSIST_KONTO_KUPCI_WY_NIR,ASSIST_KONTO_KUPCI_DZ_GOT,"
         "ASSIST_KONTO_KUPCI_WY_GOT,ASSIST_KONTO_KUPCI_DZ_KAR,ASSIST_KONTO_KUPCI_WY_KAR,"
         "ASSIST_KONTO_REAL_DZ_TRR,ASSIST_KONTO_REAL_WY_TRR,ASSIST_KONTO_REAL_DZ_NIR,"
         "ASSIST_KONTO_REAL_WY_NIR,ASSIST_KONTO_DDV_20_DZ_TRR,ASSIST_KONTO_DDV_20_WY_TRR,"
         "ASSIST_KONTO_DDV_85_DZ_TRR,ASSIST_KONTO_DDV_85_WY_TRR,ASSIST_KONTO_DDV_20_DZ_NIR,"
         "ASSIST_KONTO_DDV_20_WY_NIR,ASSIST_KONTO_DDV_85_DZ_NIR,ASSIST_KONTO_DDV_85_WY_NIR,"
         "ASSIST_KONTO_KARTICE,ASSIST_KONTO_BL_DEBET,ASSIST_KONTO_BL_KREDIT,ASSIST_KONTO_PR_DEBET,"
         "ASSIST_KONTO_PR_KREDIT,IZVOZ_XLS_NUKLEUS_KONTO,SID_KONTO_IF_DOM,SID_KONTO_IF_TUJ,"
         "SID_KONTO_PF_DOM,SID_KONTO_PF_TUJ,FAKULTETA_KONTO_SPLOSNI,FAKULTETA_KONTO_STROSKOVNI,"
         "FAKULTETA_KONTO_EVIDENCNI,FAKULTETA_KONTO_OTVORITEV,FAKULTETA_KONTO_DELO,FAKULTETA_KONTO_MAT,"
         "FAKULTETA_KONTO_REZIJA,DDVO_SPR_KONTO,WQO_KONTO_AVANS,WQO_KONTO_AVANS_DDV,HZU_QU_KONTO_OPIS,"
         "RENAULT_KONTO,DENARNI_TOK_BREZ_KONTOV"},
        {"NEZ",
         "TQ_MPC_VREDNOST,TQ_DDV_ZALOGA,TQ_MARZA,TQ_DOBAVITELJ,TQ_DDV_DOM_S1,TQ_DDV_DOM_S2,TQ_DDV_UVOZ_S1,"
         "TQ_DDV_UVOZ_S2,TQ_DDV_SUVOZ_S1_1,TQ_DDV_SUVOZ_S2_1,TQ_DDV_SUVOZ_S1_2,TQ_DDV_SUVOZ_S2_2,"
         "TQ_DDV_TUJ_S1,TQ_DDV_TUJ_S2,TQ_DDV_TUJ_S1_2,TQ_DDV_TUJ_S2_2,TQ_DDV_EU_S1_1,TQ_DDV_EU_S2_1,"
         "TQ_DDV_EU_S1_2,TQ_DDV_EU_S2_2,TQ_DDV_PAVSAL,TQ_NAB_VREDNOST1,TQ_NAB_VREDNOST2"},
        {"QO",
         "NIRB_DEFAULT_KONTO,NIRB_DEFAULT_PROTIKONTO,RAC_KONTO_DEFAULT_BRUTO_VREDNOST,"
         "RAC_KONTO_KARTICA_KONTO,PRENOS_RAC_TQ_KONTO_1,PRENOS_RAC_TQ_KONTO_2,PRENOS_RAC_TQ_KONTO_3,"
         "PRENOS_RAC_TQ_KONTO_4,PRENOS_RAC_TQ_KONTO_5,PRENOS_RAC_TQ_KONTO_6,PRENOS_RAC_TQ_KONTO_7,"
         "PRENOS_RAC_TQ_KONTO_8,PRENOS_RAC_TQ_KONTO_9,PRENOS_RAC_TQ_KONTO_10,PRENOS_RAC_TQ_KONTO_11,"
         "PRENOS_RAC_TQ_KONTO_12,PRENOS_RAC_TQ_KONTO_DDV_1,PRENOS_RAC_TQ_KONTO_DDV_2,"
         "PRENOS_RAC_TQ_KONTO_DDV_3,PRENOS_RAC_TQ_KONTO_DDV_4,PRENOS_RAC_TQ_KONTO_DDV_A1,"
         "PRENOS_RAC_TQ_KONTO_DDV_A2,PRENOS_RAC_TQ_KONTO_DDV_A3,PRENOS_RAC_TQ_KONTO_DDV_A4,"
         "PRENOS_RAC_TQ_AVTO_QU_KONTO,PRENOS_RAC_TQ_KONTO_ZVEZDICA,PRENOS_RAC_TQ_EVIDENCNI_PROTIKONTO,"
         "PRENOS_RAC_TQ_KONTO_1950,PRENOS_RAC_TQ_KONTO_76A,PRENOS_RAC_TQ_KONTO_LIZING,"
         "PRENOS_RAC_TQ_KONTO_DAVEK_65,PRENOS_RAC_TQ_KONTO_TROSARINA,PRENOS_PLACILA_TQ_KONTO_KUPCI,"
         "PRENOS_PLACILA_TQ_KONTO_OBRESTI,PRENOS_PLACILA_TQ_KONTO_AVANSI,PRENOS_PLACILA_TQ_OBV_KONTO,"
         "PRENOS_PLACILA_TQ_PRISPEVKI_KONTO,PRENOS_PLA_DOB_TQ_KONTO_DOBAVITELJI,"
         "PRENOS_PLA_DOB_TQ_KONTO_AVANSI,PRENOS_FAKTURE_TQ_KONTO_DOB,PRENOS_QO_TQ_KONTO_85,"
         "PRENOS_QO_TQ_KONTO_20,PRENOS_QO_TQ_PROTIKONTO,ARC_KONTO_BLAGAJNA,ARC_KONTO_PREJEMEK,"
         "ARC_KONTO_IZDATEK,SEZ_NEPL_RACUNOV_KONTO"},
        {"WYRN",
         "KONTO_DDV_20,KONTO_DDV_21,KONTO_AVANS_1,KONTO_AVANS_2,OMU_KONTO_KREDIT,AUTO_KONTO_DEBET1,"
         "AUTO_KONTO_DEBET2,AUTO_KONTO_DEBET3,AUTO_KONTO_KREDIT1,AUTO_KONTO_KREDIT2,AUTO_KONTO_KREDIT3,"
         "KONTO_PLANSKA_ODMIK,KONTO_ZA_DODATNI_VIRMAN,VNOS_PR_FAK_GUMB_F5_DEBET_DEV,"
         "VNOS_PR_FAK_GUMB_F5_KREDIT_DEV,VNOS_PR_FAK_GUMB_F6_DEBET_DEV,VNOS_PR_FAK_GUMB_F6_KREDIT_DEV,"
         "VNOS_PR_FAK_GUMB_F7_DEBET_DEV,VNOS_PR_FAK_GUMB_F7_KREDIT_DEV,VNOS_PR_FAK_GUMB_F8_DEBET_DEV,"
         "VNOS_PR_FAK_GUMB_F8_KREDIT_DEV,VNOS_PR_FAK_GUMB_F5_DEBET,VNOS_PR_FAK_GUMB_F5_KREDIT,"
         "VNOS_PR_FAK_GUMB_F6_DEBET,VNOS_PR_FAK_GUMB_F6_KREDIT,VNOS_PR_FAK_GUMB_F7_DEBET,"
         "VNOS_PR_FAK_GUMB_F7_KREDIT,VNOS_PR_FAK_GUMB_F8_DEBET,VNOS_PR_FAK_GUMB_F8_KREDIT,"
         "PONOVI_KONTO_DEBET,PONOVI_KONTO_KREDIT,CTRL_P_KONTO"},
        {"NIR",
         "KONTO_PREJEMEK1,KONTO_PREJEMEK2,KONTO_PREJEMEK3,KONTO_PREJEMEK4,KONTO_PREJEMEK5,KONTO_PREJEMEK6,"
         "KONTO_PREJEMEK7,KONTO_PREJEMEK8,KONTO_PREJEMEK9,KONTO_PREJEMEK10,KONTO_PREJEMEK11,B_KONTO,"
         "OMU_KONTO_KREDIT,OMU_KONTO_KREDIT7,AUTO_KONTO_DEBET1,AUTO_KONTO_DEBET2,AUTO_KONTO_DEBET3,"
         "AUTO_KONTO_KREDIT1,AUTO_KONTO_KREDIT2,AUTO_KONTO_KREDIT3,PRENOS_KONTO_IZD_PRE,QO_RACUN_KONTO,"
         "QO_RACUN_PROTIKONTO,QO_PREDRACUN_KONTO,QO_PREDRACUN_PROTIKONTO"},
        {"JQ",
         "PRENOS_TQ_KONTO_STORNO_BREME,PRENOS_TQ_KONTO_SKUPAJ_BREME"},
};

// Tells whether a column can be updated. The table's existence is looked up once and kept in
// tables, which the caller passes to each call: for KARTICE with its four columns, table_exists
// runs once and field_exists four times. For a table that is not there, field_exists is not called
// at all.
bool column_exists(const QString& table, const QString& column, QHash<QString, bool>& tables) {
    auto it = tables.find(table);
    if (it == tables.end()) it = tables.insert(table, table_exists(table));
    if (!*it) return false;
    // An exception from the column lookup counts as "no such column", so the caller skips that
    // column instead of ending the whole change.
    try {
        return field_exists(column, table);
    } catch (...) {
        return false;
    }
}

}  // namespace

// Expands the compact rows into one entry per name, repeating the owner: KARTICE gives four
// entries, SIMBOL one. The order of the rows is kept, and account_code_change works in that order.
AccountCodeLists build_account_code_lists() {
    AccountCodeLists lists;
    // split returns strings of its own, so the loop does not depend on the temporary QString that
    // was split.
    for (const Names& n : kAccountColumns)
        for (const QString& column : QString::fromLatin1(n.names).split(u','))
            lists.columns.push_back({QString::fromLatin1(n.owner), column});
    for (const Names& n : kAccountParameters)
        for (const QString& name : QString::fromLatin1(n.names).split(u','))
            lists.parameters.push_back({QString::fromLatin1(n.owner), name});
    return lists;
}

// Returns true only after the commit; otherwise error, if given, receives the first failure. Only
// values equal to the old code as a whole are replaced: changing 1200 to 1205 leaves 12001 alone.
// When the new code is already an account, the two are in effect merged: references move to the
// new one, and the old account row remains under its old code.
bool account_code_change(const QString& old_code, const QString& new_code, QString* error) {
    const AccountCodeLists lists = build_account_code_lists();
    const QString old_p = QStringLiteral("STARI");
    const QString new_p = QStringLiteral("NOVI");
    QString failure;
    // Runs one statement unless an earlier one failed, so the first error is the one reported. An
    // empty failure means success throughout this function; that is why the SQL text stands in
    // when the database gives no message, as a failed statement would otherwise look like a good
    // one.
    auto step = [&](const QString& sql, const SqlParams& params) {
        if (!failure.isEmpty()) return;
        SqlResult r;
        if (!execute_sql_params(sql, params, {}, false, 0, &r)) failure = r.error.isEmpty() ? sql : r.error;
    };

    // One transaction: every reference and parameter moves, or none does.
    db::Connection* connection = db::find_connection(default_connection_name());
    // When the transaction cannot be started nothing has been changed yet, so this return needs
    // neither a rollback nor a reset of the cache.
    if (!start_unit_transaction(connection, &failure)) {
        if (error) *error = failure;
        return false;
    }
    // Lives for this call only, so a table created later is seen by the next call.
    QHash<QString, bool> tables;
    for (const AccountColumn& c : lists.columns) {
        // step would do nothing after a failure anyway; leaving the loop also spares the lookups
        // of tables and columns that would come before it.
        if (!failure.isEmpty()) break;
        if (!column_exists(c.table, c.column, tables)) continue;
        // The new account's own row exists already: the old one stays, the references move.
        if (c.table == QLatin1String("KONTO") && c.column == QLatin1String("SIFRA") &&
            record_exists_by_key(new_code, c.table))
            continue;
        // Table and column names cannot be bound as parameters, so they are joined into the text,
        // while the two codes are bound. For KARTICE and PROTIKONTO this gives "update KARTICE set
        // PROTIKONTO = :NOVI where PROTIKONTO = :STARI". Each column has its own statement, so a
        // row with the old code in both KONTO and PROTIKONTO is changed in both. Rows where the
        // column is NULL do not match.
        step("update " + c.table + " set " + c.column + " = :NOVI where " + c.column + " = :STARI",
             {{new_p, new_code}, {old_p, old_code}});
    }

    // The cast gives null when the current parameters are not a TParameterStore. The TQ and SKUPNI
    // names are then passed over in the loop below, while those of the other programs are still
    // updated.
    auto* store = dynamic_cast<TParameterStore*>(program_parameters());
    std::vector<QString> cached;  // names whose cache took the new code
    for (const AccountParameter& p : lists.parameters) {
        if (!failure.isEmpty()) break;
        // Only these two programs are handled through the store; the values of the others are
        // changed in the table alone, with no cached copy updated here.
        if (p.program != QLatin1String("TQ") && p.program != QLatin1String("SKUPNI")) {
            // The program belongs in the condition because names repeat between programs:
            // AUTO_KONTO_DEBET1 is listed under both WYRN and NIR. The test on the old value
            // leaves a parameter that points to another account as it is.
            step(QStringLiteral("update PARAM set VREDNOST = :NOVI where IME_PROGRAMA = :PROGRAM "
                                "and OPIS = :OPIS and VREDNOST = :STARI"),
                 {{new_p, new_code}, {QStringLiteral("PROGRAM"), p.program}, {QStringLiteral("OPIS"), p.name},
                  {old_p, old_code}});
            continue;
        }
        // Through the running program's store, which keeps its cache in step; a name the
        // store does not know holds no value.
        if (!store || !store->parameters.contains(p.name)) continue;
        // The store is asked by name alone, without the program, so a name listed under both TQ
        // and SKUPNI would be one entry here: the second pass would find the new code already
        // there and skip it.
        const QVariant value = get_program_parameter(store, p.name, {}, {}, false, u'C');
        // Compared as whole text, so a parameter that holds the code only as part of a longer
        // value is not changed.
        if (value.toString() != old_code) continue;
        // Success is judged by reading the entry back from the store. If it does not hold the new
        // code, the named failure leads to the rollback below. Only a name that passes this check
        // goes into cached, so the reset touches just the entries that really took the new code.
        set_program_parameter(store, p.name, new_code, {}, false, -1, {}, u'C');
        if (store->parameters.value(p.name).Vrednost.toString() != new_code)
            failure = "Parameter " + p.name + " ni zapisan.";
        else
            cached.push_back(p.name);
    }

    QString commit_error;
    // The commit is tried only when no step failed, and its own error then becomes the failure.
    // The else branch is also reached after a successful commit, which is why it tests failure
    // again before rolling back.
    if (failure.isEmpty() && !commit_transaction(connection, false, &commit_error)) failure = commit_error;
    else if (!failure.isEmpty()) rollback_transaction(connection);
    // Common end for a failed step, parameter or commit. Writing old_code back restores each
    // cached entry exactly, because a parameter is changed only if its value was old_code. The
    // entries are set directly in the store, not through set_program_parameter, as the database
    // rows need no further write.
    if (!failure.isEmpty()) {
        // The rows went back: so does the cache.
        for (const QString& name : cached) store->parameters[name].Vrednost = old_code;
        if (error) *error = failure;
        return false;
    }
    // Logged only after the commit, so a change that was rolled back leaves no entry saying it was
    // made. The outcome of the logging does not alter the result.
    log_activity({}, QStringLiteral("202"), {}, "Spremeba konta iz " + old_code + " na konto " + new_code, {}, {});
    return true;
}

}  // namespace zeter

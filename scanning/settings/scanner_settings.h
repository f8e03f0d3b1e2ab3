#pragma once
// The user's scanning set-up from the registry key \Software\Merko\Skeniranje (string
// values only), over which a company's scan parameters may lay their own.

#include <QString>

#include <array>

namespace zeter::scanning {

// The section of the scanning windows' settings.
inline const QString kScanningSection = QStringLiteral("Skeniranje");

struct TSkenerMailbox {
    QString PopHost;
    QString PopUser;
    QString PopPass;
    int PopPort = 110;
    int PopSSL = 0;
    bool PopDel = true;
    bool PopSamoPriloge = false;
    QString PopImapFolder;
    QString NePrilogeTipDat;
};

struct TSkenerNastavitve {
    bool LokalniParametri = false;
    QString IzbranSkener;
    QString MapaJpgTif;
    QString PDFLokacija;
    int DuplexTip = 0;
    int DuplexObcutljivost = 0;
    int NacinSkeniranja = 0;
    int Feeder = 0;
    int Globina = 0;
    int Locljivost = 0;
    int Vrsta = 0;
    int VelikostPapirja = 0;
    int SkenFinalDpi = 200;
    bool Kontrast = false;
    bool Duplex = false;
    bool DelajOCR = false;
    bool SkenBrezKode = true;
    bool ArhivirajDatoteke = false;
    bool UserNastavitve = false;
    bool NePrikazujOCROpozorila = false;
    bool BeriCrtnoKodoDirektno = false;
    bool F12Nerazvrscene = false;
    bool IsciSamoNoveKode = false;
    bool PreberiCrtnoKodoZBar = false;
    bool SkenirajVOzadju = false;
    QString SkenResult;
    QString PDFSkenDokument;
    QString TempImenik;
    QString SysImenik;
    QString SkenirnePostaje;
    QString IzvornaDragDatoteka;
    int FirmaIzbiraPodjetja = 0;
    int SkenSizeCompress = 200;
    int SteviloOCRProcesorjev = 2;
    bool SkenPDFvTIFF = false;
    bool SkenTIFFvPDF = false;
    std::array<TSkenerMailbox, 2> Email;
    int TipPripenjanja = 0;
    int PrikazPdfNacin = 0;
    int PrintColorMode = 0;
    QString GumbCaption;
    QString GumbHint;
    QString EZadevaWyrn;
    int PDFizMapeTip = 0;
    int LenKodaDobavnica = 0;
    bool SkenKodaDobavnica = false;
    bool RocnoZapiranjeDok = false;
    bool SkenOpisDokImeDat = false;
};

// The registry key of the settings.
QString scanner_settings_key();
void read_scanner_settings(TSkenerNastavitve& settings);
// The record of the run; read_scanner_settings fills it on the viewer's first start.
TSkenerNastavitve& scanner_settings();

}  // namespace zeter::scanning

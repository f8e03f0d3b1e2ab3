#pragma once
// Classified paper mail: a document filed into a scan folder with the data the folder
// asks for (one SKEN_POSTA row per document), the filing dialog and its checks.

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace zeter::db {
class Dataset;
}

namespace zeter::scanning {

// One SKEN_POSTA row with the switches of its folder.
struct TRecSkenPosta {
    int AutoId = 0;
    int MapaSifra = 0;
    QString Klasifikacija;
    QString MapaNaziv;
    int VnosKlasifikacija = 0;
    bool VnosDatPrejema = false;
    bool VnosDatumDok = false;
    bool VnosOpisDok = false;
    QDate DatumPrejema;
    QDate DatumDokumenta;
    QString OpisDok;
    QString ProstoC1, ProstoC2, ProstoC3, ProstoC4;
    QDate ProstoD1, ProstoD2, ProstoD3, ProstoD4;
    double ProstoZN1 = 0, ProstoZN2 = 0;
    int SM = 0, SM2 = 0, SM3 = 0, Partner = 0, Delavec = 0, JqSifra = 0, CuqDelavec = 0;
    QString Artikel;
    QString Naslovnik, Naslov, Posta;
};

// Preset values "NAME;value;NAME;value" ("," counts as ";") laid over the record.
void apply_preset_values(const QString& presets, TRecSkenPosta& record);

// Writes the document's row (or the rows of every document of documents, whose
// identifiers are ids): old rows are replaced, in one transaction. False when nothing
// was written; the reason in *error when something failed.
bool store_scan_mail(const QString& barcode, int id_dok, TRecSkenPosta& record, bool reclassify, bool row_existed,
                     bool update_allowed, db::Dataset* documents, const QList<int>& ids, const QString& edit_marker,
                     QString* error = nullptr);

struct FilingRequest {
    QString barcode;
    int id_dok = 0;
    int folder = 0;
    bool choose_folder_first = false;
    bool reclassify = true;
    bool update_allowed = false;
    db::Dataset* documents = nullptr;  // rows with ID_DOK and CRTNA_KODA, with ids
    QList<int> ids;
    QString caption;
    bool edit_barcode = false;
    int auto_id = 0;
    bool direct = false;
    QString presets;
};

// Files the document (a folder below 1 unfiles it and gives false); true when stored.
bool file_document_into_folder(FilingRequest request, QString* error = nullptr);
bool file_document_into_folder_ex(FilingRequest request, QDate& received, QString* error = nullptr);

// Helpers of the dialog: the folder (row of SKEN_MAPA) asks for the code list's code.
bool folder_wants_code(int folder, const QString& switch_column, const QString& table);
bool code_exists(const QVariant& code, const QString& table, const QString& key_column);
bool code_missing(int folder, const QVariant& code, const QString& switch_column, const QString& table,
                  const QString& mandatory_column, const QString& classification);
void register_scan_code_list(const QString& table);

// The folder picker; -1 without folders. Replaceable (tests, the picker window).
using FolderPicker = std::function<int(int initial_folder, const QString& caption)>;
FolderPicker set_folder_picker(FolderPicker picker);
// The folder the user picks in the picker in use; below 1 when none was picked.
int choose_scan_folder(int initial_folder, const QString& caption = {});

}  // namespace zeter::scanning

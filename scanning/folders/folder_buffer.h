#pragma once
// The scan folders in memory: the buffer of folder entries (scan folders of SKEN_MAPA
// and, under "PROGRAMI", the programs that link documents with their own folders), its
// loading and sorting, the tree built from it, and the built-in program folder names.

#include <QString>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace zeter::scanning {

struct SkenMapaEntry {
    int Nivo = 0;
    int Sifra = 0;
    int NadMapa = 0;
    int Simbol = 0;
    int SortNivo = 0;
    int ParentIx = 0;
    int ChildIdx = 0;
    QString Naziv;
    QString SortNaziv;
    QString ImePrograma;
    int ProgMapaSifra = 0;
    QTreeWidgetItem* Node = nullptr;
    bool Expand = false;
    bool Pravice = false;
    bool OkIskanje = false;
    bool NodeVisible = false;
    bool VnosSimbol = false, VnosDatPrejema = false, VnosDatumDok = false, VnosOpisDok = false, VnosSM = false,
         VnosSM2 = false, VnosSM3 = false, VnosPartner = false, VnosJQ = false, VnosDelavec = false,
         VnosCuqDelavec = false, VnosArtikel = false;
    int RazvrscanjeProgram = 0;
    bool RazvrscanjeJq = false;
    bool VnosNaslovnik = false, VnosKlasifikac = false;
    QString MapaPrograma, AlfaSifra, Klasifikacija;
    int VrstaDokumenta = 0, VrstaDokWyrn = 0, VrstaDokQo = 0, EMerko = 0, EMerkoMail = 0, EMerkoPotrdi = 0;
    QString NazivProstoC1, NazivProstoC2, NazivProstoC3, NazivProstoC4;
    QString NazivProstoD1, NazivProstoD2, NazivProstoD3, NazivProstoD4;
    QString NazivProstoZn1, NazivProstoZn2;
    int StevVseh = 0, StevTmp = 0;
};

// Index 0 is the spare slot of the sort; entries start at 1.
using RecSkenBufMape = std::vector<SkenMapaEntry>;

// Number of entries (without the spare slot).
int folder_count(const RecSkenBufMape& buffer);

// Loads SKEN_MAPA (and, with programs, the programs of DOKUMENT_VEZA and with program
// folders their PROG_MAPA kinds) from the documents connection. False with the reason.
bool load_folder_buffer(RecSkenBufMape& buffer, bool with_programs, bool with_program_folders,
                        QString* error = nullptr);
// Depths from the parents (at most 9 passes).
void compute_folder_depths(RecSkenBufMape& buffer);
// By depth (entries without a folder code 100 deeper), then by sort name, ordinally.
void sort_folder_buffer(RecSkenBufMape& buffer);

// Program entries.
void add_program_entry(RecSkenBufMape& buffer, const QString& program);
void add_program_folder_entry(RecSkenBufMape& buffer, const QString& program, int code, const QString& name);
void add_program_folder_range(RecSkenBufMape& buffer, const QString& program, int first, int last);
void add_program_with_folders(RecSkenBufMape& buffer, const QString& program, int first, int last);

// The built-in name of a program's folder kind; empty when it has none.
QString program_folder_name(const QString& program, int kind);
// The entry's name, with show_codes its code in brackets.
QString folder_caption(int index, const RecSkenBufMape& buffer, bool show_codes);

// The tree as data: each built node's entry index and parent index (0 = top), in the
// order the nodes are made. Entries whose node is dropped (not visible) are left out.
struct FolderTreeNode {
    int entry = 0;
    int parent_entry = 0;
    QString caption;
    bool expanded = false;
};
struct FolderTree {
    std::vector<FolderTreeNode> nodes;
    int focus_entry = 0;  // 0: none
    QString error;        // "Napačno nastavljene nadmape!" ... for a parent cycle
};
FolderTree folder_tree(RecSkenBufMape& buffer, int focus_code, bool show_all, bool show_codes);
// Builds the tree into the widget (nodes stored in the buffer); the error of a parent
// cycle is shown and the tree still built.
void build_folder_tree(QTreeWidget* tree, RecSkenBufMape& buffer, int focus_code, bool show_all, bool show_codes);
// Reloads the buffer with the current program's folders (or, with all_programs, those of
// every program) and, when asked, builds the tree showing everything.
bool prepare_folder_tree(QTreeWidget* tree, RecSkenBufMape& buffer, int focus_code, bool with_programs, bool show_codes,
                         bool all_programs, bool build_tree, QString* error = nullptr);

}  // namespace zeter::scanning

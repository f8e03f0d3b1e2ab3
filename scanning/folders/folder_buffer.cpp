/*
 * Loads the scan folders into a buffer and turns it into a tree. Entry 0 is a blank placeholder,
 * so index 0 can mean no parent or no focus. load_folder_buffer reads SKEN_MAPA, sets levels and
 * sorts, and on request appends programs and their folders behind the sorted part. folder_tree
 * then works out parents and visibility, writing them back to the buffer, and build_folder_tree
 * makes widget items from its node list. Nodes and items refer to entries by index, so sorting or
 * reloading the buffer makes an existing tree stale. prepare_folder_tree runs the whole sequence.
 */
#include "scanning/folders/folder_buffer.h"

#include "core/db/query.h"
#include "core/settings/program_parameters.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <map>

namespace zeter::scanning {

namespace {

QString first_upper(const QString& s) {
    if (s.isEmpty()) return s;
    return s.left(1).toUpper() + s.mid(1);
}

// Pads the code so that text order equals number order: 7 becomes 007 and sorts before 102.
QString three_digits(int code) { return QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0')); }

// Pravice starts false and is not taken from the row. Nivo is a provisional 0 or 1 until
// compute_folder_depths follows the parents.
void read_entry(const db::Query& q, SkenMapaEntry& e) {
    auto i = [&](const char* name) { return int(q.field(QLatin1String(name)).as_integer()); };
    auto t = [&](const char* name) { return q.field(QLatin1String(name)).as_string().trimmed(); };
    e.Sifra = i("SIFRA");
    e.NadMapa = i("NADMAPA");
    // A folder named as its own parent becomes a top folder; otherwise folder_tree would report it
    // as a loop.
    if (e.NadMapa == e.Sifra) e.NadMapa = 0;
    e.Simbol = i("SIMBOL");
    e.Naziv = first_upper(t("NAZIV"));
    // Upper case because sort_folder_buffer compares case-sensitively.
    e.SortNaziv = t("NAZIV").toUpper();
    e.Expand = i("EXPAND_NODE") != 0;
    e.Pravice = false;
    e.OkIskanje = true;
    e.RazvrscanjeProgram = i("RAZVRSCANJE_PROGRAM");
    e.VnosSimbol = e.Simbol != 0;
    e.VnosDatPrejema = i("VNOS_DATUM_PREJEMA") != 0;
    e.VnosDatumDok = i("VNOS_DATUM_DOK") != 0;
    e.VnosOpisDok = i("VNOS_OPIS_DOK") != 0;
    e.VnosSM = i("VNOS_SM") != 0;
    e.VnosSM2 = i("VNOS_SM2") != 0;
    e.VnosSM3 = i("VNOS_SM3") != 0;
    e.VnosPartner = i("VNOS_PARTNER") != 0;
    // RazvrscanjeProgram 3 here, and 4 and 5 below, turn their field on even when its column is 0.
    e.VnosJQ = i("VNOS_JQ") != 0 || e.RazvrscanjeProgram == 3;
    e.VnosDelavec = i("VNOS_DELAVEC") != 0 || e.RazvrscanjeProgram == 4;
    e.VnosCuqDelavec = i("VNOS_CUQ_DELAVEC") != 0 || e.RazvrscanjeProgram == 5;
    e.VnosArtikel = i("VNOS_ARTIKEL") != 0;
    e.VnosNaslovnik = i("VNOS_NASLOVNIK") != 0;
    e.VnosKlasifikac = i("VNOS_KLASIFIKACIJA") != 0;
    e.MapaPrograma = t("MAPA_PROGRAMA");
    e.AlfaSifra = t("ALFA_SIFRA");
    e.Klasifikacija = t("KLASIFIKACIJA");
    e.VrstaDokumenta = i("VRSTA_DOKUMENTA");
    e.VrstaDokWyrn = i("VRSTA_DOK_WYRN");
    e.VrstaDokQo = i("VRSTA_DOK_QO");
    e.EMerko = i("EMERKO");
    e.EMerkoMail = i("EMERKO_MAIL");
    e.EMerkoPotrdi = i("EMERKO_POTRDI");
    e.NazivProstoC1 = t("NAZIV_PROSTO_C1");
    e.NazivProstoC2 = t("NAZIV_PROSTO_C2");
    e.NazivProstoC3 = t("NAZIV_PROSTO_C3");
    e.NazivProstoC4 = t("NAZIV_PROSTO_C4");
    e.NazivProstoD1 = t("NAZIV_PROSTO_D1");
    e.NazivProstoD2 = t("NAZIV_PROSTO_D2");
    e.NazivProstoD3 = t("NAZIV_PROSTO_D3");
    e.NazivProstoD4 = t("NAZIV_PROSTO_D4");
    e.NazivProstoZn1 = t("NAZIV_PROSTO_ZN1");
    e.NazivProstoZn2 = t("NAZIV_PROSTO_ZN2");
    e.Nivo = e.NadMapa != 0 ? 1 : 0;
}

}  // namespace

// The placeholder is not counted, so the count is also the last valid index.
int folder_count(const RecSkenBufMape& buffer) { return buffer.empty() ? 0 : int(buffer.size()) - 1; }

// Sets a folder's level to its parent's plus one, repeatedly, because a child may stand before its
// parent. For 9 under 3 under 5 under 8, stored as 8, 9, 3, 5, the levels start as 0, 1, 1, 1,
// become 0, 2, 2, 1 after one pass and 0, 3, 2, 1 after two. A folder whose parent is not in the
// buffer keeps its level.
void compute_folder_depths(RecSkenBufMape& b) {
    int deepest = 1;
    // Passes go on while the deepest level reaches the pass number; the limit of 9 ends the growth
    // when parents form a ring.
    for (int pass = 1; pass <= 9 && deepest >= pass; ++pass) {
        for (int i = 1; i < int(b.size()); ++i) {
            if (b[i].NadMapa == 0 || b[i].Sifra == 0) continue;
            for (int j = 1; j < int(b.size()); ++j) {
                if (b[j].Sifra == b[i].NadMapa && b[j].Sifra != 0) {
                    b[i].Nivo = b[j].Nivo + 1;
                    break;
                }
            }
            deepest = std::max(deepest, b[i].Nivo);
        }
    }
}

// Orders by level, then name, so the levels must be computed before. Entries with a code below 1
// get 100 added and go behind the folders; equal names keep their order.
void sort_folder_buffer(RecSkenBufMape& b) {
    if (b.empty()) b.resize(1);
    for (std::size_t i = 1; i < b.size(); ++i) b[i].SortNivo = b[i].Nivo + (b[i].Sifra < 1 ? 100 : 0);
    std::stable_sort(b.begin() + 1, b.end(), [](const SkenMapaEntry& x, const SkenMapaEntry& y) {
        if (x.SortNivo != y.SortNivo) return x.SortNivo < y.SortNivo;
        return QString::compare(x.SortNaziv, y.SortNaziv, Qt::CaseSensitive) < 0;
    });
    b[0] = SkenMapaEntry{};
}

// A program is recognised by level 1, code 0 and ImePrograma, and a second call for it changes
// nothing. The entry goes to the end of the buffer without a new sort.
void add_program_entry(RecSkenBufMape& b, const QString& program) {
    if (b.empty()) b.resize(1);
    for (std::size_t i = 1; i < b.size(); ++i)
        if (b[i].Nivo == 1 && b[i].Sifra == 0 && b[i].ImePrograma == program) return;
    SkenMapaEntry e;
    e.Nivo = 1;
    e.Naziv = program;
    e.ImePrograma = program;
    e.Expand = true;
    e.OkIskanje = true;
    e.SortNaziv = program;
    b.push_back(e);
}

// The program's entry must be there first, else nothing is added. Program and name together decide
// what is a duplicate, whatever the code, so folders already loaded from the links are not
// repeated.
void add_program_folder_entry(RecSkenBufMape& b, const QString& program, int code, const QString& name) {
    bool has_program = false;
    for (std::size_t i = 1; i < b.size(); ++i) {
        if (b[i].Nivo == 1 && b[i].Sifra == 0 && b[i].ImePrograma == program) has_program = true;
        if (b[i].Nivo == 2 && b[i].ImePrograma == program && b[i].Naziv == name) return;
    }
    if (!has_program) return;
    SkenMapaEntry e;
    e.Nivo = 2;
    e.Naziv = name;
    e.ImePrograma = program;
    e.ProgMapaSifra = code;
    e.OkIskanje = true;
    e.SortNaziv = program + three_digits(code);
    b.push_back(e);
}

// Both ends are included and codes without a name are passed over: for JQ the range 1 to 9 adds at
// most two folders.
void add_program_folder_range(RecSkenBufMape& b, const QString& program, int first, int last) {
    for (int kind = first; kind <= last; ++kind) {
        const QString name = program_folder_name(program, kind);
        if (!name.isEmpty()) add_program_folder_entry(b, program, kind, name);
    }
}

void add_program_with_folders(RecSkenBufMape& b, const QString& program, int first, int last) {
    add_program_entry(b, program);
    add_program_folder_range(b, program, first, last);
}

// Unknown programs and codes give empty text, which the callers here take as a folder to skip.
QString program_folder_name(const QString& program, int kind) {
    if (kind <= 0) return {};
    static const std::map<QString, std::map<int, QString>> names = {
        {"CUQY",
         {{1, "Priloženi dokumenti"}, {2, "Obvestila delavcem"}, {3, "REK obrazci"}, {4, "Obvestila za dohodnino"},
          {11, "Obračuni honorarjev"}, {12, "M12 obrazci"}}},
        {"QUNTO",
         {{1, "Priloženi dokumenti"}, {2, "Obračunski listi"}, {3, "REK1 obrazci"}, {4, "Obvestila za dohodnino"},
          {11, "M1/M2 obrazci"}, {12, "NDM obrazci"}, {13, "Bolniški listi (eBol)"}, {102, "Odločbe za dopust"}}},
        {"JQ", {{1, "Priloženi dokumenti"}, {2, "Dokumenti iz TQV"}}},
        {"TQ",
         {{1, "Priloženi dokumenti"}, {2, "Poročilo o dobavah (76.a člen)"}, {3, "Rekapitulacijsko poročilo"},
          {4, "Bančni izpiski"}, {5, "Obrazec DDV-O"}, {6, "Kompenzacije"}}},
        {"QO",
         {{2, "Artikli"}, {3, "Računi"}, {4, "Predračuni"}, {5, "Dobavnice"}, {6, "Prevzemnice"},
          {9, "Naročila dobaviteljem"}, {10, "Servisni nalogi"}, {11, "Naročila kupcev"}, {12, "Interni prenosi"},
          {13, "Komisionarski list"}}},
        {"WYRN",
         {{1, "Prejete fakture"}, {2, "Prejeta pošta"}, {3, "Prejeti predračuni"}, {4, "Devizni predračuni"},
          {5, "Devizne fakture"}, {6, "Naročila"}, {7, "Izdana pošta"}, {8, "Kompenzacije"}}},
    };
    // EWYR in any letter case shares the names of WYRN; other programs must match their key
    // exactly.
    const QString key = program.toUpper() == QLatin1String("EWYR") ? QStringLiteral("WYRN") : program;
    // These codes are not in the table: 2001 gives "Obračunski listi (2001)".
    if (key == QLatin1String("QUNTO") && kind >= 2001 && kind <= 2099)
        return "Obračunski listi (" + QString::number(kind) + ")";
    const auto p = names.find(key);
    if (p == names.end()) return {};
    const auto k = p->second.find(kind);
    return k == p->second.end() ? QString() : k->second;
}

// The folder's own code goes before the program folder code, and an entry with neither shows its
// bare name. Index 0 or one past the end gives empty text.
QString folder_caption(int index, const RecSkenBufMape& b, bool show_codes) {
    if (index < 1 || index >= int(b.size())) return {};
    const SkenMapaEntry& e = b[std::size_t(index)];
    QString s = e.Naziv;
    if (show_codes) {
        if (e.Sifra != 0) s += " (" + QString::number(e.Sifra) + ")";
        else if (e.ProgMapaSifra != 0) s += " (" + QString::number(e.ProgMapaSifra) + ")";
    }
    return s;
}

// When a query fails the buffer stays partly filled: the placeholder alone if the folders could
// not be read, or the folders and what was appended so far if a later query failed.
// with_program_folders has no effect without with_programs.
bool load_folder_buffer(RecSkenBufMape& b, bool with_programs, bool with_program_folders, QString* error) {
    refresh_documents_connection_name();
    b.clear();
    b.resize(1);
    auto q = store_query(QStringLiteral("select * from SKEN_MAPA order by NADMAPA, SIFRA, NAZIV"), {}, {}, error);
    if (!q) return false;
    for (q->first(); !q->eof(); q->next()) {
        SkenMapaEntry e;
        read_entry(*q, e);
        b.push_back(e);
    }
    q.reset();
    // The levels come first because the sort uses them. Program entries are appended after the
    // sort and keep the order in which they are added.
    compute_folder_depths(b);
    sort_folder_buffer(b);
    if (!with_programs) return true;
    SkenMapaEntry root;
    root.Naziv = QStringLiteral("PROGRAMI");
    root.SortNaziv = QStringLiteral("˙PROGRAMI");
    root.Expand = true;
    root.OkIskanje = true;
    b.push_back(root);
    auto programs = store_query(
        QStringLiteral("select distinct(IME_PROGRAMA) as IME_PROGRAMA from DOKUMENT_VEZA order by IME_PROGRAMA"), {}, {},
        error);
    if (!programs) return false;
    // The names are gathered first, so this query is released before the folder queries of the
    // single programs run.
    QStringList stored;
    for (programs->first(); !programs->eof(); programs->next()) {
        const QString code = programs->field(QStringLiteral("IME_PROGRAMA")).as_string().trimmed();
        if (!code.isEmpty()) stored << code;
    }
    programs.reset();
    for (const QString& stored_code : stored) {
        // The buffer holds EWYR, while the folder query below binds the stored spelling, which is
        // what the rows contain.
        const QString code = stored_code == QLatin1String("eWYR") ? QStringLiteral("EWYR") : stored_code;
        SkenMapaEntry e;
        e.Nivo = 1;
        e.Naziv = first_upper(code);
        e.ImePrograma = code;
        e.Expand = true;
        e.OkIskanje = true;
        e.SortNaziv = code + three_digits(0);
        b.push_back(e);
        if (!with_program_folders) continue;
        auto kinds = store_query(QStringLiteral("select distinct(PROG_MAPA) as PROG_MAPA from DOKUMENT_VEZA where "
                                                "PROG_MAPA>0 and IME_PROGRAMA=? order by PROG_MAPA"),
                                 {{{}, stored_code}}, {}, error);
        if (!kinds) return false;
        for (kinds->first(); !kinds->eof(); kinds->next()) {
            const int kind = int(kinds->field(QStringLiteral("PROG_MAPA")).as_integer());
            const QString name = program_folder_name(code, kind);
            if (name.isEmpty()) continue;
            SkenMapaEntry f;
            f.Nivo = 2;
            f.Naziv = name;
            f.ImePrograma = code;
            f.ProgMapaSifra = kind;
            f.OkIskanje = true;
            f.SortNaziv = code + three_digits(kind);
            b.push_back(f);
        }
    }
    return true;
}

// Creates no widgets, but writes NodeVisible, Nivo, ParentIx and ChildIdx back into the buffer.
// The returned nodes list parents before their children, as build_folder_tree needs. An error text
// does not stop the work: the nodes are returned with it.
FolderTree folder_tree(RecSkenBufMape& b, int focus_code, bool show_all, bool show_codes) {
    FolderTree tree;
    QVariant codes_param = false;
    get_program_parameter(QStringLiteral("MAPE_IZBIRA_PRIKAZI_SIFRO"), codes_param);
    // The program parameter can turn the codes on, but not off when the caller asks for them.
    show_codes = show_codes || codes_param.toBool();
    const int n = folder_count(b);
    std::vector<bool> built(std::size_t(n) + 1, false);
    std::vector<bool> expanded(std::size_t(n) + 1, false);
    std::vector<int> order;
    // Gives the first match, or 0. A folder finds its parent by code, a program folder by the
    // level 1 entry of its program, and a program by an entry with level 0 and code 0, such as
    // PROGRAMI.
    auto parent_of = [&](int i) -> int {
        const SkenMapaEntry& e = b[std::size_t(i)];
        for (int j = 1; j <= n; ++j) {
            if (j == i) continue;
            const SkenMapaEntry& p = b[std::size_t(j)];
            if (e.NadMapa > 0) {
                if (p.Sifra != 0 && p.Sifra == e.NadMapa) return j;
            } else if (p.Sifra == 0 && p.Nivo == e.Nivo - 1 &&
                       ((e.Nivo == 2 && p.ImePrograma == e.ImePrograma) || (e.Nivo == 1 && p.Nivo == 0))) {
                return j;
            }
        }
        return 0;
    };
    // A visible entry needs its ancestors in the tree, whatever their own rights. The step limit
    // ends the walk should the parent indexes run in a circle.
    auto make_visible_up = [&](int i) {
        int steps = 0;
        for (int p = b[std::size_t(i)].ParentIx; p > 0; p = b[std::size_t(p)].ParentIx) {
            if (++steps > 10000) {
                tree.error = "Napačno nastavljene nadmape!\nŠifra mape: " + QString::number(b[std::size_t(i)].Sifra) +
                             "\nŠifra nadmape: " + QString::number(b[std::size_t(i)].NadMapa);
                return;
            }
            b[std::size_t(p)].NodeVisible = true;
        }
    };
    for (int i = 1; i <= n; ++i) b[std::size_t(i)].ParentIx = 0;
    bool progress = true;
    // A pass places the entries whose parent is already placed, so a child standing before its
    // parent waits for the next one. A pass that places nothing ends the loop.
    for (int pass = 1; pass <= 20 && progress; ++pass) {
        progress = false;
        for (int i = 1; i <= n; ++i) {
            if (built[std::size_t(i)]) continue;
            SkenMapaEntry& e = b[std::size_t(i)];
            // Top entries need no parent: folders without one, and level 0 entries without a code,
            // which are shown whatever the rights.
            if (e.NadMapa < 1 && (e.Sifra != 0 || e.Nivo == 0)) {
                e.NodeVisible = e.Pravice || e.Sifra == 0 || show_all;
                built[std::size_t(i)] = progress = true;
                order.push_back(i);
                continue;
            }
            const int p = parent_of(i);
            if (p == 0 || !built[std::size_t(p)]) continue;
            e.Nivo = b[std::size_t(p)].Nivo + 1;
            e.ParentIx = p;
            // Overwritten by each further child, so the last one placed remains.
            b[std::size_t(p)].ChildIdx = i;
            e.NodeVisible = show_all || e.Pravice;
            if (e.NodeVisible) make_visible_up(i);
            if (b[std::size_t(p)].Expand) expanded[std::size_t(p)] = true;
            built[std::size_t(i)] = progress = true;
            order.push_back(i);
        }
    }
    // A parent that leads back to the folder: reported, and the folder shown at the top.
    for (int i = 1; i <= n; ++i) {
        // Still unplaced are, for example, folders in a ring, folders whose parent is missing, and
        // the descendants of both. Those with a code move to the top level; entries without one
        // are left out.
        if (built[std::size_t(i)]) continue;
        SkenMapaEntry& e = b[std::size_t(i)];
        if (e.Sifra == 0) continue;
        int code = e.NadMapa;
        // The step limit is needed because the walk may enter a ring this folder is not part of.
        // With 4 under 6 and 6 under 4, the walk for 4 starts at 6, reaches 4 and reports. A
        // missing parent leads to 0 and ends without a report.
        for (int steps = 0; code > 0 && steps <= n; ++steps) {
            if (code == e.Sifra) {
                if (tree.error.isEmpty())
                    tree.error = "Napačno nastavljene nadmape!\nŠifra mape: " + QString::number(e.Sifra) +
                                 "\nŠifra nadmape: " + QString::number(e.NadMapa);
                break;
            }
            int next = 0;
            for (int j = 1; j <= n; ++j)
                if (b[std::size_t(j)].Sifra == code) next = b[std::size_t(j)].NadMapa;
            code = next;
        }
        e.Nivo = 0;
        e.NodeVisible = e.Pravice || show_all;
        built[std::size_t(i)] = true;
        order.push_back(i);
    }
    for (int i : order) {
        const SkenMapaEntry& e = b[std::size_t(i)];
        // A focus code of 0 selects nothing, since program entries carry code 0. Of the ancestors,
        // the direct parent alone is marked to open.
        if (e.Sifra != 0 && e.Sifra == focus_code) {
            tree.focus_entry = i;
            if (e.ParentIx > 0) expanded[std::size_t(e.ParentIx)] = true;
        }
    }
    // Runs after the placing is finished, because a child placed late can still make its parent
    // visible.
    for (int i : order) {
        const SkenMapaEntry& e = b[std::size_t(i)];
        if (!show_all && !e.NodeVisible) continue;
        tree.nodes.push_back({i, e.ParentIx, folder_caption(i, b, show_codes), expanded[std::size_t(i)]});
    }
    // A hidden folder has no node, so it cannot hold the focus.
    if (tree.focus_entry > 0 && !show_all && !b[std::size_t(tree.focus_entry)].NodeVisible) tree.focus_entry = 0;
    return tree;
}

void build_folder_tree(QTreeWidget* widget, RecSkenBufMape& b, int focus_code, bool show_all, bool show_codes) {
    if (!widget) return;
    widget->clear();
    // clear() has deleted the old items, so their pointers must go, also for entries that get no
    // node this time.
    for (SkenMapaEntry& e : b) e.Node = nullptr;
    const FolderTree tree = folder_tree(b, focus_code, show_all, show_codes);
    for (const FolderTreeNode& n : tree.nodes) {
        // The parent's item exists by now because nodes come parents first; with no parent the
        // item goes to the top level.
        QTreeWidgetItem* parent = n.parent_entry > 0 ? b[std::size_t(n.parent_entry)].Node : nullptr;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(widget);
        item->setText(0, n.caption);
        // The buffer index is stored with the item, so a chosen item leads back to its entry.
        item->setData(0, Qt::UserRole, n.entry);
        b[std::size_t(n.entry)].Node = item;
    }
    for (const FolderTreeNode& n : tree.nodes)
        if (n.expanded && b[std::size_t(n.entry)].Node) b[std::size_t(n.entry)].Node->setExpanded(true);
    if (tree.focus_entry > 0 && b[std::size_t(tree.focus_entry)].Node) {
        widget->setCurrentItem(b[std::size_t(tree.focus_entry)].Node);
        b[std::size_t(tree.focus_entry)].Node->setSelected(true);
    }
    if (!tree.error.isEmpty()) show_error(tree.error);
}

// With programs, those found in the links are loaded in both modes. Without all_programs their
// linked folders come too, and the current company's program is added; with it, a fixed list of
// programs is added instead. With build_tree false the buffer is filled and the widget left alone.
bool prepare_folder_tree(QTreeWidget* tree, RecSkenBufMape& b, int focus_code, bool with_programs, bool show_codes,
                         bool all_programs, bool build_tree, QString* error) {
    if (!load_folder_buffer(b, with_programs, with_programs && !all_programs, error)) return false;
    if (with_programs && !all_programs) {
        const QString program = current_company().DatotekeImeProg;
        add_program_entry(b, program);
        // The range ends at 50, so QUNTO folders such as 102 or 2001 appear here just when a link
        // uses them.
        add_program_folder_range(b, program, 1, 50);
    } else if (with_programs) {
        // QUNTO stands twice to reach codes 101 to 110; the second row finds the program's entry
        // in place and adds folders alone. NIRB and HZU have no folder names in
        // program_folder_name, so they get the program entry without folders.
        static const struct {
            const char* program;
            int first, last;
        } programs[] = {{"CUQY", 1, 20}, {"NIRB", 1, 9},  {"QO", 1, 9},    {"TQ", 1, 9},   {"WYRN", 1, 9},
                        {"JQ", 1, 9},    {"QUNTO", 1, 30}, {"QUNTO", 101, 110}, {"HZU", 1, 9}};
        for (const auto& p : programs) add_program_with_folders(b, QLatin1String(p.program), p.first, p.last);
    }
    // show_all is passed as true, so Pravice hides nothing in this tree.
    if (build_tree) build_folder_tree(tree, b, focus_code, true, show_codes);
    return true;
}

}  // namespace zeter::scanning

// The folder buffer, its tree, rights and the allowed folder lists.

#include "core/state/company_state.h"
#include "scanning/folders/folder_buffer.h"
#include "scanning/folders/folder_rights.h"
#include "scanning/tests/store_fixture.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

using test::StoreDatabase;

SkenMapaEntry folder(int code, int parent, const QString& name) {
    SkenMapaEntry e;
    e.Sifra = code;
    e.NadMapa = parent;
    e.Naziv = name;
    e.SortNaziv = name.toUpper();
    // Tells only top folders from nested ones: a grandchild gets 1 here as well. The true depth
    // comes from compute_folder_depths in buffer_of.
    e.Nivo = parent ? 1 : 0;
    e.OkIskanje = true;
    return e;
}

RecSkenBufMape buffer_of(std::initializer_list<SkenMapaEntry> entries) {
    // Entry 0 is a placeholder and folders start at index 1, so loops over the buffer begin at 1.
    RecSkenBufMape b(1);
    for (const SkenMapaEntry& e : entries) b.push_back(e);
    // Depths come before the sort, because the order goes by depth and then by name.
    compute_folder_depths(b);
    sort_folder_buffer(b);
    return b;
}

// Ordinary folders are listed by code. Program rows have code 0 and are written as program and
// kind, so QO:0 is the row of the program itself and QO:2 its folder of kind 2.
QStringList allowed(const RecSkenBufMape& b) {
    QStringList out;
    for (std::size_t i = 1; i < b.size(); ++i)
        if (b[i].Pravice) out << (b[i].Sifra ? QString::number(b[i].Sifra) : b[i].ImePrograma + ":" + QString::number(b[i].ProgMapaSifra));
    return out;
}

TEST(ScanFolders, RightsTexts) {
    struct Case {
        const char* rights;
        const char* expected;
    };
    // QO(2+3) grants the program row and kinds 2 and 3, while -0 takes the program row away again
    // and leaves QO:2. A bare QO grants all its kinds, but the 7 after it grants nothing, although
    // folder 7 is in the buffer. The unknown tq is passed over.
    for (const Case& c : {Case{"3+5+QO(2+3)", "3,5,QO:0,QO:2,QO:3"}, Case{"3+5+QO(2+-0)", "3,5,QO:2"},
                          Case{"QO+7", "QO:0,QO:2,QO:3"}, Case{"  3 ; tq ", "3"}, Case{"3,5", "3,5"}}) {
        RecSkenBufMape b = buffer_of({folder(3, 0, "A"), folder(5, 0, "B"), folder(7, 0, "C")});
        add_program_with_folders(b, "QO", 2, 3);
        apply_folder_rights(QString::fromLatin1(c.rights), b, false, false);
        QStringList got = allowed(b);
        // Sorted as text, so the expected lists do not depend on the buffer's order.
        got.sort();
        EXPECT_EQ(got.join(','), QString::fromLatin1(c.expected)) << c.rights;
    }
    // The normal form is upper case, with one + between the parts and one at each end; blanks and
    // empty parts drop out.
    EXPECT_EQ(normalise_folder_rights(" 3;;qo(2) "), "+3+QO(2)+");
}

TEST(ScanFolders, CompactingMovesAllowedFoldersUp) {
    RecSkenBufMape b = buffer_of({folder(1, 0, "Vrh"), folder(2, 1, "Srednja"), folder(3, 2, "Spodnja"),
                                  folder(4, 9, "Sirota")});
    // Folder 2 is not granted and goes, so 3 moves from depth 2 to depth 1 under folder 1. Folder
    // 4 names parent 9, which is not in the buffer.
    apply_folder_rights("1+3+4", b, false, true);
    ASSERT_EQ(folder_count(b), 3);
    std::map<int, std::pair<int, int>> where;  // code -> (parent, depth)
    for (std::size_t i = 1; i < b.size(); ++i) where[b[i].Sifra] = {b[i].NadMapa, b[i].Nivo};
    EXPECT_EQ(where[3], std::make_pair(1, 1));  // to its grandparent
    EXPECT_EQ(where[4], std::make_pair(0, 0));  // to the top
}

TEST(ScanFolders, TreeOfSelfParentAndCycle) {
    RecSkenBufMape b = buffer_of({folder(1, 0, "Vrh"), folder(2, 1, "Pod"), folder(5, 6, "Krog A"),
                                  folder(6, 5, "Krog B")});
    b.push_back(folder(8, 0, "Sam"));  // a folder naming itself reads as a top folder
    FolderTree tree = folder_tree(b, 2, true, true);
    EXPECT_TRUE(tree.error.startsWith("Napačno nastavljene nadmape!\nŠifra mape: ")) << tree.error.toStdString();
    // All five folders are in the tree, including 5 and 6, which name each other as parent: a
    // cycle is reported but loses no folder.
    ASSERT_EQ(tree.nodes.size(), 5u);
    int pod = 0;
    for (const FolderTreeNode& n : tree.nodes)
        if (b[n.entry].Sifra == 2) pod = n.entry;
    ASSERT_GT(pod, 0);
    EXPECT_EQ(b[tree.focus_entry].Sifra, 2);
    // ParentIx is an index into the buffer, unlike NadMapa, which holds a folder code.
    EXPECT_EQ(b[b[pod].ParentIx].Sifra, 1);

    zeter::test::RecordingUiGuard ui;
    QTreeWidget widget;
    build_folder_tree(&widget, b, 2, true, false);
    // Vrh, Krog A, Krog B and Sam are at the top; Pod is the only nested one. Both folders of the
    // cycle end up there.
    EXPECT_EQ(widget.topLevelItemCount(), 4);
    EXPECT_EQ(widget.currentItem()->text(0), "Pod");
    EXPECT_TRUE(widget.currentItem()->parent()->isExpanded());
    // The cycle involves two folders but is told in a single message.
    EXPECT_EQ(ui->messages().size(), 1u);
}

TEST(ScanFolders, ProgramFolderNames) {
    struct Case {
        const char* program;
        int kind;
        const char* name;
    };
    // For QUNTO the kind appears in the name as a year: 2099 still has a name, 2100 gives an empty
    // text. An unknown program or kind also gives an empty text and no error.
    for (const Case& c : {Case{"QUNTO", 2001, "Obračunski listi (2001)"}, Case{"QUNTO", 2099, "Obračunski listi (2099)"},
                          Case{"QUNTO", 2100, ""}, Case{"eWyr", 7, "Izdana pošta"}, Case{"WYRN", 8, "Kompenzacije"},
                          Case{"qo", 3, ""}, Case{"TQ", 0, ""}, Case{"TQ", 2, "Poročilo o dobavah (76.a člen)"},
                          Case{"XX", 1, ""}})
        EXPECT_EQ(program_folder_name(QString::fromLatin1(c.program), c.kind), QString::fromUtf8(c.name))
            << c.program << c.kind;
}

TEST(ScanFolders, LoadedBufferAndAllowedLists) {
    StoreDatabase s;
    EXPECT_EQ(allowed_scan_folder_codes(), "0");
    s.exec("insert into SKEN_MAPA (SIFRA, NADMAPA, NAZIV, EXPAND_NODE) values (2, 0, 'banka', 1)");
    s.exec("insert into SKEN_MAPA (SIFRA, NADMAPA, NAZIV, MAPA_PROGRAMA) values (3, 2, 'izpiski', 'QO')");
    s.exec("insert into SKEN_MAPA (SIFRA, NADMAPA, NAZIV, RAZVRSCANJE_PROGRAM) values (4, 4, 'Plače', 4)");
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, PROG_MAPA) values (1, 'eWYR', 7)");
    RecSkenBufMape b;
    ASSERT_TRUE(load_folder_buffer(b, true, true));
    // Three stored folders, the PROGRAMI row, the program EWYR and its kind 7. The last two exist
    // only because a document is linked to them.
    ASSERT_EQ(folder_count(b), 6);
    EXPECT_EQ(b[1].Naziv, "Banka");
    EXPECT_EQ(b[2].Naziv, "Plače");
    // Folder 4 is stored as its own parent and is loaded as a top folder.
    EXPECT_EQ(b[2].NadMapa, 0);
    EXPECT_TRUE(b[2].VnosDelavec);
    EXPECT_EQ(b[3].Nivo, 1);
    EXPECT_EQ(b[4].Naziv, "PROGRAMI");
    EXPECT_EQ(b[5].ImePrograma, "EWYR");
    EXPECT_EQ(b[6].Naziv, "Izdana pošta");

    current_company().user_id = -1;
    // User -1 needs no granted rights. Folder 3 is missing for TQ because its row names the
    // program QO.
    EXPECT_EQ(allowed_scan_folder_codes("TQ"), "0,2,4");
    EXPECT_EQ(allowed_scan_folder_codes("QO"), "0,2,4,3");  // by depth, then name
    current_company().user_id = 5;
    current_company().priloge_mape = "3+EWYR(7)";
    // User 5 gets only what priloge_mape lists: folder 3 is allowed although its parent 2 is not.
    // The leading 0 is there in each of these lists.
    EXPECT_EQ(allowed_scan_folder_codes("QO"), "0,3");
    EXPECT_EQ(allowed_program_folder_codes("EWYR"), "7");
    current_company().priloge_mape = "3";
    EXPECT_EQ(allowed_program_folder_codes("EWYR"), "0");
}

TEST(ScanFolders, PreparedTreeHasTheProgramsBranch) {
    StoreDatabase s;
    current_company().DatotekeImeProg = "TQ";
    // Folders 1 to 6 are at the top and the other 24 are spread below them, four each: 7 goes
    // under (7 - 1) % 6 + 1 = 1 and 30 under 6.
    for (int i = 1; i <= 30; ++i)
        s.exec(QStringLiteral("insert into SKEN_MAPA (SIFRA, NADMAPA, NAZIV) values (%1, %2, 'Mapa %1')")
                   .arg(i)
                   .arg(i > 6 ? (i - 1) % 6 + 1 : 0));
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, PROG_MAPA) values (1, 'QO', 3)");
    zeter::test::RecordingUiGuard ui;
    QTreeWidget tree;
    RecSkenBufMape b;
    ASSERT_TRUE(prepare_folder_tree(&tree, b, 7, true, false, false, true));
    ASSERT_EQ(tree.topLevelItemCount(), 7);  // six folders, then PROGRAMI
    QTreeWidgetItem* programs = tree.topLevelItem(6);
    EXPECT_EQ(programs->text(0), "PROGRAMI");
    QStringList names;
    for (int i = 0; i < programs->childCount(); ++i) names << programs->child(i)->text(0);
    // QO has a linked document. TQ has none and is listed all the same, with its six kinds.
    EXPECT_EQ(names, QStringList({"QO", "TQ"}));
    EXPECT_EQ(programs->child(0)->child(0)->text(0), "Računi");
    EXPECT_EQ(programs->child(1)->childCount(), 6);  // the ledger's kinds 1..6
    EXPECT_EQ(tree.currentItem()->text(0), "Mapa 7");
    // A picture is saved only when the variable names a folder; no check depends on it.
    const QString shot = qEnvironmentVariable("SCANNING_SCREENSHOTS");
    if (!shot.isEmpty()) {
        tree.expandAll();
        tree.resize(360, 900);
        tree.grab().save(shot + "/folder_tree_programs.png");
    }
}

}  // namespace
}  // namespace zeter::scanning

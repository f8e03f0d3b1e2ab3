// Temporary files of the print and mail commands: names from stored names, the counter
// of one command, older files replaced, links never followed, the print-choice dialog.

#include "scanning/commands/shell_files.h"
#include "core/files/temp_files.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/recording_ui.h"

#include <QFileInfo>

namespace zeter::scanning {
namespace {

// Checks how stored documents become temporary files for printing and mailing, and how the user's
// choice of what to print is offered and returned. PridobiImeDatoteke makes the name, and
// VrniShellDatoteko writes the content under it, with a ShellFileState that carries one command's
// start time and counter from call to call. The dialog tests queue scripted answers before they
// open the dialogs. This helper returns a marker for a file that cannot be opened, so a missing
// file is not mistaken for an empty one.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

TEST(ShellFiles, NamesComeFromTheStoredNamesLastPart) {
    const QString T = temp_folder();
    // Folders before the last slash or backslash are dropped. Most names get the page number and a
    // lower-case extension; TIFF images are named after the barcode instead, and a name without an
    // extension or with .xsl stays as stored. A last part that is empty, "." or ".." gives no name
    // at all. The barcode is cut to its last part as well, so "../.." cannot lead out of the
    // folder.
    struct Case {
        QString stored, barcode, page, expected;
    } cases[] = {
        {"pogodba.docx", "15", "2", T + "pogodba_2.docx"},
        {"sken.TIF", "15", "3", T + "15_3.tif"},
        {"stran.tiff", "15", "1", T + "15_1.tif"},
        {"Racun.PDF", "7", "1", T + "Racun_1.pdf"},
        {"tabela.xlsx", "7", "4", T + "tabela_4.xlsx"},
        {"slog.xsl", "7", "1", T + "slog.xsl"},
        {"eRacun.xml", "7", "1", T + "eRacun_1.xml"},
        {"../../etc/passwd", "7", "1", T + "passwd"},
        {"C:\\Skeni\\dok.JPG", "7", "2", T + "dok_2.jpg"},
        {"..", "7", "1", ""},
        {"mapa/.", "7", "1", ""},
        {"", "7", "1", ""},
        {"x.tif", "../..", "1", T + ".._1.tif"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PridobiImeDatoteke(c.stored, c.barcode, c.page), c.expected) << c.stored.toStdString();
}

TEST(ShellFiles, OneCommandCountsItsFilesAndReplacesOlderOnes) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    ShellFileState state;
    // Set one second back so that files written from here on count as this command's own, even
    // where file times are coarse.
    state.started = QDateTime::currentDateTime().addSecs(-1);
    TSkenPriponke first, second, image;
    QString error;
    ASSERT_TRUE(VrniShellDatoteko({"pogodba.docx", 15, 2, "prva"}, state, first, &error, folder)) << error.toStdString();
    // Same stored name and page under the same state: the first file must survive, so the second
    // gets the counter, (1), in its name.
    ASSERT_TRUE(VrniShellDatoteko({"pogodba.docx", 15, 2, "druga"}, state, second, &error, folder));
    EXPECT_EQ(first.SkenKotPriponka, folder + "/pogodba_2.docx");
    EXPECT_EQ(second.SkenKotPriponka, folder + "/pogodba_2(1).docx");
    EXPECT_EQ(read(first.SkenKotPriponka), "prva");
    EXPECT_EQ(read(second.SkenKotPriponka), "druga");
    // Only an image fills SkenTIF, as the sken.tif call below shows; a document is returned in
    // SkenKotPriponka alone.
    EXPECT_TRUE(first.SkenTIF.isEmpty());
    EXPECT_EQ(QFileInfo(second.SkenKotPriponka).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::ExeOwner),
              QFileDevice::Permissions());
    ASSERT_TRUE(VrniShellDatoteko({"sken.tif", 15, 3, "tif"}, state, image, &error, folder));
    EXPECT_EQ(image.SkenTIF, folder + "/15_3.tif");

    // A later command: the older file is deleted and written anew, no counter.
    {
        QFile old(first.SkenKotPriponka);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        // Moves the file an hour back, before the start of the next command. Without this it would
        // look like a file of that command and be kept beside a numbered one.
        ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    ShellFileState next;
    next.started = QDateTime::currentDateTime().addSecs(-1);
    TSkenPriponke again;
    ASSERT_TRUE(VrniShellDatoteko({"pogodba.docx", 15, 2, "tretja"}, next, again, &error, folder));
    EXPECT_EQ(again.SkenKotPriponka, folder + "/pogodba_2.docx");
    EXPECT_EQ(read(again.SkenKotPriponka), "tretja");
    EXPECT_EQ(next.counter, 0);
}

TEST(ShellFiles, ALinkAtTheNameIsNeverWrittenThrough) {
    QTemporaryDir dir, other;
    const QString victim = other.filePath("victim.txt");
    {
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("keep");
    }
    // The link sits at racun_1.pdf, exactly the name that racun.pdf with page 1 leads to.
    ASSERT_TRUE(QFile::link(victim, dir.filePath("racun_1.pdf")));
    ShellFileState state;
    state.started = QDateTime::currentDateTime().addSecs(-1);
    TSkenPriponke f;
    QString error;
    ASSERT_TRUE(VrniShellDatoteko({"racun.pdf", 1, 1, "%PDF"}, state, f, &error, dir.path())) << error.toStdString();
    EXPECT_EQ(read(victim), "keep");
    // The checks do not fix which name is used, only that the returned path is a real file and the
    // link's target keeps its content.
    EXPECT_FALSE(QFileInfo(f.SkenKotPriponka).isSymLink());
    EXPECT_EQ(read(f.SkenKotPriponka), "%PDF");

    // The name comes out empty for "..", which must end in a refusal with a reason and not in a
    // write to the folder itself.
    EXPECT_FALSE(VrniShellDatoteko({"..", 1, 1, "x"}, state, f, &error, dir.path()));
    EXPECT_FALSE(error.isEmpty());
}

TEST(PrintChoice, ItemsAndResults) {
    int offset = -1;
    PrintChoiceContext one{1, 1, true, "B1", {}};
    EXPECT_TRUE(print_choice_items(one, true, &offset).isEmpty());
    PrintChoiceContext one_many{1, 3, true, "B1", {}};
    EXPECT_EQ(print_choice_items(one_many, true, &offset),
              (QStringList{"Tiskaj trenutno stran dokumenta B1", "Tiskaj vse strani dokumenta B1"}));
    EXPECT_EQ(offset, 0);
    bool asked = false;
    // The current document has a single page, so the item for all its pages is left out and the
    // offset becomes 1. The flag shows that the callback is consulted while the items are built.
    PrintChoiceContext several_few{3, 1, true, "B2", [&] { asked = true; return true; }};
    EXPECT_EQ(print_choice_items(several_few, false, &offset),
              (QStringList{"Pošlji trenutno izbrani dokument B2", "Pošlji vse dokumente in strani za trenutno postavko"}));
    EXPECT_TRUE(asked);
    EXPECT_EQ(offset, 1);
    PrintChoiceContext several{3, 4, true, "B3", {}};
    EXPECT_EQ(print_choice_items(several, true, &offset).size(), 3);
    EXPECT_EQ(offset, 0);

    // Both start with the opposite of the expected result, so the call has to set them. With
    // nothing to choose from it answers 0 at once, without a dialog.
    int choice = -1;
    bool canceled = true;
    PripraviIzbiro(choice, canceled, true, one);
    EXPECT_EQ(choice, 0);
    EXPECT_FALSE(canceled);

    // The three answers are queued before the calls, one for each dialog in turn.
    zeter::test::EkranScript script;
    script.then([](zeter::test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Tiskanje dokumentov");
        d.f9();
    });
    script.then([](zeter::test::EkranDriver& d) {
        // The result is the item's index plus the offset: the untouched first item gives 0 + 1 =
        // 1, and this second item gives 1 + 1 = 2.
        d.set_choice("VNOS_1", 1);
        d.f9();
    });
    script.then([](zeter::test::EkranDriver& d) { d.esc(); });
    several_few.multi_page_documents = [] { return false; };
    PripraviIzbiro(choice, canceled, true, several_few);
    EXPECT_EQ(choice, 1);
    PripraviIzbiro(choice, canceled, true, several_few);
    EXPECT_EQ(choice, 2);
    EXPECT_FALSE(canceled);
    PripraviIzbiro(choice, canceled, true, several_few);
    EXPECT_TRUE(canceled);
    // Escape also puts the choice back to 0, which is a valid choice too, so callers must look at
    // canceled first.
    EXPECT_EQ(choice, 0);
    EXPECT_EQ(script.played(), 3);
}

}  // namespace
}  // namespace zeter::scanning

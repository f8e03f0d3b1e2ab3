// Dropped data objects read format by format: file lists, short names, mail attachments
// (file group descriptor and file contents), plain paths, the copy effect, a Qt drop.

#include "scanning/commands/temp_copies.h"
#include "scanning/drop/drop_parser.h"
#include "scanning/drop/drop_target.h"
#include "core/files/temp_files.h"
#include "testsupport/recording_ui.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <sys/stat.h>

namespace zeter::scanning {
namespace {

// Writes each UTF-16 code unit low byte first, so the bytes don't depend on the byte order of the
// machine: "č" (U+010D) becomes 0D 01. A character outside the basic plane goes out as its two
// surrogates.
QByteArray utf16(const QString& s, bool terminated = true) {
    QByteArray out;
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    // The length is given because a plain C string would end at its first zero byte and add
    // nothing.
    if (terminated) out.append("\0\0", 2);
    return out;
}

// FILEGROUPDESCRIPTORW of one attachment as a mail program offers it (progress UI flag,
// normal attributes, no sizes), the name in the 260-unit field.
QByteArray group_descriptor_w(const QString& name) {
    // The name has to start at byte 76: 4 for the count, 4 flags, 32 zero bytes, 4 attributes, 32
    // more zero bytes. With the 520-byte name field the block is 596 bytes long.
    QByteArray d;
    d.append("\x01\0\0\0", 4);                 // cItems
    d.append("\0\x40\0\0", 4);                 // dwFlags FD_PROGRESSUI
    d.append(QByteArray(16 + 8 + 8, '\0'));    // clsid, sizel, pointl
    d.append("\x80\0\0\0", 4);                 // FILE_ATTRIBUTE_NORMAL
    d.append(QByteArray(24 + 8, '\0'));        // times, sizes
    QByteArray n = utf16(name, false);
    // Zero padding also ends the name, so it should stay below 260 units; at 260 there is no
    // terminator left, and beyond that the block grows past its fixed size.
    n.append(QByteArray(520 - n.size(), '\0'));
    return d + n;
}

// Same 76-byte head as the wide form, but the name field holds 260 single bytes, which makes 336
// bytes in all.
QByteArray group_descriptor_a(const QByteArray& name) {
    QByteArray d("\x01\0\0\0\0\x40\0\0", 8);
    d.append(QByteArray(32, '\0'));
    d.append("\x80\0\0\0", 4);
    d.append(QByteArray(32, '\0'));
    return d + name + QByteArray(260 - name.size(), '\0');
}

// A drag enters the widget and drops there; the drop action it ends with.
Qt::DropAction drop_on(QWidget& target, QMimeData& data, Qt::DropActions actions) {
    // Sent first, as in a real drag, so that the target can accept before the drop arrives.
    // sendEvent delivers at once and takes no ownership, so both events and the data can live on
    // the stack.
    QDragEnterEvent enter(QPoint(5, 5), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    QDropEvent drop(QPointF(5, 5), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    // Read after delivery, since the handler may have replaced the action the event started with.
    return drop.dropAction();
}

// Every test gets a fresh temporary directory, removed with the fixture, so files of one test
// can't satisfy the existence checks of another.
class DropParserTest : public ::testing::Test {
protected:
    // Returns the full path. The QFile closes on return, so the bytes are on disk before the
    // caller hands the path on.
    QString file(const QString& name, const QByteArray& bytes = "x") {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    QTemporaryDir dir;
};

TEST_F(DropParserTest, FileListsGiveTheLastExistingLongName) {
    const QString a = file("a.pdf");
    const QString b = file("b račun.tiff");
    // Created on disk under exactly this name, so that its 8.3 shape alone, and not a missing
    // file, can be the reason for passing it over.
    const QString shortname = file("ABCD~1.PDF");
    const QString missing = dir.filePath("missing.pdf");
    const QString folder = dir.path();
    // In each case the last entry that is an existing file with a long name has to win: for {a,
    // ABCD~1.PDF} the second exists but is short, so the answer is a. When no entry qualifies, the
    // result is empty.
    struct Case {
        const char* what;
        QStringList list;
        QString expected;
    } cases[] = {
        {"two files: the last", {a, b}, b},
        {"a short name after a long one is passed over", {a, shortname}, a},
        {"a missing name after an existing one", {b, missing}, b},
        {"a folder is no file", {a, folder}, a},
        {"only missing names", {missing}, {}},
        {"a repeated name", {a, a}, a},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_dropped_formats({{kDropFileList, {}, wide_file_list(c.list)}}).file, c.expected) << c.what;
}

TEST_F(DropParserTest, FormatsWinInTheirOrder) {
    const QString a = file("a.pdf");
    const QString b = file("b.pdf");
    // A file name offered after the file list wins, one offered before it does not.
    EXPECT_EQ(parse_dropped_formats({{kDropFileList, {}, wide_file_list({a})}, {0, "FileNameW", utf16(b)}}).file, b);
    // Same two records in reverse: the list now comes last and wins, so position decides and not
    // the kind of format.
    EXPECT_EQ(parse_dropped_formats({{0, "FileNameW", utf16(b)}, {kDropFileList, {}, wide_file_list({a})}}).file, a);
    // A format the data object could not deliver, and formats of other kinds, are passed over.
    EXPECT_EQ(parse_dropped_formats({{0, "FileNameW", std::nullopt}, {1, {}, QFile::encodeName(b)},
                                     {0, "UniformResourceLocatorW", utf16(b)}})
                  .file,
              QString());
    // The ANSI file name (no zero bytes) is read as it stands; the standard numbers 12 and 13 as the named ones.
    EXPECT_EQ(parse_dropped_formats({{0, "FILENAME", QFile::encodeName(a) + QByteArray(1, '\0')}}).file, a);
    // Both records carry a number and an empty name, so the parser has to recognise them by the
    // number. The bytes are wide, with a closing zero unit.
    EXPECT_EQ(parse_dropped_formats({{kDropFileGroup, {}, utf16(a)}}).file, a);
    EXPECT_EQ(parse_dropped_formats({{kDropFileName, {}, utf16(b)}}).file, b);
}

// The accented letters have a high byte that isn't zero ("Č" is 0C 01, "đ" is 11 01), while the
// plain ones do. Merely dropping zero bytes would bring back the plain letters and spoil the
// others.
TEST_F(DropParserTest, WideNamesWithAccentsComeBackAsTheirPath) {
    const QString p = file("Čšž računi đ.pdf");
    EXPECT_EQ(CleanDroppedFileName(utf16(p)), p);
    EXPECT_EQ(parse_dropped_formats({{kDropFileGroup, {}, utf16(p)}}).file, p);
    // Without zero bytes the text comes back unchanged, and no such file has to exist for that.
    EXPECT_EQ(CleanDroppedFileName("C:\\Temp\\plain.pdf"), "C:\\Temp\\plain.pdf");
}

// The accepted names have four to six characters, a tilde, one digit and then a dot: "ABCD~1.PDF"
// passes, while three or seven characters before the tilde, two digits after it or a missing dot
// fail. Just the last path part counts, so a short folder in front of "racun.pdf" doesn't make the
// name short.
TEST(DropShortNames, EightThreeNamesAreRecognised) {
    struct Case {
        const char* name;
        bool short_name;
    } cases[] = {
        {"ABCD~1.PDF", true},          {"ABCDE~1.PDF", true},   {"/tmp/x/ABCDEF~1.TIF", true},
        {"ABC~1.PDF", false},          {"ABCDEFG~1.PDF", false}, {"ABCD~12.PDF", false},
        {"ABCD~1PDF", false},          {"dolgo ime.pdf", false}, {"C:\\DOKUME~1\\racun.pdf", false},
        {"C:\\dolgo\\DOKUME~1.PDF", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_short_file_name(c.name), c.short_name) << c.name;
}

TEST_F(DropParserTest, MailAttachmentsAreWrittenIntoThePrivateTemporaryFolder) {
    // Length 20 is 16 characters of text, the bytes 0, 1 and 2, and the literal's own closing
    // zero. Code that treated the contents as a C string would stop after 16.
    const QByteArray contents("%PDF-1.4 priloga\0\x01\x02", 20);
    // The folder's path ends with a slash; the comparison below and the names joined to it in the
    // next test rely on that.
    const QString temp = temp_folder();
    ASSERT_FALSE(temp.isEmpty());
    // Drive letters, folder parts with either slash and a character not allowed in file names have
    // to be gone from the stored name. The last case offers the single-byte block under the wide
    // format's name, so the name of the format doesn't settle how the block is read.
    struct Case {
        const char* what;
        QByteArray descriptor;
        QString expected_name;
    } cases[] = {
        {"wide name, \"?\" removed", group_descriptor_w("Račun? št. 12.pdf"), "Račun št. 12.pdf"},
        {"folder parts", group_descriptor_w("..\\..\\mapa\\priloga1.pdf"), "priloga1.pdf"},
        {"drive and slashes", group_descriptor_w("C:../../etc/priloga2.pdf"), "priloga2.pdf"},
        {"drive only", group_descriptor_w("D:priloga3.pdf"), "priloga3.pdf"},
        {"ANSI descriptor", group_descriptor_a("priloga4.txt"), "priloga4.txt"},
    };
    for (const Case& c : cases) {
        const DropOutcome out =
            parse_dropped_formats({{0, "FileGroupDescriptorW", c.descriptor}, {0, "FileContents", contents}});
        // An assertion here, because the checks after it open and inspect out.file. It ends the
        // whole test, so later cases don't run.
        ASSERT_TRUE(out.error.isEmpty()) << c.what << out.error.toStdString();
        EXPECT_EQ(QFileInfo(out.file).fileName(), c.expected_name) << c.what;
        // Together with the file name check this shows that a name such as
        // "..\..\mapa\priloga1.pdf" can't lead out of the temporary folder.
        EXPECT_EQ(QFileInfo(out.file).absolutePath() + "/", temp) << c.what;
        QFile f(out.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), contents) << c.what;
        // The masked bits must all be clear: no reading by group or others, and not executable by
        // the owner.
        EXPECT_EQ(QFileInfo(out.file).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::ExeOwner),
                  QFileDevice::Permissions());
        // A file left behind would make the next run store its copy under a numbered name, and the
        // name check would fail.
        QFile::remove(out.file);
    }
}

TEST_F(DropParserTest, DroppedContentsNeverReplaceOrFollowAFile) {
    const QString temp = temp_folder();
    // Lies in the fixture's own directory and is reached from the temporary folder through a link.
    // If the contents were written through that link, "keep" would be overwritten.
    const QString victim = file("victim.txt", "keep");
    const QString taken = temp + "zeter-drop-taken.pdf";
    const QString link = temp + "zeter-drop-link.pdf";
    // Leftovers of an interrupted run are cleared first, since QFile::link fails when the link's
    // name exists. Removing a link leaves its target alone.
    QFile::remove(taken);
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(victim, link));
    {
        // The inner block closes the file, so "old" is on disk before the parser meets the taken
        // name.
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // One name is a real file, the other a symbolic link. Both count as taken, so the contents go
    // to "zeter-drop-taken (1).pdf" and "zeter-drop-link (1).pdf".
    for (const QString& name : {QStringLiteral("zeter-drop-taken.pdf"), QStringLiteral("zeter-drop-link.pdf")}) {
        const DropOutcome out = parse_dropped_formats({{0, "FileGroupDescriptorW", group_descriptor_w(name)},
                                                       {0, "FileContents", QByteArray("new")}});
        ASSERT_TRUE(out.error.isEmpty());
        EXPECT_NE(out.file, temp + name);
        EXPECT_TRUE(QFileInfo(out.file).fileName().endsWith(" (1).pdf")) << out.file.toStdString();
        // Removed so that the next run finds the number 1 free again.
        QFile::remove(out.file);
    }
    QFile t(taken), v(victim);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), "old");
    EXPECT_EQ(v.readAll(), "keep");
    QFile::remove(taken);
    QFile::remove(link);
}

// Placeholders in a stored name stay as they are in every copy's name.
TEST_F(DropParserTest, SecondCopiesKeepPlaceholdersOfTheName) {
    // Names put together by successive QString::arg calls would have a "%1" or "%2" from the
    // stored name filled in as well, which is what these three names would bring to light.
    QTemporaryDir folder;
    for (const QString& name : {QStringLiteral("x%2y.pdf"), QStringLiteral("%1%3"), QStringLiteral("a%1.%2")}) {
        QStringList made;
        // Three copies of one name: the first keeps it, the next two get (1) and (2).
        for (int i = 0; i < 3; ++i) {
            QString error;
            made << create_temp_copy(name, "x", &error, folder.path());
            ASSERT_FALSE(made.back().isEmpty()) << error.toStdString();
        }
        // Splits the name at its last dot: "a%1.%2" has the dot at index 3, so the second copy is
        // "a%1 (1).%2". "%1%3" has no dot, so the number goes at the end. A dot at index 0 would
        // count as part of the stem.
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString stem = dot > 0 ? name.left(dot) : name, ext = dot > 0 ? name.mid(dot) : QString();
        EXPECT_EQ(QFileInfo(made[0]).fileName(), name);
        EXPECT_EQ(QFileInfo(made[1]).fileName(), stem + " (1)" + ext);
        EXPECT_EQ(QFileInfo(made[2]).fileName(), stem + " (2)" + ext);
    }
}

TEST_F(DropParserTest, ContentsWithoutOrWithABadNameAddNothing) {
    // Contents before any name: nothing is written.
    EXPECT_EQ(parse_dropped_formats({{0, "FileContents", QByteArray("x")}}).file, QString());
    // Once folders and drive are cut off, "..", "..", an empty name and "." remain. None can name
    // a file, so an error is reported along with the empty path, not just silence.
    for (const QString& bad : {QStringLiteral(".."), QStringLiteral("mapa\\.."), QStringLiteral("C:"), QStringLiteral("a/.")}) {
        const DropOutcome out =
            parse_dropped_formats({{0, "FileGroupDescriptorW", group_descriptor_w(bad)}, {0, "FileContents", "x"}});
        EXPECT_TRUE(out.file.isEmpty()) << bad.toStdString();
        EXPECT_FALSE(out.error.isEmpty()) << bad.toStdString();
    }
    QString error;
    // Outer spaces go as well as the folder, so the extension stays clean for the later split.
    EXPECT_EQ(temp_copy_base_name("  mapa/ime.pdf "), "ime.pdf");
    EXPECT_TRUE(create_temp_copy("..", "x", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// When bit 1 is in the offered mask the answer is 1 alone, whatever else is offered; otherwise the
// mask comes back whole, as 2 | 4 gives 6.
TEST(DropEffect, CopyWhenOffered) {
    EXPECT_EQ(drop_effect(1 | 2), 1);
    EXPECT_EQ(drop_effect(1 | 2 | 4), 1);
    EXPECT_EQ(drop_effect(2), 2);
    EXPECT_EQ(drop_effect(2 | 4), 6);
}

TEST_F(DropParserTest, AQtDropOfTwoLocalFilesAddsTheLast) {
    const QString a = file("prvi.pdf");
    const QString b = file("drugi.pdf");
    QPushButton button;
    QStringList added;
    new ScanDropTarget(&button, [&](const QString& f) { added << f; });
    // Widgets don't take drops by default, so attaching the target has to switch this on; without
    // it no drag would reach the button.
    EXPECT_TRUE(button.acceptDrops());

    QMimeData data;
    // The web address is last but isn't a local file, so the second URL is the one that has to be
    // added.
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl("https://example.invalid/x.pdf")});
    // Sent separately because drop_on reports just the action of the drop, and the acceptance of
    // the entering drag is checked here too.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);

    EXPECT_EQ(drop_on(button, data, Qt::CopyAction | Qt::MoveAction), Qt::CopyAction);
    // Two enter events and one drop have gone by, yet there is one entry: entering adds nothing.
    EXPECT_EQ(added, QStringList{b});

    // A plain-text path, and a move-only drag that keeps move.
    QMimeData text;
    // The line break has to be trimmed, or the path would name no existing file.
    text.setText(a + "\n");
    EXPECT_EQ(drop_on(button, text, Qt::MoveAction), Qt::MoveAction);
    EXPECT_EQ(added, (QStringList{b, a}));

    // Nothing usable: the add-file path is not called.
    QMimeData none;
    // Names a file that was not created, so existence is checked for plain text too.
    none.setText(dir.filePath("ni.pdf"));
    drop_on(button, none, Qt::CopyAction);
    EXPECT_EQ(added.size(), 2);
}

TEST_F(DropParserTest, AWriteErrorIsShownAndAddsNothing) {
    // Has to be in place before the drop, so that the error message is recorded for the checks
    // below.
    zeter::test::RecordingUiGuard ui;
    QPushButton button;
    QStringList added;
    DropFileSystem fs;
    // Stands in for the writing step and fails the way it would: an empty path, with the reason in
    // the error string.
    fs.store_contents = [](const QString&, const QByteArray&, QString* e) {
        *e = "Datoteke ni mogoče zapisati";
        return QString();
    };
    new ScanDropTarget(&button, [&](const QString& f) { added << f; }, fs);
    QMimeData data;
    // Qt's name for a Windows format it has no MIME type for. The descriptor is set before the
    // contents, since contents met before a name are ignored.
    data.setData("application/x-qt-windows-mime;value=\"FileGroupDescriptorW\"", group_descriptor_w("a.pdf"));
    data.setData("application/x-qt-windows-mime;value=\"FileContents\"", "x");
    drop_on(button, data, Qt::CopyAction);
    EXPECT_TRUE(added.isEmpty());
    // The failure is reported once, and the text given by the store function reaches the user.
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->last_message().text.contains("ni mogoče zapisati"));
}

}  // namespace
}  // namespace zeter::scanning

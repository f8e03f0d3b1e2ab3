// File, folder and name helpers on real files.
#include "core/db/blob_size.h"
#include "core/db/dataset.h"
#include "core/files/base64_text.h"
#include "core/files/file_helpers.h"
#include "core/files/folder_access.h"
#include "core/files/help_file.h"
#include "core/files/name_helpers.h"
#include "core/files/private_temp.h"
#include "core/files/temp_files.h"
#include "core/files/unique_names.h"
#include "core/state/company_state.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/recording_ui.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zeter {
namespace {

// Checks the file, folder and name helpers against real files below the folder named in
// ZETER_TEST_TMP, which test_root() reads from the environment. Tests that need files make a
// temporary folder there, fill it through write_file(), call a helper and look at the result on
// the disk. FolderAccess adds a tree with links and feeds the access check through two pieces of
// program-wide state, the current company's folder and the block reader. BlobDataset supplies rows
// without a database. Process-wide changes such as XDG_DATA_HOME, the block reader and the
// registered resource are undone by the code that made them, because later tests run in the same
// process.
QString test_root() { return qEnvironmentVariable("ZETER_TEST_TMP"); }

// Makes the missing parent folders first, so a test can name a nested path straight away. The file
// is flushed and closed when f goes out of scope, so its size and contents can be checked as soon
// as this returns. A failed ASSERT_TRUE here leaves only this helper: the calling test is marked
// as failed but runs on.
void write_file(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// 57 + 3 letters are 60 bytes in a one-byte code page, which give 80 Base64 characters. With one
// CRLF after the 76th that makes 82, and the second line, from offset 78, holds the remaining 4.
// In UTF-8 the three accented letters would take two bytes each and the sizes would differ.
TEST(Base64Text, BreaksLinesAt76AndRoundTripsWindows1250) {
    const QString sixty = QString(57, u'a') + QStringLiteral("čšž");
    const QString encoded = base64_encode_text(sixty);
    ASSERT_EQ(encoded.size(), 82);
    EXPECT_EQ(encoded.indexOf("\r\n"), 76);
    EXPECT_EQ(encoded.mid(78).size(), 4);
    EXPECT_EQ(base64_decode_text(encoded), sixty);
    // The bytes are Windows-1250: č is 0xE8.
    EXPECT_EQ(base64_encode_text(QStringLiteral("č")), "6A==");
    // 57 bytes fill exactly one line of 76 characters: a full last line gets no break after it.
    EXPECT_EQ(base64_encode_text(QString(57, u'x')).contains('\r'), false);
    EXPECT_EQ(base64_decode_text("6A=="), QStringLiteral("č"));
}

TEST(UniqueNames, NumberFromTheMomentInBase35) {
    const QDateTime moment(QDate(2024, 3, 31), QTime(23, 59, 59, 999));
    // The number is the milliseconds counted from day, hour, minute, second and millisecond, times
    // 23, plus the second argument; month and year do not enter. Here that is 2764799999 * 23 + 22
    // = 63590399999, which does not fit in 32 bits, hence the ull. The day counts from 1, so the
    // 31st adds 31 whole days.
    const std::uint64_t n = ((((31ull * 24 + 23) * 60 + 59) * 60 + 59) * 1000 + 999) * 23 + 22;
    EXPECT_EQ(unique_name_number(moment, 22), n);
    EXPECT_EQ(to_base35(0), "0");
    EXPECT_EQ(to_base35(34), "Y");
    EXPECT_EQ(to_base35(35), "10");
    // 35 * 35 - 1 = 1224 = 34 * 35 + 34, two times the highest digit. The digits end at Y, which
    // is why the random names below may not contain a Z.
    EXPECT_EQ(to_base35(35 * 35 - 1), "YY");
    for (int i = 0; i < 200; ++i) {
        const QString name = random_unique_name();
        EXPECT_FALSE(name.contains(u'Z')) << name.toStdString();
        EXPECT_FALSE(name.isEmpty());
    }
}

TEST(TempFiles, PrivateEmptyAndUnique) {
    const QString folder = temp_folder();
    ASSERT_TRUE(folder.endsWith('/'));
    EXPECT_EQ(folder, private_temp_folder() + '/');
    const QString a = temp_file_name(), b = temp_file_name(true);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(folder + "MQ_"));
    EXPECT_TRUE(a.endsWith(".tmp"));
    EXPECT_EQ(QFileInfo(a).size(), 0);
    // QFileInfo::size() is 0 for a missing file as well, so it is this stat that proves the file
    // was already created and not merely named. The mask 0777 drops the file type bits and leaves
    // the permissions: read and write for the owner alone.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(a).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QString d = create_temp_folder();
    ASSERT_FALSE(d.isEmpty());
    EXPECT_TRUE(QFileInfo(d).isDir());
    EXPECT_TRUE(QDir(d).isEmpty());
    ASSERT_EQ(::stat(QFile::encodeName(d).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QString other = create_temp_folder();
    EXPECT_NE(d, other);
    // rmdir removes a folder only when it is empty, which both still are.
    QDir().rmdir(d);
    QDir().rmdir(other);
    QFile::remove(a);
    QFile::remove(b);
}

TEST(NameHelpers, SuffixesAndLists) {
    // Only an underscore followed by digits up to the very end is cut, and only once: "A_1_2"
    // loses "_2" and keeps "_1". Without digits after the underscore, or without the underscore,
    // the name stays whole.
    const std::pair<const char*, const char*> strip[] = {
        {"Name_12", "Name"}, {"A_1_2", "A_1"}, {"Name_", "Name_"}, {"Name12", "Name12"}, {"_7", ""}, {"", ""}};
    for (const auto& [in, out] : strip) EXPECT_EQ(strip_number_suffix(in), QString(out)) << in;

    // The digits go together with the underscore behind them, so one separator is left and not
    // two. Where the digits end the name, as in the last case, the underscore before them stays:
    // "X_1_2" becomes "X_1_".
    EXPECT_EQ(drop_number_after_underscore("A_12_B"), "A_B");
    EXPECT_EQ(drop_number_after_underscore("A_B_12"), "A_B_12");  // the first "_" decides
    EXPECT_EQ(drop_number_after_underscore("A_12_B", 2), "A_12_B");  // from the second "_": no digit follows
    EXPECT_EQ(drop_number_after_underscore("AB_"), "AB_");
    EXPECT_EQ(drop_number_after_underscore("X_1_2", 2), "X_1_");

    // The parts are appended, so what the list already held stays in front. Spaces before a part
    // are dropped, but those after it stay, except at the end of the whole text: "a " keeps its
    // space and "c" does not. An empty part between two separators is kept.
    QStringList parts{"kept"};
    split_to_list(parts, " a , b ,, c ", u',');
    EXPECT_EQ(parts, (QStringList{"kept", "a ", "b ", "", "c"}));
    QStringList end;
    // A separator at the very end does not add an empty last part.
    split_to_list(end, "x;y;", u';');
    EXPECT_EQ(end, (QStringList{"x", "y"}));
}

TEST(FileHelpers, InUseWhenAnotherOpenHoldsALock) {
    QTemporaryDir dir(test_root() + "/inuse-XXXXXX");
    const QString path = dir.filePath("db.fdb");
    write_file(path, "data");
    EXPECT_FALSE(file_in_use(path));
    EXPECT_FALSE(file_in_use(dir.filePath("missing")));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description and not to the process, so the helper's
    // own open of the file meets this lock although both are in one process. A shared lock is
    // enough to count as in use. Closing the descriptor releases it.
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_TRUE(file_in_use(path));
    ::close(fd);
    EXPECT_FALSE(file_in_use(path));
}

TEST(FileHelpers, SizeOfTheFirstMatch) {
    QTemporaryDir dir(test_root() + "/size-XXXXXX");
    write_file(dir.filePath("a.log"), QByteArray(1234, 'x'));
    write_file(dir.filePath("b.log"), QByteArray(10, 'x'));
    EXPECT_EQ(file_size(dir.filePath("a.log")), 1234);
    // A pattern gives the size of one file, not a sum: both logs together would be 1244. No match
    // gives 0, the same as an empty file, so 0 does not tell whether the file exists.
    EXPECT_EQ(file_size(dir.filePath("*.log")), 1234);
    EXPECT_EQ(file_size(dir.filePath("b.*")), 10);
    EXPECT_EQ(file_size(dir.filePath("none.*")), 0);
    EXPECT_EQ(file_size(dir.filePath("none")), 0);
}

TEST(FileHelpers, ShellDeleteUsesTheTrashWhenThereIsOne) {
    QTemporaryDir dir(test_root() + "/trash-XXXXXX");
    // The trash is looked for below XDG_DATA_HOME. Pointing it into the test's folder keeps the
    // real trash of the user out of the test and lets the test decide whether there is one. At
    // first there is none, and the file and the whole folder tree must still go.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));

    write_file(dir.filePath("plain.txt"), "x");
    write_file(dir.filePath("folder/inner/f.txt"), "y");
    EXPECT_TRUE(shell_delete(dir.filePath("plain.txt")));
    EXPECT_TRUE(shell_delete(dir.filePath("folder")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("plain.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("folder")));
    EXPECT_FALSE(shell_delete(dir.filePath("plain.txt")));  // nothing left to delete

    // From here a trash folder exists, so the same call has to move the file into its files
    // subfolder and not just remove it.
    QDir().mkpath(dir.filePath("data/Trash"));
    write_file(dir.filePath("to-trash.txt"), "z");
    EXPECT_TRUE(shell_delete(dir.filePath("to-trash.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("to-trash.txt")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("data/Trash/files/to-trash.txt")));

    // A null value means the variable was not set at all; writing it back would leave it set but
    // empty, which is a different state for later tests.
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

// A company folder data/001 with a sibling data/0010, a folder outside and links:
// izhod leads out, notranja stays inside, povezava is the company folder by another name.
class FolderAccess : public ::testing::Test {
protected:
    // mkpath makes the parents too, so "/data/001/x" also creates the company folder. QFile::link
    // takes the target first and the name of the link second. The reader installed last returns
    // the member block and counts its calls, so a test can switch the block and see whether it was
    // asked for.
    FolderAccess() : root(qEnvironmentVariable("ZETER_TEST_TMP") + "/access-XXXXXX") {
        r = root.path();
        for (const char* f : {"/data/001/x", "/data/0010", "/other"})
            QDir().mkpath(r + f);
        QFile::link(r + "/other", r + "/data/001/izhod");
        QFile::link(r + "/data/001/x", r + "/data/001/notranja");
        QFile::link(r + "/data/001", r + "/povezava");
        current_company().direktorij = r + "/data/001";
        set_folder_block_reader([this] {
            ++reads;
            return block;
        });
    }
    // The installed reader holds a pointer to this fixture, so it has to be taken out before the
    // object is gone.
    ~FolderAccess() override { set_folder_block_reader({}); }
    QTemporaryDir root;
    QString r;
    test::RecordingUiGuard ui;
    bool block = true;
    int reads = 0;
};

TEST_F(FolderAccess, InsideTheCompanyFolderByWholeNames) {
    struct Case {
        const char* path;  // below the test's root
        bool inside;
    } cases[] = {
        {"/data/001", true},
        {"/data/001/", true},
        {"/data/001/x", true},
        {"/data/001/x/", true},
        {"/data/001/nova/globoko", true},  // not there yet, but below
        {"/data/001/x/../nova", true},
        {"/data/001/notranja", true},      // a link that stays inside
        {"/povezava/x", true},             // the company folder by its link
        {"/data/0010", false},             // begins like the company folder's name
        {"/data/0010/x", false},
        {"/data/001/../0010", false},
        {"/data/001/..", false},
        {"/data/001/izhod", false},        // a link that leads out
        {"/data/001/izhod/x", false},
        {"/DATA/001/x", false},            // Linux names are case-sensitive
        {"/data", false},
        {"/other", false},
    };
    // The company folder as stored: with or without a trailing slash, or through a link.
    for (const char* company : {"/data/001", "/data/001/", "/data/001//", "/povezava"}) {
        current_company().direktorij = r + company;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(company) + " holds " + c.path);
            const QString path = r + c.path;
            EXPECT_EQ(path_inside_data_folder(path), c.inside);
            const size_t before = ui->messages().size();
            // This check takes the path of a file and judges the folder part, so adding a file
            // name must give the same answer as the path itself. Each refusal shows exactly one
            // message and a permitted path shows none, which the count taken before the call
            // proves.
            EXPECT_EQ(folder_access_allowed(path + "/x.txt"), c.inside);
            EXPECT_EQ(ui->messages().size(), before + (c.inside ? 0 : 1));
            if (!c.inside) {
                EXPECT_EQ(ui->last_message().text, QStringLiteral("Nimate dostopa do izbrane mape!"));
            }
        }
    }
    EXPECT_FALSE(path_inside_data_folder("/"));
    EXPECT_FALSE(path_inside_data_folder(""));
    current_company().direktorij.clear();
    EXPECT_FALSE(path_inside_data_folder(r + "/data/001")) << "an empty company folder holds nothing";
    EXPECT_FALSE(folder_access_allowed(r + "/data/001/x.txt"));
}

TEST_F(FolderAccess, OnlyWhileTheBlockIsOn) {
    EXPECT_TRUE(folder_access_allowed("x.txt"));
    EXPECT_EQ(reads, 0);  // no folder part: no parameter read
    EXPECT_FALSE(folder_access_allowed(r + "/other/x.txt"));
    block = false;
    EXPECT_TRUE(folder_access_allowed(r + "/other/x.txt"));
    set_folder_block_reader({});
    EXPECT_TRUE(folder_access_allowed(r + "/other/x.txt"));
    // Of the calls above only the one with the block on was refused and told the user. With the
    // block off, or with no reader installed, the same outside path is allowed silently.
    EXPECT_EQ(ui->messages().size(), 1u);
}

// A dataset held in memory with a single Blob field, DATA. The rows are put in directly, and only
// then is it made active and its cursor reset, so the cursor starts on the finished rows.
class BlobDataset : public db::Dataset {
public:
    explicit BlobDataset(std::vector<db::Row> rows) {
        set_fields({{"DATA", db::FieldType::Blob}});
        mutable_rows() = std::move(rows);
        set_active(true);
        reset_cursor();
    }
};

TEST(FileHelpers, BlobSizeRoundsHalfToEven) {
    BlobDataset ds({{QVariant(QByteArray(1536, 'x'))}, {QVariant(QByteArray(2560, 'x'))}, {QVariant(QByteArray(3584, 'x'))},
                    {QVariant(QByteArray(100, 'x'))}, {QVariant()}});
    // The sizes are 1.5, 2.5, 3.5 and about 0.1 KB, and a null value. Halves go to the even
    // neighbour, so 2.5 becomes 2, where ordinary rounding would give 3. A null value counts as 0,
    // as does a null field pointer below.
    const qint64 expected[] = {2, 2, 4, 0, 0};
    ds.first();
    for (qint64 kb : expected) {
        const db::Field f = ds.field("DATA");
        EXPECT_EQ(blob_size_kb(&f), kb);
        ds.next();
    }
    EXPECT_EQ(blob_size_kb(nullptr), 0);
}

TEST(HelpFile, WrittenFromTheResourceIntoTheProgramFolder) {
    QTemporaryDir dir(test_root() + "/help-XXXXXX");
    write_file(dir.filePath("res/help.bin"), "help contents");
    write_file(dir.filePath("res/other.bin"), "other contents");
    write_file(dir.filePath("res/help.qrc"),
               "<RCC><qresource prefix=\"/\"><file alias=\"HELP\">help.bin</file>"
               "<file alias=\"NAVODILA\">other.bin</file></qresource></RCC>");
    QProcess rcc;
    // The .qrc names its files relatively, so rcc is started in the folder that holds them.
    rcc.setWorkingDirectory(dir.filePath("res"));
    rcc.start("/usr/lib/qt6/libexec/rcc", {"--binary", "-o", dir.filePath("help.rcc"), "help.qrc"});
    ASSERT_TRUE(rcc.waitForFinished() && rcc.exitCode() == 0) << rcc.readAllStandardError().toStdString();
    ASSERT_TRUE(QResource::registerResource(dir.filePath("help.rcc")));

    // The help file is written into exe_dir, so this sends it to the test's folder. With one
    // argument the name gets the extension .chm and the resource is HELP; with two, the name is
    // used as given.
    current_company().exe_dir = dir.filePath("exe");
    QDir().mkpath(dir.filePath("exe"));
    write_file(dir.filePath("exe/zeter.chm"), "old");
    extract_help_file("zeter");
    QFile f(dir.filePath("exe/zeter.chm"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("help contents"));
    extract_help_file("navodila.pdf", "NAVODILA");
    EXPECT_EQ(QFileInfo(dir.filePath("exe/navodila.pdf")).size(), 14);
    // A missing resource leaves the old file alone.
    write_file(dir.filePath("exe/kept.pdf"), "kept");
    extract_help_file("kept.pdf", "NI_TAKEGA");
    EXPECT_EQ(QFileInfo(dir.filePath("exe/kept.pdf")).size(), 4);
    // A disk that does not take the new file (its sync fails) leaves the old one too.
    {
        // The failing sync applies while calls lives, so the block ends before the file is read
        // back. The count of failures shows that a sync was really tried; without it the test
        // would also pass if the helper had written nothing.
        test::FailingCalls calls;
        calls.fail_sync("*", EIO);
        extract_help_file("kept.pdf", "NAVODILA");
        EXPECT_GT(calls.failures(), 0);
    }
    QFile kept(dir.filePath("exe/kept.pdf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
    QResource::unregisterResource(dir.filePath("help.rcc"));
}

}  // namespace
}  // namespace zeter

// ZIP archives on real files: written archives are checked with Info-ZIP's unzip and
// with libzip itself; crafted archives (python's zipfile) carry the bad entries.
#include "core/files/zip_files.h"
#include "core/files/unzip_files.h"
#include "core/files/parallel_deflate.h"
#include "core/files/zip_support.h"
#include "core/system/system_error_text.h"
#include "testsupport/small_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>

namespace zeter {
namespace {

class Zip : public ::testing::Test {
protected:
    QTemporaryDir dir{qEnvironmentVariable("ZETER_TEST_TMP") + "/zip-XXXXXX"};

    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& name, const QByteArray& data) const {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    // Every file under a folder, relative to it.
    static QStringList files_under(const QString& folder) {
        QStringList out;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    static int run(const QString& program, const QStringList& args, QString* output = nullptr, const QString& cwd = {}) {
        QProcess p;
        p.setWorkingDirectory(cwd);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        p.waitForFinished(60000);
        if (output) *output = QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // A ZIP made by python's zipfile: entries (name, data); a name starting with "@"
    // becomes a symbolic link to data.
    void python_zip(const QString& archive, const QStringList& names) const {
        const QString script = QStringLiteral(
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for n in sys.argv[2:]:\n"
            "        if n.startswith('@'):\n"
            "            i = zipfile.ZipInfo(n[1:]); i.create_system = 3; i.external_attr = 0o120777 << 16\n"
            "            z.writestr(i, '/etc/passwd')\n"
            "        else:\n"
            "            z.writestr(zipfile.ZipInfo(n), 'data of ' + n)\n");
        QString out;
        ASSERT_EQ(run("/usr/bin/python3", QStringList{"-c", script, archive} + names, &out), 0) << out.toStdString();
    }
};

TEST_F(Zip, WritesADeflatedArchiveThatUnzipReads) {
    write("src/a.txt", QByteArray(5000, 'a'));
    write("src/b.TXT", "bbb");
    write("src/c.dat", "ccc");
    QString error;
    ASSERT_TRUE(zip_files(path("src/*.txt"), path("out/../arhiv.zip"), false, {}, false, &error)) << error.toStdString();
    QString listing;
    ASSERT_EQ(run("unzip", {"-t", path("arhiv.zip")}, &listing), 0) << listing.toStdString();
    EXPECT_TRUE(listing.contains("a.txt")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("b.TXT"));  // masks match in any case
    EXPECT_FALSE(listing.contains("c.dat"));
    EXPECT_FALSE(listing.contains("src/"));  // bare names
    ASSERT_EQ(run("unzip", {"-v", path("arhiv.zip")}, &listing), 0);
    EXPECT_TRUE(listing.contains("Defl")) << listing.toStdString();
    EXPECT_EQ(files_under(dir.path()), (QStringList{"arhiv.zip", "src/a.txt", "src/b.TXT", "src/c.dat"}));
}

TEST_F(Zip, VerifyComparesNamesLengthsAndContents) {
    write("src/a.mrk", QByteArray(70000, 'a'));
    write("src/b.mrk", QByteArray(300, 'b'));
    const std::vector<ZipEntry> entries = {{path("src/a.mrk"), "a.mrk"}, {path("src/b.mrk"), "b.mrk"}};
    // The fastest level still deflates.
    ASSERT_TRUE(write_zip_archive(entries, path("x.zip"), {}, nullptr, {}, 1));
    EXPECT_LT(QFileInfo(path("x.zip")).size(), 5000);
    QString error;
    EXPECT_TRUE(verify_zip_archive(entries, path("x.zip"), {}, &error)) << error.toStdString();
    // Another order, a missing entry, a file that changed after it was packed.
    EXPECT_FALSE(verify_zip_archive({entries[1], entries[0]}, path("x.zip"), {}, &error));
    EXPECT_FALSE(verify_zip_archive({entries[0]}, path("x.zip"), {}, &error));
    write("src/b.mrk", QByteArray(301, 'b'));
    EXPECT_FALSE(verify_zip_archive(entries, path("x.zip"), {}, &error));
    EXPECT_TRUE(error.contains("b.mrk")) << error.toStdString();
    // A damaged byte in the middle of the data.
    write("src/b.mrk", QByteArray(300, 'b'));
    QFile z(path("x.zip"));
    ASSERT_TRUE(z.open(QIODevice::ReadWrite));
    z.seek(60);
    char c = 0;
    z.getChar(&c);
    z.seek(60);
    z.putChar(char(c ^ 0x55));
    z.close();
    EXPECT_FALSE(verify_zip_archive(entries, path("x.zip"), {}, &error));
}

TEST_F(Zip, ALaterEntryOfTheSameNameWinsAndAMissingFileWritesNoArchive) {
    write("a.mrk", QByteArray(5000, 'a'));
    write("b.mrk", QByteArray(7000, 'b'));
    QString error;
    ASSERT_TRUE(write_zip_archive({{path("a.mrk"), "x.mrk"}, {path("b.mrk"), "x.mrk"}, {path("a.mrk"), "a.mrk"}},
                                  path("x.zip"), {}, &error))
        << error.toStdString();
    QString listing;
    ASSERT_EQ(run("unzip", {"-l", path("x.zip")}, &listing), 0);
    EXPECT_TRUE(listing.contains("7000") && listing.contains("2 files")) << listing.toStdString();

    EXPECT_FALSE(write_zip_archive({{path("a.mrk"), "a.mrk"}, {path("none.mrk"), "none.mrk"}}, path("y.zip"), {}, &error));
    EXPECT_TRUE(error.contains(system_error_text(ENOENT))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path("y.zip")));
}

// Entries compressed on threads of their own while the caller goes on: the archive holds
// them in the order given with their data (checked by unzip too); a part that fails, the
// system's reason of every failed part, and no archive; no temporary left in any case.
TEST_F(Zip, AParallelWriterPutsCompressedPartsTogether) {
    QByteArray noise(3 << 20, '\0');
    quint32 x = 12345;
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    write("a.mrk", QByteArray(200000, 'a'));
    write("b.mrk", noise);
    write("c.mrk", "");
    {
        ParallelZipWriter w(path("x.zip"));
        w.add({path("a.mrk"), "a.mrk"});
        w.add({path("b.mrk"), "sub/b.mrk"});
        w.add({path("c.mrk"), "c.mrk"});
        QString error;
        ASSERT_TRUE(w.finish(&error)) << error.toStdString();
    }
    QString listing;
    ASSERT_EQ(run("unzip", {"-t", path("x.zip")}, &listing), 0) << listing.toStdString();
    ASSERT_EQ(run("unzip", {"-Z1", path("x.zip")}, &listing), 0);
    EXPECT_EQ(listing.split('\n', Qt::SkipEmptyParts), (QStringList{"a.mrk", "sub/b.mrk", "c.mrk"}));
    ASSERT_EQ(run("unzip", {"-v", path("x.zip")}, &listing), 0);
    EXPECT_TRUE(listing.contains("Defl")) << listing.toStdString();
    EXPECT_LT(QFileInfo(path("x.zip")).size(), 3 * (1 << 20) + 10000);
    const std::vector<ZipEntry> entries = {{path("a.mrk"), "a.mrk"}, {path("b.mrk"), "sub/b.mrk"}, {path("c.mrk"), "c.mrk"}};
    QString error;
    EXPECT_TRUE(verify_zip_archive(entries, path("x.zip"), {}, &error)) << error.toStdString();
    ASSERT_EQ(run("unzip", {"-o", "-q", path("x.zip"), "-d", path("out")}), 0);
    EXPECT_EQ(read("out/sub/b.mrk"), noise);
    EXPECT_EQ(read("out/a.mrk"), QByteArray(200000, 'a'));

    // A missing file and a part beyond the file size limit: both reasons, no archive.
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 1 << 20;
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = true;
    {
        ParallelZipWriter w(path("y.zip"));
        w.add({path("a.mrk"), "a.mrk"});
        w.add({path("none.mrk"), "none.mrk"});
        w.add({path("b.mrk"), "b.mrk"});
        ok = w.finish(&error);
    }
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains(system_error_text(ENOENT))) << error.toStdString();
    EXPECT_TRUE(error.contains(system_error_text(EFBIG))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path("y.zip")));
    {
        ParallelZipWriter nothing(path("z.zip"));
        EXPECT_FALSE(nothing.finish(&error));
        ParallelZipWriter dropped(path("z.zip"));
        dropped.add({path("b.mrk"), "b.mrk"});  // never finished: its part goes with it
    }
    EXPECT_EQ(files_under(dir.path()), (QStringList{"a.mrk", "b.mrk", "c.mrk", "out/a.mrk", "out/c.mrk", "out/sub/b.mrk",
                                                     "x.zip"}));
}

// Entries keep the permission bits given for them, or their file's own: unzip gives the
// files back no wider than they were (never world-writable as libzip's default has it).
TEST_F(Zip, EntriesKeepTheirFilesModes) {
    write("db.mrk", QByteArray(70000, 'd'));
    write("own.mrk", "own");
    ASSERT_EQ(::chmod(QFile::encodeName(path("own.mrk")).constData(), 0604), 0);
    const std::vector<ZipEntry> entries = {{path("db.mrk"), "db.mrk", 0640}, {path("own.mrk"), "own.mrk"}};
    ASSERT_TRUE(write_zip_archive(entries, path("lib.zip")));
    {
        ParallelZipWriter w(path("par.zip"));
        w.add(entries[0]);
        const std::size_t f = w.follow(entries[1], path(".own.tmp"));
        w.end_following(f, true);
        QString error;
        ASSERT_TRUE(w.finish(&error)) << error.toStdString();
    }
    for (const char* zip : {"lib.zip", "par.zip"}) {
        QString listing;
        ASSERT_EQ(run("zipinfo", {path(zip)}, &listing), 0) << listing.toStdString();
        const QStringList lines = listing.split('\n');
        EXPECT_TRUE(lines.filter(QRegularExpression("^-rw-r-----.* db\\.mrk$")).size() == 1) << listing.toStdString();
        EXPECT_TRUE(lines.filter(QRegularExpression("^-rw----r--.* own\\.mrk$")).size() == 1) << listing.toStdString();
        const QString out = path(QString(zip) + ".out");
        ASSERT_EQ(run("unzip", {"-q", path(zip), "-d", out}), 0);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(out + "/db.mrk").constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << zip;
    }
}

// The parallel writer needs no more room on the archive's disk than the archive itself:
// on a file system of the archive's size and a few pages it succeeds, a few pages short
// it fails with the full disk's reason and leaves nothing there.
TEST_F(Zip, AParallelArchiveNeedsOnlyItsOwnRoom) {
    QByteArray noise(3 << 20, '\0');
    quint32 x = 99;
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    write("a.mrk", noise);
    write("b.mrk", QByteArray(1 << 20, 'b') + noise.left(1 << 20));
    const auto make = [this](const QString& zip, QString* error) {
        ParallelZipWriter w(zip);
        w.add({path("a.mrk"), "a.mrk"});
        const std::size_t b = w.follow({path("b.mrk"), "b.mrk"}, path(".b.tmp"));
        w.end_following(b, true);
        return w.finish(error);
    };
    QString error;
    ASSERT_TRUE(make(path("free.zip"), &error)) << error.toStdString();
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    const qint64 pages = (QFileInfo(path("free.zip")).size() + page - 1) / page;
    {
        const test::SmallFolder roomy(path("roomy"), (pages + 3) * page);
        if (!roomy.mounted()) GTEST_SKIP() << "no file system of our own can be mounted here (not root)";
        EXPECT_TRUE(make(path("roomy/x.zip"), &error)) << error.toStdString();
        EXPECT_EQ(read("roomy/x.zip"), read("free.zip"));
    }
    {
        const test::SmallFolder tight(path("tight"), (pages - 3) * page);
        ASSERT_TRUE(tight.mounted());
        EXPECT_FALSE(make(path("tight/x.zip"), &error));
        EXPECT_TRUE(error.contains(system_error_text(ENOSPC))) << error.toStdString();
        EXPECT_EQ(files_under(path("tight")), QStringList());
    }
}

// Parts that follow a file while its writer writes it: the archive holds each file as it
// was when its writer ended, also when the writer went back over bytes already read or
// wrote the file under its final name only; a writer that ends without the file leaves
// no entry and no error; a part whose writer never ended fails the archive. No temporary
// is left in any case.
TEST_F(Zip, FollowedPartsHoldTheFilesAsTheirWritersEndedThem) {
    QByteArray noise(4 << 20, '\0');
    quint32 x = 777;
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    // The part's local header before its data.
    const qint64 header = 30 + 5 + 20;
    QByteArray rewritten;
    {
        ParallelZipWriter w(path("x.zip"));
        // Written in two pieces; the first byte changed after the part has read it.
        const std::size_t a = w.follow({path("a.mrk"), "a.mrk"}, path(".a.tmp"));
        QFile growing(path(".a.tmp"));
        ASSERT_TRUE(growing.open(QIODevice::WriteOnly));
        ASSERT_EQ(growing.write(noise), noise.size());
        ASSERT_TRUE(growing.flush());
        // The archive grows from what the part has read of the start.
        for (int i = 0; i < 3000 && QFileInfo(path("x.zip")).size() <= header; ++i) QThread::msleep(10);
        ASSERT_GT(QFileInfo(path("x.zip")).size(), header);
        ASSERT_EQ(growing.write("tail"), 4);
        ASSERT_TRUE(growing.seek(0));
        ASSERT_EQ(growing.write("X"), 1);
        growing.close();
        rewritten = noise + "tail";
        rewritten[0] = 'X';
        ASSERT_TRUE(QFile::rename(path(".a.tmp"), path("a.mrk")));
        w.end_following(a, true);

        // A writer that fails: its partial file goes and so does the part.
        const std::size_t b = w.follow({path("b.mrk"), "b.mrk"}, path(".b.tmp"));
        write(".b.tmp", "partial");
        ASSERT_TRUE(QFile::remove(path(".b.tmp")));
        w.end_following(b, false);
        EXPECT_EQ(w.entry_names(), QStringList{"a.mrk"});

        // Written straight under the final name: the part reads the complete file.
        const std::size_t c = w.follow({path("c.mrk"), "c.mrk"}, path(".c.tmp"));
        write("c.mrk", QByteArray(100000, 'c'));
        w.end_following(c, true);
        write("d.mrk", "");
        w.add({path("d.mrk"), "d.mrk"});
        QString error;
        ASSERT_TRUE(w.finish(&error)) << error.toStdString();
        EXPECT_EQ(w.entry_names(), (QStringList{"a.mrk", "c.mrk", "d.mrk"}));
    }
    QString listing;
    ASSERT_EQ(run("unzip", {"-t", path("x.zip")}, &listing), 0) << listing.toStdString();
    ASSERT_EQ(run("unzip", {"-Z1", path("x.zip")}, &listing), 0);
    EXPECT_EQ(listing.split('\n', Qt::SkipEmptyParts), (QStringList{"a.mrk", "c.mrk", "d.mrk"}));
    ASSERT_EQ(run("unzip", {"-o", "-q", path("x.zip"), "-d", path("out")}), 0);
    EXPECT_TRUE(read("out/a.mrk") == rewritten);
    EXPECT_EQ(read("out/c.mrk"), QByteArray(100000, 'c'));

    // A part never ended: no archive, and neither finish nor the writer's end waits for it.
    bool ok = true;
    QString error;
    {
        ParallelZipWriter w(path("y.zip"));
        w.add({path("c.mrk"), "c.mrk"});
        w.follow({path("e.mrk"), "e.mrk"}, path(".e.tmp"));
        ok = w.finish(&error);
        ParallelZipWriter left(path("z.zip"));
        left.follow({path("f.mrk"), "f.mrk"}, path(".f.tmp"));
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains(path("e.mrk"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path("y.zip")));
    EXPECT_EQ(files_under(dir.path()),
              (QStringList{"a.mrk", "c.mrk", "d.mrk", "out/a.mrk", "out/c.mrk", "out/d.mrk", "x.zip"}));
}

// Data whose 20000-byte block repeats: a piece deflated without the window before it
// would have to spell the block out again.
QByteArray repeating(qsizetype size) {
    QByteArray block(20000, '\0');
    quint32 x = 4242;
    for (char& c : block) c = char((x = x * 1103515245u + 12345u) >> 24);
    QByteArray data;
    data.reserve(size + block.size());
    while (data.size() < size) data += block;
    data.truncate(size);
    return data;
}

// Raw inflate of a whole stream; fails unless it ends exactly at the end of the input.
bool raw_inflate(const QByteArray& in, QByteArray& out) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    char buf[65536];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, qsizetype(sizeof buf - z.avail_out));
    } while (rc == Z_OK);
    const bool ok = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return ok;
}

unsigned long crc_of(const QByteArray& data) {
    return crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()), z_size_t(data.size()));
}

// The pieces of one stream, made by one thread or several and fed in uneven reads, are
// one raw deflate stream of the data, around the 256 KiB piece size too; the totals count
// the data and the bytes written; the window goes on from piece to piece.
TEST_F(Zip, DeflatedPiecesMakeOneStream) {
    constexpr qsizetype kPiece = 256 * 1024;
    for (const unsigned threads : {1u, 3u}) {
        zipdetail::DeflatePool pool(threads);
        for (const qsizetype size : {qsizetype(0), qsizetype(1), kPiece - 1, kPiece, kPiece + 1, 3 * kPiece,
                                     qsizetype(2 << 20) + 123}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << size << " bytes");
            const QByteArray data = repeating(size);
            const QString out_path = path("stream.bin");
            QFile out(out_path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            zipdetail::DeflateTotals totals;
            {
                zipdetail::PieceStream stream(pool, out.handle(), QFile::encodeName(out_path));
                qsizetype fed = 0;
                for (int round = 0; fed < size; ++round) {
                    std::size_t room = 0;
                    unsigned char* space = stream.space(room);
                    ASSERT_GT(room, 0u);
                    const qsizetype n = std::min({qsizetype(room), size - fed, qsizetype(70001 + round * 911)});
                    std::memcpy(space, data.constData() + fed, std::size_t(n));
                    ASSERT_EQ(stream.filled(std::size_t(n)), QString());
                    fed += n;
                    if (round % 3 == 0) {
                        ASSERT_EQ(stream.write_finished(), QString());
                    }
                }
                ASSERT_EQ(stream.finish(), QString());
                totals = stream.totals();
            }
            out.close();
            const QByteArray written = read("stream.bin");
            QByteArray back;
            ASSERT_TRUE(raw_inflate(written, back));
            EXPECT_TRUE(back == data);
            EXPECT_EQ(totals.length, static_cast<unsigned long long>(size));
            EXPECT_EQ(totals.crc, crc_of(data));
            EXPECT_EQ(totals.compressed_length, static_cast<unsigned long long>(written.size()));
            EXPECT_EQ(totals.compressed_crc, crc_of(written));
            if (size > kPiece) {
                EXPECT_LT(written.size(), 20000 + size / 50);
            }
        }
    }
}

// A piece is checked as the stream's reader will read it: a sound piece passes, with the
// window before it or without one; a changed or missing byte, the wrong dictionary, a
// piece but the last that ends the stream and a last piece that does not all fail.
TEST_F(Zip, APieceIsCheckedAsTheStreamsReaderReadsIt) {
    constexpr std::size_t kWindow = 32768;
    const QByteArray data = repeating(kWindow + 100000);
    const auto* input = reinterpret_cast<const unsigned char*>(data.constData());
    // The piece after the window, deflated with it as the dictionary (or without one),
    // ending with a sync flush or as the stream's end.
    auto deflated = [&](std::size_t dictionary, bool finish) {
        z_stream z{};
        EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
        if (dictionary > 0) {
            EXPECT_EQ(deflateSetDictionary(&z, input + kWindow - dictionary, uInt(dictionary)), Z_OK);
        }
        std::vector<unsigned char> out(deflateBound(&z, 100000) + 64);
        z.next_in = const_cast<unsigned char*>(input + kWindow);
        z.avail_in = 100000;
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        EXPECT_EQ(deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH), finish ? Z_STREAM_END : Z_OK);
        // Not resize: at -O1 (the race detector's build) GCC takes it for a growth and warns.
        out.erase(out.end() - std::ptrdiff_t(z.avail_out), out.end());
        deflateEnd(&z);
        return out;
    };
    const std::vector<unsigned char> open = deflated(kWindow, false);
    const std::vector<unsigned char> ended = deflated(kWindow, true);
    const std::vector<unsigned char> alone = deflated(0, false);
    ASSERT_LT(open.size(), 40000u);  // the window is used: the data repeats within it
    std::vector<unsigned char> changed = open;
    changed[changed.size() / 2] ^= 0x10;
    const std::vector<unsigned char> short_one(open.begin(), open.end() - 1);
    QByteArray other_data = data;
    other_data[qsizetype(kWindow + 50000)] = char(other_data[qsizetype(kWindow + 50000)] ^ 1);

    struct Case {
        const char* what;
        const std::vector<unsigned char>* compressed;
        std::size_t dictionary;
        bool last;
        const QByteArray* against;
        bool passes;
    };
    const Case cases[] = {
        {"open piece", &open, kWindow, false, &data, true},
        {"last piece", &ended, kWindow, true, &data, true},
        {"piece without a window", &alone, 0, false, &data, true},
        {"piece without a window, 8 KiB given", &alone, 8192, false, &data, true},
        {"open piece taken for the last", &open, kWindow, true, &data, false},
        {"ending piece taken for an open one", &ended, kWindow, false, &data, false},
        {"a changed byte", &changed, kWindow, false, &data, false},
        {"a byte short", &short_one, kWindow, false, &data, false},
        {"no dictionary for a piece that needs it", &open, 0, false, &data, false},
        {"other data", &open, kWindow, false, &other_data, false},
    };
    zipdetail::PieceCheck check;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> room(zipdetail::PieceCheck::kRoomBefore + c.compressed->size() +
                                        zipdetail::PieceCheck::kRoomAfter);
        std::copy(c.compressed->begin(), c.compressed->end(), room.begin() + zipdetail::PieceCheck::kRoomBefore);
        const auto* against = reinterpret_cast<const unsigned char*>(c.against->constData());
        EXPECT_EQ(check.inflates_back(against + kWindow - c.dictionary, c.dictionary, 100000,
                                      room.data() + zipdetail::PieceCheck::kRoomBefore, c.compressed->size(), c.last),
                  c.passes);
    }
}

// The joined archive is checked against the compressed bytes that were checked as they
// were made: a different length, CRC or a changed byte of the stored data fails it.
TEST_F(Zip, AJoinedArchiveMustHoldTheCheckedBytes) {
    write("a.mrk", repeating(600000));
    {
        ParallelZipWriter w(path("x.zip"));
        w.add({path("a.mrk"), "a.mrk"});
        QString error;
        ASSERT_TRUE(w.finish(&error)) << error.toStdString();
    }
    // What the archive stores for the entry, read as it is.
    zip_uint64_t data_offset = 0;
    QByteArray stored;
    {
        int code = 0;
        zip_t* z = zip_open(QFile::encodeName(path("x.zip")).constData(), ZIP_RDONLY, &code);
        ASSERT_NE(z, nullptr);
        zip_file_t* f = zip_fopen_index(z, 0, ZIP_FL_COMPRESSED);
        ASSERT_NE(f, nullptr);
        char buf[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) stored.append(buf, qsizetype(n));
        zip_fclose(f);
        zip_discard(z);
        const QByteArray head = read("x.zip").left(30);
        data_offset = 30 + zip_uint64_t(uchar(head[26]) | uchar(head[27]) << 8) + zip_uint64_t(uchar(head[28]) | uchar(head[29]) << 8);
    }
    const QByteArray data = read("a.mrk");
    const auto check = [&](zip_uint64_t compressed_length, unsigned long compressed_crc, QString& error) {
        std::vector<zipdetail::FedFile> fed(1);
        fed[0].name = "a.mrk";
        fed[0].length = zip_uint64_t(data.size());
        fed[0].crc = crc_of(data);
        fed[0].deflated_checked = true;
        fed[0].compressed_length = compressed_length;
        fed[0].compressed_crc = compressed_crc;
        return zipdetail::check_written(path("x.zip"), fed, {}, &error);
    };
    QString error;
    EXPECT_TRUE(check(zip_uint64_t(stored.size()), crc_of(stored), error)) << error.toStdString();
    EXPECT_FALSE(check(zip_uint64_t(stored.size()) + 1, crc_of(stored), error));
    EXPECT_FALSE(check(zip_uint64_t(stored.size()), crc_of(stored) ^ 1u, error));
    // A byte of the stored data changed, its CRC and lengths as they were.
    QFile z(path("x.zip"));
    ASSERT_TRUE(z.open(QIODevice::ReadWrite));
    ASSERT_TRUE(z.seek(qint64(data_offset) + stored.size() / 2));
    char c = 0;
    ASSERT_TRUE(z.getChar(&c));
    ASSERT_TRUE(z.seek(qint64(data_offset) + stored.size() / 2));
    ASSERT_TRUE(z.putChar(char(c ^ 0x20)));
    z.close();
    EXPECT_FALSE(check(zip_uint64_t(stored.size()), crc_of(stored), error));
    EXPECT_FALSE(error.isEmpty());
}

// A part already complete in the archive is damaged before the writer ends (by the disk,
// by another process): the read-back of the archive finds it, and no archive stays.
TEST_F(Zip, APartDamagedInTheArchiveBeforeTheEndFailsIt) {
    write("a.mrk", repeating(3 << 20));
    const qsizetype header = 30 + 5 + 20;  // the local header of "a.mrk"
    bool ok = true;
    QString error;
    {
        ParallelZipWriter w(path("x.zip"));
        w.add({path("a.mrk"), "a.mrk"});
        // The next part writes its own header once the first one is complete.
        const std::size_t b = w.follow({path("b.mrk"), "b.mrk"}, path(".b.tmp"));
        const auto second_header = [&] { return read("x.zip").indexOf("PK\x03\x04", 4); };
        for (int i = 0; i < 3000 && second_header() < 0; ++i) QThread::msleep(10);
        const qsizetype end_of_first = second_header();
        ASSERT_GT(end_of_first, header + 2);
        QFile z(path("x.zip"));
        ASSERT_TRUE(z.open(QIODevice::ReadWrite));
        const qint64 at = (header + end_of_first) / 2;
        ASSERT_TRUE(z.seek(at));
        char c = 0;
        ASSERT_TRUE(z.getChar(&c));
        ASSERT_TRUE(z.seek(at));
        ASSERT_TRUE(z.putChar(char(c ^ 0x01)));
        z.close();
        write("b.mrk", "b");
        w.end_following(b, true);
        ok = w.finish(&error);
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path("x.zip")));
}

TEST_F(Zip, ArchiveOtherThanZipEndsUnderItsOwnName) {
    write("a.txt", "aaa");
    write("backup.ZIP", "someone else's file");
    ASSERT_TRUE(zip_files(path("a.txt"), path("backup.dat")));
    EXPECT_EQ(run("unzip", {"-t", path("backup.dat")}), 0);
    EXPECT_EQ(read("backup.ZIP"), QByteArray("someone else's file"));
    EXPECT_TRUE(zip_files(path("a.txt"), path("lower.zip"), false, {}, true));
    EXPECT_TRUE(QFile::exists(path("LOWER.ZIP")));
}

TEST_F(Zip, NoMatchingFileWritesNothingAndRemovesTheOldArchive) {
    write("backup.dat", "old archive");
    EXPECT_FALSE(zip_files(path("*.none"), path("backup.dat")));
    EXPECT_FALSE(QFile::exists(path("backup.dat")));
    EXPECT_FALSE(zip_files(path("missing.txt"), path("x.zip")));
    EXPECT_EQ(files_under(dir.path()), QStringList());
}

TEST_F(Zip, SourceIsDeletedOnlyForASingleFileAndAfterTheArchiveIsComplete) {
    write("one.txt", "1");
    write("two.txt", "2");
    ASSERT_TRUE(zip_files(path("one.txt"), path("one.zip"), true));
    EXPECT_FALSE(QFile::exists(path("one.txt")));
    EXPECT_EQ(run("unzip", {"-t", path("one.zip")}), 0);
    ASSERT_TRUE(zip_files(path("*.txt"), path("all.zip"), true));
    EXPECT_TRUE(QFile::exists(path("two.txt")));  // a mask with wildcards deletes nothing

    // The old archive matching the mask is not packed into the new one.
    ASSERT_TRUE(zip_files(path("*"), path("all.zip")));
    QString listing;
    ASSERT_EQ(run("unzip", {"-Z1", path("all.zip")}, &listing), 0);
    EXPECT_EQ(listing.split('\n', Qt::SkipEmptyParts), (QStringList{"one.zip", "two.txt"}));
}

TEST_F(Zip, AesPasswordOpensWithTheRightPasswordOnly) {
    write("tajno.txt", "zaupni podatki");
    ASSERT_TRUE(zip_files(path("tajno.txt"), path("tajno.zip"), false, "geslo"));

    // libzip directly: the entry is AES-256 and needs the password.
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path("tajno.zip")).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(z, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, 0, 0, &st), 0);
    EXPECT_EQ(st.encryption_method, ZIP_EM_AES_256);
    EXPECT_EQ(zip_fopen_index_encrypted(z, 0, 0, "napak"), nullptr);
    EXPECT_EQ(zip_error_code_zip(zip_get_error(z)), ZIP_ER_WRONGPASSWD);
    zip_file_t* f = zip_fopen_index_encrypted(z, 0, 0, "geslo");
    ASSERT_NE(f, nullptr);
    char buf[64] = {};
    EXPECT_EQ(zip_fread(f, buf, sizeof buf), 14);
    EXPECT_STREQ(buf, "zaupni podatki");
    zip_fclose(f);
    zip_discard(z);

    const QString out = path("out");
    EXPECT_TRUE(unzip_files("*.*", path("tajno.zip"), out, false, "napak").contains("napačno geslo"));
    EXPECT_TRUE(unzip_files("*.*", path("tajno.zip"), out, false, {}).contains("zaščiten z geslom"));
    EXPECT_EQ(files_under(out), QStringList());
    EXPECT_EQ(unzip_files("*.*", path("tajno.zip"), out, false, "geslo"), "OK");
    EXPECT_EQ(read("out/tajno.txt"), QByteArray("zaupni podatki"));
}

TEST_F(Zip, ReadsPkwarePasswordsOfInfoZip) {
    write("src/a.txt", "pkware data");
    QString output;
    ASSERT_EQ(run("zip", {"-q", "-P", "staro", path("pk.zip"), "a.txt"}, &output, path("src")), 0) << output.toStdString();
    EXPECT_NE(unzip_files({}, path("pk.zip"), path("bad"), false, "narobe"), "OK");
    EXPECT_EQ(files_under(path("bad")), QStringList());
    EXPECT_EQ(unzip_files({}, path("pk.zip"), path("good"), false, "staro"), "OK");
    EXPECT_EQ(read("good/a.txt"), QByteArray("pkware data"));
}

TEST_F(Zip, MaskAndStoredFolders) {
    python_zip(path("tree.zip"), {"top.txt", "sub/inner.txt", "sub/deeper/x.log", "sub\\win.txt"});
    EXPECT_EQ(unzip_files("*.txt", path("tree.zip"), path("flat")), "OK");
    EXPECT_EQ(files_under(path("flat")), (QStringList{"inner.txt", "top.txt", "win.txt"}));
    EXPECT_EQ(unzip_files("*", path("tree.zip"), path("tree"), true), "OK");
    EXPECT_EQ(files_under(path("tree")), (QStringList{"sub/deeper/x.log", "sub/inner.txt", "sub/win.txt", "top.txt"}));
    EXPECT_EQ(read("tree/sub/deeper/x.log"), QByteArray("data of sub/deeper/x.log"));
}

TEST_F(Zip, EntriesLeavingTheTargetRefuseTheWholeArchive) {
    python_zip(path("evil.zip"), {"ok.txt", "../evil.txt", "/tmp/abs-evil.txt", "a/../../up.txt", "C:/drive.txt",
                                  "@link.txt"});
    for (bool restore : {false, true}) {
        QStringList refused;
        const QString result = unzip_files("*", path("evil.zip"), path("target"), restore, {}, &refused);
        EXPECT_NE(result, "OK");
        EXPECT_TRUE(result.contains("izven ciljne mape")) << result.toStdString();
        EXPECT_EQ(refused, (QStringList{"../evil.txt", "/tmp/abs-evil.txt", "a/../../up.txt", "C:/drive.txt", "link.txt"}));
    }
    EXPECT_EQ(files_under(dir.path()), QStringList{"evil.zip"});
    EXPECT_FALSE(QFile::exists("/tmp/abs-evil.txt"));
}

TEST_F(Zip, DamagedArchivesFailClearlyAndWriteNothing) {
    python_zip(path("good.zip"), {"a.txt", "b.txt"});
    const QByteArray good = read("good.zip");
    write("truncated.zip", good.left(good.size() / 2));
    write("text.zip", "this is not an archive");
    // Flag bits 0 and 6 (strong encryption) in the local and central headers of the first entry.
    QByteArray strong = good;
    const qsizetype local = strong.indexOf("PK\x03\x04");
    const qsizetype central = strong.indexOf("PK\x01\x02");
    strong[local + 6] = static_cast<char>(strong[local + 6] | 0x41);
    strong[central + 8] = static_cast<char>(strong[central + 8] | 0x41);
    write("strong.zip", strong);

    EXPECT_TRUE(unzip_files("*", path("truncated.zip"), path("t1")).contains("ni arhiv ZIP"));
    EXPECT_TRUE(unzip_files("*", path("text.zip"), path("t2")).contains("ni arhiv ZIP"));
    EXPECT_TRUE(unzip_files("*", path("strong.zip"), path("t3"), false, "x").contains("nepodprt način šifriranja"));
    EXPECT_TRUE(unzip_files("*", path("missing.zip"), path("t4")).contains("ne obstaja"));
    for (const char* t : {"t1", "t2", "t3", "t4"}) EXPECT_EQ(files_under(path(t)), QStringList()) << t;
}

// A link inside the target never carries a member out of it, and a failed archive puts
// back what it had replaced.
TEST_F(Zip, LinksInTheTargetAreNeverWrittenThrough) {
    python_zip(path("tree.zip"), {"a.txt", "sub/x.txt"});
    QDir().mkpath(path("elsewhere"));
    write("elsewhere/victim.txt", "keep");
    write("target/a.txt", "old a");
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("target/sub")));

    const QString result = unzip_files("*", path("tree.zip"), path("target"), true);
    EXPECT_TRUE(result.contains("povezava")) << result.toStdString();
    EXPECT_EQ(files_under(path("elsewhere")), QStringList{"victim.txt"});
    EXPECT_EQ(read("target/a.txt"), QByteArray("old a"));
    EXPECT_EQ(QDir(path("target")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"a.txt", "sub"}));

    // A member's own name that is a link is replaced by the member, not written through.
    QDir().mkpath(path("flat"));
    ASSERT_TRUE(QFile::link(path("elsewhere/victim.txt"), path("flat/x.txt")));
    EXPECT_EQ(unzip_files("*", path("tree.zip"), path("flat")), "OK");
    EXPECT_EQ(read("elsewhere/victim.txt"), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(path("flat/x.txt")).isSymLink());
    EXPECT_EQ(read("flat/x.txt"), QByteArray("data of sub/x.txt"));
}

TEST_F(Zip, ACrcErrorLeavesTheTargetAsItWas) {
    python_zip(path("three.zip"), {"a.txt", "b.txt", "c.txt"});
    QByteArray bad = read("three.zip");
    qsizetype local = -1, central = -1;
    for (int i = 0; i < 3; ++i) {
        local = bad.indexOf("PK\x03\x04", local + 1);
        central = bad.indexOf("PK\x01\x02", central + 1);
    }
    ASSERT_GT(local, 0);
    ASSERT_GT(central, 0);
    bad[local + 14] = static_cast<char>(bad[local + 14] ^ 0x55);
    bad[central + 16] = static_cast<char>(bad[central + 16] ^ 0x55);
    write("crc.zip", bad);
    write("target/b.txt", "old b");

    const QString result = unzip_files("*", path("crc.zip"), path("target"));
    EXPECT_TRUE(result.contains("CRC")) << result.toStdString();
    EXPECT_EQ(files_under(path("target")), QStringList{"b.txt"});
    EXPECT_EQ(read("target/b.txt"), QByteArray("old b"));
    EXPECT_NE(unzip_files("*", path("crc.zip"), path("fresh")), "OK");
    EXPECT_FALSE(QFileInfo::exists(path("fresh")));  // made for the archive, gone with it
}

// A file size limit fails the write the way a full disk does, with the system's reason.
TEST_F(Zip, AFailedWriteReportsTheSystemsReason) {
    write("big.bin", QByteArray(3 << 20, 'z'));
    ASSERT_TRUE(zip_files(path("big.bin"), path("big.zip")));
    ASSERT_TRUE(QFile::remove(path("big.bin")));

    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 1 << 20;
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString result = unzip_files("*", path("big.zip"), path("target"));
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_TRUE(result.contains(system_error_text(EFBIG))) << result.toStdString();
    EXPECT_FALSE(result.contains("canceled")) << result.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("target")));
}

QStringList zip_messages;
void record_zip_message(QtMsgType, const QMessageLogContext&, const QString& text) { zip_messages << text; }

TEST_F(Zip, ASuccessfulArchiveWritesNoWarning) {
    write("a.txt", "aaa");
    zip_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&record_zip_message);
    const bool ok = zip_files(path("a.txt"), path("a.zip"));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(ok);
    EXPECT_EQ(zip_messages, QStringList());
}

}  // namespace
}  // namespace zeter

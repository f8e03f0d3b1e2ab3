// The streaming ZIP reader fed archives in pieces of every size: real archives (libzip's
// and Info-ZIP's), layouts built by hand (sizes after the data, data before the first
// member), and archives cut, damaged or refused at every place a check stands.
#include "core/files/unzip_files.h"
#include "core/files/zip_stream.h"
#include "testsupport/fuzz_inputs.h"
#include "testsupport/zip_bytes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

namespace zeter {
namespace {

using test::zip_bytes;
using test::ZipBytesMember;
using State = ZipStreamReader::State;

// Half random, half text: deflate has work to do and the CRC sees every byte.
QByteArray program_bytes(int size, quint32 seed) {
    // A fixed seed gives the same bytes in every run, and different seeds give members whose
    // contents can't be mistaken for one another.
    QRandomGenerator random(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) data[i] = i % 2 ? char(random.bounded(256)) : char('a' + i % 23);
    return data;
}

// The fixture gives each test a temporary folder, a way to build archives with libzip and a way to
// feed any archive to a new reader. Everything written stays below the folder, which goes with the
// fixture.
class ZipStream : public ::testing::Test {
protected:
    QTemporaryDir dir{qEnvironmentVariable("ZETER_TEST_TMP") + "/zipstream-XXXXXX"};
    // Numbers the output folders, so that files of an earlier reading in the same test are never
    // counted with those of a later one.
    int runs = 0;

    // An archive as libzip writes it; stored members when asked.
    QByteArray libzip_archive(const std::vector<std::pair<QString, QByteArray>>& members, bool store = false) {
        const QString path = dir.filePath("libzip.zip");
        QFile::remove(path);
        int error = 0;
        zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(z, nullptr);
        for (const auto& [name, data] : members) {
            // The last argument 0 leaves the buffer with the caller: libzip neither copies nor
            // frees it and reads it only in zip_close. The members must therefore outlive that
            // call, which they do as the caller's argument.
            zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
            const zip_int64_t index = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
            EXPECT_GE(index, 0);
            if (store) zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        // The archive is written here, so the file can be read back only after this call.
        EXPECT_EQ(zip_close(z), 0);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    // The archive fed in pieces of `piece` bytes into a fresh folder; the reader after finish().
    std::unique_ptr<ZipStreamReader> read(const QByteArray& archive, qsizetype piece,
                                          const QStringList& masks = {"prog.exe"}, std::int64_t max_member = 1 << 30) {
        const QString folder = dir.filePath(QString::number(++runs));
        EXPECT_TRUE(QDir().mkdir(folder));
        auto reader = std::make_unique<ZipStreamReader>(folder, masks, max_member);
        // The last piece is cut to what is left: 20 bytes in pieces of 7 go in as 7, 7 and 6. An
        // empty archive is never fed at all, and its verdict comes from finish() alone. A feed
        // that returns false ends the loop.
        for (qsizetype at = 0; at < archive.size(); at += piece)
            if (!reader->feed(archive.constData() + at, std::min(piece, archive.size() - at))) break;
        // A reader that has already settled on another state while being fed keeps it; finish() is
        // for one still waiting for bytes.
        if (reader->state() == State::Reading) reader->finish();
        return reader;
    }

    // The marker text keeps a file that can't be opened apart from an empty one. An empty path
    // from file_of() ends here as well, so a member that was not delivered fails the comparison.
    static QByteArray contents(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
};

TEST_F(ZipStream, WantedMembersOfEveryLayoutArriveWholeInPiecesOfAnySize) {
    const QByteArray program = program_bytes(3 << 20, 1);
    const QByteArray map = program_bytes(70000, 2);
    struct Case {
        const char* what;
        QByteArray archive;
    };
    const std::vector<Case> cases = {
        {"libzip, deflated", libzip_archive({{"readme.txt", "x"}, {"prog.exe", program}, {"prog.map", map}})},
        {"libzip, stored", libzip_archive({{"prog.exe", program}, {"prog.map", map}}, true)},
        {"sizes after deflated data",
         zip_bytes(
             {{"skip.bin", map, true, true}, {"Bin/PROG.EXE", program, true, true}, {"prog.map", map, true, true}})},
        {"an empty member and a later copy of the same name",
         zip_bytes(
             {{"prog.exe", "old", false}, {"empty.txt", {}, false}, {"prog.exe", program}, {"prog.map", map, false}})},
    };
    for (const Case& c : cases) {
        // Pieces of 7 bytes spread the 30 fixed bytes of a local header over at least five feeds,
        // so the reader has to carry a half-read header along. The last size gives the whole
        // archive in one feed.
        for (qsizetype piece : {qsizetype(7), qsizetype(16384), c.archive.size()}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const auto reader = read(c.archive, piece, {"prog.exe", "*.map"});
            ASSERT_EQ(reader->state(), State::Whole) << reader->error().toStdString();
            EXPECT_EQ(reader->fed(), c.archive.size());
            // The name asked for differs in case from the members, and in one layout the member
            // also stands in a folder (Bin/PROG.EXE): the lookup goes by bare name, whatever the
            // case.
            EXPECT_EQ(contents(reader->file_of("PROG.exe")), program);
            EXPECT_EQ(contents(reader->file_of("*.map")), map);
            EXPECT_TRUE(reader->file_of("readme.txt").isEmpty()) << "only wanted members are written";
            // Two masks were wanted, so two files may remain: skipped members and the replaced
            // "old" copy must leave nothing in the folder.
            EXPECT_EQ(QDir(QFileInfo(reader->file_of("prog.exe")).path()).entryList(QDir::Files).size(), 2)
                << "one file for each wanted name";
        }
    }
}

TEST_F(ZipStream, InfoZipArchiveOfAFileIsRead) {
    const QByteArray program = program_bytes(1 << 20, 3);
    QFile f(dir.filePath("prog.exe"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(program);
    f.close();
    // -j stores the bare file name without the temporary folder's path. A zip program that can't
    // be started gives a negative result and fails the test here.
    ASSERT_EQ(QProcess::execute("zip", {"-q", "-6", "-j", dir.filePath("info.zip"), dir.filePath("prog.exe")}), 0);
    QFile z(dir.filePath("info.zip"));
    ASSERT_TRUE(z.open(QIODevice::ReadOnly));
    const auto reader = read(z.readAll(), 65536);
    ASSERT_EQ(reader->state(), State::Whole) << reader->error().toStdString();
    EXPECT_EQ(contents(reader->file_of("prog.exe")), program);
}

// Each case breaks one thing in an archive that is otherwise sound, and the expected word shows
// that the right check caught it. Offsets are those of the ZIP records, counted from the start of
// the local header, the central entry or the end record.
TEST_F(ZipStream, CutDamagedOrInconsistentArchivesAreNeverWhole) {
    const QByteArray program = program_bytes(200000, 4);
    const QByteArray deflated = libzip_archive({{"prog.exe", program}, {"other.txt", "other"}});
    const QByteArray stored = libzip_archive({{"prog.exe", program}, {"other.txt", "other"}}, true);
    // Little-endian, as ZIP stores its numbers. The uchar casts matter: a char above 0x7F would
    // otherwise extend its sign into the high bits.
    auto u16 = [](const QByteArray& a, qsizetype at) { return qsizetype(uchar(a[at]) | uchar(a[at + 1]) << 8); };
    // The first member's data and the central directory (from the end record, no comment).
    auto data_of = [&](const QByteArray& a) { return 30 + u16(a, 26) + u16(a, 28); };
    // Without a comment the end record closes with four bytes of central directory offset and two
    // of comment length, so the offset begins six bytes before the end.
    auto central_of = [&](const QByteArray& a) { return u16(a, a.size() - 6) | u16(a, a.size() - 4) << 16; };
    // The archive is taken by value, so the original stays whole for the other cases; XOR with a
    // value other than zero is sure to change the byte.
    auto changed = [](QByteArray a, qsizetype at, char x) {
        a[at] = char(a[at] ^ x);
        return a;
    };
    QByteArray reserved_block = deflated;
    // 0x07 is binary 111: the lowest bit marks the final block and the two above it give type 3,
    // which deflate reserves. Inflating must fail at the first block.
    reserved_block[data_of(deflated)] = char(0x07);  // a final block of the reserved type
    const qsizetype central = central_of(deflated);
    // The cases below count from this place. Were it wrong, they would damage some other field and
    // could still pass.
    ASSERT_EQ(deflated.mid(central, 4), QByteArray("PK\x01\x02", 4));
    struct Case {
        const char* what;
        QByteArray archive;
        const char* says;
    };
    // In a central entry the CRC stands at 16, the local header's offset at 42 and the name at 46.
    // XOR 0x20 turns the name's "p" into "P", so even a difference of case between the two headers
    // counts as damage.
    const std::vector<Case> cases = {
        {"cut in the member", deflated.left(deflated.size() / 2), "nepopoln"},
        {"cut in the central directory", deflated.left(central + 20), "nepopoln"},
        {"cut before the end record's comment length", deflated.left(deflated.size() - 1), "nepopoln"},
        {"nothing", QByteArray(), "nepopoln"},
        {"stored byte changed", changed(stored, data_of(stored) + 5000, 0x20), "CRC"},
        {"deflated data broken", reserved_block, "poškodovan"},
        {"central CRC differs", changed(deflated, central + 16, 0x01), "poškodovan"},
        {"central offset differs", changed(stored, central_of(stored) + 42, 0x01), "poškodovan"},
        {"central name differs", changed(deflated, central + 46, 0x20), "poškodovan"},
        {"bytes after the end", deflated + "junk", "za koncem"},
        {"deflated data past its size",
         [&] {
             QByteArray a = zip_bytes({{"prog.exe", program}});
             a[18] = char(uchar(a[18]) - 1);  // the local compressed size one short
             return a;
         }(),
         "poškodovan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pieces of 3 bytes split every four-byte signature; the verdict and its reason must not
        // depend on how the bytes arrive.
        for (qsizetype piece : {qsizetype(3), qsizetype(4096)}) {
            const auto reader = read(c.archive, piece);
            EXPECT_EQ(reader->state(), State::Damaged);
            EXPECT_TRUE(reader->error().contains(QString::fromUtf8(c.says))) << reader->error().toStdString();
            // When only the central directory is cut or wrong, the member's data has already come
            // through complete. It must still not be handed out.
            EXPECT_TRUE(reader->file_of("prog.exe").isEmpty());
        }
    }
}

TEST_F(ZipStream, WantedLinksAndNamesOutsideTheFolderRefuseTheArchive) {
    for (const ZipBytesMember& bad : {ZipBytesMember{"../prog.exe", "x"}, ZipBytesMember{"/abs/prog.exe", "x"},
                                      ZipBytesMember{"prog.exe", "/etc/passwd", false, false, true}}) {
        SCOPED_TRACE(bad.name.toStdString());
        // The good member comes first and matches the mask by its bare name, so the refusal also
        // has to withdraw a file that was fine.
        const auto reader = read(zip_bytes({{"ok/prog.exe", "fine"}, bad}), 100);
        EXPECT_EQ(reader->state(), State::Damaged);
        EXPECT_TRUE(reader->error().contains("nedovoljena imena")) << reader->error().toStdString();
        EXPECT_TRUE(reader->file_of("prog.exe").isEmpty());
    }
    // A bad copy that a later member of the same name replaces still refuses the archive.
    EXPECT_EQ(read(zip_bytes({{"../prog.exe", "x"}, {"prog.exe", "fine"}}), 100)->state(), State::Damaged);
    // A link of a name nobody wants is no reason to refuse.
    const auto reader = read(zip_bytes({{"prog.exe", "fine"}, {"lib.so", "x", false, false, true}}), 100);
    EXPECT_EQ(reader->state(), State::Whole) << reader->error().toStdString();
}

// A name given twice leaves one file, the later member's, as the whole-file reader unpacks
// it; a later copy that is damaged leaves nothing to take.
TEST_F(ZipStream, RepeatedNamesLeaveOneFileAsTheWholeFileReaderDoes) {
    const QByteArray a = program_bytes(50000, 6), b = program_bytes(40000, 7), c = program_bytes(30000, 8);
    struct Case {
        const char* what;
        std::vector<ZipBytesMember> members;
    };
    const std::vector<Case> cases = {
        {"same name", {{"prog.exe", a}, {"prog.exe", b}}},
        {"same name three times, stored and sizes after",
         {{"prog.exe", a, false}, {"prog.exe", b, true, true}, {"prog.exe", c}}},
        {"same bare name in two folders", {{"one/prog.exe", a}, {"two\\prog.exe", b}, {"prog.map", c}}},
        {"an unwanted name between", {{"prog.exe", a}, {"readme.txt", c}, {"prog.exe", b}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QByteArray archive = zip_bytes(k.members);
        QFile f(dir.filePath("repeated.zip"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(archive);
        f.close();
        const QString unzipped = dir.filePath(QStringLiteral("unzipped-%1").arg(++runs));
        // The whole-file reader sets the expected result, both the names and their contents,
        // instead of a list written by hand.
        ASSERT_EQ(unzip_files("prog.*", f.fileName(), unzipped), "OK");
        const QStringList names = QDir(unzipped).entryList(QDir::Files);
        for (qsizetype piece : {qsizetype(5), archive.size()}) {
            const auto reader = read(archive, piece, {"prog.*"});
            ASSERT_EQ(reader->state(), State::Whole) << reader->error().toStdString();
            for (const QString& name : names)
                EXPECT_EQ(contents(reader->file_of(name)), contents(QDir(unzipped).filePath(name)))
                    << name.toStdString();
            const QString folder = QFileInfo(reader->file_of(names.first())).path();
            // Equal counts catch what the comparison by name can't: a replaced copy left in the
            // folder under some other name.
            EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), names.size()) << "no earlier copy left";
        }
    }
    // Both copies are stored, not deflated, so that the bytes of b can be found in the archive as
    // they are.
    QByteArray damaged_copy = zip_bytes({{"prog.exe", a, false}, {"prog.exe", b, false}});
    // Finds 30 bytes of b from its offset 1000 and flips one bit in b's byte 1007. The first copy
    // stays intact, yet it must not be offered in place of the damaged one.
    damaged_copy[damaged_copy.indexOf(b.mid(1000, 30)) + 7] ^= 0x10;
    const auto reader = read(damaged_copy, 4096);
    EXPECT_EQ(reader->state(), State::Damaged);
    EXPECT_TRUE(reader->file_of("prog.exe").isEmpty());
}

TEST_F(ZipStream, MembersLargerThanTheLimitOrThanTheirHeadersStopTheReading) {
    const QByteArray program = program_bytes(100000, 5);
    // The limit is one byte below the member's 100000, so an error of one in the comparison would
    // show.
    EXPECT_EQ(read(zip_bytes({{"prog.exe", program}}), 4096, {"prog.exe"}, 99999)->state(), State::Failed);
    EXPECT_EQ(read(zip_bytes({{"prog.exe", program, true, true}}), 4096, {"prog.exe"}, 99999)->state(), State::Failed)
        << "sizes after the data: the room holds while inflating";
    // The files kept hold at most the room together; a replaced copy no longer counts, and
    // a skipped member takes none, even with its sizes after its data.
    const QByteArray half = program_bytes(60000, 9);
    // With room for 100000 bytes one file of 60000 fits and two, 120000 together, do not. Three
    // copies of one name come to 180000 but still fit, as each replaces the one before.
    struct Case {
        const char* what;
        std::vector<ZipBytesMember> members;
        State state;
    };
    const std::vector<Case> cases = {
        {"two names", {{"prog.exe", half}, {"prog.map", half}}, State::Failed},
        {"two names, sizes after the data",
         {{"prog.exe", half, true, true}, {"prog.map", half, true, true}},
         State::Failed},
        {"two names, stored", {{"prog.exe", half, false}, {"prog.map", half, false}}, State::Failed},
        {"an unwanted member does not count", {{"prog.exe", half}, {"other.bin", half}}, State::Whole},
        {"an unwanted member past the room",
         {{"other.bin", program_bytes(300000, 4)},
          {"big.bin", program_bytes(300000, 6), true, true},
          {"prog.exe", half}},
         State::Whole},
        {"one name twice",
         {{"prog.exe", half}, {"prog.exe", half, true, true}, {"prog.exe", half, false}},
         State::Whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reader = read(zip_bytes(c.members), 1000, {"prog.*"}, 100000);
        EXPECT_EQ(reader->state(), c.state) << reader->error().toStdString();
        if (c.state == State::Failed) {
            EXPECT_TRUE(reader->error().contains("ni dovolj prostora")) << reader->error().toStdString();
        }
    }
    QByteArray understated = zip_bytes({{"prog.exe", program}});
    // 100000 is 0x186A0, so its low byte 0xA0 becomes 0x9F without a borrow and the header claims
    // 99999. The default limit is far larger, which makes this a damaged archive and not one short
    // of room.
    understated[22] = char(uchar(understated[22]) - 1);  // the local inflated size one short
    const auto reader = read(understated, 4096);
    EXPECT_EQ(reader->state(), State::Damaged);
    EXPECT_TRUE(reader->error().contains("večja")) << reader->error().toStdString();
}

TEST_F(ZipStream, LayoutsItCannotFollowAreUnsupportedForAWholeFileReader) {
    QByteArray encrypted = zip_bytes({{"prog.exe", "x"}});
    // Bit 0 of the flags at offset 6 marks a member as encrypted.
    encrypted[6] = char(encrypted[6] | 1);
    QByteArray bzip2 = zip_bytes({{"prog.exe", "x", false}});
    // Offset 8 of the local header holds the compression method; 12 is bzip2.
    bzip2[8] = 12;
    // Stored data has no end mark of its own, unlike deflate with its final block, so a stored
    // member whose size comes only after it has no certain end in a stream.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"data before the first member", QByteArray("MZ self-extractor") + zip_bytes({{"prog.exe", "x"}})},
        {"stored with sizes after the data", zip_bytes({{"prog.exe", "x", false, true}})},
        {"encrypted", encrypted},
        {"another method", bzip2},
    };
    for (const auto& [what, archive] : cases) {
        SCOPED_TRACE(what);
        const auto reader = read(archive, 5);
        EXPECT_EQ(reader->state(), State::Unsupported) << reader->error().toStdString();
        EXPECT_TRUE(reader->file_of("prog.exe").isEmpty());
    }
}

// The fuzz target's kept inputs (the first byte its piece size): a whole reading gives the
// bytes the whole-file reader unpacks, any other reading a reason and no member.
TEST_F(ZipStream, KeptFuzzInputsAgreeWithTheWholeFileReader) {
    int whole = 0;
    for (const test::FuzzInput& in : test::fuzz_inputs("zip_stream")) {
        SCOPED_TRACE(in.name.toStdString());
        if (in.bytes.isEmpty()) continue;
        const QByteArray archive = in.bytes.mid(1);
        // The remainder is 0 to 16, so pieces run from 1 to 65536 bytes: a first byte of 20 gives
        // 3 and pieces of 8. The mask takes every member, as the unpacking below does.
        const auto reader = read(archive, qsizetype(1) << (uchar(in.bytes[0]) % 17), {"*"});
        if (reader->state() != State::Whole) {
            EXPECT_FALSE(reader->error().isEmpty());
            EXPECT_TRUE(reader->file_of("*").isEmpty());
            continue;
        }
        ++whole;
        QFile f(dir.filePath("fuzz.zip"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(archive);
        f.close();
        const QString out = dir.filePath("unzipped-" + in.name);
        ASSERT_EQ(unzip_files("*", f.fileName(), out), "OK");
        const QStringList names = QDir(out).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : names)
            EXPECT_EQ(contents(reader->file_of(name)), contents(QDir(out).filePath(name))) << name.toStdString();
        // An archive can be whole and hold no files; first() needs a list that is not empty.
        if (!names.isEmpty()) {
            EXPECT_EQ(
                QDir(QFileInfo(reader->file_of(names.first())).path()).entryList(QDir::Files | QDir::Hidden).size(),
                names.size())
                << "one file for each name";
        }
    }
    // Without this the test would pass even if every input were refused and nothing had been
    // compared.
    EXPECT_GT(whole, 0) << "the seeds include whole archives";
}

}  // namespace
}  // namespace zeter

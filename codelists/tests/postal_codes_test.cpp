// Postal codes: the lookup of a typed postal field, the reading of the post's XML list and
// its all-or-nothing import, the download from a loopback HTTPS server, the post's page.
#include "sifrant_fixture.h"

#include "codelists/postal/postal_import.h"
#include "codelists/postal/vp_posta.h"
#include "core/settings/settings.h"
#include "core/system/open_with_program.h"
#include "core/text/win1250.h"
#include "testsupport/fuzz_inputs.h"
#include "testsupport/https_server.h"
#include "testsupport/test_certificates.h"
#include "versions/kso_client.h"

#include <QBuffer>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstring>
#include <limits>

#include <httplib.h>

namespace zeter::test {
namespace {

// The bytes are Windows-1250 whatever the declaration says, because the declaration is only text
// put in front. A caller can thus make the two disagree: passing an empty declaration gives
// Windows-1250 bytes that nothing announces.
QByteArray document(const QString& rows, const QString& declaration = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>") {
    return to_win1250(declaration + "<POSTEVSE>" + rows + "</POSTEVSE>");
}

// The code stands between blanks on purpose, so the tests that compare it with "3000" also show
// that the reader trims it. Names go in unescaped, so a name with an ampersand or an angle bracket
// would break the document.
QString row(const QString& id, const QString& short_name, const QString& long_name) {
    return "<DataRow><PostaId> " + id + " </PostaId><NazivPosteKratki>" + short_name +
           "</NazivPosteKratki><NazivPosteDolgi>" + long_name + "</NazivPosteDolgi></DataRow>";
}

// Two ways lead into the import: import() hands over a stream and gives back the counts and the
// error, while import_file() goes through a file on disk, where the outcome shows as true or false
// and a message box.
class PostalCodes : public SifrantFixture {
protected:
    // Only 1000 has a value in PROSTO_I1. The 7 is a marker: an update of that row has to leave it
    // alone, whereas deleting and inserting the row anew would lose it.
    PostalCodes() {
        db_.exec("CREATE TABLE MXS_POSTA (SIFRA CHAR(10) NOT NULL PRIMARY KEY, NAZIV CHAR(40), VELIKI_UPORABNIKI "
                 "CHAR(40), PROSTO_I1 INTEGER, PROSTO_I2 INTEGER, PROSTO_C1 VARCHAR(80), PROSTO_C2 VARCHAR(80))");
        db_.exec("INSERT INTO MXS_POSTA (SIFRA, NAZIV, PROSTO_I1) VALUES ('1000', 'Ljubljana', 7)");
        db_.exec("INSERT INTO MXS_POSTA (SIFRA, NAZIV) VALUES ('2000', 'Maribor')");
        db_.exec("INSERT INTO MXS_POSTA (SIFRA, NAZIV) VALUES ('4000', 'Kranj')");
        db_.exec(QString::fromUtf8("INSERT INTO MXS_POSTA (SIFRA, NAZIV) VALUES ('8000', 'Novo mesto')"));
        db_.exec(QString::fromUtf8("INSERT INTO MXS_POSTA (SIFRA, NAZIV) VALUES ('9000', 'Murska Sobota')"));
    }
    // One text per row, in code order, so that a whole table state compares as a list. NULL would
    // turn the joined text into NULL, so it is replaced: a missing VELIKI_UPORABNIKI reads "-" and
    // a missing PROSTO_I1 reads -1, as in "2000|Maribor|-|-1". TRIM takes off the padding of the
    // CHAR columns.
    QStringList rows() {
        return column("SELECT TRIM(SIFRA) || '|' || TRIM(NAZIV) || '|' || COALESCE(TRIM(VELIKI_UPORABNIKI), '-') || "
                      "'|' || COALESCE(PROSTO_I1, -1) FROM MXS_POSTA ORDER BY SIFRA");
    }
    PostalImportResult import(const QByteArray& bytes) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        return import_post_office_stream(&buffer);
    }
    // The import of a file as the download runs it: true, or false with one error box.
    bool import_file(const QByteArray& bytes) {
        // The directory and the file in it go away when this method returns, so the import must be
        // done with the file by then.
        QTemporaryDir dir;
        const QString name = dir.filePath("PostneSt.xml");
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing writes out what QFile still buffers; without it the import could open a shorter
        // file.
        f.close();
        return import_postal_file(name);
    }
};

// A list made as it is read: the head, rows numbered from 1000 (or, after `rows`, elements
// that are no rows) up to about `size` bytes, the end.
class GeneratedList : public QIODevice {
public:
    // The size is a threshold, not an exact length: it is tested before a piece is made, so the
    // pieces may pass it by less than one piece, and the head and the closing tag are not counted.
    // Unbuffered keeps QIODevice from adding a read buffer of its own to the memory being
    // measured.
    GeneratedList(qint64 size, qint64 rows) : size_(size), rows_(rows) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        pending_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<POSTEVSE>\n";
    }
    // A sequential device cannot tell its full length in advance, so a reader meets the size limit
    // only by counting what it has read.
    bool isSequential() const override { return true; }
    qint64 made_rows() const { return made_; }

protected:
    // Makes just enough text to serve one request: pieces are added until max bytes wait or the
    // closing tag is out, then up to max bytes are copied. What waits stays near the size of one
    // request plus one piece, however long the list is. Once everything is handed out, further
    // calls return 0.
    qint64 readData(char* data, qint64 max) override {
        while (pending_.size() - at_ < max && !done_) {
            // Bytes already handed out are dropped before more are added, and the position goes
            // back to 0 with them. Without this the buffer would grow to the size of the whole
            // list and spoil the memory measurement.
            pending_.remove(0, at_);
            at_ = 0;
            if (produced_ >= size_) {
                pending_ += "</POSTEVSE>\n";
                done_ = true;
                break;
            }
            QByteArray piece;
            // With rows_ = 3 the rows get the codes 1000, 1001 and 1002, and from then on come
            // filler elements of about 4000 bytes each. The filler lets a list pass the size limit
            // without hundreds of thousands of rows going to the database.
            if (made_ < rows_) {
                const QByteArray id = QByteArray::number(1000 + made_++);
                piece = "<DataRow><PostaId>" + id + "</PostaId><NazivPosteKratki>Kraj " + id +
                        "</NazivPosteKratki><NazivPosteDolgi>Kraj " + id + " - pošta</NazivPosteDolgi></DataRow>\n";
            } else {
                piece = "<X>" + QByteArray(4000, 'x') + "</X>\n";
            }
            produced_ += piece.size();
            pending_ += piece;
        }
        // Less than max is returned only when the end has been made and fewer bytes are left.
        const qint64 n = std::min<qint64>(max, pending_.size() - at_);
        std::memcpy(data, pending_.constData() + at_, static_cast<std::size_t>(n));
        at_ += n;
        return n;
    }
    // QIODevice declares this pure virtual, so it has to exist; -1 reports an error to anyone who
    // tries to write.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 size_, rows_, produced_ = 0, made_ = 0;
    QByteArray pending_;
    // Position in pending_ of the first byte not yet handed out; it stays between 0 and the size
    // of pending_.
    qint64 at_ = 0;
    bool done_ = false;
};

// Returns the number of the first line that starts with the key, or -1 when the file cannot be
// opened or has no such line. The key must include its colon: for "VmRSS:" the line "VmRSS:
// 12345 kB" leaves "12345 kB" after trimming, and the part before the blank is 12345.
long status_kib(const char* key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(static_cast<int>(qstrlen(key))).trimmed().split(' ').at(0).toLong();
    return -1;
}

// Starts a new peak of the resident set (the kernel's clear_refs 5), so that the test
// measures its own peak also after other tests in the same process.
void reset_peak() {
    // A failure to open is passed over. The peak then still includes earlier tests, which can only
    // make the measured growth larger, not hide it.
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// A code is matched whole with blanks around it ignored, a name by its beginning in either case.
// "m" fits both Maribor and Murska Sobota and gives the first. The limit counts the whole result:
// "9000 Murska Sobota" cut to 8 characters is "9000 Mur". Text that finds nothing comes back as
// typed, also with a quote in it, and empty text stays empty instead of matching some row.
TEST_F(PostalCodes, TheLookupTurnsACodeOrANameIntoCodeAndName) {
    struct Case {
        const char* typed;
        int max;
        const char* result;
    };
    for (const Case& c : std::vector<Case>{{"1000", 30, "1000 Ljubljana"},
                                           {" 2000 ", 30, "2000 Maribor"},
                                           {"kra", 30, "4000 Kranj"},
                                           {"MUR", 30, "9000 Murska Sobota"},
                                           {"m", 30, "2000 Maribor"},
                                           {"9000", 8, "9000 Mur"},
                                           {"5555", 30, "5555"},
                                           {"O'Brien", 30, "O'Brien"},
                                           {"", 30, ""}})
        EXPECT_EQ(lookup_postal_code(c.typed, c.max), c.result) << c.typed;
    // An unknown code or name is no error for the user: the lookup stays silent.
    EXPECT_TRUE(ui_->messages().empty());
}

// Each step is queued before the call that opens the window, because that call returns only after
// the window has closed. Code 3000 is not in the table, so the list opens on the next one, 4000,
// and Return takes that row.
TEST_F(PostalCodes, ChoosingPositionsTheListAndReturnsTheChoice) {
    ModalDriver driver;
    QString current;
    driver.then([&](QWidget* w) {
        auto* form = qobject_cast<Tvf_posta*>(w);
        ASSERT_NE(form, nullptr);
        // Read before the key press, as Return ends the window.
        current = form->current_code();
        press(w, Qt::Key_Return);
    });
    bool chosen = false;
    EXPECT_EQ(choose_postal_code_with_flag("3000 Celje", chosen, 30), "4000 Kranj");
    EXPECT_TRUE(chosen);
    EXPECT_EQ(current, "4000");
    driver.then([](QWidget* w) { press(w, Qt::Key_Escape); });
    // Esc gives back the typed "Novo", not the matching "8000 Novo mesto". The flag is still true
    // from the first call, so the check below shows that it is cleared as well as set.
    EXPECT_EQ(choose_postal_code_with_flag("Novo", chosen, 30), "Novo");
    EXPECT_FALSE(chosen);
    // An unchanged text with a false flag could also come from a window that did not open; the
    // count shows that both did.
    EXPECT_EQ(driver.played(), 2);
}

// Of the four rows, two are written and two rejected, and rejected rows do not fail the import.
// The code with 11 characters does not fit CHAR(10), and the other code is empty.
TEST_F(PostalCodes, TheImportUpdatesAddsAndRejectsInOneTransaction) {
    const QString long_name = QString::fromUtf8("Ljubljana - veliki uporabnik z zelo dolgim imenom");
    const PostalImportResult r =
        import(document(row("1000", "Ljubljana", long_name) + row("1234", QString::fromUtf8("Škofljica"),
                                                                  QString::fromUtf8("Škofljica")) +
                        row("12345678901", "Predolga", "Predolga") + row("", "Prazna", "Prazna")));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.rejected, 2);
    // The long name has 49 characters and is cut to the column's 40, ending in "zelo dolg". Row
    // 1000 keeps its 7, so it was updated in place; the new row 1234 gets 0 in PROSTO_I1; the
    // codes absent from the list stay as they were.
    EXPECT_EQ(rows(), (QStringList{"1000|Ljubljana|" + long_name.left(40) + "|7",
                                   QString::fromUtf8("1234|Škofljica|Škofljica|0"), "2000|Maribor|-|-1",
                                   "4000|Kranj|-|-1", "8000|Novo mesto|-|-1", "9000|Murska Sobota|-|-1"}));
    // A second run keeps one row per code.
    ASSERT_TRUE(import(document(row("1234", "Skofljica", "Skofljica"))).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MXS_POSTA WHERE SIFRA = '1234'"), 1);
    EXPECT_EQ(column("SELECT TRIM(NAZIV) FROM MXS_POSTA WHERE SIFRA = '1234'"), QStringList{"Skofljica"});
}

// Every case needs a non-empty error and an unchanged table, compared after each one so that a
// change is reported under the case that made it.
TEST_F(PostalCodes, BadDocumentsAreRefusedAndTheTableStays) {
    const QStringList before = rows();
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The truncated list is cut at byte 90: the declaration takes 45 bytes, and the text up to the
    // closing PostaId tag ends at byte 89, so only the opening bracket of the next tag remains. In
    // the entities case b stands for eight times ten letters, so each name would become 80 letters
    // long.
    const std::vector<Case> cases{
        {"broken", document(row("3000", "Celje", "Celje")).replace("</DataRow>", "</Data>")},
        {"truncated", document(row("3000", "Celje", "Celje")).left(90)},
        {"entities", "<?xml version=\"1.0\"?><!DOCTYPE POSTEVSE [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                     "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]><POSTEVSE><DataRow><PostaId>3000</PostaId><NazivPosteKratki>&b;"
                     "</NazivPosteKratki><NazivPosteDolgi>&b;</NazivPosteDolgi></DataRow></POSTEVSE>"},
        {"another root", to_win1250("<?xml version=\"1.0\"?><SEZNAM>" + row("3000", "Celje", "Celje") + "</SEZNAM>")},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        const PostalImportResult r = import(c.bytes);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.error.isEmpty()) << c.what;
        EXPECT_EQ(rows(), before) << c.what;
    }
    // A failing write after good rows rolls them back too.
    db_.exec("CREATE EXCEPTION E_POSTA 'posta refused'");
    // The trigger refuses only the insert of 6000. By then 1000 has been updated and 5000
    // inserted, so the unchanged table below shows that both kinds of change are undone.
    db_.exec("CREATE TRIGGER T_POSTA FOR MXS_POSTA BEFORE INSERT AS BEGIN IF (NEW.SIFRA = '6000') THEN EXCEPTION "
             "E_POSTA; END");
    const PostalImportResult r = import(document(row("1000", "Ljubljana", "Ljubljana center") +
                                                 row("5000", "Nova Gorica", "Nova Gorica") +
                                                 row("6000", "Koper", "Koper")));
    EXPECT_FALSE(r.ok);
    // The database's own message has to reach the caller, not just the fact of a failure.
    EXPECT_TRUE(r.error.contains("posta refused")) << r.error.toStdString();
    EXPECT_EQ(rows(), before);
}

// The list the fuzz runs keep, refused after its first rows went to the table (cut inside
// its last row, a stray end after its rows): none of its rows stay.
TEST_F(PostalCodes, AListRefusedAfterItsFirstRowsKeepsNoneOfThem) {
    // The real writer, counting the rows it was given.
    struct Counting : PostalRowSink {
        // The count goes up before the real writer is called, so it tells how many rows the reader
        // delivered, whether or not the writer accepted them.
        PostalImportWriter writer;
        int rows = 0;
        bool write(const PostOffice& office) override {
            ++rows;
            return writer.write(office);
        }
        PostalImportResult finish(bool keep, const QString& reason) override { return writer.finish(keep, reason); }
    };
    const QByteArray whole = fuzz_input("post_offices", "list.xml");
    const qsizetype cut = whole.lastIndexOf("</DataRow>");
    // A list without the closing tag would give -1, and the cut lists below would no longer be
    // what their names say.
    ASSERT_GT(cut, 0);
    const QStringList before = rows();
    const auto run = [](const QByteArray& list, int& written_rows) {
        Counting sink;
        // The reader gets only the sink, which offers write and finish, so the writer has to be
        // begun here before the first row arrives.
        EXPECT_TRUE(sink.writer.begin());
        // QBuffer needs an array it may change, so the constant list is copied; the copy is
        // declared first and so outlives the buffer.
        QByteArray bytes = list;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const PostalImportResult r = read_post_offices_into(&buffer, sink);
        written_rows = sink.rows;
        return r;
    };
    // The list has three rows. Cut before the last closing DataRow tag, it has two complete ones.
    // With that tag put back, the third is complete too, and the fault is the end tag after it,
    // which does not match the open root.
    const struct {
        const char* name;
        QByteArray list;
        int rows;
    } refused[] = {
        {"cut inside its last row", whole.left(cut), 2},
        {"a stray end after its rows", whole.left(cut) + "</DataRow></Nobody>", 3},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        int given = 0;
        const PostalImportResult r = run(c.list, given);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        // Without this count the next check would prove little: a reader that delivered no rows
        // would leave the table unchanged as well.
        EXPECT_EQ(given, c.rows) << "the rows before the fault reached the table";
        EXPECT_EQ(rows(), before);
    }
    int given = 0;
    // The counterpart: the same list uncut goes through the same sink and writes all its rows, so
    // the refusals above come from the damage alone.
    const PostalImportResult r = run(whole, given);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.written, 3);
    EXPECT_EQ(column("SELECT TRIM(NAZIV) FROM MXS_POSTA WHERE SIFRA IN ('1000', '2000', '8000') ORDER BY SIFRA"),
              (QStringList{"Dolgi kraj 1000", "Dolgi kraj 2000", "Dolgi kraj 8000"}));
}

// Without the table definitions no transaction opens: the import is refused before a row.
TEST_F(PostalCodes, AnImportWithoutATransactionWritesNothing) {
    const QStringList before = rows();
    // The definitions are shared by the whole process. They are put back straight after the
    // import, before any check, so that neither the checks nor later tests run without them.
    TDatoteke* defs = table_definitions();
    set_table_definitions(nullptr);
    QByteArray list = document(row("3000", "Celje", "Celje") + row("1000", "Lj", "Lj"));
    QBuffer buffer(&list);
    buffer.open(QIODevice::ReadOnly);
    const PostalImportResult r = import_post_office_stream(&buffer, db_.connection_name());
    set_table_definitions(defs);
    EXPECT_FALSE(r.ok);
    // The text tells this refusal, at the start, from a failure while reading or writing rows.
    EXPECT_TRUE(r.error.contains(QString::fromUtf8("ni mogoče začeti"))) << r.error.toStdString();
    EXPECT_EQ(rows(), before);
}

TEST_F(PostalCodes, AWindows1250FileIsReadAsDeclared) {
    QBuffer buffer;
    buffer.setData(document(row("3000", QString::fromUtf8("Črnomelj"), QString::fromUtf8("Črnomelj - Šentjur"))));
    buffer.open(QIODevice::ReadOnly);
    std::vector<PostOffice> offices;
    QString error;
    // An ASSERT, as is the one on the size: the lines below read the first element and must not
    // run on an empty vector.
    ASSERT_TRUE(read_post_offices(&buffer, offices, &error)) << error.toStdString();
    ASSERT_EQ(offices.size(), 1u);
    EXPECT_EQ(offices[0].id, "3000");
    EXPECT_EQ(offices[0].long_name, QString::fromUtf8("Črnomelj - Šentjur"));
}

// XML's rules decide the encoding: a byte-order mark, else the declaration, else UTF-8.
// The same list in each gives the same rows; a byte that is not valid in the encoding is
// one clear error and the table stays.
TEST_F(PostalCodes, TheEncodingFollowsXmlsRules) {
    const QString rows_text = row("1234", QString::fromUtf8("Škofljica"), QString::fromUtf8("Škofljica")) +
                              row("3000", QString::fromUtf8("Črnomelj"), QString::fromUtf8("Črnomelj - Žužemberk"));
    const QString list = "<POSTEVSE>" + rows_text + "</POSTEVSE>";
    const QString declared_utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + list;
    const QStringList before = rows();
    QStringList expected;
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"UTF-8 without a declaration", list.toUtf8()},
        {"UTF-8 declared", declared_utf8.toUtf8()},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + list.toUtf8()},
        {"Windows-1250 declared", document(rows_text)},
        {"UTF-16 with a mark",
         QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)
             .encode("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + list)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the two rows. Otherwise a case that wrote nothing would still
        // pass, on the rows the case before it left behind.
        db_.exec("DELETE FROM MXS_POSTA WHERE SIFRA IN ('1234', '3000')");
        ui_->clear_messages();
        EXPECT_TRUE(import_file(c.bytes));
        EXPECT_EQ(ui_->messages().size(), 1u);  // the report of the import
        // The first case sets the reference for the other four. That alone would accept the same
        // wrong letters in all five, so the rows are checked by their text after the loop.
        if (expected.isEmpty()) expected = rows();
        EXPECT_EQ(rows(), expected);
    }
    EXPECT_TRUE(expected.contains(QString::fromUtf8("1234|Škofljica|Škofljica|0")));
    // The short name given for 3000 was only "Črnomelj", yet NAZIV holds the long name here. In
    // the earlier import, where the long name had 49 characters, NAZIV kept the short one.
    EXPECT_TRUE(expected.contains(QString::fromUtf8("3000|Črnomelj - Žužemberk|Črnomelj - Žužemberk|0")));

    // Brings the table back to the state in before, which the refused cases are compared with.
    db_.exec("DELETE FROM MXS_POSTA WHERE SIFRA IN ('1234', '3000')");
    QByteArray bad_utf8 = list.toUtf8();
    // The first "Kr" of the list is in the tag NazivPosteKratki, so the byte lands in a tag name,
    // between K and r. The value FF does not occur in valid UTF-8.
    bad_utf8.insert(bad_utf8.indexOf("Kr") + 1, '\xFF');
    QByteArray bad_1250 = document(rows_text);
    bad_1250.insert(bad_1250.indexOf("Kr") + 1, '\x81');  // no letter in Windows-1250
    // Without a declaration or a mark the bytes count as UTF-8. The Š of Škofljica is the single
    // byte 8A in Windows-1250, which cannot begin a UTF-8 character, so that list is refused
    // instead of being read with wrong letters.
    const std::vector<Case> bad = {
        {"a bad byte in UTF-8", bad_utf8},
        {"a bad byte in declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + bad_utf8},
        {"Windows-1250 without its declaration", document(rows_text, {})},
        {"a byte Windows-1250 has no letter for", bad_1250},
        {"an encoding nobody knows", "<?xml version=\"1.0\" encoding=\"x-nobody\"?>" + list.toUtf8()},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.what);
        ui_->clear_messages();
        EXPECT_FALSE(import_file(c.bytes));
        ASSERT_EQ(ui_->messages().size(), 1u);
        EXPECT_TRUE(ui_->messages()[0].text.contains("Tabela ni spremenjena"));
        EXPECT_EQ(rows(), before);
    }
}

// The file is read as it comes: a large list keeps memory flat, one past the limit is
// refused before or while it is read, and the table stays.
TEST_F(PostalCodes, LargeListsAreStreamedAndTooLargeOnesRefused) {
    {
        // With no limit on rows, the list is made of rows alone. One with a six-digit code takes
        // 148 bytes, so 50 MiB give about 350,000, which is why more than 300,000 are expected
        // below.
        GeneratedList list(50LL * 1024 * 1024, std::numeric_limits<qint64>::max());
        reset_peak();
        // Taken after the reset, so that the baseline and the later peak belong to the same
        // stretch. The check below also stops the test where the value cannot be read and comes
        // back as -1.
        const long before = status_kib("VmRSS:");
        ASSERT_GT(before, 0);
        qint64 seen = 0;
        QString error;
        // The callback only counts. Collecting the offices in a vector would measure the list's
        // own memory instead of the reader's.
        ASSERT_TRUE(read_post_offices(
            &list,
            [&seen](const PostOffice& p) {
                seen += !p.id.isEmpty();
                return true;
            },
            &error))
            << error.toStdString();
        // The number of rows made is known only once the list has been read to its end, so it is
        // compared afterwards.
        EXPECT_EQ(seen, list.made_rows());
        EXPECT_GT(seen, 300000);
        // Both figures are in KiB, so the division gives MiB. The limit of 40 lies below the
        // list's 50 MiB: a reader that held the whole document would exceed it.
        const long grown_mib = (status_kib("VmHWM:") - before) / 1024;
        std::printf("peak memory growth while reading a list of 50 MiB: %ld MiB\n", grown_mib);
        // A sanitizer's red zones, held-back blocks and shadow memory make any figure larger.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        EXPECT_LT(grown_mib, 40);
#endif
    }
    const QStringList before = rows();
    // A stream past the limit: the rows it gave first are rolled back.
    GeneratedList endless(200LL * 1024 * 1024, 3);
    const PostalImportResult r = import_post_office_stream(&endless);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("MiB")) << r.error.toStdString();
    EXPECT_EQ(rows(), before);
    // A file past the limit is refused by its size, unread.
    QTemporaryDir dir;
    QFile big(dir.filePath("PostneSt.xml"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The file gets its size without any content being written, and it holds no XML. A message
    // naming MiB therefore shows that the size was the reason, not a reading error.
    ASSERT_TRUE(big.resize(200LL * 1024 * 1024));
    big.close();
    ui_->clear_messages();
    EXPECT_FALSE(import_postal_file(big.fileName()));
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->messages()[0].text.contains("MiB"));
    EXPECT_EQ(rows(), before);
}

TEST_F(PostalCodes, TheDownloadFetchesImportsAndRemovesTheFile) {
    QTemporaryDir certs;
    // The server's certificate comes from an authority made for this test, so the client has to be
    // told to accept it before the download; the setting is cleared again at the end for the tests
    // that follow.
    TestCertificateAuthority ca(certs.path());
    HttpsLoopbackServer server(ca.issue_server("posta", {"localhost", "127.0.0.1"}));
    const std::string body = document(row("3000", "Celje", "Celje")).toStdString();
    int requests = 0;
    server.server().Get("/datoteke/PostneSt.xml", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content(body, "application/xml");
    });
    server.start();
    versions::set_kso_ca_file(ca.ca_file());
    // The setting holds only the base address. The download adds datoteke/PostneSt.xml to it, the
    // path served above.
    write_setting("Posta", "Streznik", server.url("/"));
    Tvf_posta form;
    EXPECT_TRUE(form.btnPrenosClick());
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(column("SELECT TRIM(NAZIV) FROM MXS_POSTA WHERE SIFRA = '3000'"), QStringList{"Celje"});
    EXPECT_TRUE(ui_->last_message().text.contains("Prenesenih zapisov: 1"));
    // A missing file on the server: the failure box, the table untouched.
    write_setting("Posta", "Streznik", server.url("/nic/"));
    EXPECT_FALSE(form.btnPrenosClick());
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Prenos XML datoteke NI uspel.");
    // Plain http to another host is refused before anything is fetched.
    write_setting("Posta", "Streznik", "http://example.invalid/");
    EXPECT_FALSE(form.btnPrenosClick());
    versions::set_kso_ca_file({});
    server.stop();
}

TEST_F(PostalCodes, ThePostsPageKeepsItsKeyOutOfSightWithoutOne) {
    std::vector<QUrl> opened;
    // Addresses are recorded instead of opening a browser. The function refers to the local
    // vector, so the previous opener must be back before this test ends; that happens ahead of the
    // ASSERT, which could leave early.
    DesktopOpener previous = set_desktop_opener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    // With neither the user nor the key set, the plain start page opens; with both set, the second
    // call opens the service address with the two values in its query.
    EXPECT_TRUE(open_post_code_page());
    write_setting("Posta", "SpletnaStranUid", "uporabnik");
    write_setting("Posta", "SpletnaStranKljuc", "AB12CD34");
    EXPECT_TRUE(open_post_code_page());
    set_desktop_opener(previous);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(), "https://www.posta.si");
    EXPECT_EQ(opened[1].toString(),
              "https://www.posta.si/CrxWebService/CrnService.aspx?Uid=uporabnik&Key=AB12CD34&Method=PosteVse");
}

}  // namespace
}  // namespace zeter::test

// The sheet tables a report fills for the grid preview and spreadsheet files, on a real
// embedded database with a code table: fields, duplicate names, code names by lookup,
// the row store's spill file and its memory bound.

#include "report_fixture.h"

#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/table_definitions.h"
#include "printing/sheets/grid_sheets.h"
#include "testsupport/temp_database.h"

#include <QFile>

#include <cmath>

#include <gtest/gtest.h>


namespace zeter {
namespace {

// Checks the row tables that reports fill for a grid preview or a spreadsheet, and the store that
// holds their rows. The ReportSheets tests print small reports, catch the sheets in a sink or a
// replaced back end, and check fields, values and looked-up names. The SheetRows tests append rows
// straight to a store, or a million through a report, and read them back with a cursor. Table
// definitions and back ends are set through free functions and outlive a test, so each test that
// changes them must reset them.
class ReportSheets : public ::testing::Test {
protected:
    void SetUp() override {
        defs_.ime_programa = "ZAVIZ";
        defs_.ime_baze = db_.connection_name();
        previous_defs_ = table_definitions();
        // The definitions are installed by pointer to a member of this fixture. TearDown must put
        // the old pointer back before the fixture is destroyed, or it would dangle.
        set_table_definitions(&defs_);
        db_.exec("CREATE TABLE KRAJI (SIFRA VARCHAR(10), NAZIV VARCHAR(40))");
        db_.exec("INSERT INTO KRAJI VALUES ('MB', 'Maribor')");
        // The doubled apostrophe is SQL for the key O'B, which would end a quoted literal early if
        // a lookup pasted it in as it stands.
        db_.exec("INSERT INTO KRAJI VALUES ('O''B', 'Obala')");
        db_.exec("CREATE TABLE SKUPINE (ST INTEGER, IME VARCHAR(40))");
        db_.exec("INSERT INTO SKUPINE VALUES (7, 'Sedma skupina')");
        db_.exec("CREATE TABLE PROMET (KRAJ VARCHAR(10), SKUPINA INTEGER, NAZIV VARCHAR(30), ZNESEK DOUBLE PRECISION)");
        db_.exec("INSERT INTO PROMET VALUES ('MB', 7, 'Kovina', 10.5)");
        db_.exec("INSERT INTO PROMET VALUES ('O''B', 7, 'Les', 2)");
        db_.exec("INSERT INTO PROMET VALUES ('', 7, 'Brez kraja', 1)");
    }
    void TearDown() override { set_table_definitions(previous_defs_); }
    test::TempDatabase db_{3, "DEFAULT_PRINT"};
    TDatoteke defs_;
    TDatoteke* previous_defs_ = nullptr;
};

TEST_F(ReportSheets, GridPreviewTablesWithFieldsDuplicatesAndCodeNames) {
    test::ReportFixture f;
    auto promet = db_.query("SELECT * FROM PROMET");
    PrintReport r;
    // With -100 the report goes to the grid preview. It is built here without the fixture's
    // text_report, so the sink has to be set by hand.
    ASSERT_TRUE(r.Init(-100, false, "Promet", {}, 1, 0, 12, false));
    r.set_grid_sink(f.sink);
    // No code or name field is given, so the lookup has to find SIFRA and NAZIV itself; SKUPINE
    // below names its ST and IME. The 1 before the query comes back as Sort of the first column.
    ASSERT_TRUE(r.AddTextLookupColumn(1, "Kraj", 10, nullptr, nullptr, 1, promet.get(), "KRAJ", {}, {}, 0, {},
                                      "kraji", {}, {}));
    ASSERT_TRUE(r.AddIntegerLookupColumn(1, "Skupina", 4, nullptr, nullptr, 0, promet.get(), "SKUPINA", {}, {}, 0, {},
                                         "SKUPINE", "ST", "IME"));
    ASSERT_TRUE(r.AddTextColumn(1, "Naziv", 30, nullptr, 0, promet.get(), "NAZIV"));
    // The same column a second time: its caption gets a trailing space and its field the suffix
    // _X, which keeps both pairs distinct.
    ASSERT_TRUE(r.AddTextColumn(1, "Naziv", 30, nullptr, 0, promet.get(), "NAZIV"));
    ASSERT_TRUE(r.AddNumberColumn(1, "Znesek", 10, 2, nullptr, true, promet.get(), "ZNESEK"));
    // Grid captions are unique.
    EXPECT_EQ(r.columns()[3]->caption, "Naziv ");
    for (promet->first(); !promet->eof(); promet->next()) r.PrintRecord();
    r.EndListing();
    r.Finish();
    ASSERT_EQ(f.handed.calls, 1);
    ASSERT_EQ(f.handed.sheets.size(), 1u);
    // The fixture shares ownership of the sheet, so the reference stays good after Finish.
    const GridSheet& s = *f.handed.sheets[0];
    EXPECT_EQ(s.SheetName, "Promet");
    EXPECT_TRUE(s.AddSheetNum);
    EXPECT_EQ(s.XlsxSheetNum, 1);
    QStringList names;
    for (const db::FieldDef& d : s.mt->fields()) names << d.name;
    // The record number comes first and the hidden sum flag last, so report column i is field i +
    // 1 here, while Polja holds only the five report columns and counts from 0.
    EXPECT_EQ(names, QStringList({"XLS_AUTO_ID", "KRAJ", "SKUPINA", "NAZIV", "NAZIV_X", "ZNESEK", "V_SESTEVAM"}));
    EXPECT_EQ(s.mt->labels.last(), QString::fromUtf8("Upoštevam v vsoti"));
    EXPECT_TRUE(s.mt->hidden.back());
    ASSERT_EQ(s.Polja.size(), 5u);
    EXPECT_EQ(s.Polja[0].Sort, 1);
    EXPECT_EQ(s.Polja[4].TipPolja, QChar('N'));
    EXPECT_TRUE(s.Polja[4].Sestejem);
    EXPECT_EQ(s.mt->record_count(), 3);

    memdata::MemDataset grid("GRID");
    // The copy allows access by field name; the store itself is read in order through a cursor.
    ASSERT_TRUE(s.mt->copy_to(grid));
    ASSERT_EQ(grid.record_count(), 3);
    grid.first();
    EXPECT_EQ(grid.field("XLS_AUTO_ID").as_integer(), 1);
    EXPECT_EQ(grid.field("KRAJ").as_string(), "MB");
    EXPECT_EQ(grid.field("NAZIV_X").as_string(), "Kovina");
    EXPECT_DOUBLE_EQ(grid.field("ZNESEK").as_double(), 10.5);
    EXPECT_EQ(grid.field("V_SESTEVAM").as_integer(), 1);

    // Table 2: code and name per looked-up column; a key with an apostrophe works, an
    // empty key asks nothing.
    ASSERT_TRUE(s.mt2);
    memdata::MemDataset& t2 = *s.mt2;
    EXPECT_GE(t2.field_index("XSIFX_KRAJ"), 0);
    EXPECT_EQ(t2.field_index("XNAZX_KRAJ"), t2.field_index("XSIFX_KRAJ") + 1);
    // The column points at the name field of table 2, not at the code field before it.
    EXPECT_EQ(s.Polja[0].Mt2PoljeIdx, t2.field_index("XNAZX_KRAJ"));
    ASSERT_EQ(t2.record_count(), 3);
    ASSERT_NE(t2.find_index("IDX0"), nullptr);
    ASSERT_NE(t2.find_index("IDX1"), nullptr);
    t2.first();
    EXPECT_EQ(t2.field("XNAZX_KRAJ").as_string(), "Maribor");
    EXPECT_EQ(t2.field("XNAZX_SKUPINA").as_string(), "Sedma skupina");
    t2.next();
    EXPECT_EQ(t2.field("XSIFX_KRAJ").as_string(), "O'B");
    EXPECT_EQ(t2.field("XNAZX_KRAJ").as_string(), "Obala");
    t2.next();
    EXPECT_TRUE(t2.field("XNAZX_KRAJ").as_string().isEmpty());
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().join('\n').toStdString();
}

TEST_F(ReportSheets, ALookupNameThatIsNoIdentifierIsRefusedOnce) {
    test::ReportFixture f;
    auto promet = db_.query("SELECT * FROM PROMET");
    PrintReport r;
    ASSERT_TRUE(r.Init(-100, false, "Promet", {}, 1, 0, 12, false));
    // The column itself is accepted; the refusal comes later, as a message.
    ASSERT_TRUE(r.AddTextLookupColumn(1, "Kraj", 10, nullptr, nullptr, 0, promet.get(), "KRAJ", {}, {}, 0, {},
                                      "KRAJI; DROP TABLE KRAJI", {}, {}));
    for (promet->first(); !promet->eof(); promet->next()) r.PrintRecord();
    r.Finish();
    // Three records are printed, yet the message appears once and not once per record.
    EXPECT_EQ(f.boxes_with("KRAJI; DROP TABLE KRAJI"), 1);
    // The table is still there.
    auto q = db_.query("SELECT COUNT(*) FROM KRAJI");
    EXPECT_EQ(q->field(0).as_integer(), 2);
}

TEST_F(ReportSheets, SpreadsheetOutputFillsTheSheetWithoutGridFields) {
    test::ReportFixture f;
    // The lambda refers to the local fixture, so it must be taken out again before the test ends.
    // Copying the sheets keeps them alive after the report has finished.
    set_report_back_end(10, [&f](OTiskal& o) {
        ++f.handed.calls;
        f.handed.sheets = o.sheets;
        return true;
    });
    auto r = f.text_report("Izvoz");
    ASSERT_TRUE(r);
    r->SetOutputExcel("izvoz.xlsx", false, true, false);
    // The spaces around the name are cut off, so the sheet is called "List".
    r->output().sheet_name = " List ";
    QString group = "A";
    int n = 0;
    // The 1 makes this a grouping column, which gets no field in the sheet.
    ASSERT_TRUE(r->AddTextColumn(1, "Skupina", 5, &group, 1, nullptr, {}));
    ASSERT_TRUE(r->AddIntegerColumn(1, "N", 5, &n, 0, nullptr, {}));
    // The column holds the address of n, so the loop variable itself is the value printed.
    for (n = 1; n <= 3; ++n) r->PrintRecord();
    r->EndListing();
    r->Finish();
    set_report_back_end(10, nullptr);
    ASSERT_EQ(f.handed.sheets.size(), 1u);
    const GridSheet& s = *f.handed.sheets[0];
    EXPECT_EQ(s.SheetName, "List");
    EXPECT_FALSE(s.AddSheetNum);
    QStringList names;
    for (const db::FieldDef& d : s.mt->fields()) names << d.name;
    EXPECT_EQ(names, QStringList({"XLS_AUTO_ID", "N"}));  // no grouping column, no V_SESTEVAM
    // No column looks up a name, so there is no second table.
    EXPECT_FALSE(s.mt2);
}

TEST(SheetRows, SpillToTheTemporaryFolderAndReadBackInOrder) {
    QString spill;
    {
        // With 10 as the limit, 25 records are enough to make the store spill.
        SheetRowStore store({{"ID", db::FieldType::Integer}, {"T", db::FieldType::VarChar, 10}}, 10);
        // The text length is i % 7, so it runs from 0 to 6: record 7 has an empty text and record
        // 6 is the first with the longest, the 6 expected below.
        for (int i = 1; i <= 25; ++i) ASSERT_TRUE(store.append({i, QString(i % 7, 'x')}));
        EXPECT_EQ(store.record_count(), 25);
        // Copied out of the block, so that the file can be looked for after the store is gone.
        spill = store.spill_file_name();
        ASSERT_FALSE(spill.isEmpty());
        EXPECT_TRUE(QFile::exists(spill));
        EXPECT_EQ(store.longest_text()[1], 6);
        auto c = store.cursor();
        db::Row row;
        int expected = 1;
        while (c.next(row)) {
            EXPECT_EQ(row[0].toInt(), expected);
            EXPECT_EQ(row[1].toString(), QString(expected % 7, 'x'));
            ++expected;
        }
        // Counting starts at 1, so 25 records read in order leave 26; a lost or an extra record
        // changes it.
        EXPECT_EQ(expected, 26);
        memdata::MemDataset copy("C");
        ASSERT_TRUE(store.copy_to(copy));
        EXPECT_EQ(copy.record_count(), 25);
    }
    // The file must go together with the store.
    EXPECT_FALSE(QFile::exists(spill));
}

// Every kind of value a row may hold comes back from the spill file with its type,
// its null-ness and its value, in rows before and after the spill.
TEST(SheetRows, SpilledValuesKeepTheirTypesAndValues) {
    // The cup lies outside the basic plane and takes two UTF-16 units, so the size is 4 + 2 + 1 +
    // 300 = 307.
    const QString non_bmp = QString::fromUtf8("Čaj \xF0\x9F\x8D\xB5 ") + QString(300, u'ž');
    // Many neighbours differ only slightly: no value, a null string and an empty string;
    // 9007199254740993 is 2^53 + 1 and would lose its last digit in a double; 70000 characters do
    // not fit a 16-bit length. The last value is a null that still has the type double.
    const std::vector<QVariant> values = {
        QVariant(),
        QVariant(0),
        QVariant(-2147483647 - 1),
        QVariant(qint64(9007199254740993LL)),
        QVariant(0.1),
        QVariant(-0.0),
        QVariant(1e-300),
        QVariant(-1.7976931348623157e308),
        QVariant(QString()),
        QVariant(QString("")),
        QVariant(non_bmp),
        QVariant(QString::fromUtf8("Latin-1: \xC3\xA4\xC3\xB6\xC3\xBC \xC3\xBF ~")),
        QVariant(QString(70000, u'x')),
        QVariant(QDate(2024, 2, 29)),
        QVariant(QDate(1899, 12, 30)),
        QVariant(QDate()),
        QVariant(QTime(13, 45, 30, 123)),
        QVariant(QDateTime(QDate(2026, 6, 30), QTime(0, 0, 1))),
        QVariant(QDateTime(QDate(2026, 6, 30), QTime(12, 0), Qt::UTC)),
        QVariant(true),
        QVariant(QByteArray("\x00\x01", 2)),
        QVariant(QMetaType::fromType<double>()),
    };
    std::vector<db::FieldDef> fields;
    // Field 10 holds the 307-unit text and is the one declared VarChar, which the check of
    // longest_text at the end relies on.
    for (std::size_t i = 0; i < values.size(); ++i)
        fields.push_back({QStringLiteral("F%1").arg(i), i == 10 ? db::FieldType::VarChar : db::FieldType::Unknown, 400});
    SheetRowStore store(fields, 3);
    for (int r = 0; r < 7; ++r) ASSERT_TRUE(store.append(db::Row(values.begin(), values.end())));
    ASSERT_FALSE(store.spill_file_name().isEmpty());
    auto c = store.cursor();
    db::Row row;
    int rows = 0;
    while (c.next(row)) {
        ASSERT_EQ(row.size(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const QVariant& want = values[i];
            const QVariant& got = row[i];
            EXPECT_EQ(got.isValid(), want.isValid()) << rows << " " << i;
            // Comparing two QVariants converts between number types, so an integer that came back
            // as a double could still count as equal. The type is therefore checked by itself.
            EXPECT_EQ(got.metaType(), want.metaType()) << rows << " " << i;
            EXPECT_EQ(got.isNull(), want.isNull()) << rows << " " << i;
            // -0.0 equals 0.0, so only the sign bit shows whether the sign survived.
            if (want.typeId() == QMetaType::Double) {
                EXPECT_EQ(std::signbit(got.toDouble()), std::signbit(want.toDouble())) << rows << " " << i;
            }
            // A null QString equals an empty one, so the difference has to be asked of the string
            // itself.
            if (want.typeId() == QMetaType::QString) {
                EXPECT_EQ(got.toString().isNull(), want.toString().isNull()) << rows << " " << i;
            }
            // QDateTime compares moments in time, so a UTC value that came back as the same moment
            // in local time would pass the last check.
            if (want.typeId() == QMetaType::QDateTime) {
                EXPECT_EQ(got.toDateTime().timeSpec(), want.toDateTime().timeSpec()) << rows << " " << i;
            }
            EXPECT_EQ(got, want) << rows << " " << i;
        }
        ++rows;
    }
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(store.longest_text()[10], non_bmp.size());
}

// A value of /proc/self/status in KiB.
long status_kib(const char* key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // The key must include its colon: for "VmRSS:    5120 kB" and the key "VmRSS:" the rest is
    // trimmed and its first word gives 5120. A key that is not found gives -1.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(static_cast<int>(qstrlen(key))).trimmed().split(' ').at(0).toLong();
    return -1;
}

// Starts a new peak of the resident set (the kernel's clear_refs 5), so that the test
// measures its own peak also after other tests in the same process.
void reset_peak() {
    QFile f("/proc/self/clear_refs");
    // If the file cannot be opened, the old peak stays and the measured growth can only come out
    // larger.
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

TEST(SheetRows, AMillionRecordsToASpreadsheetStayInBoundedMemory) {
    test::ReportFixture f;
    // Shares ownership of the sheet, so its rows can still be read when the report is gone.
    std::shared_ptr<GridSheet> kept;
    set_report_back_end(10, [&kept](OTiskal& o) {
        kept = o.sheets.at(0);
        return true;
    });
    // The peak is reset before the starting size is read, so both figures belong to the same
    // stretch of the process.
    reset_peak();
    const long before = status_kib("VmRSS:");
    ASSERT_GT(before, 0);
    {
        auto r = f.text_report("Milijon");
        ASSERT_TRUE(r);
        r->SetOutputExcel("milijon.xlsx", false, true, false);
        int n = 0;
        QString name;
        double amount = 0;
        ASSERT_TRUE(r->AddIntegerColumn(1, "N", 8, &n, 0, nullptr, {}));
        ASSERT_TRUE(r->AddTextColumn(1, "Naziv", 20, &name, 0, nullptr, {}));
        ASSERT_TRUE(r->AddNumberColumn(1, "Znesek", 12, 2, &amount, true, nullptr, {}));
        // The columns read n, name and amount through their addresses, so all three must be set
        // before PrintRecord.
        for (n = 1; n <= 1000000; ++n) {
            name = QStringLiteral("Partner %1").arg(n);
            amount = n * 0.01;
            r->PrintRecord();
        }
        r->EndListing();
        r->Finish();
    }
    set_report_back_end(10, nullptr);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->mt->record_count(), 1000000);
    // Peak since the reset less the size at the start, in KiB. The division rounds down: 102399
    // KiB gives 99 MiB and passes the limit, 102400 gives 100 and does not.
    const long grown_mib = (status_kib("VmHWM:") - before) / 1024;
    std::printf("peak memory growth for 1 000 000 records: %ld MiB\n", grown_mib);
    // A sanitizer's red zones, held-back blocks and shadow memory make any figure larger.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(grown_mib, 100);
#endif
    // The spilled rows read back to the last one.
    auto c = kept->mt->cursor();
    db::Row row;
    qint64 count = 0, last = 0;
    while (c.next(row)) {
        ++count;
        // Index 0 is the automatic record number, so N is at index 1.
        last = row[1].toLongLong();
    }
    EXPECT_EQ(count, 1000000);
    EXPECT_EQ(last, 1000000);
}

}  // namespace
}  // namespace zeter

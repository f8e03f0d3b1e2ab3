// The merko.ini texts and the SQL statements over memory datasets that the fuzz runs keep
// (fuzz/corpus/merko_ini, memdata_sql), replayed as the targets read them.
#include "core/memdata/mem_dataset.h"
#include "core/memdata/sql_over_datasets.h"
#include "core/paths/ini_values.h"
#include "core/paths/merko_ini.h"
#include "testsupport/fuzz_inputs.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using namespace memdata;

// The first byte picks the key and the section; the file gives what the text gives, and
// what the writer writes into it.
TEST(MerkoIniFuzzInputs, EveryKeptFileGivesTheValueOfItsText) {
    static const char* const keys[] = {"MAP", "map", "Baza", "IME", " MAP ", "X"};
    static const char* const sections[] = {"PARAMS", "params", "Other", ""};
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-ini-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("merko_ini")) {
        if (in.bytes.isEmpty()) continue;
        SCOPED_TRACE(in.name.toStdString());
        const auto selector = static_cast<unsigned char>(in.bytes[0]);
        const QString key = keys[selector % 6], section = sections[(selector >> 4) % 4];
        const QByteArray bytes = in.bytes.mid(1);
        QFile f(dir.filePath("merko.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const QString value = ini_value(decode_ini_bytes(bytes), section, key).value_or(QString());
        EXPECT_EQ(read_ini_value(f.fileName(), key, section), value);
        if (section.isEmpty()) continue;
        // Through the file writer: the key reads back as written, then is gone; the other
        // section's key keeps its value.
        const QString other_section = section.compare("PARAMS", Qt::CaseInsensitive) == 0 ? "Other" : "PARAMS";
        const QString other = read_ini_value(f.fileName(), key, other_section);
        const QString written = u' ' + value + QStringLiteral(" \"x\"");
        try {
            write_ini_value(f.fileName(), section, key, written);
        } catch (const IniFileError&) {
            // A text the file's code page cannot hold so that it reads back: the file stays.
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), bytes);
            f.close();
            continue;
        }
        EXPECT_EQ(read_ini_value(f.fileName(), key, section), written);
        try {
            delete_ini_value(f.fileName(), section, key);
        } catch (const IniFileError&) {
            // What is left would read back as another text: the key stays as written.
            EXPECT_EQ(read_ini_value(f.fileName(), key, section), written);
            continue;
        }
        EXPECT_EQ(read_ini_value(f.fileName(), key, section), QString());
        EXPECT_EQ(read_ini_value(f.fileName(), key, other_section), other);
    }
}

QStringList row_texts(const db::Dataset& d) {
    QStringList out;
    for (const db::Row& row : d.rows()) {
        QString line;
        for (const QVariant& v : row) line += (v.isValid() ? v.toString() : "<null>") + u'\x1f';
        out << line;
    }
    out.sort();
    return out;
}

// Statements parted by byte 1 over two datasets with a unique code, required fields and
// short texts: queries change nothing, refused changes leave both datasets as they were,
// and what a change leaves keeps the rules.
TEST(MemDataSqlFuzzInputs, EveryKeptStatementKeepsTheDatasetsRules) {
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("memdata_sql")) {
        SCOPED_TRACE(in.name.toStdString());
        MemDataset p("P"), r("R");
        p.add_field("ID", db::FieldType::Integer, 0, 0, true);
        p.add_field("SIFRA", db::FieldType::VarChar, 5, 0, true);
        p.add_field("NAZIV", db::FieldType::VarChar, 10);
        p.add_field("DATUM", db::FieldType::Date);
        p.add_field("ZNESEK", db::FieldType::Numeric, 0, 2);
        p.add_index("PK", "SIFRA", true);
        ASSERT_TRUE(p.open());
        p.append_record({1, "A1", "Čebela", QDate(2024, 3, 5), 10.5});
        p.append_record({2, "B2", "avto", QDate(2023, 12, 31), -3.25});
        p.append_record({3, "C3", QVariant(), QVariant(), QVariant()});
        r.add_field("ST", db::FieldType::Integer, 0, 0, true);
        r.add_field("PARTNER", db::FieldType::Integer);
        r.add_field("OPIS", db::FieldType::VarChar, 4);
        r.add_index("PK", "ST", true);
        ASSERT_TRUE(r.open());
        r.append_record({100, 1, "x"});
        r.append_record({101, 2, "yy"});
        r.append_record({102, 9, QVariant()});
        SqlOverDatasets sql;
        sql.add_dataset(p);
        sql.add_dataset(r);
        for (const QByteArray& part : in.bytes.split('\x01')) {
            const QString text = QString::fromUtf8(part);
            const QStringList p_before = row_texts(p), r_before = row_texts(r);
            const QString head = text.trimmed().left(6).toUpper();
            if (head.startsWith("SELECT") || head.startsWith("WITH")) {
                MemDataset result;
                sql.open(text, result);
                EXPECT_EQ(row_texts(p), p_before) << text.toStdString();
                EXPECT_EQ(row_texts(r), r_before) << text.toStdString();
            } else if (!sql.execute(text)) {
                EXPECT_EQ(row_texts(p), p_before) << text.toStdString();
                EXPECT_EQ(row_texts(r), r_before) << text.toStdString();
            }
            QStringList codes;
            for (const db::Row& row : p.rows()) {
                EXPECT_TRUE(row[0].isValid() && row[1].isValid()) << "a required field is NULL";
                EXPECT_LE(row[1].toString().size(), 5);
                EXPECT_LE(row[2].toString().size(), 10);
                EXPECT_FALSE(codes.contains(row[1].toString())) << "a unique code twice";
                codes << row[1].toString();
            }
            for (const db::Row& row : r.rows()) EXPECT_LE(row[2].toString().size(), 4);
        }
    }
}

}  // namespace
}  // namespace zeter

// Raw text printing: the bytes each printer type receives for the report's codes and
// Slovene letters, copies, the last form feed, and where the job goes (a file or
// device, a CUPS queue through lp, a shared printer), with every failure reported and
// never counted as printed.
#include "core/settings/settings.h"
#include "printing/output/printer_codes.h"
#include "printing/output/raw_printer.h"
#include "printing/report/output_part.h"
#include "printing/tests/output_fixture.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/qt_printers.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// The length 3 is given because the sequence ends in a zero byte, where a plain C string would
// stop.
const QByteArray kEnd = QByteArray("\x1b!\x00", 3) + "\f";  // type 1: "#$vp_0" and the form feed

class RawPrinting : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        write_setting({}, kOldScreenPreviewSetting, 1);
    }
    QString out(const QString& name = "izpis.prn") const { return dir.path() + "/" + name; }
    // Slot 1 of kind 5 writing to the file, with the printer type and code page.
    void file_slot(int type, int code_page, const QString& file) {
        test::write_slot(1, {{"NAZIV", "Datoteka"}, {"VRATA", 5}, {"VRSTA", type}, {"KODNA", code_page},
                             {"DATOTEKA", file}});
    }
    QStringList boxes() const {
        QStringList l;
        for (const auto& m : ui->messages()) l << m.text;
        return l;
    }

    test::TempSettings settings;
    test::RecordingUiGuard ui;
    QTemporaryDir dir;
};

TEST_F(RawPrinting, GoldenBytesOfAFileSlot) {
    struct Case {
        const char* what;
        int type, code_page, copies;
        QStringList lines;
        QByteArray expected;
    };
    const QByteArray esc_p_bold("\x1b!\x18", 3);
    // The two differ only in the last sequence, the stroke weight: s3B for bold, s0B for normal.
    const QByteArray pcl_bold_10 = QByteArray("\x1b(s4099T\x1b(s0P\x1b(s10H\x1b(s3B");
    const QByteArray pcl_normal_10 = QByteArray("\x1b(s4099T\x1b(s0P\x1b(s10H\x1b(s0B");
    // A job is its lines, each ended by CR LF, then the normal-print sequence and one form feed,
    // even when the text has no codes. X on type 1 gives X, CR, LF, ESC, !, a zero byte and FF:
    // seven bytes. Three copies repeat all seven, so the file has 21 and each copy ends with its
    // own form feed.
    const Case cases[] = {
        {"ESC/P bold and back", 1, 1, 1, {"#$vp24SKUPAJ#$vp_0"},
         esc_p_bold + "SKUPAJ" + QByteArray("\x1b!\x00", 3) + "\r\n" + kEnd},
        {"PCL with CP852: the code page first, letters as CP852", 2, 2, 1, {QString::fromUtf8("#$vp24čšž")},
         "\x1b(17U" + pcl_bold_10 + "\x9f\xe7\xa7\r\n" + pcl_normal_10 + "\f"},
        {"PCL with CP437: no code-page sequence", 2, 1, 1, {"A"}, "A\r\n" + pcl_normal_10 + "\f"},
        {"three copies", 1, 0, 3, {"X"}, ("X\r\n" + kEnd).repeated(3)},
        {"a page break keeps its line end", 1, 0, 1, {"A", "\fB"}, "A\r\n\fB\r\n" + kEnd},
        {"no conversion: braces stay", 1, 0, 1, {"{a}"}, "{a}\r\n" + kEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        file_slot(c.type, c.code_page, out());
        OTiskal o;
        // The hundreds carry the copies and the rest the slot: 3 copies on slot 1 is 301.
        // Elsewhere -1 and -2 pick slots 1 and 2 directly.
        test::print_lines(c.copies * 100 + 1, c.lines, &o);
        EXPECT_EQ(test::file_bytes(out()).toHex(' '), c.expected.toHex(' '));
        EXPECT_EQ(o.result, 2);
        EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
    }
}

TEST_F(RawPrinting, FormFeedAndAtSignForEveryPrinterType) {
    for (int type : {0, 1, 2, 3, 4, 5, 9}) {
        SCOPED_TRACE(type);
        const PrinterCodes codes = printer_codes_for(type);
        for (const bool printer : {true, false}) {
            // #$vpff becomes a form feed and #$vp_a an at sign, with printer mode on or off; the c
            // after #$vp_a is plain text, and the unknown #$vp_x stays as written.
            QString line = "a#$vpffb#$vp_ac#$vp_x";
            replace_codes(codes, printer, line);
            EXPECT_EQ(line, "a\fb@c#$vp_x");
        }
        QString bold = "#$vp24SKUPAJ#$vp_0";
        replace_codes(codes, false, bold);
        EXPECT_EQ(bold, "SKUPAJ");
    }
    // Types without sequences drop the others in printer mode too.
    QString line = "#$vpw1#$vp_e#$vp24X";
    replace_codes(printer_codes_for(7), true, line);
    EXPECT_EQ(line, "X");
}

TEST_F(RawPrinting, SequenceTablesOfTheIbmTypes) {
    const PrinterCodes four = printer_codes_for(4);
    const PrinterCodes five = printer_codes_for(5);
    // The literals are split after \x1b where the next letter is a hex digit: \x1bF in one piece
    // would be read as a single, longer escape. The tables keep one character per byte, which
    // toLatin1() turns back unchanged.
    EXPECT_EQ(four.p0.toLatin1(), QByteArray("\x1b" "F\x12\x1bH"));
    EXPECT_EQ(four.p4.toLatin1(), QByteArray("\x1b" "F\x12\x1bH\x0f"));
    EXPECT_EQ(five.p5.toLatin1(), QByteArray("\x1b" "F\x1bH\x1b[I\x02\x00\x01\xee", 11));
    EXPECT_EQ(five.p25.toLatin1(), QByteArray("\x1b" "F\x12\x1bH\x1bG\x1b" "E\x1b:"));
    EXPECT_TRUE(four.pw1.isEmpty());
    EXPECT_EQ(four.pd0i.toLatin1(), QByteArray("\x1b" "C\x00\f", 4));
    // The IBM p5 arrives byte for byte.
    file_slot(5, 0, out());
    test::print_lines(-1, {"#$vp_5Z"});
    EXPECT_TRUE(test::file_bytes(out()).startsWith(QByteArray("\x1b" "F\x1bH\x1b[I\x02\x00\x01\xee" "Z", 12)));
}

TEST_F(RawPrinting, PortsMapToCupsQueuesAndDevices) {
    test::FakeLp lp;
    test::write_slot(1, {{"NAZIV", "Matrični"}, {"VRATA", 2}, {"VRSTA", 1}, {"KODNA", 2}});
    // Port 2 is looked up under LPT2; the spaces around the value are dropped, and what follows
    // cups: is the queue name.
    write_setting({}, "LPT2", " cups:Epson-LX ");
    OTiskal o;
    test::print_lines(-1, {QString::fromUtf8("Čaša")}, &o);
    EXPECT_EQ(lp.arguments(), QStringList({"-d", "Epson-LX", "-o", "raw"}));
    // Č and š are one byte each in CP852, AC and E7, so the line is six bytes with CR LF. The
    // literal is split because a is a hex digit too.
    EXPECT_EQ(lp.job(), QByteArray("\xac" "a\xe7" "a\r\n", 6) + kEnd);
    EXPECT_EQ(o.result, 2);

    // A port written directly to a device file; "lpt3:" names the port too.
    write_setting({}, "LPT3", out("naprava"));
    test::write_slot(2, {{"NAZIV", "Datoteka"}, {"VRATA", 5}, {"VRSTA", 0}, {"DATOTEKA", " lpt3: "}});
    test::print_lines(-2, {"X"});
    // Type 0 has no closing sequence, so just the form feed follows the line.
    EXPECT_EQ(test::file_bytes(out("naprava")), "X\r\n\f");
    EXPECT_EQ(lp.calls(), 1);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
}

TEST_F(RawPrinting, SharedPrinterNamesAreOneArgumentEach) {
    test::FakeLp lp;
    const QString computer = "RAČUNOVODSTVO 2";
    // Quotes, a semicolon and $HOME have to reach lp as part of one name; a shell in between would
    // split or expand them.
    const QString printer = "HP \"Laser\"; rm -rf $HOME";
    test::write_slot(1, {{"NAZIV", "Deljen"}, {"VRATA", 1}, {"VRSTA", 1}, {"IME_RACUNALNIKA", " " + computer},
                         {"IME_TISKALNIKA", printer}});
    OTiskal o;
    test::print_lines(-1, {"A"}, &o);
    EXPECT_EQ(lp.arguments(), QStringList({"-h", computer, "-d", printer, "-o", "raw"}));
    EXPECT_EQ(lp.job(), "A\r\n" + kEnd);
    EXPECT_EQ(o.result, 2);
}

TEST_F(RawPrinting, FailuresAreShownAndNeverCountAsPrinted) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        QString box;  // part of the error box
    };
    // Declared outside the cases because the setup creates the fake and the printing after it
    // still needs it; both are reset at the end of each round so the next case starts without
    // them.
    std::unique_ptr<test::FakeLp> failing;
    std::unique_ptr<test::NoLpOnPath> no_lp;
    // Each case breaks a different step, from starting lp to finding the port or opening the file.
    // The last one uses /dev/full, which on Linux opens normally and refuses writes for lack of
    // space, so the error comes up only while writing.
    const Case cases[] = {
        {"lp fails with its own text",
         [&] {
             failing = std::make_unique<test::FakeLp>(1, "lp: The printer or class does not exist.");
             test::write_slot(1, {{"NAZIV", "A"}, {"VRATA", 1}});
             write_setting({}, "LPT1", "cups:nobena");
         },
         "The printer or class does not exist."},
        {"lp missing",
         [&] {
             no_lp = std::make_unique<test::NoLpOnPath>();
             test::write_slot(1, {{"NAZIV", "A"}, {"VRATA", 1}});
             write_setting({}, "LPT1", "cups:Epson");
         },
         "lp"},
        {"an unmapped port", [&] { test::write_slot(1, {{"NAZIV", "A"}, {"VRATA", 4}}); }, "LPT4"},
        {"a port mapped to a port", [&] {
             // A mapping that names another port is not followed, and the box names the port asked
             // for, LPT4.
             test::write_slot(1, {{"NAZIV", "A"}, {"VRATA", 4}});
             write_setting({}, "LPT4", "LPT1");
         }, "LPT4"},
        {"an empty DATOTEKA", [&] { file_slot(1, 1, "  "); }, QString::fromUtf8("ni določena datoteka")},
        {"a folder that does not exist", [&] { file_slot(1, 1, out("nima/izpis.prn")); }, "nima/izpis.prn"},
        {"a file as the folder", [&] {
             QFile f(out("datoteka"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             file_slot(1, 1, out("datoteka/izpis.prn"));
         }, "datoteka/izpis.prn"},
        {"a full device", [&] { file_slot(1, 1, "/dev/full"); },
         QString::fromUtf8("Med tiskanjem je prišlo do napake, zato bo izpis prekinjen!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh settings for each case, so the mapping of one does not reach the next; that is why
        // the preview setting is written again.
        test::TempSettings own;
        write_setting({}, kOldScreenPreviewSetting, 1);
        ui->clear_messages();
        c.setup();
        OTiskal o;
        // Three copies are asked for, yet one box is expected: the first failure ends the whole
        // job.
        EXPECT_FALSE(test::print_lines(301, {"A", "B"}, &o));
        EXPECT_EQ(o.result, 0);
        ASSERT_EQ(ui->messages().size(), 1u) << boxes().join('|').toStdString();
        EXPECT_EQ(ui->last_message().kind, MessageKind::Error);
        EXPECT_TRUE(ui->last_message().text.contains(c.box)) << ui->last_message().text.toStdString();
        failing.reset();
        no_lp.reset();
    }
}

TEST_F(RawPrinting, AReportTextThatIsGoneIsAnErrorAndTheOldFileStays) {
    QFile old(out());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("prejšnji");
    old.close();
    file_slot(1, 1, out());
    OTiskal o;
    ASSERT_TRUE(o.Init(-1, false, {}, "T", nullptr, false));
    o.stream->write_line("A");
    // Writing has to end before the file is removed. The stream object lives on until Output(), so
    // its file name can still be asked for.
    o.CloseStream();
    QFile::remove(o.stream->file_name());  // the report text is gone
    EXPECT_FALSE(o.Output());
    EXPECT_EQ(test::file_bytes(out()), QByteArray("prejšnji"));
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(ui->messages().size(), 1u);
}

// A job the disk does not take (its sync fails) is an error: the earlier file stays under
// its name and nothing is left beside it.
TEST_F(RawPrinting, AJobTheDiskDoesNotTakeIsAnErrorAndTheOldFileStays) {
    QFile old(out());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("prejšnji");
    old.close();
    file_slot(1, 1, out());
    OTiskal o;
    ASSERT_TRUE(o.Init(-1, false, {}, "T", nullptr, false));
    o.stream->write_line("A");
    o.CloseStream();
    {
        // The fault lasts for this block only, so the checks below read the disk normally. The
        // failure count proves that a sync was really tried and refused.
        test::FailingCalls calls;
        calls.fail_sync("*", EIO);
        EXPECT_FALSE(o.Output());
        EXPECT_GT(calls.failures(), 0);
    }
    EXPECT_EQ(test::file_bytes(out()), QByteArray("prejšnji"));
    EXPECT_EQ(o.result, 0);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(boxes().value(0).contains("ni mogoče zapisati: ")) << boxes().value(0).toStdString();
    // Hidden names are listed too, so a leftover temporary file shows up whether it starts with
    // izpis.prn or with a dot before it.
    EXPECT_EQ(QDir(dir.path()).entryList({"izpis.prn*", ".izpis.prn*"}, QDir::Files | QDir::Hidden),
              QStringList{"izpis.prn"});
}

TEST_F(RawPrinting, TheReportTextFileIsDeletedAfterOutput) {
    file_slot(1, 1, out());
    QString report_file;
    {
        OTiskal o;
        ASSERT_TRUE(o.Init(-1, false, {}, "T", nullptr, false));
        report_file = o.stream->file_name();
        o.stream->write_line("A");
        EXPECT_TRUE(o.Output());
        EXPECT_FALSE(o.Output());  // once per report
        EXPECT_FALSE(o.stream);
    }
    EXPECT_FALSE(QFile::exists(report_file));
    // Also when the back-end throws.
    set_report_back_end(kSpreadsheetBackEnd, [](OTiskal&) -> bool { throw std::runtime_error("pisanje ni uspelo"); });
    test::write_slot(2, {{"NAZIV", "Excel"}, {"VRATA", 10}});
    {
        OTiskal o;
        ASSERT_TRUE(o.Init(-2, false, {}, "T", nullptr, false));
        report_file = o.stream->file_name();
        EXPECT_THROW(o.Output(), std::runtime_error);
        EXPECT_FALSE(o.stream);
        EXPECT_TRUE(o.sheets.empty());
    }
    // The registered back-end would outlive this test, so the throwing one is taken out before
    // other tests run.
    set_report_back_end(kSpreadsheetBackEnd, nullptr);
    EXPECT_FALSE(QFile::exists(report_file));
}

TEST(RawTarget, PortNamesAndMapping) {
    EXPECT_EQ(lpt_port_number("LPT1"), 1);
    EXPECT_EQ(lpt_port_number(" lpt4: "), 4);
    // Zero stands for not a port: LPT5 is out of range and lpt1.txt is a file name, since the
    // whole text has to match.
    EXPECT_EQ(lpt_port_number("LPT5"), 0);
    EXPECT_EQ(lpt_port_number("lpt1.txt"), 0);
    const auto setting = [](int n) { return n == 1 ? QStringLiteral("/dev/usb/lp0") : QString(); };
    const RawPrinterTarget device = resolve_raw_target("lpt1", setting);
    EXPECT_EQ(device.kind, RawPrinterTarget::Kind::File);
    EXPECT_EQ(device.path, "/dev/usb/lp0");
    const RawPrinterTarget file = resolve_raw_target(" /tmp/Izpis.PRN ", setting);
    EXPECT_EQ(file.path, "/tmp/Izpis.PRN");
    // There is no target at all, both for a port without a mapping and for cups: without a queue
    // name.
    EXPECT_EQ(resolve_raw_target("LPT2", setting).kind, RawPrinterTarget::Kind::None);
    EXPECT_EQ(resolve_raw_target("LPT2", [](int) { return QStringLiteral("cups:"); }).kind,
              RawPrinterTarget::Kind::None);
}

}  // namespace
}  // namespace zeter

// The report text files the fuzz runs keep for the page interpreter
// (fuzz/corpus/report_text): each is drawn on PDF pages (or as HTML, by its first byte)
// or refused with a ReportFileError.
#include "printing/pages/html_engine.h"
#include "printing/pages/painter_engine.h"
#include "printing/pages/report_interpreter.h"
#include "printing/report/output_part.h"
#include "testsupport/fuzz_inputs.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// The first byte of an input chooses the engine and the rest is the report text. A ReportFileError
// counts as a refusal and must carry a text; another exception leaves the loop and fails the test.
TEST(ReportFuzzInputs, EveryKeptReportIsDrawnOrRefused) {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-report-XXXXXX");
    int drawn = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("report_text")) {
        // Without a first byte there is nothing to choose by, and bytes[0] below would be out of
        // range.
        if (in.bytes.isEmpty()) continue;
        SCOPED_TRACE(in.name.toStdString());
        const bool html = in.bytes[0] & 1;
        QFile f(dir.filePath("report.txt"));
        // The inputs share one path, so Truncate keeps the tail of a longer earlier report out of
        // a shorter one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(in.bytes.mid(1));
        // Closed before the interpreter opens it by name, so that buffered bytes have reached the
        // file.
        f.close();
        OTiskal output;
        output.kind = html ? 8 : 9;
        output.pdf = !html;
        output.html = html;
        output.quiet = true;
        output.silent = true;
        output.margin_left = 10;
        output.margin_top = 20;
        output.margin_bottom = 10;
        QBuffer out;
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        try {
            if (html) {
                HtmlPageEngine engine(out, "fuzz");
                engine.Begin();
                print_report_rave(output, engine, f.fileName());
                engine.End();
            } else {
                QPdfWriter writer(&out);
                PainterPageEngine engine(writer);
                ASSERT_TRUE(engine.Begin());
                print_report_rave(output, engine, f.fileName());
                EXPECT_TRUE(engine.End());
                EXPECT_TRUE(out.data().startsWith("%PDF-"));
            }
            ++drawn;
        } catch (const ReportFileError& e) {
            EXPECT_FALSE(e.text.isEmpty());
        }
    }
    // Fails when the list is empty or every input was refused, which the loop alone would let
    // pass.
    EXPECT_GT(drawn, 0);
}

}  // namespace
}  // namespace zeter

// The report page interpreter of the printing library on any report text file, by the
// first byte: laid out by the PDF's page engine on recording pages (the engine's own
// metrics, wrapping and drawing, the drawings kept as positions) or written as HTML.
// ReportFileError is the clear refusal; anything else escaping fails; every drawn
// position is a number on a page the engine made. Painting on PDF pages is the tests'
// (they print whole reports): a QPdfWriter's end of a document (each font embedded, each
// stream compressed through buffers of megabytes) costs more than the interpretation and
// no setting of it leaves that out.

#include "fuzz/fuzz_support.h"

#include "printing/pages/html_engine.h"
#include "printing/pages/painter_engine.h"
#include "printing/pages/report_interpreter.h"
#include "printing/report/output_part.h"
#include "printing/tests/recording_pages.h"

#include <QBuffer>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter;
    if (size == 0) return 0;
    const bool html = data[0] & 1;
    const QString report =
        fuzz::write_scratch_file(QStringLiteral("report.txt"), fuzz::input_bytes(data + 1, size - 1));
    OTiskal output;
    output.kind = html ? 8 : 9;
    output.pdf = !html;
    output.html = html;
    output.quiet = true;
    output.silent = true;
    output.margin_left = 10;
    output.margin_top = 20;
    output.margin_bottom = 10;
    try {
        if (html) {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            HtmlPageEngine engine(out, QStringLiteral("fuzz"));
            engine.Begin();
            print_report_rave(output, engine, report);
            engine.End();
        } else {
            test::RecordingPages pages;
            PainterPageEngine engine(pages);
            if (!engine.Begin()) fuzz::fault("the page engine did not start on the recording pages");
            print_report_rave(output, engine, report);
            if (!engine.End()) fuzz::fault("the page engine did not end on the recording pages");
            if (pages.pages() != engine.PagesMade()) fuzz::fault("the engine's pages are not the device's");
            for (const test::RecordingPages::Drawn& d : pages.drawn())
                if (!std::isfinite(d.at.x()) || !std::isfinite(d.at.y()) || d.page < 1 || d.page > pages.pages())
                    fuzz::fault("a drawing at no position of a made page");
        }
    } catch (const ReportFileError&) {
    }
    return 0;
}

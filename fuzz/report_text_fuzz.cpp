// The report page interpreter of the printing library on any report text file: drawn on
// PDF pages (the page engine of the graphic printer and PDF targets) or, by the first
// byte, as HTML. ReportFileError is the clear refusal; anything else escaping fails. Every
// page is laid out but only the first is drawn, at 72 dots an inch; the tests print whole
// reports. Most of a PDF input's time is then the PDF writer's own end of the document
// (each font embedded with its map of every character, each stream compressed through
// buffers of megabytes), which no setting of QPdfWriter leaves out.

#include "fuzz/fuzz_support.h"

#include "printing/pages/html_engine.h"
#include "printing/pages/painter_engine.h"
#include "printing/pages/report_interpreter.h"
#include "printing/report/output_part.h"

#include <QBuffer>
#include <QPdfWriter>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter;
    if (size == 0) return 0;
    const bool html = data[0] & 1;
    const QString report = fuzz::write_scratch_file(QStringLiteral("report.txt"), fuzz::input_bytes(data + 1, size - 1));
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
    out.open(QIODevice::WriteOnly);
    try {
        if (html) {
            HtmlPageEngine engine(out, QStringLiteral("fuzz"));
            engine.Begin();
            print_report_rave(output, engine, report);
            engine.End();
        } else {
            QPdfWriter writer(&out);
            writer.setResolution(72);
            PainterPageEngine engine(writer);
            engine.page_selected = [](int page) { return page == 1; };
            if (!engine.Begin()) fuzz::fault("the PDF page engine did not start");
            print_report_rave(output, engine, report);
            engine.End();
        }
    } catch (const ReportFileError&) {
    }
    return 0;
}

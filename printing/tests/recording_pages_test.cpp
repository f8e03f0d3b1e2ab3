// The recording pages the report fuzz target lays out on: the PDF's page engine measures,
// wraps and turns pages on them exactly as on a QPdfWriter, and every drawing lands on a
// page it made.
#include "printing/pages/painter_engine.h"
#include "printing/tests/recording_pages.h"

#include <QBuffer>
#include <QPdfWriter>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// What a short run of the engine measured and where it ended, as text to compare.
QStringList lay_out(PainterPageEngine& engine) {
    QStringList seen;
    const auto keep = [&](const QString& what, double value) { seen << what + QString::number(value, 'g', 12); };
    const QString long_text = QStringLiteral("Čebelji panji in žabe ob ribniku, ki se razteza čez ves vrt do ograje.");
    engine.SetMargins(10, 20);
    engine.SetY(40);
    for (const double size : {8.0, 12.0, 30.0}) {
        engine.SetFontSize(size);
        engine.SetBold(size > 10);
        engine.SetBold(size > 10);  // the same again changes nothing
        engine.AdjustLine();
        keep("line ", engine.LineHeight());
        keep("width ", engine.TextWidth(long_text));
        seen << engine.WrapMemo(long_text, 10, 60);
        engine.Print(QStringLiteral("Žaba"));
        keep("x ", engine.X());
        engine.SetTab(30, TabJustify::Right, 40, 5, box_line::kAll, 1);
        engine.PrintTab(QStringLiteral("123,45"));
        engine.NewLine();
        keep("y ", engine.Y());
        keep("left ", engine.LinesLeft());
    }
    engine.SetOrientation(QPageLayout::Landscape);
    engine.NewPage();
    keep("page width ", engine.PageWidth());
    keep("page height ", engine.PageHeight());
    keep("pages ", engine.PagesMade());
    return seen;
}

TEST(RecordingPages, TheEngineLaysOutAsOnAPdfWriterAndDrawsOnItsPages) {
    QBuffer out;
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QPdfWriter writer(&out);
    PainterPageEngine pdf(writer);
    ASSERT_TRUE(pdf.Begin());
    const QStringList on_pdf = lay_out(pdf);
    ASSERT_TRUE(pdf.End());

    test::RecordingPages pages;
    PainterPageEngine recorded(pages);
    ASSERT_TRUE(recorded.Begin());
    EXPECT_EQ(lay_out(recorded), on_pdf);
    ASSERT_TRUE(recorded.End());
    EXPECT_EQ(pages.pages(), 2);
    ASSERT_FALSE(pages.drawn().empty());
    for (const test::RecordingPages::Drawn& d : pages.drawn()) {
        EXPECT_EQ(d.page, 1);  // nothing was drawn on the turned page
        EXPECT_GE(d.at.x(), 0);
        EXPECT_GE(d.at.y(), 0);
    }
}

}  // namespace
}  // namespace zeter

/*
 * Checks the text file viewer and the dialog around it: decoding, printing, keys and the line at
 * which the text opens. Each test writes a real file, opens it in the form's viewer and then calls
 * the form or clicks its widgets. Printing runs through the scripted parameter dialog into the
 * recording report, so the tests can compare what was asked with what was printed.
 */
#include "forms/dialogs/form_file_view.h"

#include "core/text/win1250.h"
#include "forms/dialogs/file_viewer.h"
#include "forms/keys/vc_key.h"
#include "form_fakes.h"
#include "form_test_support.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class FileViewTest : public test::FormTest {
protected:
    // Each call overwrites the same file, so only the latest content can be opened. The QFile
    // closes when it goes out of scope, so the bytes are on disk before the path is used.
    QString write(const QByteArray& bytes) {
        const QString path = qEnvironmentVariable("ZETER_TEST_TMP") + "/napake.txt";
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
};

TEST_F(FileViewTest, ShowsTheFileInEitherEncoding) {
    TVFileViewer viewer;
    // The escapes are the UTF-8 bytes of čšž. The expected text also shows that CRLF becomes a
    // plain line break and that the final one adds no empty line.
    ASSERT_TRUE(viewer.Open(write("Napaka: \xc4\x8d\xc5\xa1\xc5\xbe\r\n\r\nDruga vrstica\r\n")));
    EXPECT_EQ(viewer.toPlainText(), "Napaka: čšž\n\nDruga vrstica");
    ASSERT_TRUE(viewer.Open(write(to_win1250("Podjetje Žaga d.o.o.\nČrta"))));
    EXPECT_EQ(viewer.toPlainText(), "Podjetje Žaga d.o.o.\nČrta") << "Windows-1250 files read too";
    // The path runs through a regular file as if it were a folder, so it cannot exist. A failed
    // open must also clear the text of the file shown before.
    EXPECT_FALSE(viewer.Open(write("") + "/manjka"));
    EXPECT_TRUE(viewer.toPlainText().isEmpty());
}

TEST_F(FileViewTest, PrintsLineByLine) {
    test::ParamDialogRecorder dialog;
    test::ReportRecorder report;
    Tform_file_view form;
    form.buf->Open(write("Prva\n\nTretja čšž\n"));
    // The number is 2 * 100 + 3, and the form hands it on to the report's Init unsplit.
    dialog.izhod = 203;  // output 3, two copies
    dialog.checkbox = true;
    form.tiskaj();
    EXPECT_EQ(dialog.captions, QStringList({"Izpis na tiskalnik", "izhod:Kam pišem", "checkbox:Pisava s fiksno širino znakov"}));
    EXPECT_EQ(report.inits, 1);
    EXPECT_EQ(report.output, 203);
    EXPECT_EQ(report.layout, 12);
    EXPECT_EQ(report.title, "Izpis napak");
    EXPECT_TRUE(report.fixed_width);
    EXPECT_EQ(report.lines, QStringList({"Prva", "", "Tretja čšž"}));
    EXPECT_EQ(report.end_listings, 1);
    EXPECT_EQ(report.finishes, 1);
}

TEST_F(FileViewTest, ScreenPreviewPrintsCancelDoesNot) {
    test::ParamDialogRecorder dialog;
    test::ReportRecorder report;
    Tform_file_view form;
    form.buf->Open(write("Vrstica\n"));
    // Target 0 is the screen preview (with one or more copies): it prints like a printer.
    const std::pair<int, int> printed[] = {{1, 100}, {1, 300}, {1, 0}};  // result, output
    for (const auto& [result, output] : printed) {
        dialog.result = result;
        dialog.izhod = output;
        // The counter is compared with its value before the call because the recorder adds up over
        // the whole loop.
        const int before = report.inits;
        form.tiskaj();
        EXPECT_EQ(report.inits, before + 1) << output;
        EXPECT_EQ(report.output, output);
    }
    dialog.result = kModalCancel;
    dialog.izhod = 100;
    form.tiskaj();
    // Three printed showings and one cancelled one make four, and the cancelled one starts no
    // report.
    EXPECT_EQ(dialog.shown, 4);
    EXPECT_EQ(report.inits, 3);
}

TEST_F(FileViewTest, KeysPressTheButtons) {
    test::ParamDialogRecorder dialog;
    test::ReportRecorder report;
    Tform_file_view form;
    form.buf->Open(write("Vrstica\n"));
    // isVisibleTo answers for a form not yet shown, where isVisible would still be false.
    ASSERT_TRUE(form.b_tiskaj->isVisibleTo(&form));
    test::show_active(&form);
    form.buf->setFocus();
    QTest::keyClick(form.buf, Qt::Key_F5);
    EXPECT_EQ(report.finishes, 1);
    QTest::keyClick(form.buf, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

// A log grows at its end: the view opens there, or at the line its caller names.
TEST_F(FileViewTest, OpensAtTheEndOrAtTheLineAsked) {
    QByteArray text;
    for (int i = 1; i <= 300; ++i) text += "Vrstica " + QByteArray::number(i) + "\n";
    const QString path = write(text);
    for (const int asked : {0, 150, 1000}) {
        SCOPED_TRACE(asked);
        Tform_file_view form;
        form.buf->Open(path);
        // An asked value of 0 stands for a caller that names no line, so show_from_line is not
        // called at all.
        if (asked) form.show_from_line(asked);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // The point in the top left corner of the view falls in the first visible line;
        // blockNumber counts from 0, hence the + 1.
        const int top = form.buf->cursorForPosition(QPoint(1, 1)).blockNumber() + 1;
        const bool caret_shown = form.buf->viewport()->rect().contains(form.buf->cursorRect());
        EXPECT_TRUE(caret_shown);
        if (asked == 150) {
            EXPECT_EQ(top, 150);
            EXPECT_EQ(form.buf->CaretLine(), 150);
        } else {  // none, or a line past the end: the last lines
            EXPECT_GT(top, 1);
            EXPECT_EQ(form.buf->CaretLine(), 300);
        }
    }
}

// No ReportRecorder is made here, so no report factory is registered by the test. The second
// button starts hidden as well, and a caller who wants it sets the procedure, the caption and the
// visibility.
TEST_F(FileViewTest, WithoutAReportEngineThereIsNoPrintButton) {
    Tform_file_view form;
    form.show();
    EXPECT_FALSE(form.b_tiskaj->isVisible());
    EXPECT_FALSE(form.b_proc->isVisible());
    EXPECT_EQ(form.windowTitle(), "Pregled napak");
    int runs = 0;
    form.shr_ime_procedure1 = [&] { ++runs; };
    form.b_proc->setText("Ponovi");
    form.b_proc->show();
    form.b_proc->click();
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace zeter

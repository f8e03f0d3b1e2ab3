/*
 * Makes small PDFs and reads finished ones back by three routes: a child process whose output
 * returns as text, poppler, and the raw bytes before the first object. The poppler readers share
 * one opening step that turns an unreadable or locked file into a null document, which they answer
 * with -1 or an empty string.
 */
#include "printing/tests/pdf_fixture.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <poppler-qt6.h>

#include <memory>

namespace zeter::test {

QString make_test_pdf(const QString& path, int pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer starts on a first page by itself: 3 pages need two breaks, and a count of 0
        // still gives one empty page.
        if (i > 0) writer.newPage();
        painter.drawText(300, 600, QStringLiteral("Stran %1").arg(i + 1));
    }
    painter.end();
    return path;
}

int run_program(const QString& program, const QStringList& args, QString* output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    // Also false when the program could not start. After two minutes the wait ends, and the output
    // so far is still handed over.
    const bool ended = p.waitForFinished(120000);
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    if (!ended) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString qpdf_show_encryption(const QString& file, const QString& password) {
    QStringList args;
    if (!password.isEmpty()) args << "--password=" + password;
    args << "--show-encryption" << file;
    QString out;
    // The exit code is dropped; as the channels are merged, qpdf's error text comes back in the
    // result.
    run_program("qpdf", args, &out);
    return out;
}

namespace {

std::unique_ptr<Poppler::Document> open_document(const QString& file, const QString& password) {
    // Given as owner and as user password, so either one opens the file.
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(file, password.toUtf8(), password.toUtf8());
    if (!doc || doc->isLocked()) return nullptr;
    return doc;
}

}  // namespace

int poppler_pages(const QString& file, const QString& password) {
    const auto doc = open_document(file, password);
    return doc ? doc->numPages() : -1;
}

QString poppler_first_page_text(const QString& file, const QString& password) {
    const auto doc = open_document(file, password);
    if (!doc || doc->numPages() < 1) return {};
    const std::unique_ptr<Poppler::Page> page = doc->page(0);
    return page ? page->text(QRectF()) : QString();
}

QString poppler_info(const QString& file, const QString& key, const QString& password) {
    const auto doc = open_document(file, password);
    return doc ? doc->info(key) : QString();
}

QList<QByteArray> pdf_head_lines(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = f.readAll();
    // The head ends where the first "n 0 obj" begins.
    QList<QByteArray> lines;
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype end = data.indexOf('\n', pos);
        if (end < 0) end = data.size();
        QByteArray line = data.mid(pos, end - pos);
        if (line.endsWith('\r')) line.chop(1);
        // Tested before the line is added: "%PDF-1.4", a comment line and "1 0 obj" give two
        // lines.
        if (line.contains(" obj")) break;
        lines << line;
        pos = end + 1;
    }
    return lines;
}

}  // namespace zeter::test

#pragma once
// What the PDF output tests share: small PDFs made by QPdfWriter, the qpdf and pdfsig
// commands, and poppler's reading of a file with or without its password.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zeter::test {

// A PDF of `pages` pages, each with "Stran n" on it.
QString make_test_pdf(const QString& path, int pages = 1);
// Runs a program (stdin empty), its output merged; the exit code, -1 when it did not end.
int run_program(const QString& program, const QStringList& args, QString* output = nullptr);
// `qpdf --show-encryption`, with a password when given.
QString qpdf_show_encryption(const QString& file, const QString& password = {});
// Poppler: the page count when the file opens with the password (none: without), else -1.
int poppler_pages(const QString& file, const QString& password = {});
// Poppler: the text of the first page.
QString poppler_first_page_text(const QString& file, const QString& password = {});
// Poppler: an entry of the document information.
QString poppler_info(const QString& file, const QString& key, const QString& password = {});
// The comment lines that stand before the first object of the file.
QList<QByteArray> pdf_head_lines(const QString& file);

}  // namespace zeter::test

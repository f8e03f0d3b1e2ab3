#pragma once
// A new PDF of chosen pages of another, in the order given, through libqpdf; a protected
// source keeps its protection.

#include <QByteArray>
#include <QString>

#include <vector>

namespace zeter::scanning {

// pages: 1-based page numbers of pdf. Empty with *error set when the PDF cannot be read
// (a wrong or missing password included) or a page does not exist.
QByteArray pdf_with_pages(const QByteArray& pdf, const std::vector<int>& pages, const QString& password,
                          QString* error);

}  // namespace zeter::scanning

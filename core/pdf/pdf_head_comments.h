#pragma once
// Private to the PDF routines: the comment lines a producer put at the head of a PDF,
// between its version and binary lines and its first object, carried over when a
// routine rewrites the file.

#include <QString>

#include <string>

namespace zeter::pdfdetail {

// The comment lines after the version line and the binary comment, each ending in "\n",
// followed by one empty line when there are any; empty when the file has none. Only the
// file's head is read.
std::string pdf_head_comments(const QString& path);

}  // namespace zeter::pdfdetail

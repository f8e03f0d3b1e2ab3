#pragma once
// Private to the PDF routines: they never work on the caller's file. The file is copied
// to a private temporary file, the work reads that copy, and the result replaces the
// caller's file in one rename (from a temporary file beside it), or not at all.

#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <string>

class QPDF;

namespace zeter::pdfdetail {

class PdfWorkCopy {
public:
    explicit PdfWorkCopy(const QString& file);
    ~PdfWorkCopy();
    PdfWorkCopy(const PdfWorkCopy&) = delete;
    PdfWorkCopy& operator=(const PdfWorkCopy&) = delete;

    bool copied() const { return copied_; }
    const QString& temp_path() const { return temp_; }  // also when the copy failed (messages)
    const QString& copy_error() const { return error_; }

    // False, leaving the caller's file as it was, when it is read-only or in use or the
    // new content cannot be written beside it.
    bool replace_original(const std::string& content, QString* error);

private:
    QString file_;
    QString temp_;
    QString error_;
    bool copied_ = false;
};

// Opens a PDF for the work; a damaged file throws instead of being repaired behind the
// user's back. password may be none.
std::unique_ptr<QPDF> open_pdf(const QString& path, const std::string* password);
// Opens with the password as UTF-8, then as PDFDocEncoding.
std::unique_ptr<QPDF> open_with_password(const QString& path, const QString& password);
bool is_password_error(const std::exception& e);
// Opens without a password, else with the first of the passwords that opens it; none
// when only passwords were wrong (other errors throw).
std::unique_ptr<QPDF> open_with_any(const QString& path, const QStringList& passwords, bool* refused);

// The routines' failure exit: the text into *error_text (where given), the code returned.
inline int fail(QString* error_text, int code, const QString& text) {
    if (error_text) *error_text = text;
    return code;
}

// qpdf takes passwords as bytes: UTF-8 for AES-256 files, PDFDocEncoding for the others.
std::string pdf_doc_password(const QString& password);

}  // namespace zeter::pdfdetail

/*
 * Keeps PDF work away from the caller's file and opens PDFs with the passwords at hand. The
 * constructor makes the temporary copy, the openers read it, replace_original puts finished
 * content in place, and the destructor removes the copy. The openers let a wrong password lead to
 * the next attempt, while any other error passes on to the caller.
 */
#include "core/pdf/pdf_work_copy.h"

#include "core/files/file_helpers.h"
#include "core/files/temp_files.h"
#include "core/system/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QUtil.hh>

namespace zeter::pdfdetail {

PdfWorkCopy::PdfWorkCopy(const QString& file) : file_(file) {
    temp_ = temp_file_name(false);
    if (temp_.isEmpty()) temp_ = temp_file_name(true);
    if (temp_.isEmpty()) {
        error_ = QStringLiteral("začasne datoteke ni mogoče ustvariti");
        return;
    }
    // QFile::copy does not overwrite, so a file already under the temporary name has to go first.
    QFile::remove(temp_);
    QFile source(file);
    if (!source.copy(temp_)) {
        error_ = source.errorString();
        return;
    }
    copied_ = true;
}

PdfWorkCopy::~PdfWorkCopy() {
    if (!temp_.isEmpty()) QFile::remove(temp_);
}

bool PdfWorkCopy::replace_original(const std::string& content, QString* error) {
    const QFileInfo info(file_);
    if (!info.isFile() || !info.isWritable() || file_in_use(file_)) {
        if (error) *error = QStringLiteral("datoteke %1 ni mogoče zamenjati (samo za branje ali v uporabi)").arg(file_);
        return false;
    }
    AtomicFile out(file_);
    if (!out.is_open()) {
        if (error) *error = QStringLiteral("v mapo %1 ni mogoče pisati").arg(info.absolutePath());
        return false;
    }
    if (!out.write(content.data(), static_cast<qint64>(content.size())) || !out.commit()) {
        if (error) *error = QStringLiteral("datoteke %1 ni mogoče zapisati").arg(file_);
        return false;
    }
    return true;
}

std::unique_ptr<QPDF> open_pdf(const QString& path, const std::string* password) {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    // Without recovery a broken cross-reference table raises an error instead of being rebuilt.
    pdf->setAttemptRecovery(false);
    pdf->processFile(QFile::encodeName(path).constData(), password ? password->c_str() : nullptr);
    return pdf;
}

std::unique_ptr<QPDF> open_with_password(const QString& path, const QString& password) {
    const std::string utf8 = password.toStdString();
    try {
        return open_pdf(path, &utf8);
    } catch (const std::exception& e) {
        const std::string pdf_doc = pdf_doc_password(password);
        // For a plain ASCII password both encodings give the same bytes, so a second attempt could
        // not succeed.
        if (!is_password_error(e) || pdf_doc == utf8) throw;
        return open_pdf(path, &pdf_doc);
    }
}

std::unique_ptr<QPDF> open_with_any(const QString& path, const QStringList& passwords, bool* refused) {
    if (refused) *refused = false;
    try {
        return open_pdf(path, nullptr);
    } catch (const std::exception& e) {
        if (!is_password_error(e)) throw;
    }
    for (const QString& password : passwords) {
        // An empty password adds nothing to the attempt already made without one.
        if (password.isEmpty()) continue;
        try {
            return open_with_password(path, password);
        } catch (const std::exception& e) {
            if (!is_password_error(e)) throw;
        }
    }
    if (refused) *refused = true;
    return nullptr;
}

bool is_password_error(const std::exception& e) {
    const auto* q = dynamic_cast<const QPDFExc*>(&e);
    return q && q->getErrorCode() == qpdf_e_password;
}

std::string pdf_doc_password(const QString& password) {
    std::string out;
    // Falling back to UTF-8 makes the two forms equal, so open_with_password skips its second
    // attempt.
    if (!QUtil::utf8_to_pdf_doc(password.toStdString(), out, '?')) return password.toStdString();
    return out;
}

}  // namespace zeter::pdfdetail

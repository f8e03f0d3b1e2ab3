/*
 * Builds a new PDF in memory from chosen pages of another, in the order given, numbered from 1. An
 * empty result means failure, with the reason in *error; exceptions of the library are turned into
 * such a text.
 */
#include "scanning/editor/pdf_reorder.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace zeter::scanning {

QByteArray pdf_with_pages(const QByteArray& pdf, const std::vector<int>& pages, const QString& password,
                          QString* error) {
    if (pages.empty()) {
        *error = QStringLiteral("PDF brez strani ni mogoče shraniti!");
        return {};
    }
    try {
        QPDF source;
        source.setSuppressWarnings(true);
        // Without recovery a damaged file is reported as an error instead of being reconstructed.
        source.setAttemptRecovery(false);
        const std::string pw = password.toStdString();
        // qpdf reads from this memory without copying it, so pdf and source have to outlive the
        // write below.
        source.processMemoryFile("dokument.pdf", pdf.constData(), size_t(pdf.size()), pw.empty() ? nullptr : pw.c_str());
        const std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(source).getAllPages();
        QPDF result;
        result.emptyPDF();
        QPDFPageDocumentHelper target(result);
        for (int p : pages) {
            if (p < 1 || p > int(all.size())) {
                *error = QStringLiteral("PDF nima strani %1!").arg(p);
                return {};
            }
            target.addPage(all[std::size_t(p - 1)], false);
        }
        QPDFWriter writer(result);
        writer.setOutputMemory();
        // The new document starts unencrypted; copying the parameters keeps the source's passwords
        // and permissions in the stored file.
        if (source.isEncrypted()) writer.copyEncryptionParameters(source);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception& e) {
        *error = QStringLiteral("PDF datoteke ni mogoče prebrati: %1").arg(QString::fromStdString(e.what()));
        return {};
    }
}

}  // namespace zeter::scanning

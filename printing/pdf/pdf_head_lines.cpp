/*
 * Rewrites a finished PDF with qpdf, adding comment lines at its head and entries to its document
 * information. finish_pdf_file reads the whole file into memory, builds the new one there from the
 * lines of pdf_head_text, and only then replaces the file through SyncedSaveFile, so a qpdf error
 * leaves the file on disk as it was.
 */
#include "printing/pdf/pdf_head_lines.h"

#include "core/system/synced_save_file.h"
#include "core/text/win1250.h"

#include <QFile>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>
#include <utility>

namespace zeter {

QByteArray pdf_head_text(const PrintedDocumentInfo& info) {
    const std::pair<const char*, const QString*> entries[] = {
        {"ProgramName", &info.ProgramName},     {"DocumentType", &info.DocumentType},
        {"ID_Company", &info.ID_Company},       {"ID_Employee", &info.ID_Employee},
        {"DocumentDate", &info.DocumentDate},   {"DocumentPeriod", &info.DocumentPeriod},
        {"DocumentTitle", &info.DocumentTitle}, {"DocumentSubject", &info.DocumentSubject},
    };
    QByteArray out;
    for (const auto& [key, value] : entries) {
        if (value->isEmpty()) continue;
        QString one_line = *value;
        // A line break would end the PDF comment and leave the rest as stray text. The pair goes
        // first, so a CR LF becomes one blank and not two.
        one_line.replace(QLatin1String("\r\n"), QLatin1String(" "));
        one_line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        out += '%' + QByteArray(key) + '=' + to_win1250(one_line) + '\n';
    }
    if (!out.isEmpty()) out += '\n';
    return out;
}

bool finish_pdf_file(const QString& file, const PrintedDocumentInfo& document_info, const PdfInfo& pdf_info,
                     QString* error, const PdfFinishOptions& options) {
    if (error) error->clear();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error) *error = in.errorString();
        return false;
    }
    // qpdf reads objects from this buffer as it needs them, so it has to stay unchanged until the
    // write is done.
    const QByteArray original = in.readAll();
    in.close();

    std::string output;
    try {
        QPDF pdf;
        // Without recovery a damaged cross-reference table throws and ends in the catch below,
        // instead of being rebuilt.
        pdf.setAttemptRecovery(false);
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile(QFile::encodeName(file).constData(), original.constData(),
                              static_cast<size_t>(original.size()));
        const std::pair<const char*, const QString*> info_entries[] = {
            {"/Title", &pdf_info.Title},
            {"/Author", &pdf_info.Author},
            {"/Subject", &pdf_info.Subject},
            {"/Keywords", &pdf_info.KeyWords},
            {"/Creator", &options.creator},
            {"/Producer", &options.producer},
        };
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        for (const auto& [key, value] : info_entries) {
            if (value->isEmpty()) continue;
            // Made only when a value needs it, and only once, since later rounds find the
            // dictionary. The trailer has to refer to it, or it would not be written.
            if (!info.isDictionary()) {
                info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
                trailer.replaceKey("/Info", info);
            }
            info.replaceKey(key, QPDFObjectHandle::newUnicodeString(value->toStdString()));
        }
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        if (options.uncompressed) {
            writer.setDecodeLevel(qpdf_dl_generalized);
            writer.setCompressStreams(false);
            writer.setObjectStreamMode(qpdf_o_disable);
        }
        const QByteArray head = pdf_head_text(document_info);
        // The writer places the text itself and counts it in the file offsets; inserted afterwards
        // it would make the cross-reference table point to the wrong places.
        if (!head.isEmpty()) writer.setExtraHeaderText(head.toStdString());
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        output.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (const std::exception& e) {
        if (error) *error = QString::fromStdString(e.what());
        return false;
    }

    SyncedSaveFile out(file);
    // A short write counts as a failure, so a truncated file is not committed over the original.
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(output.data(), static_cast<qint64>(output.size())) != static_cast<qint64>(output.size())) {
        if (error) *error = out.errorString();
        return false;
    }
    return commit_synced(out, error);
}

}  // namespace zeter

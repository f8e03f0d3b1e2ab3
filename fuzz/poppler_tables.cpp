/*
 * Opens a minimal one-page PDF once per process and keeps it in a static, with Poppler's error
 * output silenced.
 */
#include "fuzz/poppler_tables.h"

#include "fuzz/fuzz_support.h"

#include <QByteArray>
#include <QVariant>

#include <poppler-qt6.h>

#include <memory>

namespace zeter::fuzz {
namespace {

const char kHeldPdf[] =
    "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

void ignore_poppler_error(const QString&, const QVariant&) {}

}  // namespace

void hold_poppler_tables() {
    // Set before the document opens, so that complaints about the held PDF, which has no
    // cross-reference table, are swallowed too.
    static const bool quiet = (Poppler::setDebugErrorFunction(ignore_poppler_error, QVariant()), true);
    static const std::unique_ptr<Poppler::Document> held = Poppler::Document::loadFromData(QByteArray(kHeldPdf));
    (void)quiet;
    if (!held) fault("the held document did not open");
}

}  // namespace zeter::fuzz

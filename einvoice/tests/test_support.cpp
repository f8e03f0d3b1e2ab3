#include "einvoice/tests/test_support.h"

#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace zeter::einvoice::test {

QByteArray ubl_sample(const char* file_name) {
    QFile file(QStringLiteral(ZETER_UBL_SAMPLES "/") + QString::fromLatin1(file_name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing sample " << file_name;
        return {};
    }
    return file.readAll();
}

Read::Read(const QByteArray& xml, bool pdf_switch) {
    reader.FPredalZzi = pdf_switch;
    reader.ParsajXml(xml);
}

QByteArray cp1250(const QString& text) {
    QStringEncoder encoder("windows-1250");
    return encoder.encode(text);
}

}  // namespace zeter::einvoice::test

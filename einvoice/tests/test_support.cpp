/*
 * Finds and reads the test documents, parses them and gives what the tests compare. Both kinds of
 * document go through one file reader, which reports a missing file and hands back no bytes. The
 * rest runs a TvESlog on given bytes, encodes text, turns an expected throw into an XmlError
 * value, or walks a schema's types for totals.
 */
#include "einvoice/tests/test_support.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zeter::einvoice::test {

namespace {

QByteArray read_test_file(const QString& folder, const char* file_name, const char* what) {
    const QString path = folder + u'/' + QString::fromLatin1(file_name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // ADD_FAILURE does not stop the test, so the caller goes on with empty bytes.
        ADD_FAILURE() << what << " missing: " << path.toStdString() << " (" << file.errorString().toStdString()
                      << ")";
        return {};
    }
    return file.readAll();
}

}  // namespace

QString documents_folder() { return QStringLiteral(ZETER_EINVOICE_DOCUMENTS); }

QByteArray document(const char* file_name) { return read_test_file(documents_folder(), file_name, "test document"); }

QString ubl_samples_folder() {
    return qEnvironmentVariable("ZETER_UBL_SAMPLES", QStringLiteral(ZETER_UBL_SAMPLES));
}

QString ubl_samples_missing() {
    const QString folder = ubl_samples_folder();
    // A folder that is absent and one without XML files both give an empty list here.
    if (!QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty()) return {};
    return QStringLiteral("the public UBL examples are left out: no examples in %1 (they lie in samples/ubl of "
                          "the shared folder beside the project, or of the folder the CMake setting ZETER_SHARED_DIR names)")
        .arg(folder);
}

QByteArray ubl_sample(const char* file_name) { return read_test_file(ubl_samples_folder(), file_name, "UBL sample"); }

Read::Read(const QByteArray& xml, bool pdf_switch) {
    // Must be set before the parse, which runs in this constructor.
    reader.FPredalZzi = pdf_switch;
    reader.ParsajXml(xml);
}

QByteArray cp1250(const QString& text) {
    QStringEncoder encoder("windows-1250");
    return encoder.encode(text);
}

XmlError xml_error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const XmlError& e) {
        return e;
    }
    // Reached when f returns normally; the Read error below only gives the caller a value.
    // Exceptions of other types are not caught.
    ADD_FAILURE() << "no error";
    return XmlError(XmlErrorKind::Read, {});
}

SchemaCounts schema_counts(const Schema& schema) {
    SchemaCounts counts;
    // A set, so that a list class shared by several members counts once.
    std::set<std::string> lists;
    for (const TypeDef& t : schema.types) {
        (t.is_collection_type() ? counts.collection_types : counts.views)++;
        counts.without_members += !t.is_collection_type() && t.members.empty();
        for (const MemberDef& m : t.members)
            if (m.kind == MemberKind::Collection || m.kind == MemberKind::Strings) lists.insert(m.list_class_name());
    }
    counts.lists = lists.size();
    return counts;
}

}  // namespace zeter::einvoice::test

#include "core/files/zip_support.h"

#include "core/text/win1250.h"

#include <QFile>

namespace zeter::zipdetail {

Archive open_archive(const QString& path, int flags, int* error_code) {
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (error_code) *error_code = z ? 0 : code;
    return Archive(z);
}

QString zip_error_text(int code) {
    switch (code) {
    case ZIP_ER_NOZIP: return QStringLiteral("datoteka ni arhiv ZIP");
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF: return QStringLiteral("arhiv je poškodovan ali nepopoln");
    case ZIP_ER_NOENT: return QStringLiteral("arhiv ne obstaja");
    case ZIP_ER_CRC: return QStringLiteral("napaka CRC (poškodovan arhiv ali napačno geslo)");
    case ZIP_ER_NOPASSWD: return QStringLiteral("arhiv je zaščiten z geslom");
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("napačno geslo");
    case ZIP_ER_ENCRNOTSUPP: return QStringLiteral("nepodprt način šifriranja");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("nepodprt način stiskanja");
    default: break;
    }
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

QString zip_error_text(zip_error_t* error) {
    const int code = zip_error_code_zip(error);
    if (code == ZIP_ER_READ || code == ZIP_ER_WRITE || code == ZIP_ER_OPEN || code == ZIP_ER_RENAME ||
        code == ZIP_ER_TMPOPEN || code == ZIP_ER_CLOSE || code == ZIP_ER_REMOVE)
        return QString::fromLocal8Bit(zip_error_strerror(error));
    return zip_error_text(code);
}

QByteArray password_bytes(const QString& password) { return to_win1250(password); }

bool read_back(const QString& path, zip_int64_t expected_entries, const QString& password, QString* error) {
    int code = 0;
    Archive z = open_archive(path, ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) {
        if (error) *error = zip_error_text(code);
        return false;
    }
    if (zip_get_num_entries(z.get(), 0) != expected_entries) {
        if (error) *error = QStringLiteral("arhiv nima vseh datotek");
        return false;
    }
    const QByteArray pw = password_bytes(password);
    char buf[65536];
    for (zip_int64_t i = 0; i < expected_entries; ++i) {
        Entry f(zip_fopen_index_encrypted(z.get(), static_cast<zip_uint64_t>(i), 0,
                                          password.isEmpty() ? nullptr : pw.constData()));
        if (!f) {
            if (error) *error = zip_error_text(zip_get_error(z.get()));
            return false;
        }
        zip_int64_t n;
        while ((n = zip_fread(f.get(), buf, sizeof buf)) > 0) {
        }
        if (n < 0) {
            if (error) *error = zip_error_text(zip_file_get_error(f.get()));
            return false;
        }
    }
    return true;
}

}  // namespace zeter::zipdetail

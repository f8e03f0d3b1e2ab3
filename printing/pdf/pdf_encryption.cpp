/*
 * Encrypts or decrypts a PDF in place through protect_pdf, after settling the strength and the
 * owner password from the arguments and the program parameters. On failure encrypt_pdf_file turns
 * the result code into a message box when messages are wanted, and it returns the code either way.
 * No state is kept here between calls; the parameters are looked up again when a call needs them.
 */
#include "printing/pdf/pdf_encryption.h"

#include "core/crypto/scramble_text.h"
#include "core/pdf/pdf_protect.h"
#include "core/settings/program_parameters.h"
#include "core/ui/messages.h"

#include <QFile>
#include <QVariant>

namespace zeter {

namespace {

bool parameter_is_true(const char* name) {
    // Starts as false, so a parameter the call leaves untouched counts as false. So does text
    // outside the list below, while " da " is trimmed and raised to "DA" and counts as true.
    QVariant value = false;
    get_program_parameter(QString::fromLatin1(name), value);
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    const QString text = value.toString().trimmed().toUpper();
    return text == QLatin1String("1") || text == QLatin1String("TRUE") || text == QLatin1String("T") ||
           text == QLatin1String("DA") || text == QLatin1String("D") || text == QLatin1String("Y") ||
           text == QLatin1String("-1");
}

bool starts_as_pdf(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return true;  // not ours to judge: the copy step reports it
    // The marker may stand anywhere in the first 1024 bytes, so a file with other bytes before it
    // still counts as a PDF.
    return f.read(1024).contains("%PDF-");
}

}  // namespace

int pdf_encryption_level(int level) {
    if (level == pdf_aes_128 || level == pdf_aes_256) return level;
    // RC4 is broken; a request for it gets the weakest strength that is not.
    if (level == pdf_rc4_128) return pdf_aes_128;
    return parameter_is_true(kPdfAes256Parameter) ? pdf_aes_256 : pdf_aes_128;
}

QString pdf_owner_password(const QString& user_password, const QString& owner_password) {
    // User "a" with owner "b" gives "b". User "a" with owner "a" or none goes on to the parameter,
    // and ends as "a" when that is empty. Without a user password the owner is returned as given,
    // even empty.
    if (user_password.isEmpty() || (!owner_password.isEmpty() && owner_password != user_password))
        return owner_password;
    const QString stored = program_parameter_text(QString::fromLatin1(kPdfOwnerPasswordParameter));
    const QString owner = stored.isEmpty() ? QString() : unscramble_text(stored, false);
    return owner.isEmpty() ? user_password : owner;
}

QString pdf_encryption_message(int result, bool not_a_pdf) {
    const QString head = QStringLiteral("Kriptiranje PDF datoteke ni uspelo!\r\n\r\n");
    switch (result) {
    case protect_done: return {};
    case protect_copy_failed: return head + QStringLiteral("Neuspešno kreiranje TMP datoteke.");
    case protect_wrong_state: return head + QStringLiteral("Datoteka je že kriptirana.");
    case protect_unsupported_method: return head + QStringLiteral("Nepodprt kriptirni algoritem.");
    case protect_work_failed:
        return head + (not_a_pdf ? QStringLiteral("Datoteka ni PDF dokument.")
                                 : QStringLiteral("Ne morem kriptirati podpisanega dokumenta."));
    case protect_write_back_failed: return head + QStringLiteral("Napaka pri shranjevanju PDF datoteke.");
    default: return QStringLiteral("Kriptiranje PDF datoteke ni bilo uspešno.");
    }
}

int encrypt_pdf_file(const QString& file, const QString& user_password, const QString& owner_password,
                     bool messages, int level, bool decrypt) {
    const int algorithm = pdf_encryption_level(level);
    const QString owner = pdf_owner_password(user_password, owner_password);
    const int result = protect_pdf(file, algorithm, user_password, owner, decrypt);
    if (!messages || result == protect_done) return result;
    // The file is looked at again only for protect_work_failed, the one code whose text depends on
    // whether it is a PDF.
    const QString text = pdf_encryption_message(result, result == protect_work_failed && !starts_as_pdf(file));
    switch (result) {
    case protect_wrong_state:
    case protect_unsupported_method: show_warning(text); break;
    case protect_copy_failed:
    case protect_work_failed:
    case protect_write_back_failed: show_error(text); break;
    default: show_info(text); break;
    }
    return result;
}

}  // namespace zeter

/*
 * Builds the surroundings in which a mail can really be sent to a server on the same machine.
 * SetUp installs the cipher key, fills the company state and issues a certificate from an
 * authority the settings name as trusted. A test then starts a server and passes its port to
 * configure, which stores the account. The password is stored enciphered, so the key must be in
 * the settings first.
 */
#include "mail_fixture.h"

#include "mail/settings/mail_settings.h"

#include "core/settings/settings.h"

#include <QFile>

namespace zeter::test {

// A test that swaps in fresh settings must call this again before it enciphers or deciphers a mail
// secret.
void install_test_aes_key() {
    for (const auto& [name, value] : {std::pair{"aes_default_key_256_a", "zi1R+hH/WbxrslpnuHb+UN"},
                                      std::pair{"aes_default_key_256_b", "x2FAA0ZlIfcMTshk2AEn3"},
                                      std::pair{"aes_default_iv_256", "x/JoU9qzB4/N5WDF1/StmC"}})
        write_setting("Gesla", QString::fromLatin1(name), QString::fromLatin1(value), RegistryRoot::Default, true);
}

void MailFixture::SetUp() {
    install_test_aes_key();
    reset_company_state();
    TPodatkiPodjetja& cc = current_company();
    cc.user = "JANEZ";
    cc.user_id = 3;
    cc.izbrano_podjetje = 7;
    cc.ime_programa = "FAKT";
    cc.izbran_menu = "0405";
    cc.direktorij = files_.path() + '/';
    ca_ = std::make_unique<TestCertificateAuthority>(files_.path());
    certificate_ = ca_->issue_server("smtp", {"localhost", "127.0.0.1"});
    write_setting(QString(), "EPOSTA_CA_DATOTEKA", ca_->ca_file());
    write_setting(QString(), "EPOSTA_CAS_CAKANJA", 10);
}

void MailFixture::TearDown() { reset_company_state(); }

void MailFixture::configure(int port, int encryption, bool authentication, int kind, const QString& user,
                            const QString& password) {
    write_setting("Uporabniki", "HOST_SMTP", "localhost");
    write_setting("Uporabniki", "PORT_SMTP", port);
    write_setting("Uporabniki", "NASLOV_SMTP", "posiljatelj@example.com");
    write_setting("Uporabniki", "SSL_SMTP", encryption);
    write_setting("Uporabniki", "AUTHENTICATION_SMTP", authentication ? 1 : 0);
    write_setting("Uporabniki", "AUTH_TYPE_SMTP", kind);
    write_setting("Uporabniki", "USER_SMTP", user);
    write_setting("Uporabniki", "PASS_SMTP_NEW", encipher_mail_secret(password));
}

std::unique_ptr<LoopbackSmtpServer> MailFixture::server(SmtpServerOptions options) {
    // A certificate chosen by the test is kept, together with its key.
    if (options.certificate.isEmpty()) {
        options.certificate = certificate_.certificate;
        options.key = certificate_.key;
    }
    return std::make_unique<LoopbackSmtpServer>(options);
}

QString MailFixture::file(const QString& name, const QByteArray& data) const {
    const QString path = files_.filePath(name);
    QFile f(path);
    // A failed or short write marks the test as failed, but the path is still returned.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) ADD_FAILURE() << "cannot write " << name.toStdString();
    return path;
}

QStringList MailFixture::box_texts() { return ui_->take_message_texts(); }

QByteArray MailFixture::pdf_bytes() {
    QByteArray b("%PDF-1.4\r\n% not really a PDF\r\n");
    // Appended on its own, since a zero byte inside the literal would end it.
    b.append('\0');
    b.append("\r\n.\r\n..\r\nend\n");
    return b;
}

QByteArray MailFixture::binary_bytes() {
    QByteArray b;
    // 7919 is odd, so each run of 256 bytes holds every byte value once; the largest product,
    // 69999 * 7919, still fits an int.
    for (int i = 0; i < 70000; ++i) b.append(static_cast<char>((i * 7919) % 256));
    return b;
}

}  // namespace zeter::test

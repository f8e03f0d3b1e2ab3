// The main form's pieces of its creation and showing besides the company list: font,
// skin and position, the seller's branding and logo, a version change left pending by a
// previous run, and the logins of the shared passwords and the shared user base.
#include "admin/main_form.h"

#include "admin/batch_operations.h"
#include "admin/data_folder.h"
#include "admin/program_globals.h"
#include "admin/shared_password_mode.h"
#include "admin/start_logins.h"
#include "core/branding/seller_data.h"
#include "core/db/connection.h"
#include "core/paths/merko_ini.h"
#include "core/registration/registration_points.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/program_font.h"
#include "forms/base/form_position.h"
#include "forms/base/window_keyboard.h"
#include "forms/skin/skin_chooser.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

namespace zeter {

namespace {

constexpr qint64 kMaxLogoSize = 8 * 1024 * 1024;
constexpr qint64 kMaxPendingSize = 4096;

QString form_key() { return form_position_key(QStringLiteral("form_zeti_v2"), FormKind::Prazna); }

QRect work_area() {
    const QRect& area = work_areas().monitor_work_area;
    if (!area.isEmpty()) return area;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// A value of merko.ini's section PRODAJALEC, trimmed; a missing one gives the default
// (not written into the file: the seller is the installer's to set).
QString seller_value(const QString& key, const QString& default_value) {
    const QString value = read_ini_value(settings_ini_path(), key, QStringLiteral("PRODAJALEC")).trimmed();
    return value.isEmpty() ? default_value : value;
}

bool login_failed() {
    show_warning(QStringLiteral("Nimate pravic za instalacijo novih podjetij."));
    return false;
}

}  // namespace

void Tform_zeti_v2::apply_creation_settings() {
    // The form's font: the stored one, Arial by default (the Windows charset has no
    // counterpart in Qt's fonts).
    const QString family =
        read_setting(QString(), QStringLiteral("Font Name"), QStringLiteral("Arial"), true, RegistryRoot::CurrentUser)
            .toString();
    const QFont f = program_font(font(), family);
    setFont(f);
    // Every window takes the same font: message boxes, dialogs and the forms opened later.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::setFont(f);
    // Every window opened from here on takes the keyboard, so that Esc closes it and not this form.
    windows_take_keyboard();

    // The skin: the user's stored choice, else the program's style.
    TPodatkiPodjetja& cc = current_company();
    cc.dxKind.clear();
    apply_stored_skin();

    // Centred in height and a third from the left of the work area, unless the form's
    // position was saved.
    const QRect area = work_area();
    move(area.left() + (area.width() - width()) / 3, area.top() + (area.height() - height()) / 2);
    const QString key = form_key();
    if (!form_position_exists(key)) return;
    const SavedFormPosition saved = read_form_position(key);
    if (saved.Sirina <= 0 || saved.Visina <= 0) return;
    const QRect wanted(area.topLeft() + QPoint(saved.Levo, saved.Zgoraj), QSize(saved.Sirina, saved.Visina));
    const QRect placed = keep_inside_work_area(wanted, area, area.top());
    resize(placed.size().expandedTo(minimumSize()));
    move(placed.topLeft());
}

void Tform_zeti_v2::save_position() {
    FormGeometry now;
    now.pos = frameGeometry().topLeft() - work_area().topLeft();
    now.size = size();
    now.maximized = isMaximized();
    now.absolute_left = frameGeometry().left();
    const QString key = form_key();
    SavedFormPosition defaults;
    defaults.Levo = now.pos.x() + 1;  // a missing position counts as changed
    if (form_position_changed(now, read_form_position(key, {}, defaults), work_areas()))
        write_form_position(key, now, now);
}

void Tform_zeti_v2::show_seller_branding() {
    set_seller_data(seller_code_for_ini_name(seller_value(QStringLiteral("NAZIV"), QString())));
    set_caption();
}

void Tform_zeti_v2::load_seller_logo() {
    const QString logo = seller_value(QStringLiteral("Logo"), QStringLiteral("Logo.jpg"));
    set_seller_data(seller_code_for_ini_name(seller_value(QStringLiteral("Naziv"), QString())));
    TPodatkiPodjetja& cc = current_company();
    if (!cc.MsSplLogo.isEmpty() || seller_data().Sifra < 1 || logo.isEmpty()) return;
    // Only a picture of the program folder: the setting names a file, not a path.
    QFile f(QFileInfo(cc.exe_dir).absoluteFilePath() + u'/' + QFileInfo(logo).fileName());
    if (f.size() > kMaxLogoSize || !f.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = f.readAll();
    if (!QImage::fromData(bytes).isNull()) cc.MsSplLogo = bytes;
}

bool Tform_zeti_v2::run_pending_version_change() {
    const QString file = program_folder() + QStringLiteral("tempzagon.tmz");
    if (QFileInfo::exists(file)) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) MenjajVerzijoProgram = QString::fromLocal8Bit(f.read(kMaxPendingSize)).trimmed();
        f.close();
        QFile::remove(file);
        // A program of the program folder, named by its file name only.
        if (MenjajVerzijoProgram.contains(u'/') || MenjajVerzijoProgram.contains(u'\\') ||
            MenjajVerzijoProgram.startsWith(u'.')) {
            show_warning(QStringLiteral("Neveljavno ime programa za menjavo verzije: ") + MenjajVerzijoProgram);
            MenjajVerzijoProgram.clear();
        }
    }
    if (MenjajVerzijoProgram.isEmpty()) return true;
    exit_code_ = 1;
    if (!batch_operations().version_change) {
        show_warning(point_unavailable("batch.version_change"));
        return false;
    }
    if (batch_operations().version_change(MenjajVerzijoProgram.toUpper(), program_globals().arguments.value(2)))
        exit_code_ = 0;
    return false;
}

bool Tform_zeti_v2::run_start_logins() {
    TPodatkiPodjetja& cc = current_company();
    const QString conn = baza_firme_ && baza_firme_->connected() && ok_tabela_firme ? baza_firme_->name() : QString();
    auto on = [&](const char* name) { return !conn.isEmpty() && register_switch_on(QLatin1String(name), conn); };
    auto shared_password_login = [&] {
        cc.skupna_baza_uporabnikov = false;
        const StartLogins& logins = start_logins();
        if (!logins.shared_passwords_admin) {
            show_warning(point_unavailable("admin.shared_passwords_admin_login"));
            return login_failed();
        }
        if (!logins.shared_passwords_admin()) return login_failed();
        cc.user_id = 0;
        cc.user = read_setting(QString(), QStringLiteral("VERZIJE_USER"), QString(), false, RegistryRoot::CurrentUser)
                      .toString();
        set_caption();
        return true;
    };
    if (!cc.skupna_gesla_v3) cc.skupna_gesla_v3 = on("SKUPNA_GESLA_V3");
    if (cc.skupna_gesla_v3) {
        cc.skupna_gesla_uporabnikov = false;
        return shared_password_login();
    }
    if (!cc.skupna_gesla_uporabnikov) cc.skupna_gesla_uporabnikov = on("SKUPNA_GESLA_UPORABNIKOV");
    if (cc.skupna_gesla_uporabnikov) return shared_password_login();
    if (!cc.skupna_baza_uporabnikov) cc.skupna_baza_uporabnikov = on("SKUPNA_BAZA_UPORABNIKOV");
    if (!cc.skupna_baza_uporabnikov) return true;
    if (cc.user_id >= 0) {
        const StartLogins& logins = start_logins();
        if (!logins.group_admin) {
            show_warning(point_unavailable("admin.group_admin_login"));
            return login_failed();
        }
        QString user = cc.user;
        if (!logins.group_admin(user)) return login_failed();
        cc.user = user;
    }
    set_caption();
    return true;
}

}  // namespace zeter

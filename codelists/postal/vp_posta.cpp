/*
 * Shows and edits the postal codes of MXS_POSTA, refreshes them from a downloaded XML list and
 * turns typed text into "code name" text. A download goes from postal_list_url into a private
 * temporary folder, from there through import_postal_file into the table, and an open grid is then
 * reloaded. Typed text is resolved either straight by query in lookup_postal_code or by the user
 * in a modal Tvf_posta, whose result is read back from the table. The addresses are built from the
 * Posta section of the settings.
 */
#include "codelists/postal/vp_posta.h"

#include "codelists/postal/postal_import.h"
#include "core/db/query.h"
#include "core/files/private_temp.h"
#include "core/lookups/code_list_registry.h"
#include "core/settings/settings.h"
#include "core/sql/open_helpers.h"
#include "core/system/open_with_program.h"
#include "core/ui/messages.h"
#include "forms/controls/vdb_edit.h"
#include "paramdialog/ekran/form_ekran.h"
#include "versions/download_form.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QUrlQuery>

namespace zeter {

namespace {

QString setting_text(const char* name, const QString& default_value = {}) {
    return read_setting(QStringLiteral("Posta"), QLatin1String(name), default_value).toString().trimmed();
}

// Empty text passes as well, so both callers test for emptiness themselves. Only the ASCII digits
// count as digits.
bool blanks_or_digits(const QString& t) {
    for (QChar c : t)
        if (!(c == u' ' || (c >= u'0' && c <= u'9'))) return false;
    return true;
}

// "code name" of the first row the query finds; empty when none.
QString code_and_name(const QString& sql, const QStringList& params, int max_length) {
    std::unique_ptr<db::Query> q;
    // A query that cannot be opened and one that finds no row give the same empty text.
    if (!odpri_q_param(sql, q, params) || q->eof()) return {};
    // The cut comes after the joining, so it can reach into the name or even the code: "1000
    // Ljubljana" with max_length 8 gives "1000 Lju".
    return (q->field(QStringLiteral("SIFRA")).as_string().trimmed() + QLatin1Char(' ') +
            q->field(QStringLiteral("NAZIV")).as_string().trimmed())
        .left(max_length);
}

QString by_code(const QString& code, int max_length) {
    return code_and_name(QStringLiteral("SELECT * FROM MXS_POSTA WHERE SIFRA = :SIFRA"), {QStringLiteral("SIFRA"), code},
                         max_length);
}

// Returns the first column of the first row, empty when the query fails or finds nothing. The SQL
// has to name its only parameter V.
QString first_code(const QString& sql, const QString& value) {
    std::unique_ptr<db::Query> q;
    if (!odpri_q_param(sql, q, {QStringLiteral("V"), value}) || q->eof()) return {};
    return q->field(0).as_string().trimmed();
}

}  // namespace

Tvf_posta::Tvf_posta(QWidget* parent) : Tvf_n_sifrant(parent, kPostalTable, QStringLiteral("vf_posta")) {
    setWindowTitle(QString::fromUtf8("Poštne številke"));
    btnPrenos = new QPushButton(QStringLiteral("Prenos z interneta"), ResizePanel3);
    btnPrenos->setObjectName(QStringLiteral("btnPrenos"));
    // Without a focus policy a click on the button leaves the keyboard focus where it was.
    btnPrenos->setFocusPolicy(Qt::NoFocus);
    if (auto* buttons = qobject_cast<QHBoxLayout*>(ResizePanel3->layout())) buttons->insertWidget(0, btnPrenos);
    connect(btnPrenos, &QPushButton::clicked, this, [this] { btnPrenosClick(); });
    set_field_label(QStringLiteral("SIFRA"), QString::fromUtf8("Šifra"));
    set_field_label(QStringLiteral("NAZIV"), QStringLiteral("Naziv"));
    set_field_label(QStringLiteral("VELIKI_UPORABNIKI"), QStringLiteral("Veliki uporabniki"));
    for (const char* f : {"PROSTO_I1", "PROSTO_I2", "PROSTO_C1", "PROSTO_C2"}) set_field_visible(QLatin1String(f), false);
}

bool Tvf_posta::btnPrenosClick() {
    // The explanation and the chance to stop belong to a form on screen; a call on a form that is
    // not visible goes straight to the download. A dialog result of 2 ends the method before
    // anything is fetched.
    if (isVisible()) {
        paramdialog::TForm_ekran d(this, QString::fromUtf8("Prenos seznama poštnih številk"));
        d.dodaj_text(QString::fromUtf8("Naredil bom prenos seznama poštnih številk iz Merko strežnika."));
        d.dodaj_text(QStringLiteral("Postopek lahko traja nekaj minut."));
        d.dodaj_text(QString());
        d.dodaj_text(QString());
        d.add_button(QString::fromUtf8("Seznam poštnih številk [xml oblika]"), QString::fromUtf8("Pošta Slovenije"),
                     [](QObject*) { open_post_code_page(); });
        if (d.ShowModal() == 2) return false;
    }
    const QString folder = private_temp_folder();
    if (folder.isEmpty()) {
        show_error(QString::fromUtf8("Prenos XML datoteke NI uspel."));
        return false;
    }
    const QString file_name = QDir(folder).filePath(QStringLiteral("PostneSt.xml"));
    // A file left from an earlier run has to go first, or the existence test after the download
    // could take it for the new list.
    QFile::remove(file_name);
    if (!versions::download_url_with_progress(postal_list_url(), file_name, QStringLiteral("XML datoteka"), file_name,
                                              QString::fromUtf8("Prenos seznama poštnih številk"), false)) {
        QFile::remove(file_name);
        show_error(QString::fromUtf8("Prenos XML datoteke NI uspel."));
        return false;
    }
    if (!QFile::exists(file_name)) return false;
    const bool ok = import_postal_file(file_name);
    QFile::remove(file_name);
    // The grid is reloaded whatever the import returned; `ok` is passed on only after the
    // temporary file is gone and the focus is back in the grid.
    if (table_open()) OsveziSifrant(true);
    if (isVisible()) grid_dat->setFocus();
    return ok;
}

Tvf_posta_vnos::Tvf_posta_vnos(QWidget* parent) : Tvf_n_sifrant_vnos(parent) {
    setObjectName(QStringLiteral("vf_posta_vnos"));
    setWindowTitle(QString::fromUtf8("Vnos poštne številke"));
    auto* grid = new QGridLayout(ResizePanel1);
    int row = 0;
    // Puts a label and its edit on the next grid row and binds the edit to the field. A max_length
    // of 0 sets no limit, as for the two PROSTO_I fields.
    const auto add = [&](const QString& caption, const char* name, const char* field, int max_length) {
        auto* e = new TVDBEdit(ResizePanel1);
        e->setObjectName(QLatin1String(name));
        e->setDataField(QLatin1String(field));
        if (max_length > 0) e->setMaxLength(max_length);
        auto* label = new QLabel(caption, ResizePanel1);
        // The first three characters of the edit's name are replaced: "db_sifra" gets the label
        // "l_sifra".
        label->setObjectName(QStringLiteral("l_") + QLatin1String(name).mid(3));
        grid->addWidget(label, row, 0);
        grid->addWidget(e, row++, 1);
        return e;
    };
    db_sifra = add(QString::fromUtf8("Šifra/poštna št."), "db_sifra", "SIFRA", 10);
    db_naziv = add(QStringLiteral("Naziv"), "db_naziv", "NAZIV", 40);
    db_veliki = add(QString::fromUtf8("Večji uporabnik"), "db_veliki", "VELIKI_UPORABNIKI", 40);
    add(QStringLiteral("l_prosto_c1"), "db_prosto_c1", "PROSTO_C1", 80);
    add(QStringLiteral("l_prosto_c2"), "db_prosto_c2", "PROSTO_C2", 80);
    add(QStringLiteral("l_prosto_i1"), "db_prosto_i1", "PROSTO_I1", 0);
    add(QStringLiteral("l_prosto_i2"), "db_prosto_i2", "PROSTO_I2", 0);
    // `row` is now one past the last field, so this empty row takes the spare height and keeps the
    // fields at the top.
    grid->setRowStretch(row, 1);
}

void register_postal_codes() {
    // Makes repeated calls harmless: start-up registers the list and each opening of the chooser
    // asks for it again.
    if (code_list_registry().IndexOf(kPostalTable) >= 0) return;
    code_list_registry().dodaj(
        kPostalTable, {&Tvf_posta::staticMetaObject, [](QWidget* parent) -> QWidget* { return new Tvf_posta(parent); }},
        {&Tvf_posta_vnos::staticMetaObject, [](QWidget* parent) -> QWidget* { return new Tvf_posta_vnos(parent); }},
        QStringLiteral("SIFRA"), QStringLiteral("NAZIV"), u'C', 0, 10);
}

// Tries the text as a code first, then as the start of a name. "1000" is looked up by code; "ljub"
// skips that step, is matched as "LJUB" against the upper-cased names, and the hit with the lowest
// code wins.
QString lookup_postal_code(const QString& text, int max_length, bool) {
    QString result = text;
    QString name_text = text;
    if (!text.isEmpty() && text.size() <= 10 && blanks_or_digits(text)) {
        name_text = text.trimmed();
        const QString found = by_code(name_text, max_length);
        if (!found.isEmpty()) return found;
    }
    if (!text.isEmpty()) {
        const QString found = code_and_name(
            QStringLiteral("SELECT * FROM MXS_POSTA WHERE UPPER(NAZIV) STARTING WITH :NAZIV ORDER BY SIFRA"),
            {QStringLiteral("NAZIV"), name_text.toUpper()}, max_length);
        if (!found.isEmpty()) result = found;
    }
    return result;
}

// Opens the browse form near the typed text and returns what the user picks. `chosen` becomes true
// only when a picked code is also found in the table; otherwise the text comes back as it was.
QString choose_postal_code_with_flag(const QString& text, bool& chosen, int max_length) {
    chosen = false;
    QString result = text;
    register_postal_codes();
    Tvf_posta form;
    form.vrni_rezultat();
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) {
        if (!form.table_open()) form.open_table();
        QString digits;
        // Takes the leading digits and blanks, ten characters at the most: "1000 Ljubljana" yields
        // "1000 ", trimmed below to "1000".
        for (QChar c : trimmed) {
            if (!(c == u' ' || (c >= u'0' && c <= u'9')) || digits.size() >= 10) break;
            digits += c;
        }
        digits = digits.trimmed();
        form.set_index_field_names(QStringLiteral("SIFRA"));
        QString code;
        // With digits the form goes to the first code not below them, so "1001" lands on the next
        // existing code if it is missing itself. Without digits the name decides, in the same
        // not-below manner.
        if (!digits.isEmpty()) {
            code = first_code(QStringLiteral("SELECT FIRST 1 SIFRA FROM MXS_POSTA WHERE SIFRA >= :V ORDER BY SIFRA"),
                              digits);
        } else {
            code = first_code(
                QStringLiteral("SELECT FIRST 1 SIFRA FROM MXS_POSTA WHERE NAZIV >= :V ORDER BY NAZIV, SIFRA"), trimmed);
            // The code found by name stands in for typed digits, so that it too is remembered as
            // the last code below.
            if (!code.isEmpty()) digits = code;
        }
        if (!code.isEmpty()) form.locate_code(code);
        if (!digits.isEmpty() && digits.size() <= 10 && blanks_or_digits(digits))
            if (Trec_sifrant* d = find_code_list(kPostalTable)) d->zadnja_sifra_c = digits;
    }
    form.ShowModal();
    if (!form.rezultat.isEmpty()) {
        // The form hands back only a code; reading the row again gives the text the same shape and
        // cut as lookup_postal_code.
        const QString found = by_code(form.rezultat.trimmed(), max_length);
        if (!found.isEmpty()) {
            chosen = true;
            result = found;
        }
    }
    return result;
}

QString choose_postal_code(const QString& text, int max_length) {
    bool chosen = false;
    return choose_postal_code_with_flag(text, chosen, max_length);
}

QString post_code_page_url() {
    const QString host = setting_text("SpletnaStranGostitelj", QStringLiteral("www.posta.si"));
    const QString uid = setting_text("SpletnaStranUid");
    const QString key = setting_text("SpletnaStranKljuc");
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    if (key.isEmpty()) return url.toString();
    url.setPath(QStringLiteral("/CrxWebService/CrnService.aspx"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("Uid"), uid);
    q.addQueryItem(QStringLiteral("Key"), key);
    q.addQueryItem(QStringLiteral("Method"), QStringLiteral("PosteVse"));
    url.setQuery(q);
    return url.toString();
}

bool open_post_code_page() {
    const OpenResult r = open_with_program(post_code_page_url());
    if (!r.ok) show_error(QString::fromUtf8("Strani Pošte Slovenije ni mogoče odpreti."));
    return r.ok;
}

QString postal_list_url() {
    QString base = setting_text("Streznik");
    if (base.isEmpty()) return {};
    // The base may be set with or without its closing slash; the file path is appended to either
    // form.
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base + QStringLiteral("datoteke/PostneSt.xml");
}

}  // namespace zeter

// The table-code fields of the parameter dialog: the name of a code and the list choice
// on F1. The company register (ZAVIZ) is read through a private connection to the
// companies database, opened for one lookup and closed after it.
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/paths/database_names.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/ui/messages.h"
#include "paramdialog/ekran/code_pick_dialog.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/layout/ekran_layout.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace zeter::paramdialog {

namespace {

// The private connection of one lookup of the company register; none after the message
// when it does not open.
std::unique_ptr<db::Connection> open_register(const QObject* dialog) {
    auto c = std::make_unique<db::Connection>(
        QStringLiteral("DB2_%1").arg(reinterpret_cast<quintptr>(dialog), 0, 16));
    CompanyDatabaseRequest r;
    r.file_name = database_file_name(QStringLiteral("firme.fdb"), 0, 0);
    QString path = r.file_name;
    try {
        open_company_database(*c, r);
        path = c->definition().param(QStringLiteral("DATABASE"));
        c->open();
    } catch (const db::DbException&) {
        show_error(QStringLiteral("Povezava na bazo \"") + path + QStringLiteral("\" ni uspela!"));
        return nullptr;
    }
    return c;
}

bool names_valid(const TEkranEntry& e) {
    if (is_sql_table_name(e.ime_tabele) && is_sql_identifier(e.polje_sifra) && is_sql_identifier(e.polje_naziv))
        return true;
    show_error(QStringLiteral("Neveljavno ime tabele ali polja: ") + e.ime_tabele);
    return false;
}

// The connection of the entry's table: the company register through a private one
// (kept in own for as long as it is used); none after the message when it does not open.
std::optional<QString> table_connection(const QObject* dialog, const TEkranEntry& e,
                                        std::unique_ptr<db::Connection>& own) {
    if (e.ime_tabele != QLatin1String("ZAVIZ")) return e.ime_baze2;
    own = open_register(dialog);
    if (!own) return std::nullopt;
    return own->name();
}

// Runs the query on the entry's database; none when it cannot be read.
std::unique_ptr<db::Query> query_table(const QObject* dialog, const TEkranEntry& e, const QString& sql,
                                       std::unique_ptr<db::Connection>& own) {
    const std::optional<QString> connection = table_connection(dialog, e, own);
    if (!connection) return nullptr;
    std::unique_ptr<db::Query> q;
    if (!odpri_q(sql, q, *connection)) return nullptr;
    return q;
}

int code_of(const TEkranEntry& e) { return static_cast<QLineEdit*>(e.obj1)->text().trimmed().toInt(); }

}  // namespace

std::optional<QString> TForm_ekran::poisci_naziv(const TEkranEntry& e, int code) {
    if (!names_valid(e)) return std::nullopt;
    const QString sql = QStringLiteral("select %1, %2 from %3 where %1=%4")
                            .arg(e.polje_sifra, e.polje_naziv, e.ime_tabele, QString::number(code));
    std::unique_ptr<db::Connection> own;
    std::unique_ptr<db::Query> q = query_table(this, e, sql, own);
    if (!q) return std::nullopt;
    if (!q->is_empty()) return q->field(1).as_string();
    return code != 0 ? QStringLiteral("???") : FirmaNazivSifraNic;
}

void TForm_ekran::show_table_name(int ix) {
    TEkranEntry& e = model_.buf[ix];
    const std::optional<QString> name = poisci_naziv(e, code_of(e));
    if (!name) return;
    Firma_Naziv = *name;
    auto* label = static_cast<QLabel*>(e.lab2);
    // A name longer than its room (a register's name of 80 characters) is shortened, whole
    // in its tooltip; the room grows with a dialog laid out wider.
    int room = kNameLabelRoom;
    if (lahko_resize_ && label->parentWidget()) room = std::max(room, label->parentWidget()->width() - label->x() - 8);
    const QString shown = label->fontMetrics().elidedText(*name, Qt::ElideRight, room);
    label->setText(shown);
    label->setToolTip(shown != *name ? *name : QString());
    label->adjustSize();
}

bool TForm_ekran::choose_table_code(int ix) {
    TEkranEntry& e = model_.buf[ix];
    if (!names_valid(e)) return false;
    const bool companies = e.ime_seznam.toUpper().contains(QLatin1String("PODJET"));
    const QStringList headers = companies ? QStringList{QStringLiteral("Podjetje"), QStringLiteral("Naziv podjetja")}
                                          : QStringList{QString::fromUtf8("Šifra"), QStringLiteral("Naziv")};
    const QString sql = QStringLiteral("select %1, %2 from %3 order by %1").arg(e.polje_sifra, e.polje_naziv, e.ime_tabele);
    std::optional<int> chosen;
    if (const TableCodeChooser& chooser = table_code_chooser()) {
        std::unique_ptr<db::Connection> own;
        const std::optional<QString> connection = table_connection(this, e, own);
        if (!connection) return false;
        chosen = chooser(this, {e.ime_seznam, sql, *connection, e.polje_sifra, headers, code_of(e), true});
    } else {
        std::vector<CodeRow> rows;
        {
            std::unique_ptr<db::Connection> own;
            std::unique_ptr<db::Query> q = query_table(this, e, sql, own);
            if (!q) return false;
            for (q->first(); !q->eof(); q->next())
                rows.push_back({int(q->field(0).as_integer()), q->field(1).as_string()});
        }
        chosen = pick_code(this, e.ime_seznam, headers, rows, code_of(e));
    }
    if (!chosen) return false;
    static_cast<QLineEdit*>(e.obj1)->setText(QString::number(*chosen));
    show_table_name(ix);
    auto* label = static_cast<QLabel*>(e.lab2);
    label->resize(std::max(label->width(), width() - label->x() - 8), label->height());
    return true;
}

}  // namespace zeter::paramdialog

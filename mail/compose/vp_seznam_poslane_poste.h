#pragma once
// Tvf_seznam_poslane_poste ("Seznam poslane pošte"): the mail the mail service recorded in
// LOGDAT (OPRAVILO "007"), filtered, searched, shown row by row with its recipients,
// subject, attachments and text, printed, deleted up to a date, and the start of a new
// message or a reply. The administration program writes no LOGDAT rows, so its own mail
// is never listed.

#include "core/text/date_text.h"
#include "forms/newgen/vf_n_prazna_cel.h"

#include <QString>

#include <functional>
#include <memory>

class QAbstractItemView;
class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextBrowser;

namespace zeter {

namespace db {
class Connection;
}

namespace db {
class Query;
}
class DatasetTableModel;

// Splits the text part of OPIS2 (after " Opis:") into the text, CC and BCC.
void split_sent_mail_text(QString& text, QString& cc, QString& bcc);

// The parts of one LOGDAT row of sent mail as the list shows them.
struct SentMailDetails {
    QString priponke, zadeva, text, cc, bcc;
    bool html = false;  // the text holds "&nbsp;<br>": shown in the HTML viewer
};
// split_cc: the text is split into CC and BCC (the details); off, the whole rest after
// " Opis:" is the text (the printout).
SentMailDetails sent_mail_details(const QString& podopravilo, const QString& opis2, bool split_cc = true);

// The log code of a delete: "Brisanih: " + count, with " zap." while it stays in 20 characters.
QString sent_mail_delete_code(qint64 count);

class Tvf_seznam_poslane_poste : public Tvf_n_prazna_cel {
    Q_OBJECT

public:
    explicit Tvf_seznam_poslane_poste(QWidget* parent = nullptr);
    // Opened at once filtered to the menu and the recipient (empty: every one).
    Tvf_seznam_poslane_poste(const QString& meni, const QString& prejemnik, QWidget* parent = nullptr);
    ~Tvf_seznam_poslane_poste() override;

    QString f_meni, f_prejemnik, f_uporabnik, f_ime_programa, f_postaja, f_priponka;
    DateValue f_datum_od = 0, f_datum_do = 0;
    bool Opis2Viden = false;

    QAbstractItemView* grid_posta = nullptr;
    QLineEdit* db_prejemnik;
    QLineEdit* ed_cc;
    QLineEdit* ed_bcc;
    QLineEdit* ed_zadeva;
    QLineEdit* ed_priponke;
    QPlainTextEdit* m_vsebina;
    QTextBrowser* HtmlView;
    QLabel* laIsci;
    QLineEdit* isci;

    QAction* actNovaPosta = nullptr;
    QAction* actOdgovori = nullptr;
    QAction* actTiskaj = nullptr;
    QAction* actBrisanje = nullptr;
    QAction* actIzhod = nullptr;
    QAction* actIsci = nullptr;
    QAction* actFilter = nullptr;
    QAction* actSprazniFilter = nullptr;

    void FormShow() override;
    void ObnoviFilter();
    // The rows listed now and the current one (-1 none).
    int row_count() const;
    int current_row() const;
    void set_current_row(int row);
    db::Query* dataset() const { return fposta_.get(); }

    void actNovaPostaExecute();
    void actOdgovoriExecute();
    void actTiskajExecute();
    void actBrisanjeExecute();
    void actIsciExecute();
    void actFilterExecute();
    void actSprazniFilterExecute();
    // Orders by a column's field and sets up the search for it.
    void order_by(const QString& field, const QString& caption);
    // The search: the nearest row for the text on the current order.
    void search(const QString& text);

private:
    void vc_keyKey(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void show_details();
    void reopen(bool last_row);
    QString where_clause(QStringList& params, bool with_station_and_attachment) const;

    // False when the database has no LOGDAT: said once, nothing is queried.
    bool logdat_available();
    // The activity log: the default database's, else the chosen company's (see
    // set_sent_mail_company_source).
    void open_activity_log();

    bool logdat_ = false;
    bool logdat_told_ = false;
    std::unique_ptr<db::Connection> company_log_;  // the company's database, when the log is there
    QString log_connection_;                       // empty: the default connection
    QString log_database_;                         // the database looked in, for the warning
    std::unique_ptr<db::Query> fposta_;
    DatasetTableModel* model_ = nullptr;
    QString order_ = QStringLiteral("AUTO_ID");
};

// Shows the list modally, filtered to the menu and the recipient.
void show_sent_mail_list(const QString& meni, const QString& prejemnik);

// Where a program's default database holds no activity log (the administration's is the
// companies register), the list reads the log of the company this gives (0: none).
void set_sent_mail_company_source(std::function<int()> source);

}  // namespace zeter

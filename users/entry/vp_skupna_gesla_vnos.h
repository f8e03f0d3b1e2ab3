#pragma once
// Tvf_skupna_gesla_vnos: the entry of one right (one user, one company or all, one
// program): the menus, the notes with their special parameters, the SQL statement code
// and, for the invoicing program, the allowed printouts. For WYRN and CUQY the notes are
// edited as check boxes over the program's guidance. The form touches no rights table:
// the caller fills its fields, shows it and takes the values back when Izhod is 0.

#include "forms/newgen/vf_n_prazna.h"
#include "users/entry/parameter_editor.h"

#include <QString>
#include <QStringList>

#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace zeter {

class TVNumericEdit;

class Tvf_skupna_gesla_vnos : public Tvf_n_prazna {
    Q_OBJECT

public:
    explicit Tvf_skupna_gesla_vnos(QWidget* parent = nullptr);
    ~Tvf_skupna_gesla_vnos() override;

    // Set by the caller before showing.
    QString ImeUser;
    QString ImeProg;
    int Podjetje = 0;
    QString FirmaNaziv;
    bool NovSistem = false;
    QString Baza2;  // connection name of the company's program database
    bool OkBaza2 = false;
    QString DovoljeniIzpisi;
    int Izhod = -1;

    // Own state.
    bool Prvic = true;
    bool Preverjam = false;
    bool OkMxsSqlStavki = false;

    QScrollArea* ScrollBox1 = nullptr;
    QLineEdit* dbNaziv = nullptr;
    QLineEdit* dbPodjetje = nullptr;
    QLineEdit* dbProgram = nullptr;
    QPlainTextEdit* dbMenuji = nullptr;
    QLabel* laOpombe = nullptr;
    QPlainTextEdit* dbOpombe = nullptr;
    QLabel* laSqlStavek = nullptr;
    TVNumericEdit* dbSqlStavek = nullptr;
    QLabel* laSqlStavek2 = nullptr;
    QLabel* laNavodila = nullptr;
    QPlainTextEdit* mNavodila = nullptr;
    QScrollArea* sbNavodila = nullptr;
    QPushButton* btnFiltriraj = nullptr;
    QPushButton* btnPrikaziVse = nullptr;
    QPushButton* btnTiskaj = nullptr;
    QPushButton* btnIzpisi = nullptr;
    QPushButton* btnPotrdi = nullptr;
    QPushButton* btnPrekini = nullptr;

    // One row of the check-box editor with its widgets.
    struct Polje {
        QCheckBox* objekt = nullptr;
        QLineEdit* objekt2 = nullptr;
        QLabel* opis = nullptr;
    };
    std::vector<Polje> polja;
    int st_polj = -1;

    // The lines of the memos.
    QStringList menuji_lines() const;
    QStringList opombe_lines() const;
    void set_menuji_lines(const QStringList& lines);
    void set_opombe_lines(const QStringList& lines);
    int sql_stavek() const;
    void set_sql_stavek(int code);
    QStringList navodila_lines() const;
    // The editor's rows as they stand (ticks and values as the user left them).
    ParameterEditorModel editor_state() const;

    void FormCreate() override;
    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;

    void OpombeNavodila();
    void BuildParameterEditor();
    void FillPrintoutsHint();
    void btnPotrdiClick();
    void btnPrekiniClick();
    void btnFiltrirajClick();
    void btnPrikaziVseClick();
    void btnTiskajClick();
    void btnIzpisiClick();
    void dbSqlStavekExit();
    void vc_keyF1(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF9(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyEscape(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);

private:
    void clear_editor();
    void rebuild_notes_from_editor();
    QString statement_name(int code) const;

    ParameterEditorModel model_;
};

// The hint of the printouts button: "code - name" per listed printout of QO_IZPISI.
QString printouts_hint(const QString& allowed, const QString& connection_name);

}  // namespace zeter

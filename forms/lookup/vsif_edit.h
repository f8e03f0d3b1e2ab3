#pragma once
// TVSifEdit: the edit in which the user enters the code of a code-list record. Left, it
// shows "(" + code + ") " + name; while edited, the bare code. "*" clears it, F1 and the
// button at its right edge open the code list. Every lookup goes through the extension
// the code-list subsystem registers (sif_edit_extensions.h); without one the edit shows
// its value and "???" for a name. The code field (Ime_polje) is bound through a
// FieldLink: another row of the dataset is shown at once, and the extension writes a
// checked code with write_code.

#include "forms/binding/field_link.h"
#include "forms/interfaces/data_aware_control.h"
#include "forms/interfaces/described_control.h"
#include "forms/interfaces/key_hook_control.h"
#include "forms/lookup/sif_edit_extensions.h"

#include <QLineEdit>
#include <QMap>
#include <QVariant>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;

namespace zeter {

namespace db {
class Dataset;
}
namespace memdata {
class MemDataset;
}

// The lookup button: a left press gives the focus to FocusControl, a click (or Space,
// or F1 on the button) fires sif_click.
class TVSifButton : public QWidget {
    Q_OBJECT
public:
    explicit TVSifButton(QWidget* parent = nullptr);
    QWidget* FocusControl = nullptr;
    QToolButton* button() const { return FSifButton; }
    void click();

signals:
    void sif_click();  // OnSifClick

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* FSifButton;
};

class TVSifEdit : public QLineEdit, public DescribedControl, public KeyHookControl, public DataAwareControl {
    Q_OBJECT
    Q_PROPERTY(QString Ime_sifranta READ Ime_sifranta WRITE setIme_sifranta)
    Q_PROPERTY(QString Ime_polje READ Ime_polje WRITE setIme_polje)
    Q_PROPERTY(QString Ime_polje2 READ Ime_polje2 WRITE setIme_polje2)
    Q_PROPERTY(QString Filter MEMBER Filter)
    Q_PROPERTY(QString Ime_baze MEMBER Ime_baze)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)

public:
    explicit TVSifEdit(QWidget* parent = nullptr);
    ~TVSifEdit() override;

    // Stores the class every edit made afterwards creates its extension with; a later
    // registration overrides it, an empty one clears it.
    static void RegisterExtensions(TSifrantEditExtensionsClass extensions_class);
    static bool extensions_registered();
    TSifrantEditExtensionsBase* extensions() const { return FExtensions.get(); }

    const QString& Ime_sifranta() const { return FIme_sifranta; }
    void setIme_sifranta(const QString& name) { FIme_sifranta = name; }
    const QString& Ime_polje() const { return link_.field_name(); }
    void setIme_polje(const QString& name) { link_.set_field_name(name); }
    const QString& Ime_polje2() const { return FIme_polje2; }
    void setIme_polje2(const QString& name) { FIme_polje2 = name; }

    // The dataset of the data source (the record the code is written into); not owned.
    db::Dataset* DataSource() const { return link_.dataset(); }
    void setDataSource(db::Dataset* dataset) {
        link_.set_dataset(dataset);
        web_link_.set_dataset(dataset);
    }
    bool has_data_source() const override { return link_.dataset() != nullptr; }
    db::Dataset* data_source_dataset() const override { return link_.dataset(); }
    FieldLink& link() { return link_; }
    bool ReadOnly() const { return link_.read_only(); }
    void setReadOnly(bool on);

    // Writes a code into the bound field Ime_polje (the dataset is put into edit mode);
    // nothing when no field is bound or it already holds the code. False, with the
    // error shown, when the field refuses it.
    bool write_code(const QVariant& code);

    // Form classes of the code list, as the extension holds them (none without one);
    // setting stores nothing.
    FormClass SifrantForma() const;
    FormClass SifrantVnosForma() const;
    FormClass nSifrantForma() const;
    FormClass nSifrantVnosForma() const;

    TVSifButton* button() const { return FButton; }
    QLabel* SIF_Label = nullptr;

    // Published options (see the code-list extension for what it reads).
    // Filter: an SQL condition on the code list written by the developer of the form; it
    // goes into statements as it stands, so it never holds what a user typed.
    QString Filter;
    QString Ime_baze;
    bool Izklopi_brisanje_zvezdica = false;
    bool Izklopi_izbira_vnosa = false;
    bool Samo_velike_crke = false;
    bool Prikazi_naziv = false;
    bool Pojdi_naprej_ni_sifre = false;
    bool PartnerjaPoisciNaInternetu = false;
    bool PrepovedSpremembe = false;
    bool Dovolim_nadartikel = false;
    bool UporabiMemTable = false;
    bool kso_vnos_partnerja = false;
    bool ProdajalnaPartnerja = false;
    bool IskanjeProdajalneBrezPartnerja = false;
    bool ProdajalnaIzbranaIzPartnerja = false;
    // The in-memory ("web") code list.
    QString WebDataSourceKljuc;
    QString WebSifrantNaziv = QStringLiteral("NAZIV");
    QString WebSifrantKljuc = QStringLiteral("SIFRA");
    bool WebDovoliVnosNovih = true, WebDovoliBrisanje = true, WebDovoliPopravljanje = true;
    bool WebAutoID = true;
    QString WebKoloneVisible = QStringLiteral("SIFRA;NAZIV;");
    memdata::MemDataset* WebDataSetSifrant = nullptr;  // not owned
    int WebDetailPageStran = -1;
    bool WebNePreverjajSprememb = false;

    // State read and written by the extension and the forms.
    QString Vnos;
    QString vnesena_sifra;
    QString stara_sifra;
    QVariant vrednost;
    QVariant vrednost2;
    bool sifra_obstaja = false;
    bool vrednost_nastavljena = false;
    bool ok_iz_sifedit = false;
    bool izbira_vnosa_sifra2 = false;
    bool FPartnerjaPoisciNaInternetu_preveri_sifro = false;
    bool UporabiPotrjeno = false;
    bool MultiSelect = false;
    QString StrMultiSelect;
    QString LociloMultiSelect = QStringLiteral(";");
    QMap<QString, double>* PrkpDic = nullptr;  // the caller's
    QString DataMatrixStr;

    // OnFind: the extension asks it about a typed code its list does not hold (sender:
    // this edit, result: the typed code); a handler that sets found hands back in result
    // the code to use instead.
    using TSifFindKey = std::function<void(QObject* sender, QString& result, bool& found)>;
    TSifFindKey OnFind;

    virtual void SifClick(QObject* sender);
    void Prikazi_opis(bool code_only);
    void DoExit();
    void Isci();
    void OdpriFormo(const QString& filter);
    bool Izbira_vnosa(QString& code);
    bool Izbira_vnosa2(QString& code, QString& code2, bool second_part);

    void vp_prazna_keydown_klic(QObject* sender, quint16& key, Qt::KeyboardModifiers shift) override;
    void prikazi_opis() override { Prikazi_opis(false); }

    // The search in the in-memory code list (WebDataSetSifrant, key WebSifrantKljuc).
    void IsciSifraString(const QString& text);
    void FiltrirajWebSifrantPoVsehPoljih(const QString& text);

signals:
    void exited();  // OnExit

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place_button();
    void write_web_key(const QVariant& value);
    void field_shown();
    void entry_changed();
    bool commit_entry();

    std::unique_ptr<TSifrantEditExtensionsBase> FExtensions;
    QString FIme_sifranta;
    QString FIme_polje2;
    TVSifButton* FButton = nullptr;
    FieldLink link_;
    FieldLink web_link_;  // WebDataSourceKljuc of the same dataset
    bool write_failed_ = false;
};

}  // namespace zeter

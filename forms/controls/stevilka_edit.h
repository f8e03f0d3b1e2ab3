#pragma once
// TStevilka: the edit box of a document number and year ("123.2026") or of a period
// ("3.2026"). The text is checked and normalised when the edit is left; the parts are
// kept in properties and, when a dataset is set, written into its two fields. Messages
// go through an extension that a higher library registers (the code lists); without one
// the edit still turns red and keeps the focus.

#include "forms/binding/field_link.h"

#include <QLineEdit>

#include <functional>
#include <memory>

namespace zeter {

class TStevilka;

class IStevilkaExtensions {
public:
    virtual ~IStevilkaExtensions();
    virtual void OnError(const QString& message, const QString& title) = 0;
};

using StevilkaExtensionsFactory = std::function<std::unique_ptr<IStevilkaExtensions>(TStevilka* instance)>;

class TStevilka : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString ime_stevilka MEMBER ime_stevilka)
    Q_PROPERTY(QString ime_leto MEMBER ime_leto)
    Q_PROPERTY(int mem_stevilka MEMBER mem_stevilka)
    Q_PROPERTY(int mem_leto MEMBER mem_leto)
    Q_PROPERTY(QString mem_stevilka_str MEMBER mem_stevilka_str)
    Q_PROPERTY(int dolzina_stevilke MEMBER dolzina_stevilke)
    Q_PROPERTY(QString znak_pred_stevilko MEMBER znak_pred_stevilko)
    Q_PROPERTY(bool dovoli_vnos_crk MEMBER dovoli_vnos_crk)
    Q_PROPERTY(bool String_polje_stevilka MEMBER String_polje_stevilka)
    Q_PROPERTY(bool StevilkaJeMesec MEMBER StevilkaJeMesec)
    Q_PROPERTY(bool ObvezenVnos MEMBER ObvezenVnos)
    Q_PROPERTY(bool LetoNiLeto MEMBER LetoNiLeto)
    Q_PROPERTY(bool dovoli_vnos_malih_crk MEMBER dovoli_vnos_malih_crk)
    Q_PROPERTY(bool ExitError READ ExitError)
    Q_PROPERTY(int PrivzetoLeto READ PrivzetoLeto WRITE setPrivzetoLeto)

public:
    explicit TStevilka(QWidget* parent = nullptr);
    ~TStevilka() override;

    // Edits created afterwards get an extension object each; an empty factory removes it.
    static void RegisterExtensions(StevilkaExtensionsFactory factory);
    static bool extensions_registered();

    void setDataSource(db::Dataset* dataset);
    db::Dataset* DataSource() const { return number_link_.dataset(); }

    int PrivzetoLeto() const { return privzeto_leto_; }
    // The first assignment after construction (the value stored with a form) is dropped.
    void setPrivzetoLeto(int year);
    bool ExitError() const { return exit_error_; }

    // The parts from the dataset's fields, shown as number "." year.
    void prikazi_opis();
    void nastavi_obdobje(int mesec, int leto);

    QString ime_stevilka;
    QString ime_leto;
    int mem_stevilka = 0;
    int mem_leto = 0;
    QString mem_stevilka_str;
    bool dovoli_vnos_crk = false;
    QString znak_pred_stevilko;
    int dolzina_stevilke = 0;
    bool String_polje_stevilka = false;
    bool StevilkaJeMesec = false;
    bool ObvezenVnos = false;
    bool LetoNiLeto = false;
    bool dovoli_vnos_malih_crk = false;

signals:
    void OnExit();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The exit check; false when the entry was refused.
    bool check_and_store();
    void report(const QString& message);
    void set_red(bool on);
    bool write_parts(const QVariant& number, int year);

    std::unique_ptr<IStevilkaExtensions> extensions_;
    FieldLink number_link_;
    FieldLink year_link_;
    int privzeto_leto_ = 0;
    bool in_creation_ = true;
    bool exit_error_ = false;
};

}  // namespace zeter

#pragma once
// TvMultiSif: the compound control of a multi-code field. The user picks codes of one
// code list as one code, a range (from - to) or a list of codes and ranges typed or
// chosen in the multi-select list; two buttons and Ctrl+1/2/3 switch between them.

#include "forms/lookup/vsif_edit.h"
#include "paramdialog/multisif/multi_sif_result.h"

#include <QStringList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace zeter {

struct Trec_sifrant;

class TvMultiSif : public QWidget {
    Q_OBJECT
public:
    // A code edit of the picker.
    class TVSifEditSize : public TVSifEdit {
    public:
        using TVSifEdit::TVSifEdit;
    };

    explicit TvMultiSif(QWidget* parent = nullptr);
    ~TvMultiSif() override;

    // Binds the picker to a code list; an unknown list shows an error and leaves it unbound.
    void Init(const QString& ime_sifrant, TvMultiSifTip tip, const QVariant& init_sif1, const QVariant& init_sif2,
              const QString& filter = {}, const QStringList& fields = {}, const QStringList& captions = {},
              const QStringList& bool_polja = {}, bool obvezno_nastevaj = false, const QString& ime_baze = {},
              const QString& init_vec = {}, const QString& filter_vec = {}, const QString& caption_vec = {});
    bool bound() const { return Frec_sifrant != nullptr; }

    TvMultiSifResult Res() const;

    TvMultiSifTip Tip() const { return FTip; }
    // Switches the mode; user switches also move the focus into the new mode's edit.
    void setTip(TvMultiSifTip tip, bool move_focus = false);

    void SetValue(const QVariant& sif);
    void SetValue2(const QVariant& sif2);
    void SetValueVec(const QString& sif_list);

    bool LahkoVec() const { return FLahkoVec; }
    void setLahkoVec(bool on);
    const QString& ImeBaze() const { return FImeBaze; }
    void setImeBaze(const QString& name);
    const QString& ImeSifrant() const { return FImeSifrant; }
    const QString& Filter() const { return FFilter; }
    const QString& FilterVec() const { return FFilterVec; }
    const QString& CaptionVec() const { return FCaptionVec; }
    // The empty code of the bound list: "" for character codes, else "0".
    QString empty_code() const;

    TVSifEditSize* Sif1() const { return FedSif1; }
    TVSifEditSize* Sif2() const { return FedSif2; }
    QLineEdit* Vec() const { return FedVec; }
    QToolButton* mode_button1() const { return Fbtn1; }
    QToolButton* mode_button2() const { return Fbtn2; }
    QToolButton* list_button() const { return FbtnVec; }
    QLabel* minus_label() const { return FlblMinus; }

    bool IzbiraVecPreverjamOperatorje = true;
    bool KontoSintetikaIzbiraAnalitiko = false;
    bool IzbiraVnosaEdenSifra2 = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mode_button_clicked(int button);
    void propose_range_end();
    void open_list();
    void put_code(TVSifEditSize* edit, const QVariant& value);
    void place(QWidget* w, int column, int span = 1);

    TvMultiSifTip FTip = mstOdDo;
    QGridLayout* grid_ = nullptr;
    TVSifEditSize* FedSif1 = nullptr;
    TVSifEditSize* FedSif2 = nullptr;
    QWidget* FrpVec = nullptr;
    QLineEdit* FedVec = nullptr;
    QToolButton* FbtnVec = nullptr;
    QLabel* FlblMinus = nullptr;
    QToolButton* Fbtn1 = nullptr;
    QToolButton* Fbtn2 = nullptr;
    const Trec_sifrant* Frec_sifrant = nullptr;
    QString FImeSifrant;
    QString FCaptionVec;
    QString FFilter;
    QString FFilterVec;
    QStringList FFields, FCaptions, FBoolPolja;
    bool FObveznoNastevaj = false;
    QString FImeBaze;
    bool FLahkoVec = true;
};

}  // namespace zeter

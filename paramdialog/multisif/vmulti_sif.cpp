/*
 * Lets the user pick one code, a range or a list of codes in a single row, and hands the choice
 * over as a TvMultiSifResult. FTip holds the current mode and setTip is where it changes,
 * re-laying the same widgets in a five-column grid; the buttons, the Ctrl keys and the value
 * setters all go through it. Init ties the picker to a code list and must succeed before the list
 * can be opened. Res reads just the edits that belong to the current mode.
 */
#include "paramdialog/multisif/vmulti_sif.h"

#include "core/lookups/code_list_registry.h"
#include "core/ui/messages.h"
#include "forms/base/control_kind.h"
#include "paramdialog/multisif/multi_select_hook.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace zeter {

namespace {

// Width of the narrow columns and of the "..." button.
constexpr int kNarrow = 15;
// Controls of the picker that form-wide routines (data-source binding) must leave alone.
constexpr int kInnerTag = -99;

QToolButton* make_button(QWidget* parent) {
    auto* b = new QToolButton(parent);
    // A click on the button leaves the focus in the edit; setTip then decides where it goes.
    b->setFocusPolicy(Qt::NoFocus);
    // Narrow, yet wide enough for its widest caption ("...", "1", "2") at its font.
    b->setText(QStringLiteral("..."));
    b->setFixedWidth(std::max(kNarrow, b->minimumSizeHint().width()));
    // The dots served for measuring; the caption is set with the mode, or by the constructor for
    // the list button.
    b->setText(QString());
    set_control_tag(b, kInnerTag);
    return b;
}

bool is_empty_code(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return true;
    const QString s = v.toString().trimmed();
    return s.isEmpty() || s == QLatin1String("0");
}

// Ctrl with a digit of the main keyboard or the keypad: the digit, else 0.
int ctrl_digit(const QKeyEvent* e) {
    // Tests the Ctrl bit alone, because keypad digits carry the same key codes with an extra
    // modifier.
    if (!(e->modifiers() & Qt::ControlModifier))
        return 0;
    switch (e->key()) {
        case Qt::Key_1: return 1;
        case Qt::Key_2: return 2;
        case Qt::Key_3: return 3;
        default: return 0;
    }
}

}  // namespace

TvMultiSif::TvMultiSif(QWidget* parent) : QWidget(parent) {
    resize(200, height());
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);

    FedSif1 = new TVSifEditSize(this);
    FedSif2 = new TVSifEditSize(this);
    FlblMinus = new QLabel(QStringLiteral("-"), this);
    FlblMinus->setAlignment(Qt::AlignCenter);
    FlblMinus->setFixedWidth(kNarrow);
    for (TVSifEditSize* e : {FedSif1, FedSif2}) {
        e->setTextMargins(0, 0, 0, 0);
        set_control_tag(e, kInnerTag);
        // The filter lets this widget see Ctrl with a digit before the edit handles the key.
        e->installEventFilter(this);
    }
    connect(FedSif1, &TVSifEdit::exited, this, &TvMultiSif::propose_range_end);

    Fbtn1 = make_button(this);
    Fbtn2 = make_button(this);
    connect(Fbtn1, &QToolButton::clicked, this, [this] { mode_button_clicked(1); });
    connect(Fbtn2, &QToolButton::clicked, this, [this] { mode_button_clicked(2); });

    FrpVec = new QWidget(this);
    auto* row = new QHBoxLayout(FrpVec);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    FedVec = new QLineEdit(FrpVec);
    set_control_tag(FedVec, kInnerTag);
    FedVec->installEventFilter(this);
    FbtnVec = make_button(FrpVec);
    FbtnVec->setText(QStringLiteral("..."));
    FbtnVec->setToolTip(QStringLiteral("Izbira iz seznama (F1)"));
    connect(FbtnVec, &QToolButton::clicked, this, &TvMultiSif::open_list);
    row->addWidget(FedVec, 1);
    row->addWidget(FbtnVec, 0, Qt::AlignVCenter);

    setTabOrder(FedSif1, FedSif2);
    setTabOrder(FedSif2, FedVec);
    setFocusProxy(FedSif1);

    // One common height keeps the row from jumping when the mode changes.
    const int h = FedSif1->sizeHint().height();
    for (QWidget* w : std::initializer_list<QWidget*>{FedSif2, FedVec, Fbtn1, Fbtn2, FbtnVec}) w->setFixedHeight(h);
    FedSif1->setFixedHeight(h);
    setFixedHeight(h);

    // The internal mode starts as range so that the switch to one code is not skipped.
    FTip = mstOdDo;
    setTip(mstEden);
}

TvMultiSif::~TvMultiSif() {
    // The inner edits lose focus while the base classes take them down: they must not
    // call back into a half-destroyed widget.
    for (QWidget* inner : std::initializer_list<QWidget*>{FedSif1, FedSif2, FedVec}) {
        inner->removeEventFilter(this);
        disconnect(inner, nullptr, this, nullptr);
    }
}

void TvMultiSif::place(QWidget* w, int column, int span) {
    // Taking the widget out first keeps it from being in the grid twice; show undoes the hiding
    // done by setTip.
    grid_->removeWidget(w);
    grid_->addWidget(w, 0, column, 1, span);
    w->show();
}

// Does nothing when the mode is already set or a list is not allowed, without telling the caller.
// Code that depends on the outcome must look at FTip, as Init does.
void TvMultiSif::setTip(TvMultiSifTip tip, bool move_focus) {
    if (tip == FTip || (tip == mstVec && !FLahkoVec))
        return;
    FTip = tip;
    // Everything is taken out first, then each mode puts back the parts it needs.
    for (QWidget* w : std::initializer_list<QWidget*>{FedSif1, FlblMinus, FedSif2, FrpVec, Fbtn1, Fbtn2}) {
        grid_->removeWidget(w);
        w->hide();
    }
    // A column with stretch 0 gets the narrow minimum width, the others share the rest. Columns 1
    // and 4 are narrow in each mode.
    const auto columns = [this](int s0, int s2, int s3) {
        const int stretch[5] = {s0, 0, s2, s3, 0};
        for (int c = 0; c < 5; ++c) {
            grid_->setColumnStretch(c, stretch[c]);
            grid_->setColumnMinimumWidth(c, stretch[c] ? 0 : kNarrow);
        }
    };
    const QString crlf2 = QStringLiteral("\r\n\r\n");
    if (tip == mstEden) {
        // Column 3 stays empty but takes half of the free width, so the edit is as wide as the
        // first edit of a range.
        columns(50, 0, 50);
        place(FedSif1, 0);
        place(Fbtn1, 1);
        place(Fbtn2, 2);
        Fbtn1->setText(QStringLiteral("2"));
        Fbtn1->setToolTip(QStringLiteral("Izbira od do (Ctrl-2)"));
        Fbtn2->setText(QStringLiteral("..."));
        Fbtn2->setToolTip(QStringLiteral("Izbira več (Ctrl-3)"));
        // Must follow place, which shows the button whether or not lists are allowed.
        Fbtn2->setVisible(FLahkoVec);
    } else if (tip == mstOdDo) {
        columns(50, 50, 0);
        place(FedSif1, 0);
        place(FlblMinus, 1);
        place(FedSif2, 2);
        place(Fbtn1, 3);
        place(Fbtn2, 4);
        Fbtn1->setText(QStringLiteral("1"));
        Fbtn1->setToolTip(QStringLiteral("Izbira enega (Ctrl-1)") + crlf2 + QStringLiteral("Vnos posamičnega podatka."));
        Fbtn2->setText(QStringLiteral("..."));
        Fbtn2->setToolTip(QStringLiteral("Izbira več (Ctrl-3)") + crlf2 +
                          QStringLiteral("Vnos selektivnega izbiranja podatkov iz šifranta."));
        Fbtn2->setVisible(FLahkoVec);
    } else {
        columns(50, 50, 0);
        // Spans columns 0 to 2, the room that the two edits and the dash take in range mode.
        place(FrpVec, 0, 3);
        place(Fbtn1, 3);
        place(Fbtn2, 4);
        Fbtn1->setText(QStringLiteral("1"));
        Fbtn1->setToolTip(QStringLiteral("Izbira enega (Ctrl-1)"));
        Fbtn2->setText(QStringLiteral("2"));
        Fbtn2->setToolTip(QStringLiteral("Izbira od do (Ctrl-2)"));
    }
    // The second value is offered for one code only, never while a range or a list is entered.
    FedSif1->izbira_vnosa_sifra2 = tip == mstEden && IzbiraVnosaEdenSifra2;
    setFocusProxy(tip == mstVec ? static_cast<QWidget*>(FedVec) : FedSif1);
    if (move_focus) {
        QWidget* target = tip == mstVec ? static_cast<QWidget*>(FedVec) : FedSif1;
        if (target->isEnabled())
            target->setFocus(Qt::OtherFocusReason);
    }
}

void TvMultiSif::mode_button_clicked(int button) {
    // Rows are the current mode in enum order, columns the button, and the entries must match the
    // captions set in setTip: in range mode button 1 reads "1" and leads to mstEden, button 2
    // reads "..." and leads to mstVec.
    static const TvMultiSifTip next[3][2] = {{mstOdDo, mstVec}, {mstEden, mstVec}, {mstEden, mstOdDo}};
    setTip(next[FTip][button - 1], true);
}

// Blank for character codes, "0" for others and also before Init; is_empty_code accepts both
// forms.
QString TvMultiSif::empty_code() const {
    return Frec_sifrant && Frec_sifrant->tip_sifre.toUpper() == u'C' ? QString() : QStringLiteral("0");
}

// Value and text are both set before DoExit, so the edit's exit handling works on the new code.
void TvMultiSif::put_code(TVSifEditSize* edit, const QVariant& value) {
    edit->vrednost = value;
    edit->setText(value.toString());
    edit->DoExit();
}

void TvMultiSif::Init(const QString& ime_sifrant, TvMultiSifTip tip, const QVariant& init_sif1,
                      const QVariant& init_sif2, const QString& filter, const QStringList& fields,
                      const QStringList& captions, const QStringList& bool_polja, bool obvezno_nastevaj,
                      const QString& ime_baze, const QString& init_vec, const QString& filter_vec,
                      const QString& caption_vec) {
    const Trec_sifrant* descriptor = find_code_list(ime_sifrant.toUpper());
    // An unknown list leaves the picker exactly as it was, since nothing has been changed yet.
    if (!descriptor) {
        show_error(QStringLiteral("Nepoznan sifrant \"") + ime_sifrant + QStringLiteral("\"!"));
        return;
    }
    FImeSifrant = ime_sifrant.toUpper();
    // The pointer is kept, not a copy, so the descriptor must stay in place while the picker uses
    // it.
    Frec_sifrant = descriptor;
    for (TVSifEditSize* e : {FedSif1, FedSif2}) {
        e->setIme_sifranta(ime_sifrant);
        e->Filter = filter;
        e->Ime_baze = ime_baze;
    }
    FImeBaze = ime_baze;
    FFilter = filter;
    // Without a filter of its own, the list uses the one for the edits.
    FFilterVec = filter_vec.isEmpty() ? filter : filter_vec;
    FCaptionVec = caption_vec;
    setTip(tip);
    // Asks FTip rather than the argument, because setTip refuses mstVec when lists are not
    // allowed; the codes then go into the edits of the mode that remains.
    if (FTip != mstVec) {
        put_code(FedSif1, init_sif1);
        put_code(FedSif2, FTip == mstOdDo ? init_sif2 : QVariant(empty_code()));
        FedVec->clear();
    } else {
        // Without a list text the list starts with the single initial code.
        FedVec->setText(init_vec.isEmpty() ? init_sif1.toString() : init_vec);
        put_code(FedSif1, empty_code());
        put_code(FedSif2, empty_code());
    }
    // Fields, captions and the third list are taken from the caller together or not at all;
    // without fields, the code and name columns are shown.
    if (!fields.isEmpty()) {
        FFields = fields;
        FCaptions = captions;
        FBoolPolja = bool_polja;
    } else {
        FFields = QStringList{descriptor->ime_sifra.isEmpty() ? QStringLiteral("SIFRA") : descriptor->ime_sifra,
                              descriptor->ime_naziv.isEmpty() ? QStringLiteral("NAZIV") : descriptor->ime_naziv};
        FCaptions = QStringList{QStringLiteral("Šifra"), QStringLiteral("Naziv")};
        FBoolPolja.clear();
    }
    FObveznoNastevaj = obvezno_nastevaj;
}

// The result is filled without parsing: KatereSifre stays empty until one of the result's own
// methods needs it. Before a successful Init the list name is empty and the codes count as
// integers.
TvMultiSifResult TvMultiSif::Res() const {
    TvMultiSifResult r;
    r.ImeSifra = Frec_sifrant ? Frec_sifrant->ime_sifra : QString();
    r.FImeSifrant = FImeSifrant;
    r.Tip = FTip;
    const auto second = [](const TVSifEditSize* e) { return e->vrednost2.toInt(); };
    // The first edit decides for both ends: without a second value there, Sifra12 and Sifra22 stay
    // 0.
    const bool has_second = FedSif1->vrednost2.isValid() && !FedSif1->vrednost2.isNull();
    if (FTip == mstEden) {
        r.Sifra1 = FedSif1->vrednost;
        if (has_second)
            r.Sifra12 = second(FedSif1);
    } else if (FTip == mstOdDo) {
        r.Sifra1 = FedSif1->vrednost;
        r.Sifra2 = FedSif2->vrednost;
        if (has_second) {
            r.Sifra12 = second(FedSif1);
            r.Sifra22 = second(FedSif2);
        }
    } else {
        r.Vec = FedVec->text();
        r.FObveznoNastevaj = FObveznoNastevaj;
    }
    if (Frec_sifrant) {
        r.FTipSifre = Frec_sifrant->tip_sifre.toUpper();
        r.FSifraJeString = r.FTipSifre == u'C';
    }
    return r;
}

void TvMultiSif::SetValue(const QVariant& sif) {
    setTip(mstEden);
    put_code(FedSif1, sif);
}

void TvMultiSif::SetValue2(const QVariant& sif2) {
    setTip(mstEden);
    put_code(FedSif2, sif2);
}

// Lists must be allowed for this to take effect; otherwise the mode stays and Res does not read
// the text.
void TvMultiSif::SetValueVec(const QString& sif_list) {
    setTip(mstVec);
    FedVec->setText(sif_list);
}

void TvMultiSif::setLahkoVec(bool on) {
    if (on == FLahkoVec)
        return;
    // Set before setTip, which reads it: switching lists off in list mode falls back to a range,
    // and the layout then hides the "..." button.
    FLahkoVec = on;
    if (FTip == mstVec)
        setTip(mstOdDo);
    else
        Fbtn2->setVisible(on);
}

void TvMultiSif::setImeBaze(const QString& name) {
    FImeBaze = name;
    FedSif1->Ime_baze = name;
    FedSif2->Ime_baze = name;
}

// Runs when the first edit is left. An end already entered is kept; an empty one takes the first
// code, so leaving 5 gives the range 5 to 5, which the SQL condition treats as one code.
void TvMultiSif::propose_range_end() {
    if (FTip != mstOdDo || !is_empty_code(FedSif2->vrednost) || is_empty_code(FedSif1->vrednost))
        return;
    put_code(FedSif2, FedSif1->vrednost);
}

void TvMultiSif::open_list() {
    if (!Frec_sifrant)
        return;
    MultiSelectRequest request;
    request.code_list = FImeSifrant;
    request.codes = FedVec->text();
    request.konto_sintetika_izbira_analitiko = KontoSintetikaIzbiraAnalitiko;
    request.caption = FCaptionVec;
    request.preverjam_operatorje = IzbiraVecPreverjamOperatorje;
    request.connection_name = FImeBaze;
    request.obvezno_nastevaj = FObveznoNastevaj;
    request.filter = FFilterVec;
    request.bool_polja = FBoolPolja;
    request.captions = FCaptions;
    request.fields = FFields;
    // Closing the list without confirming leaves the entered text as it was.
    if (const std::optional<QString> chosen = open_multi_select(request))
        FedVec->setText(*chosen);
}

// Returning true consumes the key, so the edit does not act on it as well.
bool TvMultiSif::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const int digit = ctrl_digit(key);
    if (watched == FedVec) {
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            // Goes through the button, so a disabled button also stops F1.
            FbtnVec->click();
            return true;
        }
        // Ctrl-3 is passed on to the edit, as the list is already open for entry.
        if (digit == 1 || digit == 2) {
            setTip(digit == 1 ? mstEden : mstOdDo, true);
            return true;
        }
    } else if ((watched == FedSif1 || watched == FedSif2) && digit > 0) {
        // Digits 1 to 3 match the enum values 0 to 2. Ctrl-3 is consumed even when lists are not
        // allowed and setTip changes nothing.
        setTip(static_cast<TvMultiSifTip>(digit - 1), true);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zeter

/*
 * Builds a formatted-text editor from a tool bar, a ruler and a text edit, and moves RTF between
 * it and a bound field or a plain string. A successful load leaves the document marked unmodified,
 * and that flag later decides whether DoExit has anything to write. Cursor, selection and format
 * changes lead to update_tool_bar, which copies the state of the text into the controls, while
 * using the controls applies formats to the text. Three flags break the loops this makes:
 * fupdating for signals of the controls, loading_ for changes made by a load, and writing_ for
 * reloads during a write.
 */
#include "forms/richtext/vdb_rich_edit.h"

#include "core/registration/registration_points.h"
#include "core/ui/messages.h"
#include "forms/richtext/rtf_reader.h"
#include "forms/richtext/rtf_writer.h"
#include "forms/richtext/ruler_geometry.h"
#include "forms/richtext/safe_text_document.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextList>
#include <QToolButton>
#include <QVBoxLayout>

namespace zeter {

namespace {

// A function-local static is built on first use, so code that runs during static initialisation
// can call this in any order.
TVDBRichEditExtensionsClass& extension_class() {
    static TVDBRichEditExtensionsClass c;
    return c;
}

// The initialiser is there for its side effect, the enrolment. The lambda reads extension_class()
// at the moment it is called, so a class registered later is seen too.
const bool g_rich_edit_extensions_enrolled =
    enrol_registration_point("rich_edit_extensions", [] { return bool(extension_class()); });

// Both strings are UTF-8 and are decoded in build_tool_bar. A checkable button has already toggled
// when `clicked` arrives, so the handlers read the new state from isChecked().
struct ButtonSpec {
    const char* hint;
    const char* glyph;  // shown as the button's text: the bitmaps are not ours
    bool checkable;
};

// In the order of the tool bar; the glyph letters stand for the original bitmaps.
constexpr std::array<ButtonSpec, 13> kButtons = {{
    {"Krepko", "K", true},
    {"Ležeče", "L", true},
    {"Podčrtano", "P", true},
    {"Prečrtano", "S", true},
    {"Poravnaj levo", "⇤", true},
    {"Na sredino", "↔", true},
    {"Poravnaj desno", "⇥", true},
    {"Označevanje", "•", true},
    {"Razveljavi", "↶", false},
    {"Barva pisave", "A", false},
    {"Shrani", "💾", false},
    {"Odpri", "📂", false},
    {"Hyperlink", "HL", true},
}};

// Left edges of the buttons: 13 pixels in, one every 23, 5 more after 4 and 7, 236
// from button 8 to 9, then 28, 28, 23, 23.
constexpr std::array<int, 13> kButtonLeft = {13, 36, 59, 82, 110, 133, 156, 184, 420, 448, 476, 499, 522};

// The ruler panel with its tick marks (the original's caption of tabs and bars).
class RulerPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The ticks stand 48 pixels apart, which is 36 points at 4/3 pixels a point, and start 48
    // pixels after the 4 pixel inset of the ruler line. A panel 200 wide gets them at 52, 100 and
    // 148; 196 is no longer below the limit.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Mid));
        for (int x = 4 + 48; x < width() - 4; x += 48)
            p.drawLine(x, 16, x, 20);
    }
};

// Works on a copy of the whole format, so font, size and colour survive. Each of the four styles
// is set explicitly, also when off.
QTextCharFormat with_styles(QTextCharFormat f, bool bold, bool italic, bool underline, bool strike) {
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(italic);
    f.setFontUnderline(underline);
    f.setFontStrikeOut(strike);
    return f;
}

}  // namespace

// ---- the edit area ----

TMyRichEdit::TMyRichEdit(QWidget* owner) : QTextEdit(owner) {
    (void)g_rich_edit_extensions_enrolled;
    // Null when the owner is not a TVDBRichEdit; pasting and leaving the edit area then skip the
    // editor.
    FVDBRichEditInstance = qobject_cast<TVDBRichEdit*>(owner);
    // The editor connects to this document's modificationChanged right after construction, so the
    // document has to be in place by then. Replacing it later would leave that connection on the
    // old one.
    setDocument(new SafeTextDocument(this));
    setAcceptRichText(true);
}

void TMyRichEdit::PreberiClipBoard() {
    if (FVDBRichEditInstance && FVDBRichEditInstance->extensions())
        FVDBRichEditInstance->extensions()->PreberiClipBoard();
}

// The keypad bit is masked out so that Ctrl alone compares equal; Ctrl+Shift+V does not match and
// goes to QTextEdit. The event ends here even without an extension, because the base class would
// run its own paste.
void TMyRichEdit::keyPressEvent(QKeyEvent* event) {
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_V && mods == Qt::ControlModifier) {
        PreberiClipBoard();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

// A popup such as the context menu also takes the focus, but the user has not left the text, so
// nothing is written then. After a refused write the document is still modified, and the next loss
// of focus tries again.
void TMyRichEdit::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    if (FVDBRichEditInstance && event->reason() != Qt::PopupFocusReason)
        FVDBRichEditInstance->DoExit();
}

// QTextEdit has a resource hook of its own beside the document's; this one answers nothing as
// well.
QVariant TMyRichEdit::loadResource(int, const QUrl&) { return {}; }

// ---- the editor ----

TVDBRichEditExtensionsClass TVDBRichEdit::RegisterExtensions(TVDBRichEditExtensionsClass c) {
    // Editors that already exist keep the extension they were built with, since the class is
    // called once, in the constructor.
    TVDBRichEditExtensionsClass previous = std::move(extension_class());
    extension_class() = std::move(c);
    return previous;
}

bool TVDBRichEdit::extensions_registered() { return bool(extension_class()); }

TVDBRichEdit::TVDBRichEdit(QWidget* parent) : QWidget(parent) {
    // FRichEdit is still null here, so the extension's constructor may keep the editor's pointer
    // but not use the edit area.
    if (extension_class())
        FExtensions = extension_class()(this);
    // getColor returns an invalid colour when the dialog is cancelled, which color_clicked takes
    // as no change.
    color_chooser_ = [](const QColor& initial, QWidget* p) {
        return QColorDialog::getColor(initial, p, QStringLiteral("Barva pisave"));
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The bar and the ruler come before the edit area because the signals connected below run
    // update_tool_bar, which uses the controls of both.
    build_tool_bar();
    build_ruler();
    FRichEdit = new TMyRichEdit(this);
    FRichEdit->setObjectName(QStringLiteral("FRichEdit"));
    FRichEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FRichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(FPanel[0]);
    layout->addWidget(FPanel[1]);
    layout->addWidget(FRichEdit, 1);
    connect(FRichEdit, &QTextEdit::cursorPositionChanged, this, &TVDBRichEdit::update_tool_bar);
    connect(FRichEdit, &QTextEdit::selectionChanged, this, &TVDBRichEdit::update_tool_bar);
    connect(FRichEdit, &QTextEdit::currentCharFormatChanged, this, &TVDBRichEdit::update_tool_bar);
    connect(FRichEdit->document(), &QTextDocument::modificationChanged, this, [this](bool changed) {
        // The signal comes when the flag flips, so the first change after a load or a write gets
        // through and the following ones do not come here. Without the loading_ test, merely
        // showing a row could put the dataset into edit mode.
        if (!changed || loading_ || !link_.dataset())
            return;
        // Typing puts the bound dataset into edit mode, so that a post takes the text.
        if (link_.has_field() && !link_.editing() && !link_.edit())
            show_error(link_.error());
        link_.modified();
    });
    connect(&link_, &FieldLink::data_changed, this, &TVDBRichEdit::field_shown);
    connect(&link_, &FieldLink::editing_changed, this, &TVDBRichEdit::editing_changed);
    // Gives the link the same write that a loss of focus uses, result included, so text typed in
    // an edit area that still has the focus can reach the field.
    link_.set_writer([this] { return DoExit(); });
}

TVDBRichEdit::~TVDBRichEdit() {
    // The writer captures `this`, so it is taken out of the link before the members are destroyed.
    link_.set_writer({});
    // The edit area outlives the link while the widget tears down.
    disconnect(FRichEdit->document(), nullptr, this, nullptr);
}

void TVDBRichEdit::build_tool_bar() {
    FPanel[0] = new QWidget(this);
    FPanel[0]->setObjectName(QStringLiteral("FPanel1"));
    FPanel[0]->setFixedHeight(23);
    FPanel[0]->setFocusPolicy(Qt::NoFocus);
    // The exclusive group keeps one of buttons 5 to 7 checked: checking one releases the others,
    // and clicking the checked one does not release it.
    alignment_group_ = new QButtonGroup(this);
    alignment_group_->setExclusive(true);
    for (int i = 0; i < 13; ++i) {
        auto* b = new QToolButton(FPanel[0]);
        const ButtonSpec& look = kButtons[static_cast<std::size_t>(i)];
        b->setObjectName(QStringLiteral("FSpeedButton%1").arg(i + 1));
        b->setToolTip(QString::fromUtf8(look.hint));
        b->setText(QString::fromUtf8(look.glyph));
        b->setCheckable(look.checkable);
        b->setAutoRaise(true);
        // A button that took the focus would make the edit area lose it, and each click would run
        // DoExit.
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(kButtonLeft[static_cast<std::size_t>(i)], 0, 23, 22);
        FSpeedButton[static_cast<std::size_t>(i)] = b;
        const int number = i + 1;
        if (number >= 5 && number <= 7)
            alignment_group_->addButton(b, number);
        connect(b, &QToolButton::clicked, this, [this, number] {
            if (fupdating)
                return;
            if (number <= 4)
                style_button_clicked(number);
            else if (number <= 7)
                alignment_clicked(number);
            else if (number == 8)
                bullets_clicked();
            else if (number == 9)
                FRichEdit->undo();
            else if (number == 10)
                color_clicked();
            else if (number == 11 && FExtensions)
                FExtensions->SaveText();
            else if (number == 12 && FExtensions)
                FExtensions->LoadText();
        });
    }
    // The first four buttons show their own effect: the letter of the bold button is bold, and so
    // on.
    QFont f = FSpeedButton[0]->font();
    f.setBold(true);
    FSpeedButton[0]->setFont(f);
    f = FSpeedButton[1]->font();
    f.setItalic(true);
    FSpeedButton[1]->setFont(f);
    f = FSpeedButton[2]->font();
    f.setUnderline(true);
    FSpeedButton[2]->setFont(f);
    f = FSpeedButton[3]->font();
    f.setStrikeOut(true);
    FSpeedButton[3]->setFont(f);

    // Places the font controls after button 8: 184 + 28 puts the list at 212, the size edit at 367
    // and the arrows at 407.
    const int font_left = kButtonLeft[7] + 28;
    FFontName = new QComboBox(FPanel[0]);
    FFontName->setObjectName(QStringLiteral("FFontName"));
    FFontName->setToolTip(QStringLiteral("Pisava"));
    FFontName->setFocusPolicy(Qt::NoFocus);
    FFontName->setGeometry(font_left, 1, 150, 21);
    // textActivated comes from the user's choice and not from setCurrentText, so update_tool_bar
    // does not set it off.
    connect(FFontName, &QComboBox::textActivated, this, &TVDBRichEdit::font_name_changed);

    FFontSize = new QLineEdit(FPanel[0]);
    FFontSize->setObjectName(QStringLiteral("FFontSize"));
    FFontSize->setToolTip(QStringLiteral("Velikost pisave"));
    FFontSize->setMaxLength(2);
    // The size needs the keyboard, so unlike the buttons this edit takes the focus on a click, and
    // the text is written back at that moment.
    FFontSize->setFocusPolicy(Qt::ClickFocus);
    FFontSize->setGeometry(font_left + 155, 1, 30, 21);
    // textChanged also comes from setText. The arrows below rely on that to apply their new size,
    // and update_tool_bar has to hold it off with fupdating.
    connect(FFontSize, &QLineEdit::textChanged, this, &TVDBRichEdit::font_size_changed);

    // The up-down control: two small arrows that step the size by one.
    FUpDown = new QWidget(FPanel[0]);
    FUpDown->setObjectName(QStringLiteral("FUpDown"));
    FUpDown->setGeometry(font_left + 155 + 40, 1, 15, 21);
    for (int step : {1, -1}) {
        auto* arrow = new QToolButton(FUpDown);
        arrow->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setGeometry(0, step > 0 ? 0 : 10, 15, 11);
        connect(arrow, &QToolButton::clicked, this, [this, step] {
            // An empty edit counts as 0, so either arrow then gives 1. At 99 the up arrow sets the
            // same text again, which signals nothing.
            const int size = qBound(1, FFontSize->text().toInt() + step, 99);
            FFontSize->setText(QString::number(size));
        });
    }
}

void TVDBRichEdit::build_ruler() {
    FPanel[1] = new RulerPanel(this);
    FPanel[1]->setObjectName(QStringLiteral("FPanel2"));
    FPanel[1]->setFixedHeight(23);
    FPanel[1]->installEventFilter(this);
    FRuler = new QFrame(FPanel[1]);
    FRuler->setObjectName(QStringLiteral("FRuler"));
    FRuler->setFrameShape(QFrame::HLine);
    FRuler->setFrameShadow(QFrame::Sunken);
    FRuler->setGeometry(4, 12, 100, 2);
    // Left indent, first-line indent, right indent.
    const char* texts[] = {"▲", "▼", "▲"};
    // The two indent markers that point up hang below the ruler line at y 12, the first-line
    // marker sits above it. The x given in the loop is provisional; place_markers sets the real
    // one.
    const int tops[] = {12, 2, 12};
    for (int i = 0; i < 3; ++i) {
        auto* m = new QLabel(QString::fromUtf8(texts[i]), FPanel[1]);
        m->setObjectName(QStringLiteral("FPuscica%1").arg(i + 1));
        QFont f = m->font();
        f.setPixelSize(9);
        m->setFont(f);
        m->adjustSize();
        m->move(2, tops[i]);
        m->installEventFilter(this);
        m->setCursor(Qt::SizeHorCursor);
        FPuscica[static_cast<std::size_t>(i)] = m;
    }
}

QToolButton* TVDBRichEdit::speed_button(int number) const {
    // Numbers count from 1, like the object names; the marker index below counts from 0.
    return number >= 1 && number <= 13 ? FSpeedButton[static_cast<std::size_t>(number - 1)] : nullptr;
}

QLabel* TVDBRichEdit::ruler_marker(int index) const {
    return index >= 0 && index < 3 ? FPuscica[static_cast<std::size_t>(index)] : nullptr;
}

QWidget* TVDBRichEdit::ruler_panel() const { return FPanel[1]; }

void TVDBRichEdit::set_color_chooser(ColorChooser chooser) { color_chooser_ = std::move(chooser); }

// ---- text in and out ----

QString TVDBRichEdit::rtf() const { return QString::fromLatin1(write_rtf(*FRichEdit->document())); }

bool TVDBRichEdit::set_rtf(const QString& text) {
    // Cleared first, so that load_error() speaks of the latest call.
    load_error_.clear();
    const QByteArray bytes = rtf_bytes_of_text(text);
    loading_ = true;
    if (!looks_like_rtf(bytes)) {
        FRichEdit->setPlainText(text);
    } else if (!read_rtf(bytes, *FRichEdit->document(), &load_error_)) {
        // The early return has to clear the flag too; left on, later typing would no longer reach
        // the dataset.
        loading_ = false;
        return false;
    }
    FRichEdit->document()->setModified(false);
    loading_ = false;
    FRichEdit->moveCursor(QTextCursor::Start);
    // moveCursor signals nothing when the cursor already stands at the start, so the tool bar is
    // refreshed explicitly.
    update_tool_bar();
    return true;
}

void TVDBRichEdit::load_text(const QString& text) {
    load_failed_ = !set_rtf(text);
    if (load_failed_) {
        // Empties the area so that the text of the row shown before does not stay under the new
        // one. With the document unmodified, DoExit returns early and the stored text is kept;
        // loading_ keeps the clearing itself from counting as an edit.
        loading_ = true;
        FRichEdit->clear();
        FRichEdit->document()->setModified(false);
        loading_ = false;
        show_error(load_error_);
    }
}

void TVDBRichEdit::prikazi_opis() {
    // Once a dataset is set, TextRTF is not consulted: a dataset without a field shows an empty
    // text.
    if (link_.dataset())
        load_text(link_.has_field() ? link_.field().as_string() : QString());
    else
        load_text(TextRTF);
    fill_font_list();
    update_tool_bar();
}

// The bound dataset shows another row, a cancelled edit or a posted one.
void TVDBRichEdit::field_shown() {
    // A reload in the middle of DoExit's write would replace the document and send the cursor to
    // the start, so it is skipped.
    if (writing_ || !link_.dataset())
        return;
    load_text(link_.has_field() ? link_.field().as_string() : QString());
}

void TVDBRichEdit::editing_changed() {
    FRichEdit->setReadOnly(link_.read_only());
    // Read-only stops the user's typing but not format changes made by code, so the buttons have
    // to be disabled as well.
    FPanel[0]->setEnabled(!link_.read_only());
}

bool TVDBRichEdit::DoExit() {
    if (!FRichEdit->document()->isModified())
        return true;  // an unchanged (or unreadable) text stays as it was stored
    const QString text = rtf();
    if (link_.dataset()) {
        // Set around the write alone, so that a data_changed signal it causes does not come back
        // as a load.
        writing_ = true;
        const bool ok = link_.write_value(text);
        writing_ = false;
        if (!ok) {
            show_error(link_.error());
            return false;  // the edit stays modified: nothing typed is lost
        }
    } else {
        TextRTF = text;
    }
    // Cleared before the signal goes out: a slot that ends up in DoExit again finds nothing to
    // write.
    FRichEdit->document()->setModified(false);
    load_failed_ = false;
    emit rtf_changed(text);
    return true;
}

QString TVDBRichEdit::Text() const { return FRichEdit->toPlainText(); }

void TVDBRichEdit::setText(const QString& text) { FRichEdit->setPlainText(text); }

QString TVDBRichEdit::FontName() const { return FFontName->currentText(); }

void TVDBRichEdit::setFontName(const QString& name) {
    // The match ignores case, and an unknown name changes nothing. The list is filled by
    // prikazi_opis, so before its first run no name is found. A match sets both the widget's font
    // and, through font_name_changed, the format at the cursor or selection.
    const int i = FFontName->findText(name, Qt::MatchFixedString);
    if (i < 0)
        return;
    FFontName->setCurrentIndex(i);
    QFont f = FRichEdit->font();
    f.setFamily(FFontName->itemText(i));
    FRichEdit->setFont(f);
    font_name_changed(FFontName->itemText(i));
}

// The setter gives both bars the same policy, so reading one is enough.
Qt::ScrollBarPolicy TVDBRichEdit::ScrollBars() const { return FRichEdit->verticalScrollBarPolicy(); }

void TVDBRichEdit::setScrollBars(Qt::ScrollBarPolicy policy) {
    FRichEdit->setHorizontalScrollBarPolicy(policy);
    FRichEdit->setVerticalScrollBarPolicy(policy);
}

bool TVDBRichEdit::WordWrap() const { return FRichEdit->lineWrapMode() != QTextEdit::NoWrap; }

void TVDBRichEdit::setWordWrap(bool on) { FRichEdit->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap); }

// The screen's fonts, each once however often the text is shown.
void TVDBRichEdit::fill_font_list() {
    const QSignalBlocker block(FFontName);
    QStringList names;
    for (int i = 0; i < FFontName->count(); ++i)
        names << FFontName->itemText(i);
    for (const QString& family : QFontDatabase::families())
        if (!names.contains(family))
            names << family;
    names.sort(Qt::CaseInsensitive);
    // clear() drops the selected entry as well, so it is remembered by name and chosen again in
    // the refilled list.
    const QString current = FFontName->currentText();
    FFontName->clear();
    FFontName->addItems(names);
    FFontName->setCurrentText(current);
}

// ---- the tool bar ----

void TVDBRichEdit::update_tool_bar() {
    if (!FRichEdit)
        return;
    // From here on the controls follow the text and must not answer back. Without the flag,
    // setText on the size edit would merge the shown size into the text each time the cursor
    // moved.
    fupdating = true;
    place_markers();
    const QTextCharFormat f = FRichEdit->currentCharFormat();
    // Weights from DemiBold up count as bold, not just Bold itself.
    FSpeedButton[0]->setChecked(f.fontWeight() >= QFont::DemiBold);
    FSpeedButton[1]->setChecked(f.fontItalic());
    FSpeedButton[2]->setChecked(f.fontUnderline());
    FSpeedButton[3]->setChecked(f.fontStrikeOut());
    FSpeedButton[7]->setChecked(FRichEdit->textCursor().currentList() != nullptr);
    const QFont font = f.font();
    // A format without a point size gives 0, and the document's default font steps in. That one
    // reports -1 when it was set in pixels, and the edit is then left empty. Fractions are rounded
    // for display: 10.5 shows as 11.
    const qreal points = f.fontPointSize() > 0 ? f.fontPointSize() : FRichEdit->document()->defaultFont().pointSizeF();
    FFontSize->setText(points > 0 ? QString::number(qRound(points)) : QString());
    const QStringList families = f.fontFamilies().toStringList();
    FFontName->setCurrentText(families.isEmpty() ? FRichEdit->document()->defaultFont().family() : families.first());
    // Checking one button is enough, since the group releases the others. Whatever is not centred,
    // right or justified counts as left.
    const Qt::Alignment align = FRichEdit->alignment() & Qt::AlignHorizontal_Mask;
    if (align & Qt::AlignHCenter)
        FSpeedButton[5]->setChecked(true);
    else if (align & (Qt::AlignRight | Qt::AlignTrailing))
        FSpeedButton[6]->setChecked(true);
    else if (!(align & Qt::AlignJustify))
        FSpeedButton[4]->setChecked(true);
    fupdating = false;
}

void TVDBRichEdit::style_button_clicked(int number) {
    const bool down = FSpeedButton[static_cast<std::size_t>(number - 1)]->isChecked();
    // Without a selection the click shapes the text typed next, so the state of all four buttons
    // goes into the current format.
    if (!FRichEdit->textCursor().hasSelection()) {
        FRichEdit->setCurrentCharFormat(with_styles(FRichEdit->currentCharFormat(), FSpeedButton[0]->isChecked(),
                                                    FSpeedButton[1]->isChecked(), FSpeedButton[2]->isChecked(),
                                                    FSpeedButton[3]->isChecked()));
        return;
    }
    // With a selection the format carries only the clicked style. Merging it leaves the rest as it
    // was: a half italic selection made bold keeps its italic half.
    QTextCharFormat f;
    switch (number) {
    case 1:
        f.setFontWeight(down ? QFont::Bold : QFont::Normal);
        break;
    case 2:
        f.setFontItalic(down);
        break;
    case 3:
        f.setFontUnderline(down);
        break;
    default:
        f.setFontStrikeOut(down);
        break;
    }
    FRichEdit->mergeCurrentCharFormat(f);
}

void TVDBRichEdit::alignment_clicked(int number) {
    FRichEdit->setAlignment(number == 5 ? Qt::AlignLeft : number == 6 ? Qt::AlignHCenter : Qt::AlignRight);
}

void TVDBRichEdit::bullets_clicked() {
    QTextCursor c = FRichEdit->textCursor();
    // The edit block makes the whole change one undo step, however many paragraphs it touches.
    c.beginEditBlock();
    if (FSpeedButton[7]->isChecked()) {
        if (!c.currentList())
            c.createList(QTextListFormat::ListDisc);
    } else if (QTextList* list = c.currentList()) {
        QTextBlock block = c.block();
        // Stops at the first paragraph that belongs to another list or to none, or that begins
        // after the end of the selection.
        while (block.isValid() && block.textList() == list && block.position() <= c.selectionEnd()) {
            list->remove(block);
            // remove() hands the list's indent to the paragraph, so the format is read after it
            // and the indent set to 0; otherwise the text would stay shifted without its bullet.
            QTextBlockFormat bf = block.blockFormat();
            bf.setIndent(0);
            QTextCursor(block).setBlockFormat(bf);
            block = block.next();
        }
    }
    c.endEditBlock();
}

void TVDBRichEdit::color_clicked() {
    const QColor initial = FRichEdit->currentCharFormat().foreground().color();
    const QColor chosen = color_chooser_ ? color_chooser_(initial, this) : QColor();
    // Covers a cancelled dialog and an empty chooser alike.
    if (!chosen.isValid())
        return;
    QTextCharFormat f;
    f.setForeground(chosen);
    FRichEdit->mergeCurrentCharFormat(f);
}

void TVDBRichEdit::font_name_changed(const QString& name) {
    if (fupdating || name.isEmpty())
        return;
    QTextCharFormat f;
    f.setFontFamilies(QStringList{name});
    FRichEdit->mergeCurrentCharFormat(f);
}

void TVDBRichEdit::font_size_changed(const QString& text) {
    if (fupdating)
        return;
    bool ok = false;
    const int size = text.toInt(&ok);
    // An empty edit fails the conversion and a 0 is no usable size; both leave the text alone, so
    // the user can clear the edit and type a new size.
    if (!ok || size <= 0)
        return;
    QTextCharFormat f;
    f.setFontPointSize(size);
    FRichEdit->mergeCurrentCharFormat(f);
}

// ---- the ruler ----

void TVDBRichEdit::place_markers() {
    const ParagraphIndents indents = indents_of(FRichEdit->textCursor().blockFormat());
    const RulerMarkers m = marker_positions(indents, FPanel[1]->width());
    // Only x follows the indents; the heights stay as build_ruler set them.
    FPuscica[0]->move(m.left, FPuscica[0]->y());
    FPuscica[1]->move(m.first, FPuscica[1]->y());
    FPuscica[2]->move(m.right, FPuscica[2]->y());
}

void TVDBRichEdit::marker_dropped(QLabel* marker) {
    QTextCursor c = FRichEdit->textCursor();
    QTextBlockFormat bf = c.blockFormat();
    ParagraphIndents indents = indents_of(bf);
    const int width = FPanel[1]->width();
    // The first-line indent is settled first because the left one is relative to it. Moving the
    // first-line marker therefore recomputes both, which keeps the other lines in place: if they
    // stand at 30 points and the first line goes from 10 to 15, `left` goes from 20 to 15.
    if (marker == FPuscica[1])
        indents.first = first_indent_from_marker(marker->x() + fdragofs);
    if (marker == FPuscica[0] || marker == FPuscica[1])
        indents.left = left_indent_from_marker(FPuscica[0]->x() + fdragofs, indents.first);
    else
        indents.right = right_indent_from_marker(width, marker->x(), fdragofs);
    // Changes a copy of the paragraph's own format, so alignment and its other properties are
    // kept.
    set_indents(bf, indents);
    c.setBlockFormat(bf);
    FRichEdit->setTextCursor(c);
    // Places the markers from the stored indents, so they show what the paragraph now has and not
    // where the mouse let go.
    update_tool_bar();
}

bool TVDBRichEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FPanel[1] && event->type() == QEvent::Resize) {
        // The line keeps 4 pixels free at each end, so a panel 108 wide gets a line of 100; qMax
        // covers one narrower than 8. The markers follow because the right one depends on the
        // width. Returning false lets the panel handle the resize too.
        FRuler->setGeometry(4, 12, qMax(0, FPanel[1]->width() - 2 * 4), 2);
        place_markers();
        return false;
    }
    auto* marker = qobject_cast<QLabel*>(watched);
    if (!marker || std::find(FPuscica.begin(), FPuscica.end(), marker) == FPuscica.end())
        return QWidget::eventFilter(watched, event);
    // The event's position is relative to the label, which moves during the drag; in the panel's
    // coordinates it stays comparable.
    const auto mouse_x = [&](QEvent* e) {
        return marker->mapToParent(static_cast<QMouseEvent*>(e)->position().toPoint()).x();
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The marker's centre jumps to the pointer and follows it: a label 11 wide gives an offset
        // of 5, so a press at 100 puts its left edge at 95. marker_dropped adds the same offset to
        // get the centre back.
        fdragofs = marker->width() / 2;
        marker->move(mouse_x(event) - fdragofs, marker->y());
        fdragging = true;
        return true;
    case QEvent::MouseMove:
        if (fdragging)
            marker->move(mouse_x(event) - fdragofs, marker->y());
        return true;
    case QEvent::MouseButtonRelease:
        if (!fdragging)
            return true;
        fdragging = false;
        marker_dropped(marker);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

}  // namespace zeter

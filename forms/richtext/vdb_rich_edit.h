#pragma once
// TVDBRichEdit: the editor of formatted notes, a panel with a formatting tool bar, a
// ruler with draggable indent markers and the edit area. Its text is RTF, kept in
// `TextRTF` or in a field bound through a FieldLink; it is loaded by prikazi_opis (and
// whenever the bound dataset shows another row) and written back when the edit area
// loses the focus or the dataset posts.

#include "forms/binding/field_link.h"
#include "forms/interfaces/data_aware_control.h"
#include "forms/interfaces/described_control.h"
#include "forms/richtext/rich_edit_extensions.h"

#include <QTextEdit>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

namespace zeter {

class TVDBRichEdit;

// The edit area: a text edit over a document that fetches nothing; Ctrl+V goes to the
// editor's extension.
class TMyRichEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit TMyRichEdit(QWidget* owner);

    // The extension's paste of the owning editor, when there is one.
    void PreberiClipBoard();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QVariant loadResource(int type, const QUrl& name) override;

    TVDBRichEdit* FVDBRichEditInstance = nullptr;
};

class TVDBRichEdit : public QWidget, public DescribedControl, public DataAwareControl {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
public:
    explicit TVDBRichEdit(QWidget* parent = nullptr);
    ~TVDBRichEdit() override;

    // The one extension class of every editor created afterwards; empty removes it.
    // Returns the previous one.
    static TVDBRichEditExtensionsClass RegisterExtensions(TVDBRichEditExtensionsClass extension_class);
    static bool extensions_registered();

    // The RTF text when no field is bound.
    QString TextRTF;

    // The field that holds the RTF text; without a data source TextRTF is used.
    void setDataSource(db::Dataset* dataset) { link_.set_dataset(dataset); }
    db::Dataset* DataSource() const { return link_.dataset(); }
    QString DataField() const { return link_.field_name(); }
    void setDataField(const QString& name) { link_.set_field_name(name); }
    bool ReadOnly() const { return link_.read_only(); }
    void setReadOnly(bool on) { link_.set_read_only(on); }
    FieldLink& link() { return link_; }
    bool has_data_source() const override { return link_.dataset() != nullptr; }
    db::Dataset* data_source_dataset() const override { return link_.dataset(); }

    // Loads the bound field's text, or TextRTF without a data source (RTF, or plain text
    // when it is not RTF), into the edit area, fills the font list and brings the tool
    // bar into line. Unreadable RTF is shown as an error and left untouched: the edit
    // area stays empty and leaving it writes nothing back.
    void prikazi_opis() override;
    // Writes the edit area's content as RTF into the bound field (the dataset is put
    // into edit mode) or into TextRTF when it changed since loading. False, with the
    // error shown and the edit kept, when the field refuses it.
    bool DoExit();

    // The content as RTF now, and loading RTF directly (false, with the reason in
    // load_error(), when it cannot be read; the edit area then keeps its content).
    QString rtf() const;
    bool set_rtf(const QString& rtf);
    QString load_error() const { return load_error_; }

    TMyRichEdit* RichEdit() const { return FRichEdit; }
    QString Text() const;
    void setText(const QString& text);
    QString FontName() const;
    void setFontName(const QString& name);
    Qt::ScrollBarPolicy ScrollBars() const;
    void setScrollBars(Qt::ScrollBarPolicy policy);
    bool WordWrap() const;
    void setWordWrap(bool on);

    // Tool bar button 1 to 13, the font list, the size edit, a ruler marker (0 left
    // indent, 1 first line, 2 right indent) and the ruler panel.
    QToolButton* speed_button(int number) const;
    QComboBox* font_name_list() const { return FFontName; }
    QLineEdit* font_size_edit() const { return FFontSize; }
    QLabel* ruler_marker(int index) const;
    QWidget* ruler_panel() const;
    TVDBRichEditExtensionsBase* extensions() const { return FExtensions.get(); }

    // The colour dialog of button 10 (tests put a chooser of their own in place).
    using ColorChooser = std::function<QColor(const QColor& initial, QWidget* parent)>;
    void set_color_chooser(ColorChooser chooser);

signals:
    // DoExit wrote a changed text (into the bound field or TextRTF).
    void rtf_changed(const QString& rtf);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_tool_bar();
    void build_ruler();
    void update_tool_bar();
    void place_markers();
    void style_button_clicked(int number);
    void alignment_clicked(int number);
    void bullets_clicked();
    void color_clicked();
    void font_name_changed(const QString& name);
    void font_size_changed(const QString& text);
    void marker_dropped(QLabel* marker);
    void fill_font_list();
    void load_text(const QString& text);
    void field_shown();
    void editing_changed();

    std::unique_ptr<TVDBRichEditExtensionsBase> FExtensions;
    int fdragofs = 0;
    bool fdragging = false;
    bool fupdating = false;
    TMyRichEdit* FRichEdit = nullptr;
    std::array<QWidget*, 2> FPanel{};
    std::array<QToolButton*, 13> FSpeedButton{};
    QButtonGroup* alignment_group_ = nullptr;
    QComboBox* FFontName = nullptr;
    QLineEdit* FFontSize = nullptr;
    QWidget* FUpDown = nullptr;
    QFrame* FRuler = nullptr;
    std::array<QLabel*, 3> FPuscica{};
    ColorChooser color_chooser_;
    QString load_error_;
    bool load_failed_ = false;
    bool writing_ = false;
    bool loading_ = false;
    FieldLink link_;
};

}  // namespace zeter

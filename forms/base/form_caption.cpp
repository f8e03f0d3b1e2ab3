/*
 * Builds the caption mark of a menu code and puts a form's texts through translate_ui_text in
 * place, each widget's present text being the input.
 */
#include "forms/base/form_caption.h"

#include "core/ui/ui_text_hook.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace zeter {

QString menu_caption_mark(const QString& menu_code) {
    const QString code = menu_code.trimmed();
    if (code.isEmpty())
        return {};
    QString mark = QStringLiteral("  (");
    for (int i = 0; i < code.size(); ++i) {
        // A dot goes between characters but not after the last: "12" gives "  (1.2)" and "7" gives
        // "  (7)".
        mark += code.at(i);
        if (i + 1 < code.size())
            mark += QLatin1Char('.');
    }
    return mark + QLatin1Char(')');
}

QString caption_with_menu_mark(const QString& caption, const QString& menu_code) {
    const QString mark = menu_caption_mark(menu_code);
    // The contains test lets a form call this again on its own caption without the mark piling up.
    return mark.isEmpty() || caption.contains(mark) ? caption : caption + mark;
}

void translate_form_texts(QWidget* form) {
    if (!form)
        return;
    form->setWindowTitle(translate_ui_text(form->windowTitle(), 0));
    // findChildren searches recursively, so labels inside nested panels are reached too.
    for (QLabel* w : form->findChildren<QLabel*>())
        w->setText(translate_ui_text(w->text(), 0));
    for (QAbstractButton* w : form->findChildren<QAbstractButton*>())
        w->setText(translate_ui_text(w->text(), 0));
    for (QGroupBox* w : form->findChildren<QGroupBox*>())
        w->setTitle(translate_ui_text(w->title(), 0));
    for (QAction* a : form->findChildren<QAction*>())
        a->setText(translate_ui_text(a->text(), 0));
}

}  // namespace zeter

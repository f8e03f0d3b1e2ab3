/*
 * Shows modal boxes with fixed captions and Slovene button labels. The error and information boxes
 * share show_box, while ask_confirmation builds its own box because it needs two buttons and an
 * answer. Both pad the text first and then call widen, which measures the padded lines.
 */
#include "updater/message_boxes.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace upvane {
namespace {

// Trailing blanks alone do not widen a Qt box: give its text the width of the padded
// lines, so that none of them wraps.
void widen(QMessageBox& box) {
    // Qt's internal object name for the text label; if it is not found, the box keeps its normal
    // width.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    int widest = 0;
    for (const QString& line : box.text().split('\n'))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    // The 8 extra pixels are slack, and 800 is the cap: a widest line of 500 gives 508, one of 900
    // gives 800 and may wrap.
    label->setMinimumWidth(std::min(widest + 8, 800));
}

void show_box(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, padded_message(text), QMessageBox::NoButton, parent);
    // Keeps Qt from reading tags in the text as markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("&V redu"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    widen(box);
    box.exec();
}

}  // namespace

QString padded_message(const QString& text) {
    // Counts the whole text, not each line: 20 characters get 50 blanks at the end, and 70 or more
    // stay unchanged.
    return text.leftJustified(70, ' ');
}

void show_error_box(QWidget* parent, const QString& text) {
    show_box(parent, QMessageBox::Critical, QStringLiteral("Napaka"), text);
}

void show_information_box(QWidget* parent, const QString& text) {
    show_box(parent, QMessageBox::Information, QStringLiteral("Obvestilo"), text);
}

bool ask_confirmation(QWidget* parent, const QString& text, bool default_yes) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Prekinitev"), padded_message(text),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QStringLiteral("&Da"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Ne"), QMessageBox::NoRole);
    box.setDefaultButton(default_yes ? yes : no);
    // Escape counts as a click on "Ne", so dismissing the box returns false whatever the default
    // button is.
    box.setEscapeButton(no);
    widen(box);
    box.exec();
    return box.clickedButton() == yes;
}

}  // namespace upvane

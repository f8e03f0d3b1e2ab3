/*
 * Shows a notice that closes by itself after some seconds or on Ok, or logs it when nobody is
 * there to see it. The show functions first ask logged_instead(); only when it declines do they
 * build the dialog, fill it with one of the prepare functions and run it modally. The countdown
 * starts in the constructor, but its ticks arrive through the event loop, so the text and MaxTime
 * are set before the first one counts.
 */
#include "forms/widgets/notice_window.h"

#include "core/ui/batch_user_interaction.h"
#include "core/ui/messages.h"
#include "core/ui/user_interaction.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

namespace zeter {

Tform_Obvestilo::Tform_Obvestilo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("form_Obvestilo"));
    setWindowTitle(QStringLiteral("Obvestilo"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    PanInfo = new QLabel(this);
    PanInfo->setObjectName(QStringLiteral("PanInfo"));
    PanInfo->setAlignment(Qt::AlignCenter);
    PanInfo->setWordWrap(true);
    // Both memos lie in a layout on top of the label, so the label's own text can be read only
    // while they are hidden.
    Memo1 = new QPlainTextEdit(PanInfo);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setBackgroundRole(QPalette::Button);
    QPalette p1 = Memo1->palette();
    // Gives the memo the colour of a button, so that it looks like part of the panel and not like
    // an input field.
    p1.setColor(QPalette::Base, p1.color(QPalette::Button));
    Memo1->setPalette(p1);
    Memo2 = new QPlainTextEdit(PanInfo);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    Memo2->setFrameShape(QFrame::NoFrame);
    Memo2->setFixedHeight(152);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette p2 = Memo2->palette();
    p2.setColor(QPalette::Base, QColor(0xFF, 0xE6, 0xE6));
    Memo2->setPalette(p2);
    auto* info = new QVBoxLayout(PanInfo);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(0);
    info->addWidget(Memo1, 1);
    info->addWidget(Memo2);

    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFixedHeight(31);
    LTime = new QLabel(panel1);
    LTime->setObjectName(QStringLiteral("LTime"));
    LTime->move(448, 8);
    // The label follows the seconds but stays hidden.
    LTime->setVisible(false);
    cxButton1 = new QPushButton(QStringLiteral("Ok"), panel1);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton1->setCursor(Qt::PointingHandCursor);
    cxButton1->setGeometry(270, 3, 102, 27);
    // Enter closes the notice as well.
    cxButton1->setDefault(true);
    connect(cxButton1, &QPushButton::clicked, this, &Tform_Obvestilo::cxButton1Click);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanInfo, 1);
    layout->addWidget(panel1);
    resize(680, 357);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Tform_Obvestilo::Timer1Timer);
    // FormCreate: the countdown runs from the creation.
    sekund = 0;
    Timer1->start();
}

// The short form: the text goes on the label itself, both memos are hidden and the window shrinks
// to fit a few lines.
void Tform_Obvestilo::prepare_notice(int seconds, const QString& caption, const QString& text) {
    resize(412, 142);
    setWindowTitle(caption);
    PanInfo->setText(text);
    Memo1->setVisible(false);
    Memo2->setVisible(false);
    MaxTime = seconds;
}

void Tform_Obvestilo::prepare_details(int seconds, const QString& caption, const QString& text,
                                      const QString& second_text) {
    setWindowTitle(caption);
    Memo1->setPlainText(text);
    // A blank second text hides the lower memo and leaves the panel to the first. With only the
    // second text given, the upper memo goes instead, and the fixed height of 152 has to be lifted
    // for the lower one to grow.
    if (!second_text.trimmed().isEmpty()) {
        Memo2->setPlainText(second_text);
        if (text.trimmed().isEmpty()) {
            Memo1->setVisible(false);
            // The second memo takes the whole panel.
            Memo2->setMinimumHeight(0);
            Memo2->setMaximumHeight(QWIDGETSIZE_MAX);
        }
    } else {
        Memo2->setVisible(false);
    }
    MaxTime = seconds;
}

void Tform_Obvestilo::Timer1Timer() {
    ++sekund;
    LTime->setText(QString::number(sekund));
    QCoreApplication::processEvents();
    // The comparison is strict: with MaxTime 5 the sixth tick closes the window, with 0 the first.
    if (sekund > MaxTime) {
        Timer1->stop();
        close();
    }
}

void Tform_Obvestilo::cxButton1Click() {
    // Stopped first, so that no further tick comes while the window closes.
    Timer1->stop();
    close();
}

namespace {

// An unattended run (the batch log is the user interaction, also where no screen is)
// never waits for a window: the notice becomes one log line. Without widgets at all it
// goes through the installed user interaction as an information.
bool logged_instead(const QString& caption, const QString& text, const QString& second_text) {
    // The cast yields null for a plain QCoreApplication, under which no widget may be created.
    const bool widgets = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (widgets && !batch_user_interaction_in_use()) return false;
    // The lines of both texts without the blank ones.
    QStringList parts;
    // Joins what is left into one line: caption "Import" with the texts "a", blank, "b" and "c" is
    // logged as "Import: a / b / c".
    for (const QString& part : (text + u'\n' + second_text).split(u'\n'))
        if (!part.trimmed().isEmpty()) parts << part.trimmed();
    const QString line = caption + QStringLiteral(": ") + parts.join(QStringLiteral(" / "));
    // Only the batch interaction has a log; any other gets the parts on separate lines, with the
    // caption apart.
    if (auto* batch = dynamic_cast<BatchUserInteraction*>(&user_interaction())) batch->log(line);
    else show_info(parts.join(u'\n'), caption);
    return true;
}

}  // namespace

// Blocks until the window closes. Whether Ok or the countdown ended it is not reported.
void show_timed_notice(int seconds, const QString& caption, const QString& text) {
    if (logged_instead(caption, text, {})) return;
    Tform_Obvestilo form;
    form.prepare_notice(seconds, caption, text);
    form.exec();
}

// As show_timed_notice(), with a second text in a memo of its own; in the log both run together in
// one line.
void show_timed_notice_details(int seconds, const QString& caption, const QString& text,
                               const QString& second_text) {
    if (logged_instead(caption, text, second_text)) return;
    Tform_Obvestilo form;
    form.prepare_details(seconds, caption, text, second_text);
    form.exec();
}

}  // namespace zeter

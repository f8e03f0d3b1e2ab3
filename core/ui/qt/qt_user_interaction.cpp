#include "core/ui/qt/qt_user_interaction.h"

#include "core/ui/batch_user_interaction.h"
#include "core/ui/qt/center_form.h"
#include "core/ui/qt/qt_splash_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace zeter {

namespace {

// A message box placed by the system's placement rule once its size is known.
class PlacedMessageBox : public QMessageBox {
protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (!event->spontaneous())
            center_form(this, true, true);
    }
};

QMessageBox::Icon icon_of(MessageKind kind) {
    switch (kind) {
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

bool run_box(const MessageRequest& request) {
    PlacedMessageBox box;
    prepare_message_box(box, request);
    box.exec();
    if (request.ok_only) return box.clickedButton() == box.button(QMessageBox::Ok);
    return request.kind == MessageKind::Confirmation && box.clickedButton() == box.button(QMessageBox::Yes);
}

bool on_gui_thread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool busy_cursor_pushed = false;

}  // namespace

std::unique_ptr<UserInteraction> make_qt_user_interaction_on_screen() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
        platform == QLatin1String("minimalegl"))
        return nullptr;
    return std::make_unique<QtUserInteraction>();
}

int message_line_width(const QFontMetrics& metrics) { return metrics.averageCharWidth() * 80; }

namespace {

// What a box takes beside its text: the icon, the layout's margins and the window frame.
constexpr int kBoxBesideText = 160;

// A path or an address cannot wrap: the box is at least as wide as it.
QString longest_word(const QString& text) {
    QString longest;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (word.size() > longest.size()) longest = word;
    return longest;
}

// A word wider than the box may grow (a very long path) gets line breaks: after its last
// '/' or '\\' that fits, else where the width ends. Every character stays.
QString break_long_words(const QString& text, const QFontMetrics& m, int most) {
    QString out;
    QString piece;
    for (const QChar c : text) {
        if (c.isSpace()) {
            out += piece;
            out += c;
            piece.clear();
            continue;
        }
        if (!piece.isEmpty() && m.horizontalAdvance(piece + c) > most) {
            const qsizetype cut = std::max(piece.lastIndexOf(u'/'), piece.lastIndexOf(u'\\')) + 1;
            const qsizetype keep = cut > 0 ? cut : piece.size();
            out += piece.left(keep);
            out += u'\n';
            piece.remove(0, keep);
        }
        piece += c;
    }
    return out + piece;
}

}  // namespace

void prepare_message_box(QMessageBox& box, const MessageRequest& request) {
    // The box wraps at its own width only: the text with the breaks of its own.
    QString text = request.unwrapped.isEmpty() ? request.text : request.unwrapped;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    box.setIcon(icon_of(request.kind));
    box.setWindowTitle(request.caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (request.kind == MessageKind::Confirmation && !request.ok_only) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("&Da"));
        box.button(QMessageBox::No)->setText(QStringLiteral("&Ne"));
        box.setDefaultButton(request.default_yes ? QMessageBox::Yes : QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("&V redu"));
        box.setDefaultButton(QMessageBox::Ok);
        if (request.ok_only) {
            // A box with one button makes it the escape button too: closing the window must
            // not count as a click on it.
            QAbstractButton* closed = box.addButton(QMessageBox::Cancel);
            closed->hide();
            box.setEscapeButton(closed);
        }
    }
    // The blanks that pad short texts keep the box at its minimum width; a label does
    // not count trailing blanks, so the width is given to it explicitly. A longer line
    // wraps at about 80 characters rather than stretch the box across the screen.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        int widest = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
        const int most = message_line_width(label->fontMetrics());
        // A path wider than the lines widens the box up to twice their width, within what
        // the screen leaves beside the icon and the frame; past that it breaks at its
        // separators, and the label is given the width of its widest piece, so that
        // every piece shows whole.
        const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
        const int room = screen ? screen->availableGeometry().width() - kBoxBesideText : 2 * most;
        const int bound = std::max(most / 2, std::min(2 * most, room));
        int word = label->fontMetrics().horizontalAdvance(longest_word(text));
        if (word > bound) {
            label->setText(break_long_words(text, label->fontMetrics(), bound));
            word = 0;
            for (const QString& line : label->text().split(QLatin1Char('\n')))
                word = std::max(word, label->fontMetrics().horizontalAdvance(longest_word(line)));
        }
        label->setWordWrap(true);
        label->setMinimumWidth(std::max(std::min(widest, most), std::min(word, bound)));
        label->setMaximumWidth(std::clamp(word, most, std::max(most, bound)));
    }
}

bool QtUserInteraction::show_message(const MessageRequest& request) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // No widgets without an application: the box becomes a line on standard error.
        const bool answer = request.kind == MessageKind::Confirmation && request.default_yes;
        const QByteArray line = batch_message_line(request, answer).toUtf8() + '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        return answer;
    }
    if (on_gui_thread())
        return run_box(request);
    bool answer = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { answer = run_box(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

std::unique_ptr<SplashView> QtUserInteraction::create_splash_view(SplashEvents& events) {
    return create_qt_splash_view(events);
}

void QtUserInteraction::process_events() {
    if (on_gui_thread())
        QCoreApplication::processEvents();
}

void QtUserInteraction::set_busy_cursor(bool busy) {
    if (!on_gui_thread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (busy && !busy_cursor_pushed) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        busy_cursor_pushed = true;
    } else if (!busy && busy_cursor_pushed) {
        QGuiApplication::restoreOverrideCursor();
        busy_cursor_pushed = false;
    }
}

void QtUserInteraction::request_quit() { request_application_quit(); }

std::unique_ptr<SplashView> create_qt_splash_view(SplashEvents& events) {
    return std::make_unique<QtSplashView>(events);
}

}  // namespace zeter

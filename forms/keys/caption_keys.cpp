/*
 * Reads the key named at the start of a button's caption and clicks the button that matches a
 * pressed key. Captions are parsed anew on each call, so a changed text counts at once.
 */
#include "forms/keys/caption_keys.h"

#include "forms/keys/vc_key.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QString>

namespace zeter {

std::optional<CaptionKey> key_of_caption(const QString& caption) {
    // The lookahead wants the end, a space or one of ":,." after the key, so "Delete" and "F15"
    // name no key.
    static const QRegularExpression named(
        QStringLiteral("^(?:(Alt|Ctrl|Shift)[-+])?(F1[0-2]|F[1-9]|Esc|Enter|Ins|Del)(?=$|[\\s:,.])"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = named.match(QString(caption).remove(u'&').trimmed());
    if (!m.hasMatch()) return std::nullopt;
    CaptionKey k;
    const QString prefix = m.captured(1).toLower();
    if (prefix == u"alt") k.shift = Qt::AltModifier;
    if (prefix == u"ctrl") k.shift = Qt::ControlModifier;
    if (prefix == u"shift") k.shift = Qt::ShiftModifier;
    // Function keys rely on consecutive codes: "F5" gives 5, hence vk::F1 + 4.
    const QString name = m.captured(2).toUpper();
    if (name == u"ESC") k.key = vk::Escape;
    else if (name == u"ENTER") k.key = vk::Return;
    else if (name == u"INS") k.key = vk::Insert;
    else if (name == u"DEL") k.key = vk::Delete;
    else k.key = static_cast<quint16>(vk::F1 + name.mid(1).toInt() - 1);
    return k;
}

bool click_button_of_key(QWidget* window, quint16 key, Qt::KeyboardModifiers shift) {
    if (!window || key == 0) return false;
    const Qt::KeyboardModifiers pressed = shift_state(shift);
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        // isVisibleTo ignores whether the window itself is shown, but rules out buttons inside
        // hidden parents.
        if (b->window() != window || !b->isEnabled() || !b->isVisibleTo(window)) continue;
        const std::optional<CaptionKey> k = key_of_caption(b->text());
        // Modifiers must match exactly: plain F2 does not click "Alt-F2 Kopiraj".
        if (!k || k->key != key || k->shift != pressed) continue;
        b->click();
        return true;
    }
    return false;
}

}  // namespace zeter

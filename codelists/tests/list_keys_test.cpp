// Every button of a list window whose caption names a key ("F5 Tiskaj", "F2 Nov vnos",
// "F7 Briši", "Esc Konec") does with that key, pressed while the grid has the keyboard,
// what a click on it does: over every registered list of the fixture.
#include "sifrant_fixture.h"

#include "core/lookups/code_list_registry.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <optional>

namespace zeter::test {
namespace {

// Counts every other window that is shown, and closes it again at once.
class WindowCounter : public QObject {
public:
    explicit WindowCounter(QWidget* own) : own_(own) { qApp->installEventFilter(this); }
    ~WindowCounter() override { qApp->removeEventFilter(this); }
    int shown() const { return shown_; }
    QStringList titles() const { return titles_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !w->isWindow() || w == own_ || qobject_cast<QMenu*>(w) ||
            w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup || w->windowType() == Qt::SplashScreen)
            return false;
        ++shown_;
        titles_ << w->windowTitle();
        QPointer<QWidget> guarded(w);
        QTimer::singleShot(0, this, [guarded] {
            if (!guarded || !guarded->isVisible()) return;
            if (auto* d = qobject_cast<QDialog*>(guarded.data()))
                d->reject();
            else
                guarded->close();
        });
        return false;
    }

private:
    QWidget* own_;
    int shown_ = 0;
    QStringList titles_;
};

struct Effect {
    int windows = 0;
    int messages = 0;
    bool closed = false;
    bool any() const { return windows > 0 || messages > 0 || closed; }
    QString text() const {
        return QStringLiteral("%1 window(s), %2 message(s)%3").arg(windows).arg(messages).arg(closed ? ", closed" : "");
    }
};

// The key a caption names, and its modifiers.
std::optional<std::pair<Qt::Key, Qt::KeyboardModifiers>> key_of_caption(const QString& caption) {
    static const QRegularExpression named(QStringLiteral("^(Alt-|Ctrl-|Shift-)?(F\\d{1,2}|Esc|ENTER|Enter)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = named.match(QString(caption).remove(u'&').trimmed());
    if (!m.hasMatch()) return std::nullopt;
    Qt::KeyboardModifiers mods;
    const QString prefix = m.captured(1).toLower();
    if (prefix == u"alt-") mods = Qt::AltModifier;
    if (prefix == u"ctrl-") mods = Qt::ControlModifier;
    if (prefix == u"shift-") mods = Qt::ShiftModifier;
    const QString k = m.captured(2).toUpper();
    if (k == u"ESC") return std::make_pair(Qt::Key_Escape, mods);
    if (k == u"ENTER") return std::make_pair(Qt::Key_Return, mods);
    return std::make_pair(static_cast<Qt::Key>(Qt::Key_F1 + k.mid(1).toInt() - 1), mods);
}

class ListKeys : public SifrantFixture {
protected:
    bool table_exists(const QString& table) {
        return count("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + table.toUpper() + "'") == 1;
    }
    // What one action of the user made happen on the form.
    Effect run(Tvf_n_sifrant& form, const std::function<void()>& action) {
        ui_->clear_messages();
        // A question is answered No: a command changes nothing, so click and key meet the same row.
        if (ui_->pending_answers() == 0) ui_->answer_next(false);
        QPointer<Tvf_n_sifrant> alive(&form);  // a closed list window may delete itself
        WindowCounter windows(&form);
        action();
        // The windows it opened are closed by the counter: wait until none is left.
        for (int i = 0; i < 200 && QApplication::activeModalWidget(); ++i) QTest::qWait(5);
        QCoreApplication::processEvents();
        return {windows.shown(), int(ui_->messages().size()), !alive || !alive->isVisible()};
    }
    void give_grid_the_keyboard(Tvf_n_sifrant& form) {
        form.activateWindow();
        (void)QTest::qWaitForWindowActive(&form);
        form.grid_dat->setFocus();
        QCoreApplication::processEvents();
    }
};

TEST_F(ListKeys, EveryKeyOfAListsButtonsDoesWhatItsButtonDoes) {
    int pressed = 0;
    QStringList keys_seen;
    for (int i = 0; i < code_list_registry().count(); ++i) {
        const QString name = code_list_registry().name(i);
        if (!table_exists(name)) continue;
        auto form = open_form(name);
        ASSERT_TRUE(form) << name.toStdString();
        QPointer<Tvf_n_sifrant> alive(form.get());
        QList<QPushButton*> buttons;
        for (QPushButton* b : form->findChildren<QPushButton*>())
            if (b->isVisibleTo(form.get()) && b->isEnabled() && key_of_caption(b->text())) buttons << b;
        // Esc ends the window: its button goes last.
        std::stable_sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
            return key_of_caption(a->text())->first != Qt::Key_Escape && key_of_caption(b->text())->first == Qt::Key_Escape;
        });
        std::vector<std::pair<QString, QString>> names;  // object name and caption: the form may be made anew
        for (QPushButton* b : buttons) names.emplace_back(b->objectName(), b->text());
        for (const auto& [object, caption] : names) {
            QPushButton* b = nullptr;
            for (QPushButton* candidate : form->findChildren<QPushButton*>(object))
                if (candidate->text() == caption) b = candidate;
            ASSERT_TRUE(b) << caption.toStdString();
            const auto [key, mods] = *key_of_caption(b->text());
            const QString what = name + " \"" + caption + "\"";
            SCOPED_TRACE(what.toStdString());
            give_grid_the_keyboard(*form);
            const Effect clicked = run(*form, [b] { b->click(); });
            // A window the click closed is opened anew for the key.
            if (clicked.closed) {
                if (!alive) (void)form.release();  // it deleted itself
                form = open_form(name);
                alive = form.get();
                ASSERT_TRUE(form);
            }
            give_grid_the_keyboard(*form);
            ASSERT_TRUE(form->grid_dat->hasFocus());
            const Effect keyed = run(*form, [&] { press(form->grid_dat, key, mods); });
            ++pressed;
            keys_seen << caption.section(u' ', 0, 0);
            EXPECT_TRUE(clicked.any()) << "the button does something: " << clicked.text().toStdString();
            EXPECT_EQ(keyed.windows, clicked.windows) << "key: " << keyed.text().toStdString() << "; click: "
                                                      << clicked.text().toStdString();
            EXPECT_EQ(keyed.messages, clicked.messages) << "key: " << keyed.text().toStdString();
            EXPECT_EQ(keyed.closed, clicked.closed) << "key: " << keyed.text().toStdString();
        }
        if (!alive) (void)form.release();
    }
    keys_seen.removeDuplicates();
    EXPECT_GE(pressed, 10);
    for (const char* k : {"F5", "Esc"}) EXPECT_TRUE(keys_seen.contains(k)) << keys_seen.join(',').toStdString();
}

}  // namespace
}  // namespace zeter::test

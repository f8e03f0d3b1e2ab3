// The key a button's caption promises, and the click an unhandled key gives that button.
#include "forms/keys/caption_keys.h"
#include "forms/keys/vc_key.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Checks the two halves of one rule: how a caption is read as a key with modifiers, and which
// button in a window such a key then clicks. The first test passes captions straight to
// key_of_caption. The second builds real buttons, passes keys to click_button_of_key, and counts
// the clicked signals to tell which button answered.
TEST(CaptionKeys, TheKeyAtTheStartOfACaption) {
    const struct {
        const char* caption;
        int key;
        Qt::KeyboardModifiers shift;
    } accepted[] = {
        {"F5 Tiskaj", vk::F5, Qt::NoModifier},
        {"&F2 Nov vnos", vk::F2, Qt::NoModifier},
        {"F10 Nastavitve", vk::F10, Qt::NoModifier},
        {"F12", vk::F12, Qt::NoModifier},
        {"Alt-F2 Kopiraj", vk::F2, Qt::AltModifier},
        {"ctrl+F9 Shrani", vk::F9, Qt::ControlModifier},
        {"Esc Konec", vk::Escape, Qt::NoModifier},
        {"ENTER Popravi", vk::Return, Qt::NoModifier},
        {"Del: Briši", vk::Delete, Qt::NoModifier},
    };
    for (const auto& c : accepted) {
        const std::optional<CaptionKey> k = key_of_caption(QString::fromUtf8(c.caption));
        // The assertion stops the test here, because the lines below dereference the optional.
        ASSERT_TRUE(k) << c.caption;
        EXPECT_EQ(k->key, c.key) << c.caption;
        EXPECT_EQ(k->shift, c.shift) << c.caption;
    }
    // The key name must come first and stand as a whole word, so "F5Tiskaj" and "Delež" give
    // nothing, and function keys outside F1 to F12 are refused.
    for (const char* caption : {"", "Tiskaj F5", "F13 Nič", "F0", "Fakture", "Escape", "Delež", "F5Tiskaj", "Insert"})
        EXPECT_FALSE(key_of_caption(QString::fromUtf8(caption))) << caption;
}

TEST(CaptionKeys, AnUnhandledKeyClicksTheVisibleEnabledButtonThatNamesIt) {
    // The window is never shown, so isVisible() is false for all its buttons; the click has to
    // depend on whether a button itself was hidden.
    QWidget window;
    auto* hidden = new QPushButton("F5 Skrit", &window);
    hidden->hide();
    auto* off = new QPushButton("F5 Izklopljen", &window);
    off->setEnabled(false);
    auto* print = new QPushButton("F5 Tiskaj", &window);
    auto* copy = new QPushButton("Alt-F5 Kopija", &window);
    int printed = 0, copied = 0, other = 0;
    QObject::connect(print, &QPushButton::clicked, [&] { ++printed; });
    QObject::connect(copy, &QPushButton::clicked, [&] { ++copied; });
    QObject::connect(hidden, &QPushButton::clicked, [&] { ++other; });
    QObject::connect(off, &QPushButton::clicked, [&] { ++other; });
    EXPECT_TRUE(click_button_of_key(&window, vk::F5, Qt::NoModifier));
    EXPECT_TRUE(click_button_of_key(&window, vk::F5, Qt::AltModifier));
    EXPECT_FALSE(click_button_of_key(&window, vk::F6, Qt::NoModifier));
    // Modifiers must match exactly: Ctrl+F5 falls back neither to the plain F5 button nor to the
    // Alt one.
    EXPECT_FALSE(click_button_of_key(&window, vk::F5, Qt::ControlModifier));
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(other, 0);
    // A button of another window is not this window's.
    QWidget other_window;
    new QPushButton("F7 Briši", &other_window);
    EXPECT_FALSE(click_button_of_key(&window, vk::F7, Qt::NoModifier));
}

}  // namespace
}  // namespace zeter

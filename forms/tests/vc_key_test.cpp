/*
 * Checks a table of key handlers indexed by virtual-key code, and the translation between Qt keys
 * and those codes. A handler is stored with SetKeyEvent or bind; KeyDownCheck then records the key
 * with its modifiers and calls the handler stored for it, if there is one. The key travels by
 * reference, so a handler that sets it to 0 tells the caller that the key is used up. The last
 * test covers the mapping, which needs no handler table.
 */
#include "forms/keys/vc_key.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(VcKey, HandlersByKeyCode) {
    Tvc_key keys;
    int f9_calls = 0;
    keys.SetKeyEvent(vk::F9, [&](QObject*, quint16&, Qt::KeyboardModifiers) { ++f9_calls; });

    // Reading the entry of 120 gives the handler bound to F9.
    quint16 key = vk::F9;
    keys.GetKeyEvent(120)(nullptr, key, {});
    EXPECT_EQ(f9_calls, 1);
    // Codes outside 0 to 255 read as an empty handler on both sides of the range, without an
    // exception.
    EXPECT_FALSE(keys.GetKeyEvent(256));
    EXPECT_FALSE(keys.GetKeyEvent(-1));

    // 256 and more change nothing.
    keys.SetKeyEvent(256, [&](QObject*, quint16&, Qt::KeyboardModifiers) { ADD_FAILURE(); });
    // Cut to eight bits, 256 would be 0, so key 0 would then run the handler that reports a
    // failure.
    key = 0;  // 256 does not wrap onto entry 0
    keys.KeyDownCheck(nullptr, key, {});
    EXPECT_EQ(f9_calls, 1);
}

TEST(VcKey, KeyDownCheckRecordsAndDispatches) {
    Tvc_key keys;
    QObject sender;
    QObject* seen_sender = nullptr;
    Qt::KeyboardModifiers seen_shift;
    keys.SetKeyEvent(vk::F12, [&](QObject* s, quint16& key, Qt::KeyboardModifiers shift) {
        seen_sender = s;
        seen_shift = shift;
        key = 0;  // handled
    });

    quint16 key = vk::F12;
    keys.KeyDownCheck(&sender, key, Qt::ShiftModifier);
    EXPECT_EQ(key, 0) << "the handler's 0 reaches the caller";
    EXPECT_EQ(seen_sender, &sender);
    EXPECT_EQ(seen_shift, Qt::ShiftModifier) << "modifiers are passed unfiltered";
    // The record keeps the code as it was pressed, although the handler has set the caller's key
    // to 0 by now.
    EXPECT_EQ(keys.LastKeyPressed.Key, vk::F12);
    EXPECT_EQ(keys.LastKeyPressed.Shift, Qt::ShiftModifier);

    // A key without a handler is still recorded, and left as it was.
    key = 'A';
    keys.KeyDownCheck(&sender, key, Qt::ControlModifier);
    EXPECT_EQ(key, 'A');
    EXPECT_EQ(keys.LastKeyPressed.Key, 'A');
    EXPECT_EQ(keys.LastKeyPressed.Shift, Qt::ControlModifier);
}

TEST(VcKey, AHandlerMayRebindItsOwnKey) {
    Tvc_key keys;
    int calls = 0;
    // The assignment replaces the very entry whose handler is running. KeyDownCheck must therefore
    // call something that outlives the entry, such as a copy; otherwise the lambda and its
    // captures would be destroyed under its own feet. The second key press finds an empty entry,
    // so the count stays at 1.
    keys.SetKeyEvent(vk::F5, [&](QObject*, quint16&, Qt::KeyboardModifiers) {
        ++calls;
        keys.SetKeyEvent(vk::F5, {});  // switches the command off while it runs
    });
    quint16 key = vk::F5;
    keys.KeyDownCheck(nullptr, key, {});
    keys.KeyDownCheck(nullptr, key, {});
    EXPECT_EQ(calls, 1);
}

struct BindTarget {
    int returns = 0;
    void vc_keyReturn(QObject*, quint16& key, Qt::KeyboardModifiers) {
        ++returns;
        key = 0;
    }
};

TEST(VcKey, BindsMemberHandlers) {
    Tvc_key keys;
    BindTarget target;
    keys.bind(vk::Return, &target, &BindTarget::vc_keyReturn);
    quint16 key = vk::Return;
    keys.KeyDownCheck(nullptr, key, {});
    EXPECT_EQ(target.returns, 1);
    EXPECT_EQ(key, 0);
}

// The keypad modifier decides between keys that share a Qt code: 5 gives 101 on the keypad and '5'
// on the main keyboard. The result 0 means that the key has no code here, as with Egrave.
TEST(VcKey, QtKeysMapToVirtualKeyCodes) {
    struct Case {
        int qt;
        Qt::KeyboardModifiers mods;
        quint16 vk;
    } cases[] = {
        {Qt::Key_Return, {}, vk::Return},
        {Qt::Key_Enter, Qt::KeypadModifier, vk::Return},
        {Qt::Key_Escape, {}, vk::Escape},
        {Qt::Key_F1, {}, vk::F1},
        {Qt::Key_F12, Qt::ShiftModifier, vk::F12},
        {Qt::Key_Up, {}, vk::Up},
        {Qt::Key_Down, {}, vk::Down},
        {Qt::Key_Left, {}, vk::Left},
        {Qt::Key_Right, {}, vk::Right},
        {Qt::Key_PageUp, {}, vk::PgUp},
        {Qt::Key_PageDown, {}, vk::PgDn},
        {Qt::Key_Home, {}, vk::Home},
        {Qt::Key_End, {}, vk::End},
        {Qt::Key_Plus, Qt::KeypadModifier, vk::GreyPlus},
        {Qt::Key_Minus, Qt::KeypadModifier, vk::GreyMinus},
        {Qt::Key_Minus, {}, 0},  // the main keyboard's minus is no grey minus
        {Qt::Key_5, Qt::KeypadModifier, 101},
        {Qt::Key_5, {}, '5'},
        {Qt::Key_A, Qt::ShiftModifier, 'A'},
        {Qt::Key_Tab, {}, vk::Tab},
        {Qt::Key_Backtab, Qt::ShiftModifier, vk::Tab},
        {Qt::Key_Egrave, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qt);
        EXPECT_EQ(vk_from_qt_key(c.qt, c.mods), c.vk);
        // Enter shares its code with Return, and Backtab with Tab. The way back can give only one
        // of each pair, Return and Tab, so the other two are left out.
        if (c.vk != 0 && c.qt != Qt::Key_Enter && c.qt != Qt::Key_Backtab) {
            Qt::KeyboardModifiers keypad;
            EXPECT_EQ(qt_key_from_vk(c.vk, &keypad), c.qt);
            // Only the keypad flag can be recovered from a code. Shift+F12 comes back as plain
            // F12.
            EXPECT_EQ(keypad, c.mods & Qt::KeypadModifier);
        }
    }
}

}  // namespace
}  // namespace zeter

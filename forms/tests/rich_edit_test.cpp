// The rich-text editor: its tool bar formats the text, the ruler sets indents, the text
// goes in and out as RTF (TextRTF, a real table), and the extension hook.
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "forms/richtext/rich_edit_extensions.h"
#include "forms/richtext/ruler_geometry.h"
#include "forms/richtext/vdb_rich_edit.h"
#include "forms/tests/form_test_support.h"
#include "testsupport/company_database.h"
#include "testsupport/temp_database.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextList>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Gives each test a fresh, shown and focused editor that has no extension. The extension factory
// is shared by all editors, so SetUp() swaps in an empty one and TearDown() puts the previous one
// back. The helpers act as a user would: they click tool buttons by number, type characters and
// set the selection, and format_at() reads the result from the document.
class RichEditTest : public test::FormTest {
protected:
    void SetUp() override {
        // Comes before the editor is made, because an editor gets its extension at construction
        // and a later registration does not reach it.
        previous_ = TVDBRichEdit::RegisterExtensions({});
        editor = std::make_unique<TVDBRichEdit>();
        editor->resize(640, 300);
        editor->show();
        editor->RichEdit()->setFocus();
    }
    void TearDown() override {
        editor.reset();
        // Also drops a factory that a test registered and that may refer to that test's locals.
        TVDBRichEdit::RegisterExtensions(std::move(previous_));
    }

    QTextEdit& edit() { return *editor->RichEdit(); }
    void click(int button) { editor->speed_button(button)->click(); }
    // Sends each character as the text of a key event of its own with an unknown key code, so
    // letters such as č need no key constant. Each one is inserted with the format current at that
    // moment.
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, &edit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // The first setPosition() moves the anchor too and the second leaves it behind. With equal
    // arguments there is no selection, just a caret.
    void select(int from, int to) {
        QTextCursor c = edit().textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        edit().setTextCursor(c);
    }
    // QTextCursor::charFormat() describes the character before the cursor, hence the + 1:
    // format_at(3) puts the cursor at 4 and reads the fourth character.
    QTextCharFormat format_at(int position) {
        QTextCursor c(edit().document());
        c.setPosition(position + 1);
        return c.charFormat();
    }

    std::unique_ptr<TVDBRichEdit> editor;

private:
    TVDBRichEditExtensionsClass previous_;
};

TEST_F(RichEditTest, ToolBarHasTheButtonsInTheirPlaces) {
    const char* hints[] = {"Krepko",      "Ležeče",     "Podčrtano",    "Prečrtano", "Poravnaj levo",
                           "Na sredino",  "Poravnaj desno", "Označevanje", "Razveljavi", "Barva pisave",
                           "Shrani",      "Odpri",      "Hyperlink"};
    // Buttons of a group touch, as 13 + 23 = 36, and groups are 5 pixels apart, as 82 + 23 + 5 =
    // 110. The wide gap after 184 holds the font list and the size field.
    const int lefts[] = {13, 36, 59, 82, 110, 133, 156, 184, 420, 448, 476, 499, 522};
    for (int n = 1; n <= 13; ++n) {
        QToolButton* b = editor->speed_button(n);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(hints[n - 1])) << n;
        EXPECT_EQ(b->geometry(), QRect(lefts[n - 1], 0, 23, 22)) << n;
        // A button that took the focus would pull it out of the text on every click.
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(editor->speed_button(13)->text(), "HL");
    EXPECT_EQ(editor->font_name_list()->geometry(), QRect(212, 1, 150, 21));
    EXPECT_EQ(editor->font_size_edit()->geometry().left(), 367);
    EXPECT_EQ(editor->font_size_edit()->maxLength(), 2);
    EXPECT_EQ(editor->font_name_list()->toolTip(), "Pisava");
    EXPECT_EQ(editor->font_size_edit()->toolTip(), "Velikost pisave");
    EXPECT_TRUE(editor->WordWrap());
    EXPECT_EQ(editor->ScrollBars(), Qt::ScrollBarAlwaysOn);
}

TEST_F(RichEditTest, StyleButtonsFormatTheInsertionPointAndTheSelection) {
    // Without a selection the button changes the format for the text typed next.
    click(1);
    type("abc");
    EXPECT_EQ(format_at(1).fontWeight(), QFont::Bold);
    click(1);
    type("d");
    EXPECT_EQ(format_at(3).fontWeight(), QFont::Normal);

    // With a selection the button's style is added and the others stay.
    select(0, 3);
    click(2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(format_at(i).fontWeight(), QFont::Bold) << i;
        EXPECT_TRUE(format_at(i).fontItalic()) << i;
    }
    EXPECT_FALSE(format_at(3).fontItalic());
    select(1, 2);
    click(1);  // down (the selection is bold): up removes bold only there
    EXPECT_EQ(format_at(0).fontWeight(), QFont::Bold);
    EXPECT_EQ(format_at(1).fontWeight(), QFont::Normal);
    EXPECT_TRUE(format_at(1).fontItalic());
    select(0, 4);
    click(3);
    click(4);
    EXPECT_TRUE(format_at(3).fontUnderline());
    EXPECT_TRUE(format_at(3).fontStrikeOut());

    // The tool bar follows the caret.
    select(2, 2);
    // The caret at 2 stands after the second character, which has just lost bold and kept italic.
    // The caret at 1 below stands after the first, which is still bold.
    EXPECT_FALSE(editor->speed_button(1)->isChecked());
    EXPECT_TRUE(editor->speed_button(2)->isChecked());
    select(0, 0);
    edit().moveCursor(QTextCursor::Right);
    EXPECT_TRUE(editor->speed_button(1)->isChecked());

    click(9);  // undo the last change
    EXPECT_FALSE(format_at(3).fontStrikeOut());
}

TEST_F(RichEditTest, AlignmentBulletsSizeColourAndFont) {
    editor->prikazi_opis();  // fills the font list
    const int fonts = editor->font_name_list()->count();
    ASSERT_GT(fonts, 0);
    editor->prikazi_opis();
    EXPECT_EQ(editor->font_name_list()->count(), fonts);  // each font once

    type("vrstica");
    click(6);
    // The mask removes any vertical flags, so only the horizontal alignment is compared.
    EXPECT_EQ(edit().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    click(7);
    EXPECT_EQ(edit().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_FALSE(editor->speed_button(6)->isChecked());
    click(5);
    EXPECT_EQ(edit().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

    click(8);
    EXPECT_NE(edit().textCursor().currentList(), nullptr);
    click(8);
    EXPECT_EQ(edit().textCursor().currentList(), nullptr);

    select(0, 3);
    const qreal before = format_at(1).fontPointSize();
    // Each setText() is handled as a change, as while a user is typing, so values that are no
    // usable size must leave the text alone.
    for (const char* ignored : {"0", "-", "x"}) {
        editor->font_size_edit()->setText(ignored);
        EXPECT_EQ(format_at(1).fontPointSize(), before) << ignored;
    }
    editor->font_size_edit()->setText("12");
    EXPECT_EQ(format_at(1).fontPointSize(), 12);
    // The selection covers characters 0 to 2, so the one at 4 keeps its size.
    EXPECT_NE(format_at(4).fontPointSize(), 12);

    QColor offered;
    editor->set_color_chooser([&](const QColor& initial, QWidget*) {
        offered = initial;
        return QColor(10, 120, 30);
    });
    click(10);
    EXPECT_EQ(format_at(2).foreground().color(), QColor(10, 120, 30));
    editor->set_color_chooser([](const QColor&, QWidget*) { return QColor(); });  // cancelled
    click(10);
    EXPECT_EQ(format_at(2).foreground().color(), QColor(10, 120, 30));

    const QString family = editor->font_name_list()->itemText(0);
    select(0, 3);
    // The name is matched without regard to case, and the spelling from the list is what gets
    // stored. An unknown name changes nothing.
    editor->setFontName(family.toUpper());
    EXPECT_EQ(editor->FontName(), family);
    EXPECT_EQ(format_at(1).fontFamilies().toStringList(), QStringList{family});
    editor->setFontName("Ni take pisave");
    EXPECT_EQ(editor->FontName(), family);
}

TEST(RulerGeometry, MarkersAndDroppedIndents) {
    // Points x 4/3 pixels, a gutter of 6, truncated toward zero.
    const RulerMarkers m = marker_positions({25, 10, 6}, 600);
    EXPECT_EQ(m.left, 48);   // Trunc(35 x 4/3) + 2
    EXPECT_EQ(m.first, 35);  // Trunc(25 x 4/3) + 2
    EXPECT_EQ(m.right, 578); // 600 - 6 - Trunc(12 x 4/3)
    EXPECT_EQ(first_indent_from_marker(40), 25);  // Trunc(34 x 3/4)
    // The left indent is counted from the first-line indent: Trunc(34 x 3/4) = 25, less 25 is 0.
    // For a marker at 70 it is 48 - 25 = 23.
    EXPECT_EQ(left_indent_from_marker(40, 25), 0);
    EXPECT_EQ(left_indent_from_marker(70, 25), 23);
    // A marker inside the gutter gives a negative indent: (2 - 6) x 3/4 = -3.
    EXPECT_EQ(first_indent_from_marker(2), -3);
    EXPECT_EQ(right_indent_from_marker(600, 578, 4), 6);

    QTextBlockFormat f;
    set_indents(f, {25, 10, 6});
    EXPECT_EQ(indents_of(f), (ParagraphIndents{25, 10, 6}));
}

TEST_F(RichEditTest, DroppingTheFirstLineMarkerSetsTheFirstIndent) {
    type("odstavek");
    QLabel* first = editor->ruler_marker(1);
    QWidget* ruler = editor->ruler_panel();
    const int half = first->width() / 2;
    // Press near the marker, drag, drop with its centre 40 pixels from the ruler's edge.
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(half, 3));
    // The event names the left button as held and no button as its cause, which is what a move
    // during a drag looks like. Event positions are relative to the receiving widget, so the point
    // on the ruler is mapped into the marker.
    QMouseEvent move(QEvent::MouseMove, QPointF(first->mapFromParent(QPoint(40, 3))), QPointF(),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(first, &move);
    EXPECT_EQ(first->x() + half, 40);
    // Mapped anew, because the marker has moved and the same ruler point now has other local
    // coordinates.
    QTest::mouseRelease(first, Qt::LeftButton, {}, first->mapFromParent(QPoint(40, 3)));
    const ParagraphIndents i = indents_of(edit().textCursor().blockFormat());
    // The drop at 40 gives (40 - 6) x 3/4 = 25.5, truncated to 25.
    EXPECT_EQ(i.first, 25);
    // The left indent is recomputed from the (unmoved) left-indent marker with it.
    EXPECT_EQ(i.left, left_indent_from_marker(editor->ruler_marker(0)->x() + half, 25));
    // After the drop the marker is placed again from the whole number of points, 25 giving 35, and
    // does not stay where the mouse left it.
    EXPECT_EQ(first->x(), marker_positions(i, ruler->width()).first);
}

TEST_F(RichEditTest, TextRtfIsWrittenOnLeavingAndShownAgain) {
    // In code page 1250 the bytes e8, 9a and 9e are č, š and ž.
    editor->TextRTF = "{\\rtf1\\ansi\\ansicpg1250 {\\b Krepko} \\'e8\\'9a\\'9e\\par}";
    editor->prikazi_opis();
    EXPECT_EQ(editor->Text(), "Krepko čšž");
    QString emitted;
    QObject::connect(editor.get(), &TVDBRichEdit::rtf_changed, [&](const QString& rtf) { emitted = rtf; });

    // Leaving unchanged writes nothing back.
    const QString stored = editor->TextRTF;
    // The stored text must stay exactly as it was, not be replaced by the editor's own way of
    // writing the same content.
    editor->DoExit();
    EXPECT_EQ(editor->TextRTF, stored);
    EXPECT_TRUE(emitted.isEmpty());

    edit().moveCursor(QTextCursor::End);
    type(" ŽŠČ");
    QWidget other;
    other.show();
    other.setFocus();  // the edit area loses the focus
    QApplication::processEvents();
    EXPECT_NE(editor->TextRTF, stored);
    EXPECT_EQ(emitted, editor->TextRTF);

    // The base forms refresh every described control of theirs.
    TVDBRichEdit second;
    second.TextRTF = editor->TextRTF;
    // Called through the base type, as the forms do, so the test also covers the override.
    DescribedControl* described = &second;
    described->prikazi_opis();
    EXPECT_EQ(second.Text(), "Krepko čšž ŽŠČ");
    EXPECT_EQ(second.RichEdit()->document()->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);

    // Text that is not RTF is shown as it is.
    second.TextRTF = "stara opomba\nv dveh vrsticah";
    second.prikazi_opis();
    EXPECT_EQ(second.Text(), "stara opomba\nv dveh vrsticah");
}

TEST_F(RichEditTest, UnreadableRtfIsReportedAndNeverOverwritten) {
    // Two groups are opened and only one is closed.
    const QString broken = "{\\rtf1 {\\b pomembna opomba}";
    editor->TextRTF = broken;
    editor->prikazi_opis();
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().text.trimmed(), "Besedilo RTF ima neuravnotežene zavite oklepaje.");
    EXPECT_EQ(editor->Text(), "");
    // The edit area is empty after the failed load. Writing it back here would replace the stored
    // text with nothing.
    editor->DoExit();
    EXPECT_EQ(editor->TextRTF, broken);
    // The length is given because the literal contains a NUL, at which the conversion would
    // otherwise stop. The 11 counts every character including both braces.
    EXPECT_FALSE(editor->set_rtf(QString::fromLatin1("{\\rtf1 a\0b}", 11)));
    EXPECT_EQ(editor->load_error(), "Besedilo RTF vsebuje znak NUL.");
}

TEST_F(RichEditTest, RtfStoredInAnEmbeddedTableReadsBackEqual) {
    test::TempDatabase db;
    TDatoteke defs;
    // Declared after db and defs, so it is destroyed before the two objects it was given.
    test::CompanyDatabaseGuard company(db, defs);
    db.exec("CREATE TABLE OPOMBE (ID INTEGER NOT NULL PRIMARY KEY, OPIS BLOB SUB_TYPE TEXT)");
    click(1);
    type("Krepko ");
    click(1);
    click(2);
    type("ležeče ");
    click(2);
    type("čšžČŠŽ");
    click(6);
    const QString rtf = editor->rtf();
    // The text goes in as a parameter, so its backslashes and braces never become part of the
    // statement.
    ASSERT_TRUE(execute_sql_params("INSERT INTO OPOMBE (ID, OPIS) VALUES (1, ?)", {{{}, rtf}}));
    std::unique_ptr<db::Query> q;
    ASSERT_TRUE(odpri_q("SELECT OPIS FROM OPOMBE WHERE ID = 1", q, QString()));
    EXPECT_EQ(q->field("OPIS").as_string(), rtf);
    TVDBRichEdit back;
    back.TextRTF = q->field("OPIS").as_string();
    back.prikazi_opis();
    // Reading and writing again must give the identical text, otherwise each load and save would
    // alter the stored value.
    EXPECT_EQ(back.rtf(), rtf);
    EXPECT_EQ(back.Text(), "Krepko ležeče čšžČŠŽ");
    EXPECT_EQ(back.RichEdit()->document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
}

// Records the extension's calls.
struct Calls {
    int save = 0, load = 0, paste = 0;
};

class RecordingRichEditExtensions : public TVDBRichEditExtensionsBase {
public:
    // The counts are kept outside by reference, because the factory hands the extension over in a
    // unique_ptr and the test keeps no access to it. The Calls object has to outlive the editor.
    RecordingRichEditExtensions(TVDBRichEdit* e, Calls& c) : TVDBRichEditExtensionsBase(e), calls_(c) {}
    void SaveText() override { ++calls_.save; }
    void LoadText() override { ++calls_.load; }
    void PreberiClipBoard() override { ++calls_.paste; }

private:
    Calls& calls_;
};

TEST_F(RichEditTest, ExtensionCommandsWithAndWithoutAnExtension) {
    // With text on the clipboard, a paste that did go through would show in the editor.
    QApplication::clipboard()->setText("odložišče");
    type("x");
    click(11);
    click(12);
    QTest::keyClick(&edit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->Text(), "x");  // nothing happened

    Calls calls;
    // Reaches only editors constructed from here on, so "with" gets the recording extension and
    // the fixture's editor stays without one.
    TVDBRichEdit::RegisterExtensions(
        [&](TVDBRichEdit* e) { return std::make_unique<RecordingRichEditExtensions>(e, calls); });
    TVDBRichEdit with;
    with.show();
    with.speed_button(11)->click();
    with.speed_button(12)->click();
    with.speed_button(13)->click();
    QTest::keyClick(with.RichEdit(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(with.RichEdit(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);  // not exactly Ctrl
    EXPECT_EQ(calls.save, 1);
    EXPECT_EQ(calls.load, 1);
    EXPECT_EQ(calls.paste, 1);
    EXPECT_EQ(with.Text(), "");
    // Editors made before the registration keep having none.
    click(11);
    EXPECT_EQ(calls.save, 1);
}

}  // namespace
}  // namespace zeter

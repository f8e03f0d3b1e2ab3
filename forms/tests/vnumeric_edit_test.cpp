// TVNumericEdit in a shown window: kinds and their masks, typed numbers, dates completed
// when the edit is left (a bad one keeps the focus), times, the range check and paste.
#include "forms/controls/vnumeric_edit.h"

#include "forms/typing/entry_today.h"
#include "form_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Two edits share the window so that Tab has somewhere to go; a test sees whether an entry was let
// through by asking which of the two has the focus.
class NumericEdit : public test::FormTest {
protected:
    NumericEdit() {
        // Short dates are completed from this day, so it is pinned; the destructor gives the real
        // day back for later tests.
        set_entry_today(QDate(2026, 1, 10));
        auto* layout = new QVBoxLayout(&window);
        edit = new TVNumericEdit(&window);
        next = new TVNumericEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(next);
        test::show_active(&window);
        edit->setFocus();
        QApplication::processEvents();
    }
    ~NumericEdit() override { set_entry_today(std::nullopt); }

    // The entry is checked as the focus goes, so the edit must hold it before Tab is sent.
    void leave() {
        if (!edit->hasFocus()) {
            edit->setFocus();
            QApplication::processEvents();
        }
        QTest::keyClick(edit, Qt::Key_Tab);
        QApplication::processEvents();
    }

    QWidget window;
    TVNumericEdit* edit;
    TVNumericEdit* next;
};

TEST_F(NumericEdit, KindsMasksAndReaders) {
    EXPECT_EQ(edit->text(), "0,00");
    EXPECT_EQ(edit->AsFloat(), 0.0);

    edit->setAsInteger(42);
    EXPECT_EQ(edit->NumericType(), VNumericType::vntInteger);
    EXPECT_EQ(edit->NumericXMask(), "#####0");
    EXPECT_EQ(edit->text(), "42");
    EXPECT_EQ(edit->AsFloat(), 42.0);

    edit->setAsFloat(12.99);
    // The fraction is cut towards zero, not rounded: 12.99 reads as 12 and -12.99 as -12, where
    // rounding down would give -13.
    EXPECT_EQ(edit->AsInteger(), 12);
    edit->setAsFloat(-12.99);
    EXPECT_EQ(edit->AsInteger(), -12);

    // A text that is no number reads as 0 and becomes the zero text.
    edit->setText("12,3,4");
    EXPECT_EQ(edit->AsFloat(), 0.0);
    EXPECT_EQ(edit->text(), "0,00");

    edit->setAsCurrency(1234567.5);
    EXPECT_EQ(edit->text(), "1.234.567,50");

    edit->setAsDate(QDate());
    EXPECT_EQ(edit->text(), "");
    EXPECT_FALSE(edit->AsDate().isValid());
}

TEST_F(NumericEdit, TypedAmountAndPastedNumbers) {
    edit->setAsCurrency(0);
    edit->selectAll();
    QTest::keyClicks(edit, "1234,5");
    EXPECT_EQ(edit->text(), "1.234,50");
    EXPECT_EQ(edit->AsCurrency(), 1234.5);

    edit->setAsFloat(0);
    // The last separator is taken as the decimal one, so 1,234.56 arrives as 1234,56; unlike the
    // currency kind, this kind shows no thousands dot.
    QApplication::clipboard()->setText("1,234.56");
    edit->selectAll();
    QTest::keySequence(edit, QKeySequence::Paste);
    EXPECT_EQ(edit->text(), "1234,56");

    edit->setAsTime(QTime(9, 30));
    // The clipboard still holds the amount from above, which is no time, so the paste changes
    // nothing.
    QTest::keySequence(edit, QKeySequence::Paste);
    EXPECT_EQ(edit->text(), "09:30");
}

TEST_F(NumericEdit, DatesAreCompletedOnLeavingAndABadOneKeepsTheFocus) {
    edit->setAsDate(QDate(2026, 1, 5));
    edit->selectAll();
    QTest::keyClicks(edit, "1512");
    leave();
    // With the day pinned to 10.01.2026, 1512 goes to the December just past, not to the one
    // eleven months ahead.
    EXPECT_EQ(edit->text(), "15.12.2025");
    EXPECT_EQ(edit->AsDate(), QDate(2025, 12, 15));
    EXPECT_TRUE(next->hasFocus());

    for (const char* bad : {"31022026", "31.02.", "00000000", "29.02"}) {
        SCOPED_TRACE(bad);
        ui->clear_messages();
        edit->setFocus();
        QApplication::processEvents();
        edit->selectAll();
        QTest::keyClicks(edit, bad);
        leave();
        ASSERT_EQ(ui->messages().size(), 1u);
        EXPECT_TRUE(ui->messages()[0].text.contains("Napačen datum! (")) << ui->messages()[0].text.toStdString();
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_EQ(edit->text(), bad);  // nothing typed is lost
        // While the bad text stands in the edit, the reader still gives the last accepted date.
        EXPECT_EQ(edit->AsDate(), QDate(2025, 12, 15));
    }

    // An emptied date is a valid entry: it is let through and reads back as no date.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    leave();
    EXPECT_FALSE(edit->AsDate().isValid());

    edit->setAsDate(QDate(2025, 12, 31));
    edit->setFocus();
    QTest::keyClick(edit, '+');
    EXPECT_EQ(edit->text(), "01.01.2026");
}

TEST_F(NumericEdit, TimesAndTheRangeCheck) {
    edit->setAsTime(QTime(23, 59));
    QTest::keyClick(edit, '+');
    EXPECT_EQ(edit->text(), "00:00");
    QTest::keyClick(edit, '-');
    EXPECT_EQ(edit->text(), "23:59");

    QSignalSpy invalid(edit, &TVNumericEdit::OnInvalidEntry);
    // A single minute digit counts as the tens, so 9:5 becomes 9:50 and not 9:05.
    edit->setText("9:5");
    leave();
    EXPECT_EQ(edit->AsTime(), QTime(9, 50));
    EXPECT_EQ(edit->text(), "9:50");
    edit->setText("24:00");
    leave();
    EXPECT_EQ(invalid.count(), 1);
    // A refused time leaves the last good value readable.
    EXPECT_EQ(edit->AsTime(), QTime(9, 50));

    invalid.clear();
    edit->setFocus();
    // The value is set before the limits, so 11 is first checked against 1 to 10 on leaving.
    edit->setAsInteger(11);
    edit->setMinValue(1);
    edit->setMaxValue(10);
    leave();
    EXPECT_EQ(invalid.count(), 1);
    // A value out of range is only signalled and the focus moves on, unlike a bad date.
    EXPECT_TRUE(next->hasFocus());

    // An integer the kind cannot hold is refused, not read as another number.
    edit->setFocus();
    edit->setMinValue(0);
    edit->setMaxValue(0);
    edit->setText("99999999999");
    // Messages from the earlier steps must not count; this refusal shows exactly one and keeps the
    // focus.
    ui->clear_messages();
    leave();
    EXPECT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(edit->hasFocus());
}

}  // namespace
}  // namespace zeter

// The window check itself: it names a control below its minimum size, a cut button
// caption, a control past the edge and the window past the work area, and stays silent
// on hidden controls and on rows a scroll area scrolls to by design.
#include "testsupport/window_check.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter::test {
namespace {

// A dialog with one button placed by hand, large enough for it.
struct Fixture {
    QDialog dialog;
    QPushButton* button = new QPushButton(QStringLiteral("F9 Potrdi in zapri"), &dialog);
    Fixture() {
        dialog.resize(400, 200);
        button->setGeometry(QRect(QPoint(10, 10), button->sizeHint()));
    }
    QStringList faults() {
        dialog.show();
        QCoreApplication::processEvents();
        return window_faults(&dialog);
    }
};

bool names(const QStringList& faults, const QString& part) {
    for (const QString& f : faults)
        if (f.contains(part)) return true;
    return false;
}

TEST(WindowCheck, NamesEachRealFault) {
    {
        Fixture f;
        EXPECT_TRUE(f.faults().isEmpty()) << f.faults().join("\n").toStdString();
    }
    {
        SCOPED_TRACE("a button lower than its minimum");
        Fixture f;
        f.button->resize(f.button->width(), f.button->minimumSizeHint().height() - 4);
        EXPECT_TRUE(names(f.faults(), "below its minimum"));
    }
    {
        SCOPED_TRACE("a caption wider than its button");
        Fixture f;
        const int text = QFontMetrics(f.button->font()).horizontalAdvance(f.button->text());
        f.button->setMinimumSize(0, 0);
        f.button->resize(text / 2, f.button->height());
        const QStringList faults = f.faults();
        EXPECT_TRUE(names(faults, "below its minimum") || names(faults, "cuts its caption")) << faults.join("\n").toStdString();
    }
    {
        SCOPED_TRACE("an edit past the dialog's edge");
        Fixture f;
        auto* edit = new QLineEdit(&f.dialog);
        edit->setGeometry(350, 10, 100, edit->sizeHint().height());
        EXPECT_TRUE(names(f.faults(), "outside 400x200"));
    }
    {
        SCOPED_TRACE("a hidden control, however small");
        Fixture f;
        auto* hidden = new QPushButton(QStringLiteral("Skrit gumb"), &f.dialog);
        hidden->setGeometry(10, 100, 5, 5);
        hidden->hide();
        EXPECT_TRUE(f.faults().isEmpty()) << f.faults().join("\n").toStdString();
    }
}

TEST(WindowCheck, RowsOfAScrollAreaBelowItsViewAreInsideButStillMeasured) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* area = new QScrollArea(&dialog);
    layout->addWidget(area);
    auto* rows = new QWidget;
    QPushButton* last = nullptr;
    for (int i = 0; i < 30; ++i) {
        last = new QPushButton(QStringLiteral("Vrstica %1").arg(i), rows);
        last->setGeometry(QRect(QPoint(4, 4 + i * 40), last->sizeHint()));
    }
    rows->resize(200, 30 * 40 + 8);
    area->setWidget(rows);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dialog.resize(300, 200);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window_faults(&dialog).isEmpty()) << window_faults(&dialog).join("\n").toStdString();

    last->resize(last->width(), last->minimumSizeHint().height() / 2);
    EXPECT_TRUE(names(window_faults(&dialog), "below its minimum"));
}

TEST(WindowCheck, AWindowLargerThanTheWorkAreaReachesPastIt) {
    QDialog dialog;
    const QRect area = dialog.screen()->availableGeometry();
    dialog.setGeometry(area.x() + 10, area.y() + 10, 200, 100);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window_off_screen(&dialog).isEmpty()) << window_off_screen(&dialog).join("\n").toStdString();
    dialog.setGeometry(area.x() + 10, area.y() + 10, area.width(), 100);
    QCoreApplication::processEvents();
    EXPECT_TRUE(names(window_off_screen(&dialog), "reaches past the work area"));
}

}  // namespace
}  // namespace zeter::test

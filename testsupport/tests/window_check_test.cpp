// The window check itself: it names a control below its minimum size, a cut button
// caption, a control past the edge and the window past the work area, and stays silent
// on hidden controls and on rows a scroll area scrolls to by design.
#include "testsupport/window_check.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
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

// The text check: a label, a check box, a group's title and a header's caption each
// whole at its own font, then each given less room than its text needs; a text shortened
// with "…" only with the whole of it in the tooltip and only where that would not fit;
// a control in another size than the application's font.
TEST(WindowCheck, TextsAreWholeInTheirRoomAndInTheProgramsFont) {
    QDialog dialog;
    auto* label = new QLabel(QStringLiteral("E-Naslov pošiljatelja (Vaš E-mail)"), &dialog);
    label->setGeometry(QRect(QPoint(10, 10), label->sizeHint()));
    auto* box = new QCheckBox(QStringLiteral("Prikaz podatkov preteklih let"), &dialog);
    box->setGeometry(QRect(QPoint(10, 40), box->sizeHint()));
    auto* group = new QGroupBox(QStringLiteral("Tiskalniki, ki so na voljo"), &dialog);
    group->setGeometry(QRect(QPoint(10, 70), group->minimumSizeHint() + QSize(0, 10)));
    QStandardItemModel model(1, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Lastnik - uporabnik"), QStringLiteral("Naziv izpisa")});
    auto* table = new QTableView(&dialog);
    table->setModel(&model);
    table->setGeometry(10, 130, 380, 60);
    table->resizeColumnsToContents();
    auto* shortened = new QLabel(&dialog);
    const QString path = QStringLiteral("/tmp/zeter/demo/");
    shortened->setText(shortened->fontMetrics().elidedText(path, Qt::ElideMiddle, 40));
    shortened->setGeometry(QRect(QPoint(200, 10), shortened->sizeHint()));
    dialog.resize(400, 200);
    dialog.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(shortened->text().contains(QChar(0x2026)));
    // The shortened path: without a tooltip, then with one though the path would fit.
    EXPECT_TRUE(names(texts_cut(&dialog), "without the whole text in its tooltip"));
    shortened->setToolTip(path);
    EXPECT_TRUE(names(texts_cut(&dialog), "is shortened though"));
    shortened->setText(path);
    shortened->resize(shortened->sizeHint());
    EXPECT_TRUE(texts_cut(&dialog).isEmpty()) << texts_cut(&dialog).join("\n").toStdString();
    EXPECT_TRUE(fonts_not_the_programs(&dialog).isEmpty()) << fonts_not_the_programs(&dialog).join("\n").toStdString();

    label->resize(label->width() / 2, label->height());
    EXPECT_TRUE(names(texts_cut(&dialog), "cuts its text"));
    label->resize(label->sizeHint());
    box->resize(box->width() / 2, box->height());
    group->resize(group->width() / 2, group->height());
    table->setColumnWidth(0, 20);
    const QStringList faults = texts_cut(&dialog);
    EXPECT_TRUE(names(faults, "\"Prikaz podatkov preteklih let\" (10,40")) << faults.join("\n").toStdString();
    EXPECT_TRUE(names(faults, "QGroupBox")) << faults.join("\n").toStdString();
    EXPECT_TRUE(names(faults, "cuts the caption \"Lastnik - uporabnik\"")) << faults.join("\n").toStdString();
    EXPECT_FALSE(names(faults, "Naziv izpisa"));

    QFont larger = QApplication::font();
    larger.setPointSizeF(larger.pointSizeF() * 1.25);
    label->setFont(larger);
    EXPECT_TRUE(names(fonts_not_the_programs(&dialog), "not the program's"));
}

}  // namespace
}  // namespace zeter::test

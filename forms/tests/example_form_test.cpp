// How a form of this system is written, and that it works: keys, saved position,
// hint, grid and zoom, in one file.
#include "core/settings/settings.h"
#include "core/ui/messages.h"
#include "forms/interfaces/form_hooks.h"
#include "forms/base/vf_prazna.h"
#include "forms/inventory/field_hints.h"
#include "forms/inventory/field_inventory.h"
#include "core/memdata/mem_dataset.h"
#include "form_fakes.h"
#include "form_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// ---------------------------------------------------------------------------------
// The form.

class Tform_primer : public Tvf_prazna {
public:
    explicit Tform_primer(QWidget* parent = nullptr) : Tvf_prazna(parent) {
        setObjectName("form_primer");  // its saved position lives under FORME\FORM_PRIMER
        setWindowTitle("Vnos partnerja");

        // The fields start without a parent. Once their layouts hang on the form's own layout, Qt
        // makes the form their parent, and the form deletes them.
        naziv = new QLineEdit;
        naziv->setObjectName("naziv");
        kraj = new QLineEdit;
        kraj->setObjectName("kraj");
        vrsta = new QComboBox;
        vrsta->setObjectName("vrsta");
        vrsta->addItems({"Kupec", "Dobavitelj", "Kupec in dobavitelj"});
        auto* pomoc = new QLabel("Pomoč pri vnosu partnerja");
        set_help_context(pomoc, 120);  // a help link

        auto* fields = new QFormLayout;
        // The & only marks the shortcut letter; the inventory test below expects the label without
        // it.
        fields->addRow("&Naziv partnerja:", naziv);
        fields->addRow("&Kraj:", kraj);
        fields->addRow("&Vrsta:", vrsta);

        racuni = new QTableView;
        racuni->setObjectName("racuni");
        model.setHorizontalHeaderLabels({"Številka računa", "Banka", "Veljaven do"});
        // The model takes ownership of the items it is given.
        model.appendRow({new QStandardItem("SI56 0201 0001 2345 678"), new QStandardItem("NLB d.d."),
                         new QStandardItem("31.12.2025")});
        model.appendRow({new QStandardItem("SI56 1910 0001 0297 574"), new QStandardItem("Delavska hranilnica"),
                         new QStandardItem("")});
        // setModel does not take ownership, so the model is a member of the form and lives as long
        // as the form does.
        racuni->setModel(&model);
        racuni->resizeColumnsToContents();
        racuni->horizontalHeader()->setStretchLastSection(true);
        racuni->setMinimumHeight(90);

        potrdi = new QPushButton("F9 Potrdi");
        namig = new QPushButton("F2 Namig");
        prekini = new QPushButton("Esc Prekini");
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(namig);
        buttons->addStretch();
        buttons->addWidget(potrdi);
        buttons->addWidget(prekini);

        auto* layout = new QVBoxLayout(this);
        layout->addLayout(fields);
        layout->addWidget(racuni, 1);
        layout->addWidget(pomoc);
        layout->addLayout(buttons);
        resize(480, 320);

        // The commands: one handler per key; the buttons press the same keys.
        vc_key->bind(vk::F9, this, &Tform_primer::vc_keyF9);
        vc_key->bind(vk::F2, this, &Tform_primer::vc_keyF2);
        vc_key->bind(vk::Escape, this, &Tform_primer::vc_keyEscape);
        // The buttons go through press() and not straight to the handlers, so a click and a key
        // take the same path, including the check for an empty name.
        connect(potrdi, &QPushButton::clicked, this, [this] { press(vk::F9); });
        connect(namig, &QPushButton::clicked, this, [this] { press(vk::F2); });
        connect(prekini, &QPushButton::clicked, this, [this] { press(vk::Escape); });
    }

    void FormShow() override {
        Tvf_prazna::FormShow();  // zoom, help links, grid handlers
        // The focus is set last, after the base class has prepared the form; ExampleFormKeys
        // starts typing on the strength of it.
        naziv->setFocus();
    }

    // key comes by reference and is zeroed before anything else, so the caller sees 0 also when
    // the name is refused. A name of blanks counts as empty: the form then stays open with the
    // focus on naziv. Otherwise accept() closes it.
    void vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        if (naziv->text().trimmed().isEmpty()) {
            show_error_and_focus("Naziv partnerja je obvezen podatek!", naziv);
            return;
        }
        accept();
    }
    void vc_keyF2(QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        PokaziHint("Naziv: ime partnerja, kot bo na računih.\nKraj: sedež partnerja.", THintPosition::hpFormRight, 10);
    }
    // Leaves through reject(), so the result is Rejected; the test of the saved position closes
    // its first form this way.
    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        reject();
    }

    // The controls are public because the tests reach into them directly.
    QLineEdit *naziv, *kraj;
    QComboBox* vrsta;
    QTableView* racuni;
    QStandardItemModel model;
    QPushButton *potrdi, *namig, *prekini;

private:
    void press(int code) {
        // KeyDownCheck needs a variable it can change, since the handlers write 0 into the key.
        quint16 key = static_cast<quint16>(code);
        vc_key->KeyDownCheck(this, key, {});
    }
};

// ---------------------------------------------------------------------------------
// What it does.

using test::FormTest;

// The key code is Key_unknown and the character travels as the event's text, which is what a line
// edit inserts.
void type(QWidget* w, const QString& text) {
    for (const QChar c : text)  // one event per character: keyClicks stops at č š ž
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, c, Qt::NoModifier);
}

// Sends the key to whichever widget has the focus, as a keyboard would, so a form must be active
// before this is called. It is separate from the form's own press(), which skips the widgets and
// goes to vc_key.
void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), mods);
}

TEST_F(FormTest, ExampleFormKeys) {
    Tform_primer form;
    test::show_active(&form);
    EXPECT_EQ(QApplication::focusWidget(), form.naziv);
    type(form.naziv, "Žaga Čevelj d.o.o.");
    // Return moves on to the next field and Up goes back; neither changes the text already typed.
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.kraj);
    type(form.kraj, "Škofja Loka");
    press(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), form.naziv);
    EXPECT_EQ(form.naziv->text(), "Žaga Čevelj d.o.o.");

    press(Qt::Key_F2);
    // An assertion, because the next line dereferences the window.
    ASSERT_NE(form.HintWin(), nullptr);
    EXPECT_TRUE(form.HintWin()->text().startsWith("Naziv: ime partnerja"));

    // The name is filled in by now, so F9 passes the check and accepts. The hint is still open at
    // this point, which is what gives the last check its meaning.
    press(Qt::Key_F9);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.HintWin(), nullptr) << "the hint closes with the form";
}

TEST_F(FormTest, ExampleFormRefusesAnEmptyName) {
    Tform_primer form;
    test::show_active(&form);
    // The focus starts away from naziv, so finding it there at the end shows that the refusal
    // moved it.
    form.kraj->setFocus();
    form.potrdi->click();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->messages()[0].text.startsWith("Naziv partnerja je obvezen podatek!"));
    EXPECT_EQ(QApplication::focusWidget(), form.naziv);
    form.prekini->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(FormTest, ExampleFormComesBackWhereItWasLeft) {
    {
        // The inner block closes and destroys the first form before the second is built under the
        // same object name, and so with the same saved position.
        Tform_primer form;
        test::show_active(&form);
        form.move(150, 120);
        form.resize(520, 360);
        form.prekini->click();
    }
    Tform_primer form;
    form.show();
    EXPECT_EQ(form.pos(), QPoint(150, 120));
    // The constructor asks for 480 by 320, so 520 by 360 can only come from what the first form
    // saved.
    EXPECT_EQ(form.size(), QSize(520, 360));
}

TEST_F(FormTest, ExampleFormGrid) {
    // The recorder must exist before the form is shown, because showing the form already runs Init
    // and then ApplyStartLayout on the grid.
    test::GridRecorder grids;
    Tform_primer form;
    test::show_active(&form);
    EXPECT_EQ(grids.ops(), QStringList({"racuni:Init", "racuni:ApplyStartLayout"}));
    // The keys go to the focused widget, so the grid gets the focus first. Between them the two
    // F12 combinations give one SaveCurrentLayout and one ShowGridMenu, both for racuni.
    form.racuni->setFocus();
    form.racuni->setCurrentIndex(form.model.index(0, 0));
    press(Qt::Key_F12, Qt::AltModifier);
    press(Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(grids.ops_of("SaveCurrentLayout"), QStringList({"racuni"}));
    EXPECT_EQ(grids.ops_of("ShowGridMenu"), QStringList({"racuni"}));
}

TEST_F(FormTest, ExampleFormAtZoom100And125) {
    QSize size100;
    double point100 = 0;
    // The order matters: the pass at 100 stores the sizes that the pass at 125 is measured
    // against.
    for (const int zoom : {100, 125}) {
        SCOPED_TRACE(zoom);
        // Written before the form is built, so that the form finds the new factor when it is
        // shown.
        write_setting(QString(), "Faktor povecave", zoom);
        Tform_primer form;
        test::show_active(&form);
        QCoreApplication::processEvents();  // the layout takes the zoomed font
        EXPECT_TRUE(test::clipped_controls(&form).isEmpty()) << test::clipped_controls(&form).join(", ").toStdString();
        test::save_screenshot(&form, QString("form_primer_%1").arg(zoom));
        if (zoom == 100) {
            size100 = form.size();
            point100 = form.naziv->font().pointSizeF();
        } else {
            EXPECT_NEAR(form.naziv->font().pointSizeF(), point100 * 1.25, 0.01);
            // The bound is a little below the factor itself: a form 480 wide at 100 must be at
            // least 576 wide at 125, where exact scaling would give 600. The font is held to the
            // exact ratio, 10 points to 12.5.
            EXPECT_GE(form.width(), size100.width() * 1.2);
            EXPECT_GE(form.height(), size100.height() * 1.2);
        }
    }
}

TEST_F(FormTest, ExampleFormFieldInventory) {
    Tform_primer form;
    test::show_active(&form);
    memdata::MemDataset t("MEM");
    create_field_inventory_table(t);
    // Collecting gives the rows and an empty text on success; the labels are filled in by a second
    // pass over the finished table.
    EXPECT_EQ(collect_form_fields(&form, t), "");
    fill_missing_field_labels(t);
    // Entry fields with their labels beside them; no table or field: nothing is bound.
    QStringList rows;
    for (t.first(); !t.eof(); t.next())
        if (t.field("VIDNO").as_integer() == 0)
            rows << t.field("IME").as_string() + "|" + t.field("LABELA").as_string() + "|" +
                        t.field("TABELA").as_string() + "|" + t.field("POLJE").as_string();
    EXPECT_EQ(rows, (QStringList{"naziv|Naziv partnerja:||", "kraj|Kraj:||", "vrsta|Vrsta:||"}));
    // The loop above left the table at its end, so the row is looked up again before it is read.
    ASSERT_TRUE(t.locate("IME", {"vrsta"}));
    // Each choice is followed by a blank and a line break, the last one too.
    EXPECT_EQ(t.field("MOZNI_VNOS").as_string(), "Kupec \r\nDobavitelj \r\nKupec in dobavitelj \r\n");

    // The hints name each control's kind.
    show_field_data_in_hints(&form);
    EXPECT_TRUE(form.naziv->toolTip().startsWith("Naziv komponente tedit: naziv\n"));
    EXPECT_TRUE(form.vrsta->toolTip().startsWith("Naziv komponente TCombobox: vrsta\n"));
    EXPECT_TRUE(form.racuni->toolTip().startsWith("Pozicija levega zgornjega vogala"));
    // Buttons get no hint.
    EXPECT_EQ(form.potrdi->toolTip(), "");
}

}  // namespace
}  // namespace zeter

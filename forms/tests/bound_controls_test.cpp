// The rich-text editor, the code-list edit and both drop-down lists bound to a live
// query on an embedded table: an entry is written into the field and posted (read back
// from a second connection), a scroll shows the other row's value, and a read-only
// control changes nothing.
#include "forms/combos/vcombo_box.h"
#include "forms/lookup/code_field_text.h"
#include "forms/lookup/vsif_edit.h"
#include "forms/richtext/rtf_reader.h"
#include "forms/richtext/vdb_rich_edit.h"
#include "form_test_support.h"
#include "key_typing.h"
#include "live_table_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class BoundControls : public test::LiveTableTest {
protected:
    BoundControls() {
        db_.exec("ALTER TABLE ART ADD OPIS BLOB SUB_TYPE TEXT");
        db_.exec("UPDATE ART SET VNOS = '12' WHERE SIFRA = 2");
        q = open_live("SELECT * FROM ART ORDER BY SIFRA");
        layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        layout->addWidget(other);
    }
    void show() {
        test::show_active(&window);
        QApplication::processEvents();
    }
    void focus(QWidget* w) {
        w->setFocus();
        QApplication::processEvents();
    }
    void leave() { focus(other); }
    QString text_of_rtf(const QString& rtf) {
        QTextDocument doc;
        EXPECT_TRUE(read_rtf(rtf.toLatin1(), doc, nullptr)) << rtf.toStdString();
        return doc.toPlainText();
    }

    QWidget window;
    QVBoxLayout* layout;
    QLineEdit* other;
    std::unique_ptr<db::Query> q;
};

TEST_F(BoundControls, RichEditWritesRtfIntoItsFieldAndFollowsTheRow) {
    auto* rich = new TVDBRichEdit(&window);
    layout->insertWidget(0, rich);
    rich->setDataSource(q.get());
    rich->setDataField("OPIS");
    show();
    EXPECT_EQ(rich->Text(), "");

    focus(rich->RichEdit());
    test::type_text(rich->RichEdit(), QString::fromUtf8("Čebula in šampinjoni"));
    leave();
    EXPECT_EQ(q->state(), db::EditState::Edit);
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    const QString stored = seen("SELECT OPIS FROM ART WHERE SIFRA = 1").toString();
    EXPECT_TRUE(stored.startsWith("{\\rtf1")) << stored.toStdString();
    EXPECT_EQ(text_of_rtf(stored), QString::fromUtf8("Čebula in šampinjoni"));

    // Another row shows its own (empty) text; back again, the posted one.
    q->next();
    EXPECT_EQ(rich->Text(), "");
    q->prior();
    EXPECT_EQ(rich->Text(), QString::fromUtf8("Čebula in šampinjoni"));

    // A post while the editor still has the focus takes the pending text.
    focus(rich->RichEdit());
    rich->RichEdit()->moveCursor(QTextCursor::End);
    test::type_text(rich->RichEdit(), QString::fromUtf8(" ž"));
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    EXPECT_EQ(text_of_rtf(seen("SELECT OPIS FROM ART WHERE SIFRA = 1").toString()),
              QString::fromUtf8("Čebula in šampinjoni ž"));

    // Read-only: typing changes nothing and leaving writes nothing.
    rich->setReadOnly(true);
    EXPECT_TRUE(rich->RichEdit()->isReadOnly());
    focus(rich->RichEdit());
    test::type_text(rich->RichEdit(), "xyz");
    leave();
    EXPECT_EQ(rich->Text(), QString::fromUtf8("Čebula in šampinjoni ž"));
    EXPECT_EQ(q->state(), db::EditState::Browse);
    EXPECT_TRUE(ui_->messages().empty());
}

// The code-list subsystem's part, reduced: a code is checked against a small list and
// written into the bound field.
class ListExtension : public TSifrantEditExtensionsBase {
public:
    ListExtension(TVSifEdit& edit, QStringList& calls) : TSifrantEditExtensionsBase(edit), calls_(calls) {}
    FormClass GetSifrantForma() override { return nullptr; }
    FormClass GetSifrantVnosForma() override { return nullptr; }
    FormClass GetnSifrantForma() override { return nullptr; }
    FormClass GetnSifrantVnosForma() override { return nullptr; }
    void SetSifrantForma(FormClass) override {}
    void SetSifrantVnosForma(FormClass) override {}
    void SetnSifrantForma(FormClass) override {}
    void SetnSifrantVnosForma(FormClass) override {}
    void DoExit() override {
        const QString code = FInstance.text().trimmed();
        if (code.startsWith(u'(')) return;  // the description shown: nothing was typed
        FInstance.sifra_obstaja = names().contains(code);
        FInstance.ok_iz_sifedit = FInstance.sifra_obstaja;
        if (!FInstance.sifra_obstaja) return;
        FInstance.vrednost = code;
        FInstance.write_code(code);
        PrikaziOpis(false);
    }
    void Isci() override {}
    void OdpriFormo(const QString&) override {}
    bool IzbiraVnosa(QString&) override { return false; }
    bool IzbiraVnosa2(QString&, QString&, bool) override { return false; }
    void PrikaziOpis(bool code_only) override {
        const QString code = FInstance.vrednost.toString();
        FInstance.setText(code_only ? code : shown_code_text(code, names().value(code, "???"), false));
    }
    void SifClick(QObject*) override { calls_ << "SifClick"; }

private:
    static QMap<QString, QString> names() {
        return {{"7", "Mlin"}, {"12", QString::fromUtf8("Žaga d.o.o.")}, {"120", "Abeceda s.p."}};
    }
    QStringList& calls_;
};

TEST_F(BoundControls, SifEditWritesTheCheckedCodeAndShowsEachRowsCode) {
    QStringList calls;
    TVSifEdit::RegisterExtensions([&](TVSifEdit& e) { return std::make_unique<ListExtension>(e, calls); });
    auto* sif = new TVSifEdit(&window);
    TVSifEdit::RegisterExtensions({});
    layout->insertWidget(0, sif);
    sif->setDataSource(q.get());
    sif->setIme_polje("VNOS");
    show();
    EXPECT_EQ(sif->text(), "");  // row 1 has no code: nothing shown

    focus(sif);
    sif->selectAll();
    test::type_text(sif, "7");
    leave();
    EXPECT_EQ(sif->text(), "(7) Mlin");
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    EXPECT_EQ(seen("SELECT VNOS FROM ART WHERE SIFRA = 1").toString(), "7");

    q->next();
    EXPECT_EQ(sif->vrednost.toString(), "12");
    EXPECT_EQ(sif->text(), QString::fromUtf8("(12) Žaga d.o.o."));

    // A post while the code is still being typed checks and writes it first.
    focus(sif);
    EXPECT_EQ(sif->text(), "12");
    sif->selectAll();
    test::type_text(sif, "120");
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    EXPECT_EQ(seen("SELECT VNOS FROM ART WHERE SIFRA = 2").toString(), "120");

    // An unknown code is not written.
    sif->selectAll();
    test::type_text(sif, "99");
    leave();
    EXPECT_EQ(q->field("VNOS").as_string(), "120");
    q->cancel();

    // Read-only: "*", typing and F1 change nothing.
    q->first();
    sif->setReadOnly(true);
    focus(sif);
    QTest::keyClick(sif, Qt::Key_Asterisk);
    test::type_text(sif, "12");
    QTest::keyClick(sif, Qt::Key_F1);
    EXPECT_EQ(sif->text(), "7");
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(sif->write_code("12"));
    EXPECT_EQ(ui_->take_message_texts(), QStringList{"Polje je samo za branje."});
    leave();
    EXPECT_EQ(q->state(), db::EditState::Browse);
    EXPECT_EQ(sif->text(), "(7) Mlin");
}

TEST_F(BoundControls, ComboBoxesWriteTheirFieldAndFollowTheRow) {
    auto* combo = new TVComboBox(&window);
    combo->addItems({QString::fromUtf8("0 - Nič"), "1 - Ena", "2 - Dve", "3 - Tri"});
    auto* db_combo = new TVDBComboBox(&window);
    db_combo->addItems({"Prvi", "Drugi", "Tretji"});
    db_combo->numbering.offset = 1;
    layout->insertWidget(0, combo);
    layout->insertWidget(1, db_combo);
    combo->setDataSource(q.get());
    combo->setIme_polje("KOLICINA");
    db_combo->setDataSource(q.get());
    db_combo->setDataField("KOLICINA");
    show();
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(db_combo->currentIndex(), 0);

    // TVComboBox writes the picked item at once; both show the new value.
    focus(combo);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(q->state(), db::EditState::Edit);
    EXPECT_EQ(q->field("KOLICINA").as_integer(), 2);
    EXPECT_EQ(db_combo->currentIndex(), 1);
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    EXPECT_EQ(seen("SELECT KOLICINA FROM ART WHERE SIFRA = 1").toInt(), 2);

    // TVDBComboBox writes item number + offset when left (or when the row posts).
    q->next();
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(db_combo->currentIndex(), 1);
    focus(db_combo);
    QTest::keyClick(db_combo, Qt::Key_End);
    EXPECT_EQ(q->state(), db::EditState::Edit);
    EXPECT_EQ(q->field("KOLICINA").as_integer(), 2);  // not before it is left
    leave();
    EXPECT_EQ(q->field("KOLICINA").as_integer(), 3);
    EXPECT_EQ(combo->currentIndex(), 3);
    focus(db_combo);
    QTest::keyClick(db_combo, Qt::Key_Home);
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    EXPECT_EQ(seen("SELECT KOLICINA FROM ART WHERE SIFRA = 2").toInt(), 1);

    // Escape takes back a pick that was not written yet.
    QTest::keyClick(db_combo, Qt::Key_End);
    QTest::keyClick(db_combo, Qt::Key_Escape);
    EXPECT_EQ(db_combo->currentIndex(), 0);
    q->cancel();

    // Read-only lists: keys pick nothing and leaving writes nothing.
    q->next();
    combo->setReadOnly(true);
    db_combo->setReadOnly(true);
    for (QComboBox* c : {static_cast<QComboBox*>(combo), static_cast<QComboBox*>(db_combo)}) {
        focus(c);
        QTest::keyClick(c, Qt::Key_Down);
        QTest::keyClick(c, Qt::Key_Home);
        leave();
    }
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(db_combo->currentIndex(), 2);
    EXPECT_EQ(q->state(), db::EditState::Browse);
    EXPECT_EQ(seen("SELECT KOLICINA FROM ART WHERE SIFRA = 3").toInt(), 3);
    EXPECT_TRUE(ui_->messages().empty());
}

}  // namespace
}  // namespace zeter

// The entry-form base: code length, the key field of an existing record, read-only
// mode and the confirm and navigation keys.
#include "sifrant_fixture.h"

#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "forms/controls/vdb_edit.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace zeter::test {
namespace {

// A form whose fields sit on a page control, with an accepting close query.
class PagedVnos : public Tvf_n_sifrant_vnos {
public:
    // The page owns the fields once it is their parent, and addTab hands the page to the tab
    // widget under ResizePanel1, so the controls go with the form and the tests never delete them.
    PagedVnos() {
        tabs = new QTabWidget(ResizePanel1);
        auto* page = new QWidget;
        sifra = new TVDBEdit(page);
        sifra->setDataField("SIFRA");
        naziv = new TVDBEdit(page);
        naziv->setDataField("NAZIV");
        check = new QCheckBox("Aktiven", page);
        auto* l = new QVBoxLayout(page);
        l->addWidget(sifra);
        l->addWidget(naziv);
        l->addWidget(check);
        tabs->addTab(page, "Prva");
        tabs->addTab(new QWidget, "Druga");
        (new QVBoxLayout(ResizePanel1))->addWidget(tabs);
    }
    // The base check runs first and its verdict in CanClose is left alone. A confirm that set
    // preverjam then ends with izhod 0; a close that did not set it leaves izhod as it was, which
    // is how the tests tell the two apart.
    void FormCloseQuery(bool& CanClose) override {
        Tvf_n_sifrant_vnos::FormCloseQuery(CanClose);
        if (preverjam) {
            preverjam = false;
            izhod = 0;
        }
    }
    QTabWidget* tabs;
    TVDBEdit* sifra;
    TVDBEdit* naziv;
    QCheckBox* check;
};

class EntryForm : public SifrantFixture {
protected:
    // Shows the form modally and runs the step once it is up; the result is izhod.
    int run(PagedVnos& form, const std::function<void()>& step) {
        // exec() blocks, so the step is queued beforehand and runs inside the form's own event
        // loop.
        QTimer::singleShot(0, &form, [&form, step] {
            step();
            // A step that already closed the form is left alone; otherwise the form is rejected
            // here, or exec() would never return.
            if (form.isVisible()) form.reject();
        });
        form.exec();
        return form.izhod;
    }
};

// Both no limit of its own (0) and a wider one (12) become 9 for TEST_SIF, while the narrower 6
// stays. TEST_CHR and the unknown table NEZNANA keep their 12.
TEST_F(EntryForm, AnIntegerCodeEditIsAtMostNineLong) {
    struct Case {
        const char* table;
        int length, expected;
    };
    for (const Case& c : std::vector<Case>{{"TEST_SIF", 0, 9}, {"TEST_SIF", 12, 9}, {"TEST_SIF", 6, 6},
                                           {"TEST_CHR", 12, 12}, {"NEZNANA", 12, 12}}) {
        PagedVnos form;
        form.table_name = c.table;
        form.nov_vnos = true;
        form.sifra->setMaxLength(c.length);
        // No case expects -1, so a step that never ran fails the test.
        int seen = -1;
        run(form, [&] { seen = form.sifra->maxLength(); });
        EXPECT_EQ(seen, c.expected) << c.table << " " << c.length;
    }
}

TEST_F(EntryForm, AnExistingRecordOpensOnTheFirstPageWithItsKeyLocked) {
    PagedVnos existing;
    existing.table_name = "TEST_SIF";
    // Starting on the second page makes the later index 0 proof that opening the form switched
    // pages.
    existing.tabs->setCurrentIndex(1);
    bool locked = false;
    int page = -1;
    run(existing, [&] {
        locked = !existing.sifra->isEnabled();
        page = existing.tabs->currentIndex();
    });
    EXPECT_TRUE(locked);
    EXPECT_EQ(page, 0);

    PagedVnos fresh;
    fresh.table_name = "TEST_SIF";
    fresh.nov_vnos = true;
    // locked is still true from the first form, so the check below passes only if this step ran
    // and found the field enabled.
    run(fresh, [&] { locked = !fresh.sifra->isEnabled(); });
    EXPECT_FALSE(locked);
}

TEST_F(EntryForm, ReadOnlyDisablesTheFieldsAndEveryConfirmKey) {
    PagedVnos form;
    form.table_name = "TEST_SIF";
    form.nov_vnos = true;
    // Disabling potrdi before the form is shown is what puts it in read-only mode; the fields
    // themselves are not touched here.
    form.potrdi->setEnabled(false);
    bool all_disabled = false, still_open = false;
    const int izhod = run(form, [&] {
        all_disabled = !form.sifra->isEnabled() && !form.naziv->isEnabled() && !form.check->isEnabled();
        press(&form, Qt::Key_F9);
        press(&form, Qt::Key_PageDown, Qt::ControlModifier);
        // Read after the confirm keys and before Escape, so a form closed by F9 or Ctrl+PageDown
        // cannot pass as one closed by Escape.
        still_open = form.isVisible();
        press(&form, Qt::Key_Escape);
    });
    EXPECT_TRUE(all_disabled);
    EXPECT_TRUE(still_open);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(izhod, -1);
}

// Two results are checked together: izhod 0 says the form was confirmed, and akcija_po_forma_vnos
// carries the letter of the navigation key, such as u for PageUp.
TEST_F(EntryForm, NavigationConfirmsOnlyWithCtrlAlone) {
    const std::vector<std::pair<int, QChar>> keys = {
        {Qt::Key_PageUp, u'u'}, {Qt::Key_PageDown, u'd'}, {Qt::Key_Home, u'h'}, {Qt::Key_End, u'e'}};
    for (const auto& [key, letter] : keys) {
        PagedVnos form;
        form.nov_vnos = true;
        // The init capture copies key because C++17 does not let a lambda capture a structured
        // binding directly.
        EXPECT_EQ(run(form, [&, key = key] { press(&form, key, Qt::ControlModifier); }), 0);
        EXPECT_EQ(form.akcija_po_forma_vnos, letter);
    }
    PagedVnos shifted;
    shifted.nov_vnos = true;
    bool open = false;
    // With Shift added the key does nothing, so run() rejects the open form and the result is -1.
    EXPECT_EQ(run(shifted,
                  [&] {
                      press(&shifted, Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
                      open = shifted.isVisible();
                  }),
              -1);
    EXPECT_TRUE(open);
    EXPECT_TRUE(shifted.akcija_po_forma_vnos.isNull());

    PagedVnos closed;
    closed.nov_vnos = true;
    EXPECT_EQ(run(closed, [&] { closed.close(); }), -1) << "the window's close box";
    PagedVnos f9;
    f9.nov_vnos = true;
    // F9 confirms like the navigation keys, with izhod 0, but leaves no letter behind.
    EXPECT_EQ(run(f9, [&] { press(&f9, Qt::Key_F9); }), 0);
    EXPECT_TRUE(f9.akcija_po_forma_vnos.isNull());
}

}  // namespace
}  // namespace zeter::test

#pragma once
// The code-list fixture: an embedded company database with SM, ZAVIZ, PARTNER,
// UPORABNIK_PODATKI, RELACIJE, PARTNER_ZR, LOGDAT and LOGDAT_SIFRANT, the registry with
// a test list (TEST_SIF, browsed in Tvf_n_sifrant with a small entry form) and a
// character list (TEST_CHR), a private settings file, recorded message boxes and
// reports, and a driver that plays the user's part whenever a code-list window is shown
// modally.

#include "codelists/vp_n_sifrant.h"
#include "codelists/vp_n_sifrant_vnos.h"
#include "core/state/table_definitions.h"
#include "forms/interfaces/report_object.h"
#include "testsupport/company_database.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace zeter {

class TVDBEdit;

namespace test {

// The entry form of the test lists: code and name; a name is required.
class TestSifrantVnos : public Tvf_n_sifrant_vnos {
    Q_OBJECT
public:
    explicit TestSifrantVnos(QWidget* parent = nullptr);
    void FormCloseQuery(bool& CanClose) override;
    TVDBEdit* ed_sifra = nullptr;
    TVDBEdit* ed_naziv = nullptr;
    static int shown;
};

struct ReportRecord {
    QString title;
    QStringList lines;
};

class RecordingReport : public PForm {
public:
    explicit RecordingReport(ReportRecord& r) : r_(r) {}
    bool Init(int, int, const QString& title, const QString&, bool) override {
        r_.title = title;
        return true;
    }
    void PrintLeftLine(const QString& text) override { r_.lines << text; }
    void EndListing() override {}
    bool Finish() override { return true; }

private:
    ReportRecord& r_;
};

// Runs the next step each time a code-list window (browse or entry form) is shown
// modally; a showing with no step left is closed and counted as unexpected.
class ModalDriver : public QObject {
public:
    using Step = std::function<void(QWidget*)>;
    // also: further window classes it plays for.
    explicit ModalDriver(std::vector<const QMetaObject*> also = {});
    ~ModalDriver() override;
    void then(Step step) { steps_.push_back(std::move(step)); }
    int played() const { return played_; }
    int unexpected() const { return unexpected_; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void play(QPointer<QWidget> w);
    std::deque<Step> steps_;
    int played_ = 0;
    int unexpected_ = 0;
    std::vector<const QMetaObject*> also_;
};

// Key presses as the user types them, through the form's key handling; a key for a
// window goes to its focused control.
void press(QWidget* target, int qt_key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Saves a picture of the widget as the named file of the ZETER_SCREENSHOTS folder, when set.
void screenshot(QWidget* w, const char* name);
inline void screenshot(const std::unique_ptr<Tvf_n_sifrant>& w, const char* name) { screenshot(w.get(), name); }

class SifrantFixture : public ::testing::Test {
protected:
    SifrantFixture();
    ~SifrantFixture() override;

    qint64 count(const QString& sql);
    QStringList column(const QString& sql);
    // The form of a list, shown (not modally) and ready.
    std::unique_ptr<Tvf_n_sifrant> open_form(const QString& table);

    TempSettings settings_;
    TempDatabase db_;
    TDatoteke defs_;
    std::optional<CompanyDatabaseGuard> company_;
    RecordingUiGuard ui_;
    ReportRecord report_;
    ReportObjectFactory previous_report_;
    CodeListFormClass test_browse_, test_entry_;
};

}  // namespace test
}  // namespace zeter

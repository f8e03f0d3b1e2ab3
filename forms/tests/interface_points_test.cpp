// The points that the grid, printing and mail libraries fill: empty they answer "not
// available"; filled with a test double they are reached through the interface with what
// the caller gave. The report object's calls of the lower libraries and the current printer.
#include "core/registration/registration_points.h"
#include "forms/interfaces/grid_outputs.h"
#include "forms/interfaces/mail_compose.h"
#include "forms/interfaces/report_object.h"
#include "testsupport/recording_ui.h"

#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <thread>

namespace zeter {
namespace {

// An unknown name fails the test as well as returning false. Without that, a misspelt name would
// pass every check that expects a point to be empty.
bool point_filled(const QString& name) {
    for (const RegistrationPointState& p : registration_points())
        if (p.name == name) return p.filled;
    ADD_FAILURE() << name.toStdString() << " is not enrolled";
    return false;
}

// This relies on the points being empty when it starts, which is why the tests that fill one put
// the earlier value back at their end.
TEST(InterfacePoints, EmptyPointsAnswerNotAvailable) {
    test::RecordingUiGuard ui;
    QStandardItemModel model(2, 2);
    QTableView view;
    view.setModel(&model);
    // With no factory the answer is a null view and no message; the count of messages further down
    // confirms the silence.
    EXPECT_EQ(create_grid_view(nullptr, &model, {}), nullptr);
    EXPECT_FALSE(grid_view_available());

    GridOutputRequest request;
    request.view = &view;
    EXPECT_FALSE(print_grid(request));
    EXPECT_EQ(ui->last_message().text, "Ne najdem ComponentPrinter-ja!");
    EXPECT_FALSE(export_grid(request));
    EXPECT_EQ(ui->last_message().text, "Ne najdem ComponentPrinter-ja!");
    EXPECT_FALSE(open_table_printout(nullptr, &view, "PARTNER"));
    EXPECT_EQ(ui->last_message().text, function_unavailable_text());
    SendEmailRequest mail;
    mail.subject = "Zadeva";
    // An empty optional means that no form was there to ask, which differs from a form that
    // returned some text.
    EXPECT_FALSE(show_send_email_form(mail).has_value());
    EXPECT_EQ(ui->last_message().text, function_unavailable_text());
    // One message each from printing, exporting, the table printout and the mail form. Asking for
    // a grid view or whether one is available adds none.
    EXPECT_EQ(ui->messages().size(), 4u);
    for (const char* name : {"grid_view", "grid_output.print", "grid_output.export", "table_printout", "send_email_form"})
        EXPECT_FALSE(point_filled(name)) << name;
}

// Each double stores what it was given in a local of this test, and the checks compare that with
// what the caller passed. The message list must stay empty to the end, since the "not available"
// texts belong to empty points only.
TEST(InterfacePoints, FilledPointsAreReachedWithTheCallersValues) {
    test::RecordingUiGuard ui;
    QStandardItemModel model(3, 2);
    QWidget form;

    GridViewSettings seen_settings;
    QAbstractItemModel* seen_model = nullptr;
    // The setter hands back the function it replaces, which is kept so that it can be restored.
    // The lambda captures locals by reference, so it must not stay installed after the test
    // returns.
    GridViewFactory previous_factory =
        set_grid_view_factory([&](QWidget* parent, QAbstractItemModel* m, const GridViewSettings& s) -> QAbstractItemView* {
            seen_model = m;
            seen_settings = s;
            auto* view = new QTableView(parent);
            view->setModel(m);
            return view;
        });
    GridViewSettings settings;
    settings.form_name = "Tvf_uporabniki";
    settings.grid_name = "grid";
    settings.colouring = true;
    settings.forbidden_fields = "NABAVNA_CENA;";
    QAbstractItemView* view = create_grid_view(&form, &model, settings);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parent(), &form);
    EXPECT_EQ(seen_model, &model);
    EXPECT_EQ(seen_settings.form_name, "Tvf_uporabniki");
    EXPECT_TRUE(seen_settings.colouring);
    EXPECT_EQ(seen_settings.forbidden_fields, "NABAVNA_CENA;");
    EXPECT_TRUE(point_filled("grid_view"));

    std::vector<GridOutputRequest> printed, exported;
    // grid_outputs() gives access to the shared pair of functions, so the copy has to be taken
    // before either is assigned.
    GridOutputs saved = grid_outputs();
    grid_outputs().print = [&](const GridOutputRequest& r) {
        printed.push_back(r);
        return true;
    };
    // Returning false here while the test still expects no message tells an exporter that failed
    // apart from a point that is empty.
    grid_outputs().export_to_file = [&](const GridOutputRequest& r) {
        exported.push_back(r);
        return false;  // the exporter's own failure comes back as it is
    };
    GridOutputRequest request;
    request.view = view;
    request.caption = "Uporabniki";
    request.title_lines = {"Podjetje 1"};
    request.landscape = true;
    EXPECT_TRUE(print_grid(request));
    // The same request is used again with a file name added. The printed one is not affected,
    // because push_back stored a copy.
    request.file_name = "/tmp/x.xlsx";
    EXPECT_FALSE(export_grid(request));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].view, view);
    EXPECT_EQ(printed[0].title_lines, QStringList{"Podjetje 1"});
    EXPECT_TRUE(printed[0].landscape);
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0].file_name, "/tmp/x.xlsx");
    EXPECT_TRUE(point_filled("grid_output.print"));
    EXPECT_TRUE(point_filled("grid_output.export"));

    QString printout_table;
    TablePrintoutOpener previous_opener =
        set_table_printout_opener([&](QWidget*, QAbstractItemView* grid, const QString& table) {
            EXPECT_EQ(grid, view);
            printout_table = table;
        });
    // The opener itself returns nothing, so the true comes from open_table_printout having an
    // opener to call.
    EXPECT_TRUE(open_table_printout(&form, view, "PARTNER"));
    EXPECT_EQ(printout_table, "PARTNER");

    SendEmailRequest seen_mail;
    SendEmailForm previous_form = set_send_email_form([&](const SendEmailRequest& r) {
        seen_mail = r;
        return QStringLiteral("poslano.pdf");
    });
    SendEmailRequest mail;
    mail.recipient = "janez@example.com; mojca@example.com";
    mail.subject = "Pošiljanje podatkov uporabnika";
    mail.text = "Geslo dobite posebej.";
    mail.attachments = {"/tmp/a.pdf", "/tmp/b.pdf"};
    mail.cc = "vodja@example.com";
    const std::optional<QString> sent = show_send_email_form(mail);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(*sent, "poslano.pdf");
    EXPECT_EQ(seen_mail.recipient, mail.recipient);
    EXPECT_EQ(seen_mail.subject, mail.subject);
    EXPECT_EQ(seen_mail.text, mail.text);
    EXPECT_EQ(seen_mail.attachments, mail.attachments);
    EXPECT_EQ(seen_mail.cc, mail.cc);
    // The caller never set this field, so its default of false must arrive unchanged.
    EXPECT_FALSE(seen_mail.direct);
    EXPECT_TRUE(ui->messages().empty());

    // All four points go back before the locals they captured are destroyed; otherwise a later
    // test could call into dead variables.
    set_grid_view_factory(std::move(previous_factory));
    grid_outputs() = std::move(saved);
    set_table_printout_opener(std::move(previous_opener));
    set_send_email_form(std::move(previous_form));
    // The view is a child of the form, but deleting it first is fine: a QObject takes itself off
    // its parent's list, so the form does not delete it again.
    delete view;
}

// What the users and grids libraries call on a report, recorded by a double of the engine.
class RecordingReport : public PForm {
public:
    // The list belongs to the test and is only pointed to, so it must outlive the report. It also
    // stays readable whatever happens to the report object.
    explicit RecordingReport(std::vector<QString>* calls) : calls_(calls) {}
    // Returns true so that the caller carries on with the listing. The two unnamed parameters are
    // left out of the record, so a change in them would not be noticed here.
    bool Init(int output, int layout, const QString& title, const QString&, bool) override {
        calls_->push_back(QStringLiteral("Init %1 %2 %3").arg(output).arg(layout).arg(title));
        return true;
    }
    void SetOutputPrinter(bool landscape, int preview) override {
        // A bool goes into the text as a number, so false and 0 give "SetOutputPrinter 0 0".
        calls_->push_back(QStringLiteral("SetOutputPrinter %1 %2").arg(landscape).arg(preview));
    }
    // Unlike the other setters this one also keeps its value, because callers can ask for it again
    // through PagePerGroup.
    void SetPagePerGroup(bool on) override {
        page_per_group_ = on;
        calls_->push_back(QStringLiteral("SetPagePerGroup %1").arg(on));
    }
    // Asking is not recorded, so reading the value leaves no entry in the expected list.
    bool PagePerGroup() const override { return page_per_group_; }
    void SetGridPreview(bool on) override { calls_->push_back(QStringLiteral("SetGridPreview %1").arg(on)); }
    void PrintGroupHeader(int level, const QString& text) override {
        calls_->push_back(QStringLiteral("Group %1 %2").arg(level).arg(text));
    }
    void PrintLeftLine(const QString& text) override { calls_->push_back("Line " + text); }
    void EndListing() override { calls_->push_back("EndListing"); }
    bool Finish() override { calls_->push_back("Finish"); return true; }

private:
    std::vector<QString>* calls_;
    bool page_per_group_ = false;
};

// The calls go through the PForm interface only, and comparing the whole list checks their order
// as well as their arguments.
TEST(InterfacePoints, TheReportObjectOffersWhatLowerLibrariesCall) {
    std::vector<QString> calls;
    // The factory captures the list by address, so it is taken out again at the end of the test,
    // before the list goes.
    ReportObjectFactory previous = set_report_object_factory([&] { return std::make_unique<RecordingReport>(&calls); });
    std::unique_ptr<PForm> report = create_report_object();
    ASSERT_TRUE(report);
    ASSERT_TRUE(report->Init(99, 12, "Seznam pravic", "", false));
    report->SetOutputPrinter(false, 0);
    report->SetGridPreview(false);
    report->SetPagePerGroup(true);
    EXPECT_TRUE(report->PagePerGroup());
    report->PrintGroupHeader(1, "Podjetje 1");
    report->PrintLeftLine("JANEZ");
    report->SetPagePerGroup(false);
    report->EndListing();
    report->Finish();
    // Nine entries for nine recorded calls; the PagePerGroup query between the first
    // "SetPagePerGroup 1" and the group header is absent.
    const std::vector<QString> expected = {"Init 99 12 Seznam pravic", "SetOutputPrinter 0 0", "SetGridPreview 0",
                                           "SetPagePerGroup 1", "Group 1 Podjetje 1", "Line JANEZ",
                                           "SetPagePerGroup 0", "EndListing", "Finish"};
    EXPECT_EQ(calls, expected);
    set_report_object_factory(std::move(previous));
}

// The value is shared by the whole process, not held per thread: a second thread must see what
// this one set, and this one must see the change made there.
TEST(InterfacePoints, TheCurrentPrinterIsOneValueForEveryLibrary) {
    const QString before = current_printer();
    set_current_printer("HP LaserJet (pisarna)");
    EXPECT_EQ(current_printer(), "HP LaserJet (pisarna)");
    QString seen;
    std::thread other([&] {
        seen = current_printer();
        set_current_printer("PDF");
    });
    // Joining first makes the other thread's writes to seen and to the printer visible here;
    // reading seen any earlier would be a data race.
    other.join();
    EXPECT_EQ(seen, "HP LaserJet (pisarna)");
    EXPECT_EQ(current_printer(), "PDF");
    // The printer outlives the test, so the value found at the start is put back for the tests
    // that follow.
    set_current_printer(before);
}

}  // namespace
}  // namespace zeter

// The registration points of services that libraries built later provide.
#include "forms/interfaces/document_viewer.h"
#include "forms/interfaces/grid_outputs.h"
#include "forms/interfaces/mail_compose.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"

#include "core/registration/registration_points.h"
#include "core/ui/messages.h"

#include <mutex>

namespace zeter {

namespace {
// Kept in a function-local static, so the slot is built at the first call and a library can
// register from its own static initializer whatever the order in which files are initialised. The
// other slots of this kind below rely on the same rule.
ParamDialogFactory& param_factory() {
    static ParamDialogFactory f;
    return f;
}
ReportObjectFactory& report_factory() {
    static ReportObjectFactory f;
    return f;
}
GridViewFactory& grid_view_factory() {
    static GridViewFactory f;
    return f;
}
TablePrintoutOpener& table_printout_opener() {
    static TablePrintoutOpener f;
    return f;
}
DirectMailSender& direct_mail_sender() {
    static DirectMailSender f;
    return f;
}

MailSettingsForm& mail_settings_form() {
    static MailSettingsForm f;
    return f;
}

SendEmailForm& send_email_form() {
    static SendEmailForm f;
    return f;
}
// Guards the printer name alone; the service slots take no lock, so setting one must not overlap
// with its use on another thread.
std::mutex& printer_mutex() {
    static std::mutex m;
    return m;
}
// Touch this only while holding printer_mutex(), since it hands out a reference to the shared
// string itself.
QString& printer_name() {
    static QString name;
    return name;
}

// Enrolled beside their storage, so that every program that reaches them lists them.
[[maybe_unused]] const bool g_services_enrolled[] = {
    enrol_registration_point("grid_view", [] { return bool(grid_view_factory()); }),
    enrol_registration_point("grid_view.grouping", [] { return bool(grid_view_grouping().group_by); }),
    enrol_registration_point("grid_output.print", [] { return bool(grid_outputs().print); }),
    enrol_registration_point("grid_output.export", [] { return bool(grid_outputs().export_to_file); }),
    enrol_registration_point("table_printout", [] { return bool(table_printout_opener()); }),
    enrol_registration_point("send_email_form", [] { return bool(send_email_form()); }),
    enrol_registration_point("direct_mail", [] { return bool(direct_mail_sender()); }),
    enrol_registration_point("mail_settings_form", [] { return bool(mail_settings_form()); }),
    enrol_registration_point("document_viewer", [] { return document_viewer_available(); }),
};
}  // namespace

// Moves the old factory out before storing the new one and hands it back, so a caller can replace
// it for a while and then restore it by passing the returned value in again. The other set
// functions that return a previous value work the same way.
ParamDialogFactory set_param_dialog_factory(ParamDialogFactory factory) {
    ParamDialogFactory previous = std::move(param_factory());
    param_factory() = std::move(factory);
    return previous;
}

// Null means that no factory is registered, and nothing is shown here: the caller must test the
// pointer and report the missing service itself, as export_form_fields does.
std::unique_ptr<TForm_ekran> create_param_dialog(const QString& caption, int help_topic) {
    return param_factory() ? param_factory()(caption, help_topic) : nullptr;
}

bool param_dialog_available() { return static_cast<bool>(param_factory()); }

ReportObjectFactory set_report_object_factory(ReportObjectFactory factory) {
    ReportObjectFactory previous = std::move(report_factory());
    report_factory() = std::move(factory);
    return previous;
}

// Gives null without a message when no factory is registered; the caller owns the returned object
// and has to test it first.
std::unique_ptr<PForm> create_report_object() { return report_factory() ? report_factory()() : nullptr; }

bool report_object_available() { return static_cast<bool>(report_factory()); }

// The returned copy is made before the lock is released, so the caller holds a string that a later
// set_current_printer cannot change under it.
QString current_printer() {
    std::lock_guard lock(printer_mutex());
    return printer_name();
}

void set_current_printer(const QString& name) {
    std::lock_guard lock(printer_mutex());
    printer_name() = name;
}

GridViewFactory set_grid_view_factory(GridViewFactory factory) {
    GridViewFactory previous = std::move(grid_view_factory());
    grid_view_factory() = std::move(factory);
    return previous;
}

// Stays silent when no factory is registered and returns null, so callers test the view before
// using it or ask grid_view_available() first.
QAbstractItemView* create_grid_view(QWidget* parent, QAbstractItemModel* model, const GridViewSettings& settings) {
    return grid_view_factory() ? grid_view_factory()(parent, model, settings) : nullptr;
}

bool grid_view_available() { return static_cast<bool>(grid_view_factory()); }

// Holds two callables, group_by and grouped_fields, which a provider fills in place through the
// reference, so there is no set function and no previous value is handed back. Each is tested on
// its own before it is called.
GridViewGrouping& grid_view_grouping() {
    static GridViewGrouping grouping;
    return grouping;
}

// True means that the request was handed to group_by, not that the grouping is known to have
// worked, because nothing that group_by returns is examined.
bool group_grid_view(QAbstractItemView* view, const QStringList& fields) {
    if (!grid_view_grouping().group_by) {
        show_error(point_unavailable("grid_view.grouping"));
        return false;
    }
    grid_view_grouping().group_by(view, fields);
    return true;
}

// An empty list can mean either no grouping or no registered provider; unlike group_grid_view,
// this query shows no error.
QStringList grid_view_groups(QAbstractItemView* view) {
    return grid_view_grouping().grouped_fields ? grid_view_grouping().grouped_fields(view) : QStringList();
}

// Shared by print_grid and export_grid, which check print and export_to_file separately, so a
// provider may supply one without the other.
GridOutputs& grid_outputs() {
    static GridOutputs outputs;
    return outputs;
}

QString grid_printer_missing_text() { return QStringLiteral("Ne najdem ComponentPrinter-ja!"); }

// Without a provider the user sees the fixed grid_printer_missing_text(), not the text for the
// registration point, and the result is false. With one, its own result is passed on.
bool print_grid(const GridOutputRequest& request) {
    if (!grid_outputs().print) {
        point_unavailable("grid_output.print");
        show_error(grid_printer_missing_text());
        return false;
    }
    return grid_outputs().print(request);
}

bool export_grid(const GridOutputRequest& request) {
    if (!grid_outputs().export_to_file) {
        point_unavailable("grid_output.export");
        show_error(grid_printer_missing_text());
        return false;
    }
    return grid_outputs().export_to_file(request);
}

TablePrintoutOpener set_table_printout_opener(TablePrintoutOpener opener) {
    TablePrintoutOpener previous = std::move(table_printout_opener());
    table_printout_opener() = std::move(opener);
    return previous;
}

// Returns false after showing an error if nothing is registered, otherwise true as soon as the
// opener has returned; the opener's outcome is not reported.
bool open_table_printout(QWidget* form, QAbstractItemView* grid, const QString& table_name) {
    if (!table_printout_opener()) {
        show_error(point_unavailable("table_printout"));
        return false;
    }
    table_printout_opener()(form, grid, table_name);
    return true;
}

bool table_printout_available() { return static_cast<bool>(table_printout_opener()); }

SendEmailForm set_send_email_form(SendEmailForm form) {
    SendEmailForm previous = std::move(send_email_form());
    send_email_form() = std::move(form);
    return previous;
}

bool send_email_form_available() { return static_cast<bool>(send_email_form()); }

// An empty optional comes back after the error for a missing form has been shown; otherwise the
// form's own answer is returned unchanged.
std::optional<QString> show_send_email_form(const SendEmailRequest& request) {
    if (!send_email_form()) {
        show_error(point_unavailable("send_email_form"));
        return std::nullopt;
    }
    return send_email_form()(request);
}

MailSettingsForm set_mail_settings_form(MailSettingsForm form) {
    MailSettingsForm previous = std::move(mail_settings_form());
    mail_settings_form() = std::move(form);
    return previous;
}

// There is no return value, so a missing form reaches the user as a message and the calling code
// does not learn of it.
void show_mail_settings_form() {
    if (!mail_settings_form()) {
        show_error(point_unavailable("mail_settings_form"));
        return;
    }
    mail_settings_form()();
}

DirectMailSender set_direct_mail_sender(DirectMailSender sender) {
    DirectMailSender previous = std::move(direct_mail_sender());
    direct_mail_sender() = std::move(sender);
    return previous;
}

bool direct_mail_available() { return static_cast<bool>(direct_mail_sender()); }

// Unlike the mail form functions, this shows nothing: a missing sender comes back as a result with
// false and the explaining text, which the caller has to present.
DirectMailResult send_direct_mail(const DirectMailRequest& request) {
    if (!direct_mail_sender()) return {false, point_unavailable("direct_mail")};
    return direct_mail_sender()(request);
}

DocumentViewerPoint& document_viewer() {
    static DocumentViewerPoint point;
    return point;
}

// Both constructors are required: a provider that sets create_frame but not create_window still
// counts as unavailable, here and in the enrolled check.
bool document_viewer_available() {
    return static_cast<bool>(document_viewer().create_frame) && static_cast<bool>(document_viewer().create_window);
}

// Returns the text without showing it, leaving the caller to choose where it appears.
QString document_viewer_missing_text() { return point_unavailable("document_viewer"); }

}  // namespace zeter

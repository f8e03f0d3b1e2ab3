// The registration points of services that libraries built later provide.
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"

namespace zeter {

namespace {
ParamDialogFactory& param_factory() {
    static ParamDialogFactory f;
    return f;
}
ReportObjectFactory& report_factory() {
    static ReportObjectFactory f;
    return f;
}
}  // namespace

ParamDialogFactory set_param_dialog_factory(ParamDialogFactory factory) {
    ParamDialogFactory previous = std::move(param_factory());
    param_factory() = std::move(factory);
    return previous;
}

std::unique_ptr<TForm_ekran> create_param_dialog(const QString& caption, int help_topic) {
    return param_factory() ? param_factory()(caption, help_topic) : nullptr;
}

bool param_dialog_available() { return static_cast<bool>(param_factory()); }

ReportObjectFactory set_report_object_factory(ReportObjectFactory factory) {
    ReportObjectFactory previous = std::move(report_factory());
    report_factory() = std::move(factory);
    return previous;
}

std::unique_ptr<PForm> create_report_object() { return report_factory() ? report_factory()() : nullptr; }

bool report_object_available() { return static_cast<bool>(report_factory()); }

}  // namespace zeter

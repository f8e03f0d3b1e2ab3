#include "forms/register_forms.h"

#include "core/registration/registration_points.h"
#include "forms/base/help_viewer.h"
#include "forms/controls/stevilka_edit.h"
#include "forms/dialogs/folder_rules.h"
#include "forms/interfaces/form_hooks.h"
#include "forms/interfaces/grid_handlers.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"
#include "forms/inventory/field_hints.h"
#include "forms/inventory/field_inventory.h"
#include "forms/lookup/vsif_edit.h"
#include "forms/mainmenu/theme_switch.h"
#include "forms/richtext/vdb_rich_edit_extensions.h"
#include "forms/widgets/calculator_form.h"

#include <QApplication>

namespace zeter {

namespace {

bool grid_handler_filled() {
    // The factory has no query of its own: it is taken out and put back at once.
    GridHandlerFactory factory = set_grid_handler_factory({});
    const bool filled = static_cast<bool>(factory);
    set_grid_handler_factory(std::move(factory));
    return filled;
}

// The framework's points, enrolled when the program links this file.
const bool g_form_points_enrolled[] = {
    enrol_registration_point("param_dialog", param_dialog_available),
    enrol_registration_point("report_object", report_object_available),
    enrol_registration_point("grid_handler", grid_handler_filled),
    enrol_registration_point("folder_choice_mode_reader", [] { return folder_choice_mode().has_value(); }),
    enrol_registration_point("form_hooks.show_calculator", [] { return bool(form_hooks().show_calculator); }),
    enrol_registration_point("form_hooks.show_calendar", [] { return bool(form_hooks().show_calendar); }),
    enrol_registration_point("form_hooks.show_field_data_in_hints",
                             [] { return bool(form_hooks().show_field_data_in_hints); }),
    enrol_registration_point("form_hooks.export_form_fields", [] { return bool(form_hooks().export_form_fields); }),
    enrol_registration_point("form_hooks.show_help_topic", [] { return bool(form_hooks().show_help_topic); }),
    enrol_registration_point("sif_edit_extensions", TVSifEdit::extensions_registered),
    enrol_registration_point("stevilka_extensions", [] { return TStevilka::extensions_registered(); }),
};

}  // namespace

// The framework fills no point of the core library; it gives the rich edit its snippet
// and paste commands, and its own tool windows and the help viewer fill the hooks of its
// base forms.
void register_forms() {
    (void)g_form_points_enrolled;
    register_rich_edit_extensions();
    FormHooks& hooks = form_hooks();
    hooks.show_calculator = [](QWidget* form) { show_calculator(form); };
    hooks.show_calendar = [](QWidget* form) { show_calendar(form); };
    hooks.show_field_data_in_hints = [](QWidget* form) { show_field_data_in_hints(form); };
    hooks.export_form_fields = [](QWidget* form, bool listing) { export_form_fields(form, listing); };
    hooks.show_help_topic = [](int topic) { show_help_topic(topic); };
    // After the settings hooks of the core library: themed or classic controls.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        apply_theme_setting(*app);
}

}  // namespace zeter

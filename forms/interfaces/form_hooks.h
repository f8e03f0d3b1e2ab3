#pragma once
// Services of the base forms that other parts of the form framework and of the system
// provide: they register here at start-up; an empty hook does nothing.

#include <functional>

class QWidget;

namespace zeter {

struct FormHooks {
    std::function<void(QWidget* form)> show_calculator;  // Shift+F12: Tvf_kalkulator
    std::function<void(QWidget* form)> show_calendar;    // Ctrl+F12: Tvf_koledar
    std::function<void(QWidget* form)> show_field_data_in_hints;  // "Prikaz podatkov o polju v namigu"
    std::function<void(QWidget* form, bool excel_file)> export_form_fields;  // "Izvoz podatkov o vnosnih poljih"
    std::function<void(int topic)> show_help_topic;      // a click on a help-link label
};

FormHooks& form_hooks();

}  // namespace zeter

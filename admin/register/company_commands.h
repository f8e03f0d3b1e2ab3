#pragma once
// The commands of the main form that work on the company register itself and on the
// form: new, edit, inactive, the two views, print, save and leave, the menus, help and
// the server-user installs. Each takes the form it runs on, as the command table calls
// it. Every edit goes to the working copy mtFirme only; F9 writes it.

#include <QString>

namespace zeter {

class Tform_zeti_v2;

// F2: the entry form, then a new row with its number, name and tax number.
void new_company(Tform_zeti_v2& form);
// Enter, double click: the name and tax number of the current row (numbers 1 to 5000).
void edit_company(Tform_zeti_v2& form);
// "Neaktivno": NEAKTIVNA of the current row 1 when it was 0 or empty, else 0.
void toggle_inactive(Tform_zeti_v2& form);
// The names, numbers and archive kinds of each company's own parameters.
void show_name_view(Tform_zeti_v2& form);
// The years of each company's past-year databases.
void show_past_years_view(Tform_zeti_v2& form);
// The working copy read anew from ZAVIZ on the form's connection (after the companies
// database was restored) with the grid on its first row; the two views' columns, which
// come from the companies' own databases and not from ZAVIZ, are read again where they
// are shown. False when ZAVIZ could not be read (the list stays as it was).
bool reload_company_list(Tform_zeti_v2& form);
// F5: "Seznam podjetij" through the report object.
void print_companies(Tform_zeti_v2& form);
// F9: asks, writes ZAVIZ and merko.ini and ends the program; a failed save stays with
// the edits on screen.
void save_and_leave(Tform_zeti_v2& form);
// Writes the working copy without a question; a failure is shown and keeps the edits.
bool save_register_edits(Tform_zeti_v2& form);

// The years of company n's past-year databases, latest first ("2024, 2023"); empty when
// its folder cannot be made current or it has none. Leaves the company folder current.
QString past_years_text(int company);

// The drop-down menus of "F6 Delo s podatki" and "&Razno", above the bottom panel.
void open_data_menu(Tform_zeti_v2& form);
void open_misc_menu(Tform_zeti_v2& form);

// Esc: asks, then ends the program without saving.
void leave_without_saving(Tform_zeti_v2& form);

// F1: the help document written beside the program, then opened.
void open_help(Tform_zeti_v2& form);

// The suite's server users (Ctrl+Alt+F, Ctrl+Alt+I, Ctrl+Alt+P and the miscellaneous menu).
void install_merko_user_fb(Tform_zeti_v2& form);
void install_merko_user_ib(Tform_zeti_v2& form);
void install_public_user(Tform_zeti_v2& form);

}  // namespace zeter

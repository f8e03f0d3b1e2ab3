#pragma once
// TForm_ekran, the universal parameter dialog, as far as the form framework asks it
// for parameters. The parameter-dialog library registers its factory at start-up.
// Rows are bound to the caller's variables: on any result but 2 (cancel) the values
// are written back, on 2 nothing is.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zeter {

class TForm_ekran {
public:
    virtual ~TForm_ekran() = default;
    virtual void add_checkbox(const QString& caption, bool* value) = 0;
    // The report output choice: output + 100 x copies; modulo 100, 0 is no output.
    virtual void add_izhod(const QString& caption, int* value) = 0;
    // A text field of at most max_length characters (0: no limit).
    virtual void add_text(const QString& caption, QString* value, int max_length) = 0;
    // A text field whose characters show as "*" (a password). A dialog without a
    // masked field adds none: the value then stays as it is, never shown in clear.
    virtual void add_secret_text(const QString& caption, QString* value, int max_length) {
        (void)caption;
        (void)value;
        (void)max_length;
    }
    // A radio group; value is the index of the chosen item. A dialog without radio
    // groups adds none and leaves the value as it is.
    virtual void add_choice(const QString& caption, const QStringList& items, int* value) {
        (void)caption;
        (void)items;
        (void)value;
    }
    // A company-number field with the register's picker; as add_choice otherwise.
    virtual void add_company(const QString& caption, int* value) {
        (void)caption;
        (void)value;
    }
    // A centred line of text above the fields; a single blank is an empty line.
    virtual void add_label(const QString& text) = 0;
    // Runs on confirmation after the values are written back; a non-empty answer is
    // shown as an error ("Napaka") and the dialog stays open.
    virtual void set_confirm_check(std::function<QString()> check) { (void)check; }
    // The modal result; 2 = the user gave up.
    virtual int ShowModal() = 0;
};

constexpr int kModalCancel = 2;

// Create: caption, help topic; none without a registered dialog.
using ParamDialogFactory = std::function<std::unique_ptr<TForm_ekran>(const QString& caption, int help_topic)>;
ParamDialogFactory set_param_dialog_factory(ParamDialogFactory factory);  // returns the previous one
std::unique_ptr<TForm_ekran> create_param_dialog(const QString& caption, int help_topic = 0);
bool param_dialog_available();

}  // namespace zeter

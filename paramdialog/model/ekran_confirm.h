#pragma once
// Confirming the parameter dialog (`ZakljuciVnos`) over its model: the confirmation
// question, the check of what the controls hold, the write-back into the caller's
// variables by entry kind, the folder rights and the output values. The widget reads its
// controls through the reader; the tests give the values directly.

#include "paramdialog/output/output_target.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace zeter {

class EkranModel;
struct TEkranEntry;

struct ConfirmInput {
    // The confirmation question (caption "Potrdi"); true for Yes. None asks nothing.
    std::function<bool(const QString& question)> ask_confirmation;
    // What control 1 or 2 of an entry holds: a text as typed (dates, numbers, codes,
    // texts), a number, a Boolean, an item index, a list of lines, or any value the
    // multi-code picker keeps.
    std::function<QVariant(const TEkranEntry& entry, int control)> read_control;
    PrinterPortReader printer_port;
    // The working folder when the program parameter "BLOKADA_MAPA" is true: folder and
    // file fields must lie inside it.
    std::optional<QString> locked_folder;
};

struct ConfirmResult {
    bool ok = false;
    QString error;  // empty when the user declined the question
    int entry = 0;  // the field to focus for the error
    int control = 1;
    QStringList notices;  // said to the user after a confirmation that went through
};

ConfirmResult zakljuci_vnos(EkranModel& model, const ConfirmInput& input);

// The texts a field cannot hold.
QString invalid_date_message(const QString& text);
QString invalid_number_message(const QString& text);
QString range_order_message();
QString copies_refused_message();
QString no_output_chosen_message();

}  // namespace zeter

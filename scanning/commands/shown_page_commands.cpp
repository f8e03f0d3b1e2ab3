/*
 * Calls the wiring functions of the print, mail and display commands in turn, so a frame needs one
 * call.
 */
#include "scanning/commands/shown_page_commands.h"

#include "scanning/commands/mail_documents.h"
#include "scanning/commands/print_documents.h"
#include "scanning/commands/view_commands.h"

namespace zeter::scanning {

void wire_shown_page_commands(TfrmSkenOgled2& frame) {
    wire_print_command(frame);
    wire_mail_command(frame);
    wire_view_commands(frame);
}

}  // namespace zeter::scanning

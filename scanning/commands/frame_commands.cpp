#include "scanning/commands/frame_commands.h"

#include "scanning/commands/document_commands.h"
#include "scanning/commands/page_navigation.h"
#include "scanning/commands/rotate_pages.h"
#include "scanning/commands/shown_page_commands.h"

namespace zeter::scanning {

void wire_frame_commands(TfrmSkenOgled2& frame) {
    wire_rotate_commands(frame);
    wire_document_commands(frame);
    wire_shown_page_commands(frame);
    // Last: the navigation rules see every command attached.
    keep_page_navigation_rules(frame);
}

}  // namespace zeter::scanning

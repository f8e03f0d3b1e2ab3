#pragma once
// Attaches the viewer's print, mail and display commands to a frame.

namespace zeter::scanning {

class TfrmSkenOgled2;

void wire_shown_page_commands(TfrmSkenOgled2& frame);

}  // namespace zeter::scanning

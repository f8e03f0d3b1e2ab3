#pragma once
// Attaches every command of the viewer frame: the one call each host makes on a new frame.

namespace zeter::scanning {

class TfrmSkenOgled2;

void wire_frame_commands(TfrmSkenOgled2& frame);

}  // namespace zeter::scanning

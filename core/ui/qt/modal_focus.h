#pragma once
// After a modal dialog closes, the keyboard goes back to where it was when the dialog
// opened: the window that opened it, and the control that had the focus there. Without it
// the window system may leave no window active (or another one) once the dialog is gone.

namespace zeter {

// Installed once on the application; a second call changes nothing.
void return_focus_after_modal_dialogs();
// Taken off again (tests leave the application as they found it).
void stop_returning_focus_after_modal_dialogs();

}  // namespace zeter

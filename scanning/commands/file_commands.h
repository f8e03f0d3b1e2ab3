#pragma once
// The viewer's commands that hand a document's files to the user or change how they are
// kept: save to disk, open with the file's program, convert to PDF, the PDF display
// switch, filing into a scan folder and the page editor.

#include <QString>

namespace zeter::scanning {

class TfrmSkenOgled2;

void actShraniNaDiskExecute(TfrmSkenOgled2& frame);
void actShellExeExecute(TfrmSkenOgled2& frame);
void actPdfExecute(TfrmSkenOgled2& frame);
void actVticnikExecute(TfrmSkenOgled2& frame);
void actDodajVMapoExecute(TfrmSkenOgled2& frame);
void actUrediStraniExecute(TfrmSkenOgled2& frame);
// Enabled while the page table has more than one row or the PDF more than one page.
void actUrediStraniUpdate(TfrmSkenOgled2& frame);
// Applies that rule whenever the pages change, for the frame's life.
void keep_edit_pages_rule(TfrmSkenOgled2& frame);

// The folder the save dialog opens in: the remembered one, else the company folder.
QString save_to_disk_folder();

}  // namespace zeter::scanning

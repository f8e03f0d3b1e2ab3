#pragma once
// One worker of the OCR pool, named NAME ("P1" ... "P8"), in the pool's work folder:
// it waits for its job file "ocr_NAME.vcds" (a work file of one row), removes it, reads
// the page and writes the positions file "ocr_NAME_op.vcds" and then the result file
// "ocr_NAME_o.vcds" (the job's row filled in), each whole under a temporary name and
// renamed into place. The file "shutdownNAME" ends it, and so does the end of the
// parent process when its id is given.

#include <QString>

namespace zeter::ocr_worker {

int run_pool_worker(const QString& tesseract, const QString& name, const QString& folder, qint64 parent_pid);

}  // namespace zeter::ocr_worker

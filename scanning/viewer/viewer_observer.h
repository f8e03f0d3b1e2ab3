#pragma once
// Tells the viewer frame of cursor moves in its document list and its page table; while
// detached (the frame fills or walks the table itself) it stays silent.

#include "core/db/dataset.h"

namespace zeter::scanning {

class TfrmSkenOgled2;

class ViewerObserver : public db::DatasetObserver {
public:
    ViewerObserver(TfrmSkenOgled2& frame, bool pages) : frame_(frame), pages_(pages) {}
    void after_scroll(db::Dataset&) override;
    bool detached = false;

private:
    TfrmSkenOgled2& frame_;
    bool pages_;
};

}  // namespace zeter::scanning

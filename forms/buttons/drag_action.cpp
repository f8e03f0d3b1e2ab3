/*
 * Marks drag data with its own MIME type and recovers the object by cast.
 */
#include "forms/buttons/drag_action.h"

namespace zeter {

TDragActionObject::TDragActionObject() { setData(mime_type(), QByteArray()); }

const TDragActionObject* drag_action_of(const QMimeData* data) { return qobject_cast<const TDragActionObject*>(data); }

}  // namespace zeter

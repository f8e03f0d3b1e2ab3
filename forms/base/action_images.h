#pragma once
// The shared image list of the forms' actions: an action's ImageIndex names its picture.
// The pictures come from the running style; an index the list lacks (and -1) has none.

class QIcon;

namespace zeter {

QIcon action_image(int image_index);

}  // namespace zeter

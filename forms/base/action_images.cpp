#include "forms/base/action_images.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include <utility>

namespace zeter {

namespace {

// Index, picture; the indexes the forms' designs use.
constexpr std::pair<int, QStyle::StandardPixmap> kImages[] = {
    {6, QStyle::SP_DialogApplyButton},        // confirm, print
    {7, QStyle::SP_DialogCancelButton},       // cancel
    {12, QStyle::SP_FileDialogDetailedView},  // settings
    {13, QStyle::SP_FileDialogInfoView},      // instructions
    {16, QStyle::SP_DialogSaveButton},        // save
    {17, QStyle::SP_DialogHelpButton},        // help
    {49, QStyle::SP_ArrowBack},               // back
};

}  // namespace

QIcon action_image(int image_index) {
    for (const auto& [index, pixmap] : kImages)
        if (index == image_index) return QApplication::style()->standardIcon(pixmap);
    return {};
}

}  // namespace zeter

#pragma once
// TVDBRichEditExtensions: the snippet commands and the converting paste of every rich
// edit, registered with the editor at start-up.

#include "forms/richtext/rich_edit_extensions.h"

namespace zeter {

class TVDBRichEditExtensions : public TVDBRichEditExtensionsBase {
public:
    using TVDBRichEditExtensionsBase::TVDBRichEditExtensionsBase;

    void SaveText() override;
    void LoadText() override;
    void PreberiClipBoard() override;
};

// Registers the class with TVDBRichEdit.
void register_rich_edit_extensions();

}  // namespace zeter

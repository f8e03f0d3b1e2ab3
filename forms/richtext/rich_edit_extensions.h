#pragma once
// The extension hook of the rich-text editor: three tool-bar commands (save a snippet,
// load a snippet, paste with conversion) that a library built later carries out. One
// class is registered; every editor creates its own object of it. Without one the
// commands do nothing.

#include <functional>
#include <memory>

namespace zeter {

class TVDBRichEdit;

class TVDBRichEditExtensionsBase {
public:
    explicit TVDBRichEditExtensionsBase(TVDBRichEdit* instance) : FInstance(instance) {}
    virtual ~TVDBRichEditExtensionsBase() = default;
    TVDBRichEditExtensionsBase(const TVDBRichEditExtensionsBase&) = delete;
    TVDBRichEditExtensionsBase& operator=(const TVDBRichEditExtensionsBase&) = delete;

    virtual void SaveText() = 0;
    virtual void LoadText() = 0;
    virtual void PreberiClipBoard() = 0;

protected:
    TVDBRichEdit* FInstance;
};

// Creates the extension object of one editor.
using TVDBRichEditExtensionsClass = std::function<std::unique_ptr<TVDBRichEditExtensionsBase>(TVDBRichEdit*)>;

}  // namespace zeter

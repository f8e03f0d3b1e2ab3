#pragma once
// Controls that show a description of their value (the code-list edit, the document
// number edit, the rich-text edit) implement this, so that a base form refreshes them
// all with prikazi_opis without knowing their classes.

namespace zeter {

class DescribedControl {
public:
    virtual ~DescribedControl() = default;
    // Shows the description of the current value again.
    virtual void prikazi_opis() = 0;
};

}  // namespace zeter

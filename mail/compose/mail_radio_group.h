#pragma once
// The radio group of the mail forms: the parameter dialog's group, which places its
// buttons itself, with size hints of those buttons so that a layout gives it room.

#include "paramdialog/ekran/radio_group.h"

namespace zeter {

class MailRadioGroup : public EkranRadioGroup {
    Q_OBJECT

public:
    using EkranRadioGroup::EkranRadioGroup;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

}  // namespace zeter

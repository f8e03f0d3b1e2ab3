#pragma once
// Tform_katere_datoteke: the list of the included or excluded file masks of one item,
// typed one by one or added from the presets of the mode.

#include "forms/base/vf_prazna.h"

#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace zeter {

class Tform_katere_datoteke : public Tvf_prazna {
public:
    // The caller sets the caption and the masks; included chooses the presets shown.
    Tform_katere_datoteke(QWidget* parent, bool included, const QStringList& masks);

    QStringList masks() const;

    int izhod = -1;  // 0 confirmed, -1 cancelled
    bool vkljucene;

    QListWidget* lb;
    QLineEdit* db_dodaj;
    QPushButton *b_dodaj, *b_vse, *b_odvecne_dos, *b_odvecne_izvrsilne, *b_odvecni_arhiv, *b_brisi, *b_izhod,
        *b_prekini;

private:
    void dodaj();
    void add_masks(const QStringList& masks);
    void press(int key);
    void vc_keyReturn(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF7(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF9(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyEscape(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
};

}  // namespace zeter

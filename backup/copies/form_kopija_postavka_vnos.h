#pragma once
// Tform_kopija_postavka_vnos: one item of a backup copy: its folder, whether its direct
// subfolders go with it, and its included and excluded file masks.

#include "forms/base/vf_prazna.h"

#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zeter {

class Tform_kopija_postavka_vnos : public Tvf_prazna {
public:
    // A new item starts at "/"; an edited one with its folder, flag and stored masks.
    Tform_kopija_postavka_vnos(QWidget* parent, bool new_item, const QString& folder = {},
                               bool subfolders = false, const QString& included = {}, const QString& excluded = {});

    QString napis_dir = QStringLiteral("Izbrani direktorij: ");
    QStringList vkljucene, izkljucene;  // one mask each
    QString direktorij;
    QString vkljucene_str, izkljucene_str;  // as stored, each mask ended by ";"
    bool nov_vnos;
    int izhod = -1;

    QLabel* l_direktorij;
    QPushButton* Button1;
    QCheckBox* cb_poddir;
    QPushButton *Button2, *Button3, *b_potrdi, *b_prekini;

    // The folder the item packs (what the folder dialog hands back).
    void set_direktorij(const QString& folder);

private:
    void choose_folder();
    void edit_masks(QPushButton* button, bool included);
    void press(int key);
    void vc_keyF9(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyEscape(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
};

}  // namespace zeter

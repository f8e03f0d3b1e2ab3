#pragma once
// Tform_kopija_vnos: the items (folders) of one backup copy. The caller gives the copy's
// number and copy-level values and, for an edit, its items; it reads buf_postavke back
// when izhod is 0.

#include "backup/copies/copy_definitions.h"
#include "forms/base/vf_prazna.h"

class QPushButton;

namespace zeter {

class TVCtrlGrid;

class Tform_kopija_vnos : public Tvf_prazna {
public:
    Tform_kopija_vnos(QWidget* parent, bool new_copy, int number, const QString& name, const QString& archive,
                      int temp, const rec_kopije& items = {});

    bool preverjam = false;
    bool nov_vnos;
    int zaporedna;
    int izhod = -1;  // 0 confirmed, -1 cancelled
    int v_zacasen_dir;
    QString ime_kopije;
    QString zip_datoteka;
    rec_kopije buf_postavke;  // this copy's items from element 1

    TVCtrlGrid* grid;
    QPushButton *b_nov_vnos, *b_popravi, *b_brisi, *b_potrdi, *b_prekini;

private:
    void fill_grid();
    // The item of the current row; 0 when the row holds none.
    std::size_t current_item() const;
    void press(int key);
    void vc_keyF2(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyReturn(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF7(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF9(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyEscape(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
};

}  // namespace zeter

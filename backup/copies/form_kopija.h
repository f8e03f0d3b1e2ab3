#pragma once
// Tform_kopija: the list of the backup copies of this workstation. It reads kopija.xml
// when it opens and writes it back whenever it is left with Esc (the window's own close
// button writes nothing); a file that could not be read is never overwritten.

#include "backup/copies/copy_definitions.h"
#include "forms/base/vf_prazna.h"

class QPushButton;

namespace zeter {

class TVCtrlGrid;
struct CopyHeader;

class Tform_kopija : public Tvf_prazna {
public:
    explicit Tform_kopija(QWidget* parent = nullptr, const QString& definitions = backup_definitions_path());

    rec_kopije buf;

    TVCtrlGrid* grid;
    QPushButton *b_naredi, *b_nastavi, *b_popravi, *b_brisi, *b_zamenjaj_dir, *Button1, *b_izhod;

    int CountCopies() const;
    void FillGrid();
    // Writes the list to the definitions file; false (said) when it cannot.
    bool SaveDefinitions();

private:
    // The copy number of the current row; 0 when the row holds none.
    int current_number() const;
    bool AskCopyHeader(CopyHeader& header);
    void press(int key);
    void vc_keyF1(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF2(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyReturn(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF7(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyEscape(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void change_header();
    void duplicate();

    QString definitions_;
    bool unreadable_ = false;  // the file is there but could not be read: keep it
};

}  // namespace zeter

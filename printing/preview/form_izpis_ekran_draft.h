#pragma once
// Tform_izpis_ekran_draft: the plain-text preview of a report ("Pregled izpisa na
// zaslon") and the viewer of other text files. It searches the text (Alt+F3 asks, F3
// finds the next), shows the caret's place in four status panels, and prints the
// report again (F5) on a text printer, the graphic printer or a PDF file from its copy
// of the output part, whose report text file stays alive with it.

#include "forms/base/vf_prazna_cel.h"
#include "forms/dialogs/file_viewer.h"
#include "printing/report/output_part.h"

class QLabel;
class QPushButton;
class QStatusBar;

namespace zeter {

class Tform_izpis_ekran_draft : public Tvf_prazna_cel {
    Q_OBJECT

public:
    explicit Tform_izpis_ekran_draft(QWidget* parent = nullptr);
    ~Tform_izpis_ekran_draft() override;

    TVFileViewer* VF;
    QStatusBar* StatusBar1;
    QLabel* panels[4];
    QPushButton* b_iskanje;
    QPushButton* b_tiskaj;
    QPushButton* b_zapri;
    QPushButton* b_naslednji;

    QString isci_text;
    TSearchOptionSet opcije_iskanja{TSearchOptions::soFind};
    bool isci_nazaj = false, isci_global = false, razlikovanje = false;
    int tmp_vrstica = 0, tmp_stolpec = 0;
    bool na_konec = false;
    OTiskal t;
    bool IzbiraIzpisPdf = true;

    // Shows the form and returns when it is closed.
    void ShowModal();

    void FormShow() override;
    void FormClose() override;
    void fShowStatus(QObject* sender, int line, int column);
    void b_iskanjeClick();
    void b_naslednjiClick();
    void b_tiskajClick();
    void vc_keyF3(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF5(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyEscape(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
};

}  // namespace zeter

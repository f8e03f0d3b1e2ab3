#pragma once
// Tvf_rtf_text, "Shrani besedilo": the list of a form's rich-text snippets, to save the
// editor's text as a snippet (new or over an existing one) or to take one back.

#include <QDialog>
#include <QList>

class QListWidget;
class QPushButton;
class QTextEdit;

namespace zeter {

class Tvf_rtf_text : public QDialog {
    Q_OBJECT
public:
    explicit Tvf_rtf_text(QWidget* owner);

    // Fills the list (on show, after a deletion).
    void napolni_seznam();

    QList<int> auto_id;  // the AUTO_ID of each list line (0 for "Nov vnos")
    QString form_ime;
    QString program_ime;
    QString besedilo;  // the RTF text going in or out
    bool shrani = false;
    int izhod = -1;  // 0 once a snippet was taken
    int dodaj = 0;   // 1: append the snippet as plain text

    QListWidget* lb = nullptr;
    QPushButton* b_konec = nullptr;
    QPushButton* b_shrani = nullptr;
    QPushButton* b_brisi = nullptr;
    QPushButton* b_dodaj = nullptr;
    QTextEdit* rt = nullptr;  // turns a snippet into plain lines

    void b_shraniClick();
    void b_brisiClick();
    void b_dodajClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool new_entry_selected() const;
    void save_new();
    void take(bool append);
    void enable_buttons(bool on);
};

}  // namespace zeter

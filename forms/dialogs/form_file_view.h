#pragma once
// Tform_file_view ("Pregled napak"): shows a text file, typically the error list of a
// batch run, and prints it ("Tiskaj", F5) through the parameter dialog and the report
// object. The caller creates it, opens the file in buf, shows it with exec() and frees
// it. b_proc is hidden; a caller may caption and show it and set shr_ime_procedure1.

#include <QDialog>

#include <functional>

class QPushButton;

namespace zeter {

class TVFileViewer;
class Tvc_key;

class Tform_file_view : public QDialog {
    Q_OBJECT

public:
    explicit Tform_file_view(QWidget* parent = nullptr);

    TVFileViewer* buf;
    QPushButton* b_tiskaj;
    QPushButton* b_proc;
    QPushButton* konec;
    Tvc_key* vc_key;

    std::function<void()> shr_ime_procedure1;
    QString naziv_izpisa = QStringLiteral("Izpis napak");

    // "Tiskaj": asks for the output and prints the file line by line.
    void tiskaj();
    // The view opens with this 1-based line at its top and the caret on it; without it,
    // at the end of the file, where a log has its newest lines.
    void show_from_line(int line) { first_line_ = line; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool centred_ = false;
    int first_line_ = 0;
};

}  // namespace zeter

#pragma once
// Tform_Obvestilo: a modal notice that closes itself after a number of seconds (the
// program reports an outcome in passing and goes on); "Ok" closes it earlier. In an
// unattended run (the batch log in use, as wherever no screen is) the notice is a log line.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace zeter {

class Tform_Obvestilo : public QDialog {
    Q_OBJECT
public:
    explicit Tform_Obvestilo(QWidget* parent = nullptr);

    // What show_timed_notice and show_timed_notice_details set before showing.
    void prepare_notice(int seconds, const QString& caption, const QString& text);
    void prepare_details(int seconds, const QString& caption, const QString& text, const QString& second_text);

    // One second of the countdown: closes the window when sekund exceeds MaxTime.
    void Timer1Timer();
    void cxButton1Click();

    QLabel* LTime = nullptr;
    QPushButton* cxButton1 = nullptr;
    QLabel* PanInfo = nullptr;  // its text is the short notice; it holds the memos
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QTimer* Timer1 = nullptr;
    int sekund = 0;
    int MaxTime = 0;
};

void show_timed_notice(int seconds, const QString& caption, const QString& text);
void show_timed_notice_details(int seconds, const QString& caption, const QString& text,
                               const QString& second_text);

}  // namespace zeter

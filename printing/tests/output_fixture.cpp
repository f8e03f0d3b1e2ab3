/*
 * Helpers that let output tests run without a real printer or user. Slot values go into the
 * settings, and print_lines takes a part through Init, its stream and Output. FakeLp and
 * NoLpOnPath change PATH for their lifetime and put the old value back, so guards that overlap
 * must end in reverse order. AnsweringDialogGuard swaps the dialog factory in the same way, and
 * its dialogs share the guard's answers, both to read the replies and to record what was shown.
 */
#include "printing/tests/output_fixture.h"

#include "core/settings/settings.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QWidget>

#include <vector>

namespace zeter::test {

void write_slot(int slot, const QVariantMap& values) {
    for (auto it = values.begin(); it != values.end(); ++it)
        write_setting(QStringLiteral("TISKALNIK%1").arg(slot), it.key(), it.value());
}

// A caller that wants to look at the part after printing passes its own; otherwise a local one
// serves. If Init fails, no line is written and Output isn't called.
bool print_lines(int output_code, const QStringList& lines, OTiskal* part) {
    OTiskal own;
    OTiskal& o = part ? *part : own;
    if (!o.Init(output_code, false, {}, QStringLiteral("Test"), nullptr, false)) return false;
    for (const QString& l : lines) o.stream->write_line(l);
    return o.Output();
}

namespace {

void write_script(const QString& path, const QByteArray& body) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write(body);
    f.close();
    // The shell script can be started as a program only with the execute permission, which writing
    // a file doesn't give it.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

FakeLp::FakeLp(int exit_code, const QString& message) : old_path_(qgetenv("PATH")) {
    const QByteArray d = QFile::encodeName(dir_.path());
    // The script counts its calls, ends each argument with the character 036 so that blanks and
    // line ends inside one survive, and copies standard input to the job file. Arguments and job
    // are overwritten by each call, so the files hold the last one.
    QByteArray body = "#!/bin/sh\n"
                      "n=$(/bin/cat '" + d + "/calls' 2>/dev/null || echo 0)\n"
                      "echo $((n + 1)) > '" + d + "/calls'\n"
                      "for a in \"$@\"; do printf '%s\\036' \"$a\"; done > '" + d + "/args'\n"
                      "/bin/cat > '" + d + "/job'\n";
    if (exit_code != 0) body += "echo '" + message.toUtf8() + "' >&2\nexit " + QByteArray::number(exit_code) + "\n";
    write_script(dir_.path() + "/lp", body);
    // The folder goes in front, so this lp is found before an installed one while other programs
    // stay reachable.
    qputenv("PATH", d + ":" + old_path_);
}

FakeLp::~FakeLp() { qputenv("PATH", old_path_); }

QStringList FakeLp::arguments() const {
    QString all = QString::fromUtf8(file_bytes(dir_.path() + "/args"));
    // The script ends each argument with the separator, so two arguments leave two separators;
    // without the cut, split would add an empty third entry.
    if (all.endsWith(QChar(0x1e))) all.chop(1);
    return all.isEmpty() ? QStringList() : all.split(QChar(0x1e));
}

QByteArray FakeLp::job() const { return file_bytes(dir_.path() + "/job"); }

int FakeLp::calls() const { return file_bytes(dir_.path() + "/calls").trimmed().toInt(); }

// PATH becomes this one empty folder, so other programs looked up by name aren't found either.
NoLpOnPath::NoLpOnPath() : old_path_(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(dir_.path())); }

NoLpOnPath::~NoLpOnPath() { qputenv("PATH", old_path_); }

namespace {

// Keeps the addresses of the caller's variables and fills them in ShowModal, so those variables
// must live until then. The overloads that take a starting value store it at once, as a dialog
// left unchanged would.
class AnsweringDialog : public TForm_ekran {
public:
    AnsweringDialog(DialogAnswers& a, const QString& caption) : a_(a) { a_.captions << caption; }

    // Unlike the other overload for check boxes, this one doesn't record the caption.
    void add_checkbox(const QString& caption, bool* value) override { checks_.push_back({caption, value}); }
    void add_izhod(const QString& caption, int* value) override {
        a_.captions << caption;
        choices_.push_back(value);
    }
    void add_text(const QString& caption, QString* value, int) override {
        a_.captions << caption;
        texts_.push_back(value);
    }
    void add_secret_text(const QString& caption, QString* value, int) override {
        a_.captions << caption;
        texts_.push_back(value);
    }
    void add_label(const QString&) override {}
    void add_edit(const QString& legenda, QString& vrednost, const QString& init, int, bool, bool, bool, QChar,
                  ime_sender_proc, ime_proc_f1, bool, bool, int, bool) override {
        a_.captions << legenda;
        vrednost = init;
        texts_.push_back(&vrednost);
    }
    void add_checkbox(const QString& legenda, bool& vrednost, bool init, bool, bool, ime_sender_proc, bool, bool, int,
                      bool, ime_sender_proc, int, const QString&) override {
        a_.captions << legenda;
        vrednost = init;
        checks_.push_back({legenda, &vrednost});
    }
    void add_radiogroup(const QString& legenda, const QStringList& items, int& vrednost, int init, bool, bool, bool,
                        ime_sender_proc, bool, bool, int, int, ime_sender_proc, int) override {
        a_.captions << legenda;
        a_.items = items;
        vrednost = init;
        choices_.push_back(&vrednost);
    }
    int ShowModal() override {
        ++a_.shown;
        // Giving up returns before anything is answered, so the variables keep the values they had
        // when the fields were added.
        if (a_.result == kModalCancel) return a_.result;
        for (int* c : choices_) *c = a_.choice;
        for (QString* t : texts_) *t = a_.text;
        // A check box whose caption isn't in the answers keeps its value, while the one choice and
        // the one text go to each field of their sort.
        for (auto& [caption, value] : checks_)
            if (a_.checks.contains(caption)) *value = a_.checks.value(caption);
        return a_.result;
    }

private:
    DialogAnswers& a_;
    std::vector<int*> choices_;
    std::vector<QString*> texts_;
    std::vector<std::pair<QString, bool*>> checks_;
};

}  // namespace

AnsweringDialogGuard::AnsweringDialogGuard() {
    // The factory holds the guard's address, so the guard must stay in place while it is
    // installed. Captions of successive dialogs add up in the same list.
    previous_ = set_param_dialog_factory([this](const QString& caption, int) -> std::unique_ptr<TForm_ekran> {
        return std::make_unique<AnsweringDialog>(answers, caption);
    });
}

AnsweringDialogGuard::~AnsweringDialogGuard() { set_param_dialog_factory(std::move(previous_)); }

void press_at_focus(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods) {
    QWidget* focus = QApplication::focusWidget();
    // A focused control in another window is passed over, and the key then goes to the window of
    // w.
    QTest::keyClick(focus && focus->window() == w->window() ? focus : w->window(), key, mods);
}

}  // namespace zeter::test

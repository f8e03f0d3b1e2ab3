#pragma once
// The text log of a batch run in the data folder (NapakeRdx.txt, NapakeArhRes.txt ...):
// plain lines, error lines preceded by an empty line, and the header of a run. Every line
// is written through at once, so a run that stops leaves what it did.

#include <QFile>
#include <QString>
#include <QStringList>

namespace zeter {

class BatchLog {
public:
    // Rewrites the file when it does not exist or rewrite is set, else appends. False
    // (error() says why) when it cannot be opened.
    bool open(const QString& path, bool rewrite);
    void close();
    bool is_open() const { return file_.isOpen(); }
    const QString& path() const { return path_; }
    QString error() const { return error_; }

    // A line; with after_empty an empty line first.
    void line(const QString& text, bool after_empty = false);
    // "//" + 80 "-", "// " + title + " (" + date and time + ")", the settings line, "//" + 80 "-".
    void header(const QString& title, const QString& settings);

private:
    QFile file_;
    QString path_;
    QString error_;
};

// The reason a stalled run gives up, appended to the log by name from the watch's thread
// (the run's own handle is the run's): through the log opener, so a link or a FIFO put in
// the log's place is refused and never written through.
bool append_stall_reason(const QString& path, const QString& reason);

// The 1-based line where the header of the log's last run begins; 0 when it has none.
int last_run_line(const QStringList& lines);

}  // namespace zeter

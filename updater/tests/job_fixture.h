// Shared pieces of the updater's tests: a recording job view and file helpers.
#pragma once

#include "updater/job_view.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[';
    for (qsizetype i = 0; i < list.size(); ++i)
        *out << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
    *out << ']';
}

namespace upvane::test {

// Records what the job shows; answers the cancel question with `answer`.
class RecordingView : public JobView {
public:
    QStringList statuses;
    QStringList errors;
    QStringList informations;
    QStringList questions;
    std::vector<int> progress;
    bool download_visible = false;
    bool answer = true;
    std::function<void()> on_events;  // runs on every turn of the event loop

    void set_status(const QString& text) override { statuses << text; }
    void set_download_visible(bool visible) override { download_visible = visible; }
    void set_progress(int percent) override { progress.push_back(percent); }
    void show_error(const QString& text) override { errors << text; }
    void show_information(const QString& text) override { informations << text; }
    bool confirm(const QString& text) override {
        questions << text;
        return answer;
    }
    void process_events() override;
};

QByteArray read_file(const QString& path);
void write_file(const QString& path, const QByteArray& bytes, int mode = 0644);
// Every entry of the folder, hidden ones included, sorted.
QStringList entries(const QString& dir);
// A private folder below the test process's temporary folder.
QString make_case_dir();

// The stand-in program with a version line appended; it still runs.
QByteArray stand_in_program(const char* version);

}  // namespace upvane::test

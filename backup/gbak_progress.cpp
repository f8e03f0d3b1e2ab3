#include "backup/gbak_progress.h"

#include <QLatin1String>
#include <QStringList>

#include <algorithm>

namespace zeter {

namespace {

// The line's words without the tool's prefix and the indentation.
QString words_of(const QString& line) {
    QString w = line.trimmed();
    if (w.startsWith(QLatin1String("gbak:"))) w = w.mid(5).trimmed();
    return w;
}

bool starts(const QString& words, const char* text) { return words.startsWith(QLatin1String(text)); }

bool ends_a_table(const QString& words) {
    return words.endsWith(QLatin1String(" records written")) || words.endsWith(QLatin1String(" records restored"));
}

}  // namespace

bool GbakProgress::add_line(const QString& line) {
    if (line.contains(u'\n')) {
        bool grew = false;
        for (const QString& part : line.split(u'\n')) grew = add_line(part) || grew;
        return grew;
    }
    const QString w = words_of(line);
    if (starts(w, "writing data for table ") || starts(w, "restoring data for table ")) {
        // A table whose count line did not come is done when the next one begins.
        data_done_ = std::max(data_done_, data_started_);
        ++data_started_;
    } else if (starts(w, "writing table ") || starts(w, "restoring table ")) {
        ++metadata_tables_;
    } else if (ends_a_table(w) && data_started_ > data_done_) {
        data_done_ = data_started_;
    } else {
        return false;
    }
    const int tables = std::max({known_tables_, metadata_tables_, data_started_});
    const double share = double(data_done_) / double(tables + 1);
    if (share <= share_) return false;
    share_ = share;
    return true;
}

bool EngineRunsProgress::advance(int engine_runs, double run_share) {
    // A run beyond those planned counts as the last.
    const int run = std::clamp(engine_runs - runs_before_ - 1, 0, runs_ - 1);
    const double share = (double(run) + std::clamp(run_share, 0.0, 1.0)) / double(runs_);
    if (share <= share_ || share >= 1) return false;
    share_ = share;
    return true;
}

}  // namespace zeter

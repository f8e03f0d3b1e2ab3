/*
 * Turns the steps of an archive run into texts and percentages of a progress window.
 * ArchiveProgress writes to a window owned by its caller, so that window must outlive it; the ZIP
 * name has to be set before compression starts, because the main text includes it. ProgressLines
 * is separate: it keeps text and hands it back for display.
 */
#include "admin/files/archive_progress.h"

#include "core/ui/splash.h"
#include "core/ui/user_interaction.h"

#include <algorithm>

namespace zeter {

QString ProgressLines::add(const QString& line) {
    // The first three lines come back alone; the fourth fills the window and already returns the
    // joined text. count_ then stays at 4.
    if (count_ < 4) {
        lines_[static_cast<std::size_t>(count_++)] = line;
        if (count_ < 4) return line;
    } else if (line.contains(QLatin1String("0000"))) {
        lines_[3] = line;
    } else {
        // The oldest line drops out and the others move up one place.
        for (std::size_t i = 0; i < 3; ++i) lines_[i] = lines_[i + 1];
        lines_[3] = line;
    }
    return lines_[0] + QStringLiteral("\r\n") + lines_[1] + QStringLiteral("\r\n") + lines_[2] + QStringLiteral("\r\n") +
           lines_[3];
}

int archive_percent(qint64 processed, qint64 total) {
    if (total <= 0) return 100;
    return static_cast<int>(processed * 100 / total);
}

namespace {

// The main text of the open window (opened when it is not).
void set_main_text(TSplash& splash, const QString& text) {
    // Init is kept for a closed window; an open one just gets its text changed.
    if (splash.Active && splash.view()) {
        splash.view()->set_text(text);
    } else {
        splash.Init(text);
    }
}

}  // namespace

void ArchiveProgress::compress_started(const QString& entry) {
    set_main_text(splash_, QStringLiteral("Trenutek, arhiviram podatke ... \r\n\r\nDatoteka za arhiv:  ") + zip_file_);
    splash_.SetText(QStringLiteral("Zipanje podatkov: ") + entry, true);
    user_interaction().process_events();
}

void ArchiveProgress::extract_started(const QString& entry) {
    set_main_text(splash_, QStringLiteral("Trenutek, restavriram podatke ... \r\n\r\nDatoteka za arhiv:  ") + entry);
    splash_.SetText(QStringLiteral("Odzipanje podatkov: ") + entry, true);
    user_interaction().process_events();
}

void ArchiveProgress::progress(qint64 processed, qint64 total) {
    splash_.SetProgress(archive_percent(processed, total), 0);
}

void ArchiveProgress::zip_written(double share, const QStringList& names) {
    // With four names, a share of 0.5 gives entry 2; a share of 1.0 would give 4 and is held at 3.
    const qsizetype entry = std::clamp<qsizetype>(qsizetype(share * double(names.size())), 0, names.size() - 1);
    if (!names.isEmpty() && entry != entry_) {
        entry_ = entry;
        compress_started(names[entry]);
    }
    // The share is passed in thousandths, so 0.5 becomes 500 of 1000 and shows 50 percent.
    progress(qint64(share * 1000.0 + 0.5), 1000);
    user_interaction().process_events();
}

}  // namespace zeter

/*
 * Starts the automatic archive at most once per day, at a time kept in one section of the settings
 * INI. The reader turns that section into a checked schedule, the dialog writes changes back to
 * it, and a ten-second timer compares the scheduler's own copy with the clock. That copy is taken
 * in arm(), so edited settings reach a running scheduler when arm() is called again. The day of
 * the last start is held both in memory and in the INI, so that later ticks and a restarted
 * program can see it.
 */
#include "backup/auto_archive/archive_schedule.h"

#include "admin/batch_operations.h"
#include "admin/data_folder.h"
#include "backup/auto_archive/auto_archive.h"
#include "core/paths/ini_values.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace zeter {

namespace {

const QString kScheduleSection = QStringLiteral("AVTOMATSKI_ARHIV");
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

QString read_key(const QString& ini, const QString& key, const QString& default_value) {
    QString value;
    ini_value_read_write(ini, kIniRead, key, value, kScheduleSection, default_value);
    return value.trimmed();
}

void write_key(const QString& ini, const QString& key, const QString& value) {
    QString written;
    ini_value_read_write(ini, kIniWrite, key, written, kScheduleSection, value);
}

// Empty, non-numeric or overflowing text counts as 0, so "abc" under OB_URI reads as midnight,
// while 25 stays 25 and is refused by valid_time.
int number_or_zero(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

bool valid_time(int hour, int minute) { return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59; }

}  // namespace

QString schedule_time_error() {
    return QStringLiteral("Ura arhiva mora biti med 0 in 23, minute med 0 in 59 (npr. 14,30 za 14:30).");
}

// Gives nullopt both for an INI that cannot be read and for a time out of range; error may be
// null.
std::optional<ArchiveSchedule> read_archive_schedule(const QString& ini, QString* error) {
    ArchiveSchedule s;
    try {
        s.hour = number_or_zero(read_key(ini, QStringLiteral("OB_URI"), QStringLiteral("0")));
        s.minute = number_or_zero(read_key(ini, QStringLiteral("OB_MIN"), QStringLiteral("0")));
        s.last_day = number_or_zero(read_key(ini, QStringLiteral("OB_DAN"), QStringLiteral("0")));
        // Empty or malformed text gives an invalid date, which due() takes as no run yet.
        s.last_run = QDate::fromString(read_key(ini, QStringLiteral("OB_DATUM"), QString()), kDateFormat);
        s.lokalni_arhiv = number_or_zero(read_key(ini, QStringLiteral("LOKALNI_ARHIV"), QStringLiteral("0")));
        s.email = read_key(ini, QStringLiteral("EMAIL_ARHIV"), QString());
    } catch (const IniFileError& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
    if (!valid_time(s.hour, s.minute)) {
        if (error)
            *error = QStringLiteral("[AVTOMATSKI_ARHIV] OB_URI=%1, OB_MIN=%2: ").arg(s.hour).arg(s.minute) + schedule_time_error();
        return std::nullopt;
    }
    return s;
}

// The two decimals are minutes, not a fraction of an hour: 14.5 gives 14:50, and 14.75 is refused
// for its minute 75. Rounding can reach 100, as with 23.999, and the range check refuses that too.
std::optional<std::pair<int, int>> schedule_time_from_number(double value) {
    if (!std::isfinite(value) || value < 0) return std::nullopt;
    const double whole = std::floor(value);
    const int hour = static_cast<int>(whole);
    // 14,30 has no exact binary form: the minutes are rounded, not cut.
    const int minute = static_cast<int>(std::lround((value - whole) * 100.0));
    if (!valid_time(hour, minute)) return std::nullopt;
    return std::make_pair(hour, minute);
}

bool edit_archive_schedule(QWidget* parent, const QString& ini) {
    QString error;
    std::optional<ArchiveSchedule> read = read_archive_schedule(ini, &error);
    ArchiveSchedule s = read.value_or(ArchiveSchedule{});
    if (!read) {
        // Out-of-range values are offered as 0:00 to be corrected; the reading error
        // (an unreadable file) cannot be.
        try {
            s.email = read_key(ini, QStringLiteral("EMAIL_ARHIV"), QString());
            s.lokalni_arhiv = number_or_zero(read_key(ini, QStringLiteral("LOKALNI_ARHIV"), QStringLiteral("0")));
        } catch (const IniFileError&) {
            return false;
        }
    }
    // These three receive what the user enters and are declared before the dialog, so they outlive
    // it.
    double number = 0;
    bool lokalno = false;
    QString email;
    paramdialog::TForm_ekran dialog(parent, QStringLiteral("Nastavitve za avtomatski arhiv"));
    dialog.add_real(QStringLiteral("Začnem ob uri (za dec. vejico pisi minute)"), number, s.hour + s.minute / 100.0, 2);
    dialog.add_checkbox(QStringLiteral("Arhiviram lokalno"), lokalno, s.lokalni_arhiv == 1);
    dialog.add_edit(QStringLiteral("Obvestilo na E-mail"), email, s.email);
    std::optional<std::pair<int, int>> time;
    // A refused time reopens the same dialog until the time is valid or the user cancels; nothing
    // is written before that.
    for (;;) {
        if (dialog.ShowModal() == paramdialog::kPrekini) return false;
        time = schedule_time_from_number(number);
        if (time) break;
        dialog.javi_napako(schedule_time_error(), &number);
    }
    // The last run's day is not written here, so moving the time later on a day already archived
    // starts no second run.
    try {
        write_key(ini, QStringLiteral("OB_URI"), QString::number(time->first));
        write_key(ini, QStringLiteral("OB_MIN"), QString::number(time->second));
        write_key(ini, QStringLiteral("LOKALNI_ARHIV"), lokalno ? QStringLiteral("1") : QStringLiteral("0"));
        write_key(ini, QStringLiteral("EMAIL_ARHIV"), email.trimmed());
    } catch (const IniFileError& e) {
        dialog.javi_napako(QString::fromUtf8(e.what()), nullptr);
        return false;
    }
    return true;
}

ArchiveScheduler::ArchiveScheduler(QString ini_file, Now now, Archive archive, QObject* parent)
    : QObject(parent), ini_(std::move(ini_file)), now_(std::move(now)), archive_(std::move(archive)) {}

// May be called again to take up changed settings. On failure the timer stops and the schedule
// held before stays in memory.
bool ArchiveScheduler::arm(QString* error) {
    std::optional<ArchiveSchedule> s = read_archive_schedule(ini_, error);
    if (!s) {
        if (timer_) timer_->stop();
        return false;
    }
    // A run of this program already remembered a later day than the file holds.
    if (schedule_.last_run.isValid() && (!s->last_run.isValid() || s->last_run < schedule_.last_run))
        s->last_run = schedule_.last_run;
    schedule_ = *s;
    // Created and connected once; connecting on each call would make one timeout call tick()
    // several times.
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setObjectName(QStringLiteral("tajmer_za_arhiv"));
        connect(timer_, &QTimer::timeout, this, &ArchiveScheduler::tick);
    }
    timer_->start(10000);
    return true;
}

bool ArchiveScheduler::armed() const { return timer_ && timer_->isActive(); }

// A time that passed while the program was closed is caught up the same day: set for 14:30 and
// armed at 16:00, the first tick is due. A last run dated after today, as when the clock is set
// back, also blocks.
bool ArchiveScheduler::due(const QDateTime& now) const {
    if (schedule_.last_run.isValid() && schedule_.last_run >= now.date()) return false;
    return now.time() >= QTime(schedule_.hour, schedule_.minute);
}

void ArchiveScheduler::tick() {
    // The remembered day alone would not stop a nested tick once a long run passes midnight.
    if (running_) return;
    const QDateTime now = now_ ? now_() : QDateTime::currentDateTime();
    if (!due(now)) return;
    // Remembered before the run: ticks while it processes events start no second one.
    schedule_.last_run = now.date();
    schedule_.last_day = now.date().day();
    // A failed write is reported and the run still goes ahead; the day in memory keeps this
    // process from repeating it.
    try {
        write_key(ini_, QStringLiteral("OB_DAN"), QString::number(schedule_.last_day));
        write_key(ini_, QStringLiteral("OB_DATUM"), now.date().toString(kDateFormat));
    } catch (const IniFileError& e) {
        std::fputs(("Zeter: " + QString::fromUtf8(e.what()) + u'\n').toUtf8().constData(), stderr);
    }
    running_ = true;
    // A supplied callback replaces the built-in archive run. Either way the day is already marked,
    // so a run that fails is not retried before the next day.
    if (archive_) {
        archive_();
    } else {
        AutoArchiveRun run;
        run.now = now_;
        const AutoArchiveResult r = auto_archive_companies(ArchiveRequest{}, run);
        if (!r.error.isEmpty()) std::fputs(("Zeter: " + r.error + u'\n').toUtf8().constData(), stderr);
    }
    running_ = false;
    ++runs_;
}

// The application object owns the scheduler and deletes it; the QPointer then turns null, and a
// later call builds a new one instead of using a dangling pointer. The empty functions select the
// system clock and the built-in run. The caller still has to arm it.
ArchiveScheduler& program_archive_scheduler() {
    static QPointer<ArchiveScheduler> scheduler;
    if (!scheduler) {
        scheduler = new ArchiveScheduler(settings_ini_path(), {}, {}, QCoreApplication::instance());
    }
    return *scheduler;
}

}  // namespace zeter

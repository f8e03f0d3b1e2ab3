#pragma once
// The archive schedule of tray mode: the hour and minute of the daily automatic archive
// in section AVTOMATSKI_ARHIV of merko.ini, the dialog that changes them, and the timer
// that starts the archive once a day when the set time has passed and that day's
// archive has not been made yet (a program started late, or a minute missed while busy,
// still archives that day). The day of the last run is remembered in the settings file.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;
class QWidget;

namespace zeter {

struct ArchiveSchedule {
    int hour = 0;         // OB_URI, 0 ... 23
    int minute = 0;       // OB_MIN, 0 ... 59
    int last_day = 0;     // OB_DAN: the day of the month of the last run
    QDate last_run;       // OB_DATUM: its date, "DD.MM.YYYY"
    int lokalni_arhiv = 0;
    QString email;        // EMAIL_ARHIV
};

// The schedule as the settings file holds it (defaults written back as every key is).
// nullopt with the reason in error when the hour or the minute is out of range.
std::optional<ArchiveSchedule> read_archive_schedule(const QString& ini_file, QString* error = nullptr);

// The dialog's number: the whole part is the hour, the decimals the minutes (14,30 is
// 14:30; 7,5 is 7:50). nullopt when either is out of range.
std::optional<std::pair<int, int>> schedule_time_from_number(double value);

// The text of a refused time.
QString schedule_time_error();

// The schedule's dialog; false when it was cancelled (nothing is written then).
bool edit_archive_schedule(QWidget* parent, const QString& ini_file);

class ArchiveScheduler : public QObject {
    Q_OBJECT
public:
    using Now = std::function<QDateTime()>;
    using Archive = std::function<void()>;
    // now: the local time (empty: the system's); archive: the run (empty: the automatic
    // archive of every company that wants it).
    ArchiveScheduler(QString ini_file, Now now = {}, Archive archive = {}, QObject* parent = nullptr);

    // Reads the schedule and starts the 10-second timer; false (nothing armed) when the
    // settings hold no valid time.
    bool arm(QString* error = nullptr);
    bool armed() const;
    // The timer's handler.
    void tick();
    // Whether the archive is due at that time.
    bool due(const QDateTime& now) const;

    const ArchiveSchedule& schedule() const { return schedule_; }
    int runs() const { return runs_; }

private:
    QString ini_;
    Now now_;
    Archive archive_;
    QTimer* timer_ = nullptr;
    ArchiveSchedule schedule_;
    bool running_ = false;
    int runs_ = 0;
};

// The one scheduler of the program (made on first use, owned by the application).
ArchiveScheduler& program_archive_scheduler();

}  // namespace zeter

#pragma once
// Whether anyone came into a database while a reindex rebuilt it under its name: from the
// start of the cycle to the swap an attachment of ours stays in it, so that the engine
// numbers every attachment made meanwhile from one counter; each attachment of ours is
// counted, and any other one (a program that came in, wrote and went again) or one still
// there keeps the old database.

#include <QString>

#include <memory>

namespace zeter {

namespace db {
class Connection;
}

class DatabaseActivity {
public:
    // location: where it is opened, the way the backup reaches it.
    DatabaseActivity(int company, QString file_name, QString password, QString location);
    ~DatabaseActivity();
    DatabaseActivity(const DatabaseActivity&) = delete;
    DatabaseActivity& operator=(const DatabaseActivity&) = delete;

    // Attaches and stays attached until release(). Empty when nobody else is attached;
    // else why not, or why it cannot be told.
    QString start();
    // The caller's own attachments to the database since start() (a row count, a backup).
    void count_own(int attachments) { own_ += attachments; }
    // Looks again: empty when nobody else attached since start() and nobody else is
    // attached now; else why not, or why it cannot be told. With hold, this look's
    // attachment stays until release(), so that the rename that follows happens while the
    // database is attached here.
    QString look(bool hold);
    void release();

private:
    // A new attachment: its number, and the others attached now.
    bool attach(std::unique_ptr<db::Connection>& c, const QString& name, qint64& number, qint64& others, QString* why);

    int company_;
    QString file_name_;
    QString password_;
    QString location_;
    std::unique_ptr<db::Connection> watch_;
    std::unique_ptr<db::Connection> held_;
    qint64 first_ = 0;  // the number of the watch's attachment
    qint64 own_ = 0;    // attachments of ours after it
};

}  // namespace zeter

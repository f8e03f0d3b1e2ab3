#pragma once
// Whether anyone began a transaction in a database between two looks: the engine's next
// transaction number moves by a fixed step for each look of ours, and by more when another
// program was at work. A reindex that keeps the database under its name until the rebuilt
// one takes it in one rename uses this to lose no write made meanwhile.

#include <QString>

#include <memory>

namespace zeter {

namespace db {
class Connection;
}

class DatabaseActivity {
public:
    DatabaseActivity(int company, QString file_name, QString password);
    ~DatabaseActivity();
    DatabaseActivity(const DatabaseActivity&) = delete;
    DatabaseActivity& operator=(const DatabaseActivity&) = delete;

    // Two looks in a row give the step of one look. False (why) when the database does not answer.
    bool start(QString* why);
    // Looks again and keeps this look's attachment until release(), so that the rename
    // that follows happens while the database is attached here. Empty when nobody else
    // began a transaction since start() and nobody else is attached; else why not, or why
    // it cannot be told.
    QString look_and_hold();
    void release();

private:
    // The next transaction number seen through a new attachment, kept open with `hold`.
    bool look(qint64& next, bool hold, QString* why);

    int company_;
    QString file_name_;
    QString password_;
    std::unique_ptr<db::Connection> held_;
    qint64 last_ = 0;
    qint64 step_ = 0;
};

}  // namespace zeter

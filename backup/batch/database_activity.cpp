/*
 * Detects whether another program attached to a database over a stretch of time, by keeping one
 * connection open and comparing attachment numbers. start() opens the watch and stores its number
 * in first_, the caller reports its own attachments through count_own(), and look() attaches once
 * more and checks that its number is exactly the one these predict. An attachment the caller makes
 * but does not report before the next look() is taken for a stranger's.
 */
#include "backup/batch/database_activity.h"

#include "backup/batch/file_connection.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"

namespace zeter {

namespace {

QString in_use_text(qint64 others) {
    return QStringLiteral("Baza je v uporabi pri ") + QString::number(others).rightJustified(2, u'0') +
           QStringLiteral(" uporabnikih.");
}

void close_quietly(std::unique_ptr<db::Connection>& c) {
    if (!c) return;
    try {
        c->close();
    } catch (const db::DbException&) {
        // The attachment goes with the connection.
    }
    c.reset();
}

}  // namespace

DatabaseActivity::DatabaseActivity(int company, QString file_name, QString password, QString location)
    : company_(company), file_name_(std::move(file_name)), password_(std::move(password)), location_(std::move(location)) {}

DatabaseActivity::~DatabaseActivity() { release(); }

// On failure c is null again and why, if given, holds the engine's message.
bool DatabaseActivity::attach(std::unique_ptr<db::Connection>& c, const QString& name, qint64& number, qint64& others,
                              QString* why) {
    c = std::make_unique<db::Connection>(name + QString::number(company_));
    try {
        define_file_connection(*c, company_, file_name_, password_);
        c->definition().set_param(QStringLiteral("DATABASE"), location_);
        c->open();
        db::Query q;
        q.set_connection(c.get());
        // The attachments of ours this object holds are not others.
        q.set_sql(QStringLiteral("select CURRENT_CONNECTION, (select count(*) from MON$ATTACHMENTS where "
                                 "MON$ATTACHMENT_ID <> CURRENT_CONNECTION and MON$ATTACHMENT_ID <> ") +
                  QString::number(first_) + QStringLiteral(" and coalesce(MON$SYSTEM_FLAG, 0) = 0) from RDB$DATABASE"));
        q.open();
        number = q.value(0).toLongLong();
        others = q.value(1).toLongLong();
        q.close();
        return true;
    } catch (const db::DbException& e) {
        close_quietly(c);
        if (why) *why = e.message();
        return false;
    }
}

QString DatabaseActivity::start() {
    release();
    // Both are cleared before attach, which puts first_ into its query: a number from an earlier
    // watch would exclude the wrong attachment.
    own_ = 0;
    first_ = 0;
    qint64 others = 0;
    QString why;
    if (!attach(watch_, QStringLiteral("BAZA_DEJAVNOST_"), first_, others, &why)) return QStringLiteral("Baze ni mogoče odpreti: ") + why;
    if (others > 0) {
        release();
        return in_use_text(others);
    }
    return {};
}

QString DatabaseActivity::look(bool hold) {
    if (!watch_) return QStringLiteral("Baze ni mogoče odpreti.");
    std::unique_ptr<db::Connection> c;
    qint64 number = 0, others = 0;
    QString why;
    if (!attach(c, QStringLiteral("BAZA_POGLED_"), number, others, &why)) return QStringLiteral("Ne morem preveriti, ali je baza v uporabi: ") + why;
    // Ours since the watch's: the caller's and this look's.
    const qint64 came = number - first_ - own_ - 1;
    // With first_ 100 and own_ 2, this look expects number 103, as 103 - 100 - 2 - 1 = 0; 104
    // would mean one stranger. Raised only after that sum, so that the next look counts this
    // attachment as ours.
    ++own_;
    if (hold) held_ = std::move(c);
    else close_quietly(c);
    if (came != 0)
        return QStringLiteral("Med reindeksom je v bazi delal še drug program (prijav v bazo: ") +
               QString::number(came) + QStringLiteral(").");
    // Others in the database now would write on into the old file.
    if (others > 0) return in_use_text(others);
    return {};
}

// Calling it again does nothing, as both pointers are null by then. After it look() reports
// failure until start() attaches anew.
void DatabaseActivity::release() {
    close_quietly(held_);
    close_quietly(watch_);
}

}  // namespace zeter

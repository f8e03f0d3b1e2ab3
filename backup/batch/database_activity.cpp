#include "backup/batch/database_activity.h"

#include "backup/batch/file_connection.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"

namespace zeter {

DatabaseActivity::DatabaseActivity(int company, QString file_name, QString password)
    : company_(company), file_name_(std::move(file_name)), password_(std::move(password)) {}

DatabaseActivity::~DatabaseActivity() { release(); }

bool DatabaseActivity::look(qint64& next, bool hold, QString* why) {
    auto c = std::make_unique<db::Connection>(QStringLiteral("BAZA_DEJAVNOST_") + QString::number(company_));
    try {
        define_file_connection(*c, company_, file_name_, password_);
        c->open();
        db::Query q;
        q.set_connection(c.get());
        q.set_sql(QStringLiteral("select MON$NEXT_TRANSACTION from MON$DATABASE"));
        q.open();
        next = q.value(0).toLongLong();
        q.close();
        if (hold) held_ = std::move(c);
        else c->close();
        return true;
    } catch (const db::DbException& e) {
        if (why) *why = e.message();
        return false;
    }
}

bool DatabaseActivity::start(QString* why) {
    qint64 first = 0;
    if (!look(first, false, why) || !look(last_, false, why)) return false;
    step_ = last_ - first;
    return true;
}

QString DatabaseActivity::look_and_hold() {
    qint64 next = 0;
    QString why;
    if (!look(next, true, &why)) return QStringLiteral("Baze ni mogoče odpreti: ") + why;
    if (next - last_ != step_)
        return QStringLiteral("Med reindeksom je v bazi delal še drug program (začetih transakcij: ") +
               QString::number(next - last_ - step_) + QStringLiteral(").");
    // Nobody else attached either: a program that stays attached would write on into the old file.
    try {
        db::Query q;
        q.set_connection(held_.get());
        q.set_sql(QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                 "and coalesce(MON$SYSTEM_FLAG, 0) = 0"));
        q.open();
        const qint64 others = q.value(0).toLongLong();
        q.close();
        if (others == 0) return {};
        return QStringLiteral("Baza je v uporabi pri ") + QString::number(others).rightJustified(2, u'0') +
               QStringLiteral(" uporabnikih.");
    } catch (const db::DbException& e) {
        return QStringLiteral("Ne morem preveriti, ali je baza v uporabi: ") + e.message();
    }
}

void DatabaseActivity::release() {
    if (!held_) return;
    try {
        held_->close();
    } catch (const db::DbException&) {
        // The attachment goes with the connection.
    }
    held_.reset();
}

}  // namespace zeter

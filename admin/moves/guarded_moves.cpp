#include "admin/moves/guarded_moves.h"

#include "admin/attachments/attachment_list.h"
#include "admin/files/verified_move.h"
#include "core/db/db_error.h"
#include "core/db/services.h"
#include "core/memdata/mem_dataset.h"
#include "core/startup/company_databases.h"
#include "core/startup/server_logins.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

namespace zeter {

namespace {

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

struct Location {
    QString server;  // "" for the in-process engine
    QString path;    // as the server sees it
};

Location split_location(const QString& location) {
    const qsizetype colon = location.indexOf(u':');
    // A drive letter ("C:\...") is part of the path.
    if (colon > 1) return {location.left(colon), location.mid(colon + 1)};
    return {QString(), location};
}

// The administrator's: a database the program's user does not own (a restore made by
// SYSDBA) must shut down too.
db::ServiceLogin login_of(const db::ConnectionDefinition& d, const QString& server) {
    db::ConnectionDefinition sysdba = d;
    use_sysdba_login(sysdba);
    db::ServiceLogin login;
    login.server = server;
    login.user = sysdba.param(QStringLiteral("USER_NAME"));
    login.password = sysdba.param(QStringLiteral("PASSWORD"));
    return login;
}

QString text_of(const memdata::MemDataset& list, const db::Row& row, const char* field) {
    return row[static_cast<std::size_t>(list.field_index(QString::fromLatin1(field)))].toString().trimmed();
}

// Opens the database at the location and closes it again.
bool opens(const db::ConnectionDefinition& definition, const QString& location, QString* error) {
    db::Connection c(QStringLiteral("PREMIK_PREVERI"));
    c.definition() = definition;
    c.definition().set_param(QStringLiteral("DATABASE"), location);
    try {
        c.open();
        c.close();
        return true;
    } catch (const db::DbException& e) {
        return fail(error, QStringLiteral("Podatkovne baze %1 ni mogoče odpreti: %2").arg(location, e.message()));
    }
}

}  // namespace

MoveOutcome rename_or_copy(const QString& source, const QString& target, QString* error) {
    if (!QFileInfo(source).isFile()) {
        fail(error, QStringLiteral("Datoteke %1 ni.").arg(source));
        return MoveOutcome::Failed;
    }
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return MoveOutcome::Renamed;
    const int code = errno;
    if (code != EXDEV) {
        fail(error, QStringLiteral("Datoteke %1 ni mogoče prenesti v %2: %3")
                        .arg(source, target, QString::fromLocal8Bit(std::strerror(code))));
        return MoveOutcome::Failed;
    }
    return copy_file_verified(source, target, error) ? MoveOutcome::Copied : MoveOutcome::Failed;
}

QString moved_location(const QString& local_source, const QString& source_location, const QString& local_target) {
    const Location at = split_location(source_location);
    const QString prefix = at.server.isEmpty() ? QString() : at.server + u':';
    const QString source = QDir::fromNativeSeparators(at.path);
    if (source == local_source) return prefix + local_target;
    // The longest common tail of both paths tells which folder the server sees as ours.
    qsizetype common = 0;
    while (common < source.size() && common < local_source.size() &&
           source.at(source.size() - 1 - common).toLower() == local_source.at(local_source.size() - 1 - common).toLower())
        ++common;
    const QString local_head = local_source.left(local_source.size() - common);
    QString server_head = at.path.left(at.path.size() - common);
    if (!local_target.startsWith(local_head)) return prefix + local_target;
    QString rest = local_target.mid(local_head.size());
    if (at.path.contains(u'\\')) rest.replace(u'/', u'\\');
    return prefix + server_head + rest;
}

db::ConnectionDefinition company_database_definition(int company, const QString& file_name) {
    db::Connection c;
    CompanyDatabaseRequest r;
    r.company = company;
    r.file_name = file_name;
    open_company_database(c, r);
    return c.definition();
}

QString databases_in_use(const std::vector<PlannedMove>& moves, int company, const QString& company_name) {
    memdata::MemDataset list;
    create_attachment_list(list);
    QStringList unchecked;
    for (const PlannedMove& m : moves) {
        if (!m.database) continue;
        db::Connection c(QStringLiteral("BAZA_DIR_") + QString::number(company));
        c.definition() = m.definition;
        use_sysdba_login(c.definition());
        const AttachmentCheck check = collect_database_attachments(c, list, company, company_name);
        if (check.result == UsersCheck::Unknown)
            unchecked << QFileInfo(m.source).fileName() + QStringLiteral(": ") + check.error;
    }
    QString text;
    if (!list.is_empty()) {
        text += QStringLiteral("V podatkovnih bazah podjetja so prijavljeni uporabniki:");
        for (const db::Row& row : list.rows()) {
            QString where = text_of(list, row, "PostajaIme");
            const QString ip = text_of(list, row, "PostajaIp");
            if (!ip.isEmpty()) where = where.isEmpty() ? ip : where + QStringLiteral(" (") + ip + u')';
            QStringList parts{text_of(list, row, "FbUser")};
            if (!where.isEmpty()) parts << where;
            if (!text_of(list, row, "Process").isEmpty()) parts << text_of(list, row, "Process");
            text += QStringLiteral("\r\n- ") + parts.join(QStringLiteral(", "));
        }
    }
    if (!unchecked.isEmpty()) {
        if (!text.isEmpty()) text += QStringLiteral("\r\n\r\n");
        text += QStringLiteral("Ne morem preveriti, ali so v bazah uporabniki:\r\n") + unchecked.join(QStringLiteral("\r\n"));
    }
    return text;
}

GuardedMoves::GuardedMoves(FileMover mover) : mover_(mover ? std::move(mover) : FileMover(&rename_or_copy)) {}

GuardedMoves::~GuardedMoves() {
    if (open_) roll_back();
}

void GuardedMoves::add(PlannedMove move) { moves_.push_back(std::move(move)); }

bool GuardedMoves::shut_down(const PlannedMove& m, QString* error) {
    const Location at = split_location(m.definition.param(QStringLiteral("DATABASE")));
    try {
        db::ServiceManager svc(login_of(m.definition, at.server));
        svc.attach();
        svc.shutdown_database(at.path, 0);
        return true;
    } catch (const db::DbException& e) {
        return fail(error, QStringLiteral("Podatkovne baze %1 ni mogoče zaustaviti: %2").arg(m.source, e.message()));
    }
}

bool GuardedMoves::bring_online(const db::ConnectionDefinition& definition, const QString& location, QString* error) {
    const Location at = split_location(location);
    try {
        db::ServiceManager svc(login_of(definition, at.server));
        svc.attach();
        svc.bring_database_online(at.path);
        return true;
    } catch (const db::DbException& e) {
        return fail(error, QStringLiteral("Podatkovne baze %1 ni mogoče vrniti v delovanje: %2").arg(location, e.message()));
    }
}

bool GuardedMoves::run(QString* error) {
    for (const PlannedMove& m : moves_)
        if (QFileInfo(m.target).exists() || QFileInfo(m.target).isSymLink())
            return fail(error, QStringLiteral("Datoteka %1 že obstaja.").arg(m.target));
    open_ = true;
    QString why;
    for (std::size_t i = 0; i < moves_.size(); ++i) {
        if (!moves_[i].database) continue;
        if (!shut_down(moves_[i], &why)) {
            return fail(error, why + roll_back());
        }
        shut_.push_back(i);
    }
    for (std::size_t i = 0; i < moves_.size(); ++i) {
        const MoveOutcome outcome = mover_(moves_[i].source, moves_[i].target, &why);
        if (outcome == MoveOutcome::Failed) {
            return fail(error, why + roll_back());
        }
        done_.push_back({i, outcome});
    }
    // Each database at its new place: online, and it must open there.
    for (const PlannedMove& m : moves_) {
        if (!m.database) continue;
        const QString location = moved_location(m.source, m.definition.param(QStringLiteral("DATABASE")), m.target);
        if (!bring_online(m.definition, location, &why) || !opens(m.definition, location, &why)) {
            return fail(error, why + roll_back());
        }
    }
    return true;
}

void GuardedMoves::commit() {
    for (const Done& d : done_)
        if (d.outcome == MoveOutcome::Copied) QFile::remove(moves_[d.index].source);
    done_.clear();
    shut_.clear();
    open_ = false;
}

QString GuardedMoves::roll_back() {
    QStringList left;
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
        const PlannedMove& m = moves_[it->index];
        QString why;
        if (it->outcome == MoveOutcome::Copied) {
            if (!QFile::remove(m.target) && QFileInfo::exists(m.target))
                left << QStringLiteral("%1 (kopija ostaja; izvirnik je na %2)").arg(m.target, m.source);
        } else if (!move_file_keeping_target(m.target, m.source, &why)) {
            left << QStringLiteral("%1 (ni vrnjena na %2): %3").arg(m.target, m.source, why);
        }
    }
    done_.clear();
    // Online again where it is; one that came back online already answers with an error.
    for (std::size_t i : shut_) {
        const PlannedMove& m = moves_[i];
        bring_online(m.definition, m.definition.param(QStringLiteral("DATABASE")), nullptr);
    }
    shut_.clear();
    open_ = false;
    roll_back_failure_ = left.isEmpty() ? QString()
                                        : QStringLiteral("\r\n\r\n") + QString::fromUtf8(kPutBackFailure) + QStringLiteral("\r\n") +
                                              left.join(QStringLiteral("\r\n"));
    return roll_back_failure_;
}

}  // namespace zeter

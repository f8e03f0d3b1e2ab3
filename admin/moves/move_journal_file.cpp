#include "admin/moves/move_journal_file.h"

#include "core/system/sealed_journal.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace zeter {

namespace {

// The key by which a journal of this version is known: one without its end line is cut.
const QString kFormat = QStringLiteral("format");
constexpr int kSealedFormat = 2;

// Far above the journal of any run (a company's files with their connection definitions).
constexpr qint64 kJournalLimit = 16 * 1024 * 1024;

std::optional<QJsonObject> json_object(const QByteArray& bytes) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

// Every key the recovery reads, of its type: an unsealed journal is whole only so.
bool complete(const QJsonObject& o) {
    if (!o.value(QStringLiteral("kind")).isString() || !o.value(QStringLiteral("phase")).isString() ||
        !o.value(QStringLiteral("extra")).isObject() || !o.value(QStringLiteral("moves")).isArray())
        return false;
    for (const QJsonValue& v : o.value(QStringLiteral("moves")).toArray()) {
        const QJsonObject m = v.toObject();
        if (!m.value(QStringLiteral("source")).isString() || !m.value(QStringLiteral("target")).isString() ||
            !m.value(QStringLiteral("database")).isBool())
            return false;
        if (m.value(QStringLiteral("database")).toBool() && !m.value(QStringLiteral("definition")).isObject())
            return false;
    }
    return true;
}

}  // namespace

bool write_move_journal(const QString& path, const QJsonObject& journal, int* code) {
    QJsonObject sealed = journal;
    sealed.insert(kFormat, kSealedFormat);
    return write_sealed_journal(path, QJsonDocument(sealed).toJson(), 0600, code);
}

MoveJournalFile read_move_journal(const QString& path) {
    MoveJournalFile f;
    const JournalRead read = read_sealed_journal(path, kJournalLimit);
    f.found = !read.missing();
    f.refused = read.refused;
    if (!f.found || (!read.whole() && read.body.isEmpty())) return f;
    const std::optional<QJsonObject> o = json_object(read.body);
    if (!o || !complete(*o) || (!read.sealed && o->contains(kFormat))) return f;
    f.whole = true;
    f.journal = *o;
    return f;
}

QString unproven_move_journal_text(const QString& path) {
    return QStringLiteral("Dnevnik prekinjenega premika %1 ni cel (prekinjen ali poškodovan zapis), zato ga program ne "
                          "uporabi: nobena datoteka ni bila premaknjena ne vrnjena, vse so tam, kjer jih je pustil "
                          "prekinjeni premik.")
        .arg(path);
}

}  // namespace zeter

/*
 * Writes and reads the work file and the word positions file as JSON. Both kinds go through
 * write_json and read_json, which handle the disk, the format name and the protocol version, while
 * the public functions map the fields. A failure returns false and puts a Slovenian message into
 * the caller's error string, if one was given.
 */
#include "scanning/ocr_io/ocr_work_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <unistd.h>

namespace zeter::scanning {

namespace {

const QString kWorkFormat = QStringLiteral("zeter-ocr-work");
const QString kPositionsFormat = QStringLiteral("zeter-ocr-positions");

void set(QString* error, const QString& text) {
    if (error) *error = text;
}

// On each early return the QSaveFile is destroyed without a commit: its temporary file is dropped,
// and a file already standing at path keeps its old content.
bool write_json(const QString& path, const QJsonObject& o, QString* error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        set(error, "Ne morem zapisati datoteke " + path + ": " + f.errorString());
        return false;
    }
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // flush hands Qt's buffered bytes to the system; without it the fsync below would not cover
    // them.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        set(error, "Ne morem zapisati datoteke " + path + ": " + f.errorString());
        return false;
    }
    // QSaveFile puts the file in place whether or not the disk took it.
    if (::fsync(f.handle()) != 0) {
        set(error, "Ne morem zapisati datoteke " + path + ": disk zapisa ni sprejel.");
        return false;
    }
    // The rename comes last, so a reader that finds the name finds a complete file.
    if (!f.commit()) {
        set(error, "Ne morem zapisati datoteke " + path + ": " + f.errorString());
        return false;
    }
    return true;
}

// Note that o is overwritten even when the result is false.
bool read_json(const QString& path, const QString& format, QJsonObject& o, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        set(error, "Ne morem odpreti datoteke " + path + ": " + f.errorString());
        return false;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    o = doc.object();
    // A missing or non-numeric version reads as 0 and is refused like a different one, so no
    // fields are taken from a file of another kind or protocol.
    if (parse.error != QJsonParseError::NoError || !doc.isObject() || o.value(QStringLiteral("format")).toString() != format ||
        o.value(QStringLiteral("version")).toInt() != kOcrProtocolVersion) {
        set(error, "Datoteka " + path + " ni v pričakovani obliki.");
        return false;
    }
    return true;
}

}  // namespace

bool write_ocr_work(const QString& path, const OcrWork& work, QString* error) {
    // Rows keep the order of the vector. The keys must match those in read_ocr_work letter for
    // letter: a key that differs raises no error there, the field just gets its default.
    QJsonArray rows;
    for (const OcrWorkRow& r : work.rows)
        rows.append(QJsonObject{{"ID_DOK", r.ID_DOK},  {"INDEKS", r.INDEKS}, {"TIFFile", r.TIFFile},
                                {"OCR", r.OCR},        {"DPI", r.DPI},       {"VRSTA", r.VRSTA},
                                {"NACIN", r.NACIN},    {"CRTNA_KODA", r.CRTNA_KODA}, {"NAPAKA", r.NAPAKA}});
    return write_json(path,
                      QJsonObject{{"format", kWorkFormat}, {"version", kOcrProtocolVersion}, {"jobs", work.jobs},
                                  {"timeout_s", work.timeout_s}, {"positions", work.positions}, {"rows", rows}},
                      error);
}

bool read_ocr_work(const QString& path, OcrWork& work, QString* error) {
    QJsonObject o;
    if (!read_json(path, kWorkFormat, o, error)) return false;
    // Reset only after the file was accepted, so a failed read leaves the caller's work as it was.
    work = {};
    // Zero and negative values are raised to 1. A missing value gives 1 job and a timeout of 120
    // seconds.
    work.jobs = qMax(1, o.value(QStringLiteral("jobs")).toInt(1));
    work.timeout_s = qMax(1, o.value(QStringLiteral("timeout_s")).toInt(120));
    work.positions = o.value(QStringLiteral("positions")).toString();
    // When rows is missing or not an array, the loop does not run and the read still succeeds with
    // no rows.
    for (const QJsonValue& v : o.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject r = v.toObject();
        OcrWorkRow row;
        row.ID_DOK = r.value(QStringLiteral("ID_DOK")).toInt();
        row.INDEKS = r.value(QStringLiteral("INDEKS")).toInt();
        row.TIFFile = r.value(QStringLiteral("TIFFile")).toString();
        row.OCR = r.value(QStringLiteral("OCR")).toString();
        // 300 stands in for a missing or non-numeric value; a stored 0 stays 0.
        row.DPI = r.value(QStringLiteral("DPI")).toInt(300);
        row.VRSTA = r.value(QStringLiteral("VRSTA")).toInt();
        row.NACIN = r.value(QStringLiteral("NACIN")).toInt();
        // A missing key gives an empty string here, not the "NO" a new OcrWorkRow starts with.
        row.CRTNA_KODA = r.value(QStringLiteral("CRTNA_KODA")).toString();
        row.NAPAKA = r.value(QStringLiteral("NAPAKA")).toString();
        work.rows.push_back(std::move(row));
    }
    return true;
}

bool write_ocr_positions(const QString& path, const std::vector<OcrWord>& words, QString* error) {
    QJsonArray list;
    for (const OcrWord& w : words)
        list.append(QJsonObject{{"stran", w.stran}, {"Beseda", w.Beseda}, {"x", w.x}, {"y", w.y}, {"w", w.w}, {"h", w.h}});
    return write_json(path, QJsonObject{{"format", kPositionsFormat}, {"version", kOcrProtocolVersion}, {"words", list}},
                      error);
}

// words is replaced, not appended to, and only once the file was accepted. An empty list is a
// success.
bool read_ocr_positions(const QString& path, std::vector<OcrWord>& words, QString* error) {
    QJsonObject o;
    if (!read_json(path, kPositionsFormat, o, error)) return false;
    words.clear();
    for (const QJsonValue& v : o.value(QStringLiteral("words")).toArray()) {
        const QJsonObject w = v.toObject();
        // The values are matched to OcrWord by position, so their order must follow the order of
        // its fields.
        words.push_back({w.value(QStringLiteral("stran")).toInt(), w.value(QStringLiteral("Beseda")).toString(),
                         w.value(QStringLiteral("x")).toInt(), w.value(QStringLiteral("y")).toInt(),
                         w.value(QStringLiteral("w")).toInt(), w.value(QStringLiteral("h")).toInt()});
    }
    return true;
}

}  // namespace zeter::scanning

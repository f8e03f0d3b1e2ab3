// The ZIP stream reader of the version install on any archive bytes, fed in pieces of a
// size the first byte chooses, wanting every member. A reading that is not whole leaves
// no member to take; a whole one holds up against the whole-file reader: where unzip_files
// unpacks the same archive to one file, the stream's member has the same bytes and is the
// one file the stream left (a name given twice keeps only its later copy).

#include "fuzz/fuzz_support.h"

#include "core/files/unzip_files.h"
#include "core/files/zip_stream.h"

#include <QDir>
#include <QFile>

namespace {

using zeter::ZipStreamReader;
using zeter::fuzz::fault;

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const qsizetype piece = qsizetype(1) << (data[0] % 17);
    const QByteArray archive = zeter::fuzz::input_bytes(data + 1, size - 1);
    const QString streamed = zeter::fuzz::fresh_folder(QStringLiteral("streamed"));
    ZipStreamReader reader(streamed, {QStringLiteral("*")}, 1 << 24);
    for (qsizetype at = 0; at < archive.size(); at += piece)
        if (!reader.feed(archive.constData() + at, std::min(piece, archive.size() - at))) break;
    if (reader.state() == ZipStreamReader::State::Reading) reader.finish();
    if (reader.state() != ZipStreamReader::State::Whole) {
        if (reader.error().isEmpty()) fault("a refusal without a reason");
        return 0;
    }
    const QString path = zeter::fuzz::write_scratch_file(QStringLiteral("archive.zip"), archive);
    const QString unpacked = zeter::fuzz::fresh_folder(QStringLiteral("unpacked"));
    if (zeter::unzip_files(QStringLiteral("*"), path, unpacked) != QLatin1String("OK")) return 0;
    const QStringList files = QDir(unpacked).entryList(QDir::Files | QDir::Hidden);
    if (files.size() != 1 || files[0].contains(u'*') || files[0].contains(u'?')) return 0;
    if (file_bytes(reader.file_of(files[0])) != file_bytes(QDir(unpacked).filePath(files[0])))
        fault("the stream's member differs from the whole file's");
    if (QDir(streamed).entryList(QDir::Files | QDir::Hidden).size() != 1) fault("an earlier copy of a name was left");
    return 0;
}

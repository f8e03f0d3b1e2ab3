#pragma once
// What every fuzz program shares: one start-up (an offscreen Qt application, the batch
// user interaction that logs nowhere, a scratch folder that holds the temporary folder
// and the settings file) and the helpers its input needs.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace zeter::fuzz {

// The process's own folder; nothing the targets do writes outside it.
const QString& scratch_folder();
// An empty folder inside the scratch folder under this name (emptied when it exists).
QString fresh_folder(const QString& name);
// The file of that name inside the scratch folder, holding the bytes.
QString write_scratch_file(const QString& name, const QByteArray& bytes);
// The input as bytes.
inline QByteArray input_bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
// A fault the target's own check found (not the sanitizers'): printed, then abort().
[[noreturn]] void fault(const char* what);

}  // namespace zeter::fuzz

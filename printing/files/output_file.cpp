/*
 * Writes a file by way of a work file that takes the target's place once it is complete. The
 * constructor either refuses the target with error_ set or makes the work file; a writer then
 * fills it through work_path(), and publish() or discard() ends it. An empty error_ is what ok()
 * means, and write_output_file runs this whole course for bytes in memory.
 */
#include "printing/files/output_file.h"

#include "core/system/atomic_file.h"
#include "core/system/system_error_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace zeter {

namespace {

QString cannot_write(const QString& target, const QString& why) {
    return QString::fromUtf8("Datoteke \"%1\" ni mogoče zapisati: %2").arg(QDir::toNativeSeparators(target), why);
}

QString errno_text(int code) { return system_error_text(code) + u'.'; }

}  // namespace

OutputFile::OutputFile(const QString& target) : target_(QFileInfo(target).absoluteFilePath()) {
    const QFileInfo info(target_);
    if (!info.absoluteDir().exists()) {
        error_ = cannot_write(target_, QString::fromUtf8("mapa ne obstaja."));
        return;
    }
    if (info.isDir()) {
        error_ = cannot_write(target_, QString::fromUtf8("to ime ima mapa."));
        return;
    }
    if (info.exists() && !info.isWritable()) {
        error_ = cannot_write(target_, QString::fromUtf8("datoteka je samo za branje."));
        return;
    }
    work_ = std::make_unique<AtomicFile>(target_);
    if (!work_->is_open()) {
        error_ = cannot_write(target_, errno_text(work_->error_code()));
        work_.reset();
        return;
    }
    // The handle is closed while the file stays, so that a writer can open it by name.
    work_->close_temp();
}

OutputFile::~OutputFile() = default;

QString OutputFile::work_path() const { return work_ ? work_->temp_path() : QString(); }

bool OutputFile::publish() {
    if (!ok() || !work_) return false;
    if (!work_->commit()) {
        // The code is read before reset(), which destroys the object that holds it.
        error_ = cannot_write(target_, errno_text(work_->error_code()));
        work_.reset();
        return false;
    }
    work_.reset();
    return true;
}

void OutputFile::discard() { work_.reset(); }

bool write_output_file(const QString& target, const QByteArray& bytes, QString* error) {
    OutputFile out(target);
    QString why = out.error();
    if (out.ok()) {
        QFile f(out.work_path());
        const bool written =
            f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
        if (!written) why = cannot_write(target, f.errorString());
        // Closed before publish(), so the work file is complete and no longer held when it is
        // moved.
        f.close();
        if (written && !out.publish()) why = out.error();
    }
    if (!why.isEmpty() && error) *error = why;
    return why.isEmpty();
}

}  // namespace zeter

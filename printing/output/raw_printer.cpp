/*
 * Sends finished printer bytes unchanged to a device, a file or a CUPS queue. An output name is
 * first resolved to a RawPrinterTarget, which open takes; write may then be called repeatedly, and
 * close ends the job. After open, device_ or file_ is set for a path and neither for a queue, and
 * write and close choose their way by that. Queue bytes are gathered in job_ and reach lp only in
 * close(true), while a device gets them at each write.
 */
#include "printing/output/raw_printer.h"

#include "core/system/process_runner.h"
#include "core/system/synced_save_file.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace zeter {

namespace {

constexpr int kLpTimeoutMs = 120000;

// The error stream comes first; standard output is used only when that is blank.
QString lp_text(const RunResult& r) {
    QString text = QString::fromLocal8Bit(r.standard_error).trimmed();
    if (text.isEmpty()) text = QString::fromLocal8Bit(r.standard_output).trimmed();
    return text;
}

}  // namespace

// Gives 1 to 4 for names such as "lpt2" or "LPT2:", and 0 for anything else, "LPT5" and paths
// included.
int lpt_port_number(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^LPT([1-4]):?$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(name.trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// A name that is no LPT port is taken as a path directly. A port goes through its setting: "cups:
// Laser" gives the queue Laser, another text is a path. A missing setting, "cups:" without a name,
// or a setting that is itself an LPT port ends in the error, so ports are never chained.
RawPrinterTarget resolve_raw_target(const QString& output_name, const std::function<QString(int port)>& setting) {
    RawPrinterTarget t;
    const QString name = output_name.trimmed();
    if (name.isEmpty()) {
        t.error = QString::fromUtf8("Za ta tiskalnik ni določena datoteka ali naprava, kamor naj pišem.");
        return t;
    }
    const int port = lpt_port_number(name);
    if (port == 0) {
        t.kind = RawPrinterTarget::Kind::File;
        t.path = name;
        return t;
    }
    const QString mapped = setting ? setting(port).trimmed() : QString();
    const QString port_name = QStringLiteral("LPT%1").arg(port);
    if (mapped.startsWith(QLatin1String("cups:"), Qt::CaseInsensitive)) {
        t.queue = mapped.mid(5).trimmed();
        if (!t.queue.isEmpty()) {
            t.kind = RawPrinterTarget::Kind::Queue;
            return t;
        }
    } else if (!mapped.isEmpty() && lpt_port_number(mapped) == 0) {
        t.kind = RawPrinterTarget::Kind::File;
        t.path = mapped;
        return t;
    }
    t.error = QString::fromUtf8(
                  "Vrata %1 niso povezana s tiskalnikom. V skupnih nastavitvah vpišite %1: datoteko naprave "
                  "(na primer /dev/usb/lp0) ali cups: in ime tiskalnika.")
                  .arg(port_name);
    return t;
}

RawPrinterTarget shared_printer_target(const QString& computer, const QString& printer) {
    RawPrinterTarget t;
    t.kind = RawPrinterTarget::Kind::SharedQueue;
    t.host = computer.trimmed();
    t.queue = printer.trimmed();
    return t;
}

RawPrinterPort::RawPrinterPort() = default;

RawPrinterPort::~RawPrinterPort() {
    // A port dropped while open counts as abandoned: a file is cancelled and a queue job is not
    // sent, but bytes already written to a device stay there.
    if (open_) close(false);
}

bool RawPrinterPort::open(const RawPrinterTarget& target) {
    target_ = target;
    job_.clear();
    error_.clear();
    switch (target.kind) {
    case RawPrinterTarget::Kind::None:
        error_ = target.error;
        return false;
    case RawPrinterTarget::Kind::Queue:
    // Nothing is contacted yet, so a wrong queue name shows up only when close runs lp.
    case RawPrinterTarget::Kind::SharedQueue: open_ = true; return true;
    case RawPrinterTarget::Kind::File: break;
    }
    const QFileInfo info(target.path);
    // A device (or a pipe) is written as it is; a file is replaced only when the whole
    // job was written.
    if (info.exists() && !info.isFile()) {
        device_ = std::make_unique<QFile>(target.path);
        if (!device_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            error_ = QString::fromUtf8("Izhoda %1 ni mogoče odpreti: %2").arg(target.path, device_->errorString());
            device_.reset();
            return false;
        }
    } else {
        file_ = std::make_unique<SyncedSaveFile>(target.path);
        if (!file_->open(QIODevice::WriteOnly)) {
            error_ = QString::fromUtf8("Izhoda %1 ni mogoče odpreti: %2").arg(target.path, file_->errorString());
            file_.reset();
            return false;
        }
    }
    open_ = true;
    return true;
}

// After a false result error_ holds the reason, except when the port was not open.
bool RawPrinterPort::write(const QByteArray& bytes) {
    if (!open_) return false;
    if (!device_ && !file_) {
        job_ += bytes;
        return true;
    }
    QFileDevice* out = device_ ? static_cast<QFileDevice*>(device_.get()) : file_.get();
    // A short write counts as a failure, and the flush makes a buffered error appear at this call
    // rather than at close.
    if (out->write(bytes) != bytes.size() || !out->flush()) {
        error_ = out->errorString();
        return false;
    }
    return true;
}

bool RawPrinterPort::close(bool commit) {
    if (!open_) return false;
    // Cleared before the work, so a second close, or the destructor after a failed one, does
    // nothing more.
    open_ = false;
    if (device_) {
        // A device has nothing to roll back, so commit makes no difference here.
        device_->close();
        const bool ok = device_->error() == QFileDevice::NoError;
        // A message left by a failed write is kept, as it is nearer to the cause.
        if (!ok && error_.isEmpty()) error_ = device_->errorString();
        device_.reset();
        return ok;
    }
    if (file_) {
        bool ok = false;
        if (commit) {
            QString reason;
            ok = commit_synced(*file_, &reason);
            if (!ok) error_ = QString::fromUtf8("Izhoda %1 ni mogoče zapisati: %2").arg(target_.path, reason);
        } else {
            file_->cancelWriting();
        }
        file_.reset();
        return ok;
    }
    // The gathered bytes stay in job_ until the next open clears them.
    if (!commit) return false;
    QStringList args;
    if (target_.kind == RawPrinterTarget::Kind::SharedQueue) args << QStringLiteral("-h") << target_.host;
    // The raw option makes CUPS pass the bytes on without filtering, which would spoil the escape
    // sequences. With no file named, lp reads the job from standard input.
    args << QStringLiteral("-d") << target_.queue << QStringLiteral("-o") << QStringLiteral("raw");
    RunOptions options;
    options.capture_output = true;
    options.timeout_ms = kLpTimeoutMs;
    options.give_standard_input = true;
    options.standard_input = job_;
    // Blocks the caller until lp ends or the two minutes of kLpTimeoutMs run out.
    const RunResult r = run_and_wait(QStringLiteral("lp"), args, options);
    job_.clear();
    if (!r.started) {
        error_ = QString::fromUtf8("Programa lp (CUPS) ni mogoče zagnati: %1").arg(r.error_text);
        return false;
    }
    if (!r.finished || r.crashed || r.exit_code != 0) {
        // After a timeout the runner's own text is used instead of lp's output. If no text is
        // left, the message shows the exit code, for example "lp 1".
        const QString text = r.timed_out ? r.error_text : lp_text(r);
        error_ = QString::fromUtf8("Tiskanje na %1 ni uspelo: %2")
                     .arg(target_.queue, text.isEmpty() ? QStringLiteral("lp %1").arg(r.exit_code) : text);
        return false;
    }
    return true;
}

}  // namespace zeter

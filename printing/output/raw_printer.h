#pragma once
// Where raw printer text goes on this system. Parallel ports do not exist here: the
// ports LPT1..LPT4 are common settings of the same names, each a device or file written
// directly or "cups:<queue>", which prints through CUPS's lp as a raw job. A printer
// shared by another computer (its computer and printer names) prints with "lp -h
// <computer> -d <printer> -o raw". Any other output name is a file or device.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>

namespace zeter {

class SyncedSaveFile;

struct RawPrinterTarget {
    enum class Kind { None, File, Queue, SharedQueue };
    Kind kind = Kind::None;
    QString path;   // File
    QString queue;  // Queue and SharedQueue
    QString host;   // SharedQueue
    QString error;  // None: why nothing can be printed
};

// The number 1..4 of a port name "LPT1".."LPT4" (any case, an optional ":"); 0 otherwise.
int lpt_port_number(const QString& name);

// The target of an output name (trimmed, never upper-cased): a port through its common
// setting, else the file or device itself. setting(n) reads the common value "LPTn".
RawPrinterTarget resolve_raw_target(const QString& output_name, const std::function<QString(int port)>& setting);
// A shared printer of another computer.
RawPrinterTarget shared_printer_target(const QString& computer, const QString& printer);

// One raw print job. A file or device receives every write at once; a CUPS job is
// collected and handed to lp at close. Every failure leaves its text in error().
class RawPrinterPort {
public:
    RawPrinterPort();
    ~RawPrinterPort();
    RawPrinterPort(const RawPrinterPort&) = delete;
    RawPrinterPort& operator=(const RawPrinterPort&) = delete;

    bool open(const RawPrinterTarget& target);
    // Writes and flushes the bytes.
    bool write(const QByteArray& bytes);
    // Ends the job: the file is in place, or lp exited 0. Without commit (an abandoned
    // job) a file is left as it was and nothing goes to lp.
    bool close(bool commit = true);
    const QString& error() const { return error_; }
    bool is_open() const { return open_; }

private:
    RawPrinterTarget target_;
    std::unique_ptr<QFile> device_;
    std::unique_ptr<SyncedSaveFile> file_;
    QByteArray job_;
    QString error_;
    bool open_ = false;
};

}  // namespace zeter

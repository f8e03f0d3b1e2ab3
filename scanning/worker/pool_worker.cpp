/*
 * Runs one worker as an event loop around a single step function, which looks at the files in the
 * work folder and does at most one thing: stop, or handle one job. Folder changes, a timer and an
 * initial call all lead to that same step, so it makes no difference which of them notices a new
 * file first. Pages are read one after another on this thread.
 */
#include "scanning/worker/pool_worker.h"

#include "scanning/ocr_io/ocr_work_file.h"
#include "scanning/worker/page_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QLocalSocket>
#include <QtEndian>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <sys/types.h>
#include <unistd.h>

namespace zeter::ocr_worker {

int run_pool_worker(const QString& tesseract, const QString& name, const QString& folder, qint64 parent_pid) {
    const QDir dir(folder);
    const QString job = dir.filePath("ocr_" + name + ".vcds");
    const QString result = dir.filePath("ocr_" + name + "_o.vcds");
    const QString positions = dir.filePath("ocr_" + name + "_op.vcds");
    const QString shutdown = dir.filePath("shutdown" + name);
    // Progress to the pool's local socket, when it gives one: "NAME STRAN n" as a text packet.
    QLocalSocket socket;
    const QString socket_name = qEnvironmentVariable("ZETER_OCR_SOCKET");
    // Waits at most 2 seconds; without a connection the worker goes on and report does nothing.
    if (!socket_name.isEmpty()) {
        socket.connectToServer(socket_name);
        socket.waitForConnected(2000);
    }
    auto report = [&](const QString& text) {
        if (socket.state() != QLocalSocket::ConnectedState) return;
        const QByteArray payload = text.toUtf8();
        // The packet is a byte 1, the payload length as four big-endian bytes, then the text. "P1
        // STRAN 3" has 10 bytes, so its head is 1 0 0 0 10.
        char head[5];
        head[0] = 1;
        qToBigEndian<quint32>(quint32(payload.size()), head + 1);
        socket.write(head, 5);
        socket.write(payload);
        socket.flush();
    };
    bool busy = false;
    auto step = [&] {
        if (busy) return;
        busy = true;
        // Shutdown is tested before the job, so a job file lying there at the same time is left
        // unread.
        if (QFile::exists(shutdown)) {
            QFile::remove(shutdown);
            QCoreApplication::exit(0);
        } else if (parent_pid > 0 && ::kill(pid_t(parent_pid), 0) != 0) {
            // Signal 0 delivers nothing and only tests whether the process can be reached. A
            // parent_pid of 0 turns the test off.
            QCoreApplication::exit(0);
        } else if (QFile::exists(job)) {
            scanning::OcrWork work;
            QString error;
            const bool ok = scanning::read_ocr_work(job, work, &error) && work.rows.size() == 1;
            // Removed even when it could not be read, or the next tick would take up the same bad
            // job again.
            QFile::remove(job);
            if (ok) {
                scanning::OcrWorkRow& row = work.rows.front();
                const PageResult r = read_page(tesseract, row.TIFFile, row.INDEKS, row.DPI, work.timeout_s);
                row.OCR = r.page.text;
                row.CRTNA_KODA = r.barcode;
                row.NAPAKA = r.error;
                // Clears the positions of the previous page first, since a page without words
                // writes no file and the old one would pass for its own.
                QFile::remove(positions);
                if (!r.page.words.empty()) scanning::write_ocr_positions(positions, r.page.words, &error);
                if (!scanning::write_ocr_work(result, work, &error)) std::fprintf(stderr, "%s\n", qPrintable(error));
                report(name + " STRAN " + QString::number(row.INDEKS));
            } else {
                std::fprintf(stderr, "%s\n", qPrintable(error));
            }
        }
        busy = false;
    };
    QFileSystemWatcher watcher({folder});
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, [&] { QTimer::singleShot(0, step); });
    QTimer fallback;  // a change the watcher missed, and the parent's end
    QObject::connect(&fallback, &QTimer::timeout, step);
    fallback.start(250);
    // Queued rather than called directly, because exit has no effect before exec is running. It
    // also finds a job that was put there before the watcher existed.
    QTimer::singleShot(0, step);
    return QCoreApplication::exec();
}

}  // namespace zeter::ocr_worker

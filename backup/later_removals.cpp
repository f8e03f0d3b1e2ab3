/*
 * Keeps a replaced file alive under a second hard link and deletes files on one worker thread fed
 * by a queue. The mutex guards the queue and both flags, and one condition variable serves the
 * worker and those waiting for it. The unlink itself runs unlocked, so remove() need not wait for
 * it.
 */
#include "backup/later_removals.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zeter {

LaterRemovals::~LaterRemovals() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

QString LaterRemovals::set_aside(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const QFileInfo info(path);
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 20; ++attempt) {
        QString tail;
        for (int i = 0; i < 6; ++i) tail += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(62)]);
        const QString aside = info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.' + tail;
        // link() fails rather than overwrite an existing name, so a taken one only costs another
        // try; any other error ends the attempts.
        if (::link(name.constData(), QFile::encodeName(aside).constData()) == 0) return aside;
        if (errno != EEXIST) return {};
    }
    return {};
}

void LaterRemovals::remove(const QString& path) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(QFile::encodeName(path));
        if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    }
    changed_.notify_all();
}

void LaterRemovals::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void LaterRemovals::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Tested on the queue, not on stopping_, so the destructor's join still sees every queued
        // file handled.
        if (queue_.empty()) return;  // stopping, and nothing left
        const QByteArray path = std::move(queue_.front());
        queue_.pop_front();
        // Covers the file already off the queue but not yet unlinked; without it wait() could
        // return too early.
        busy_ = true;
        lock.unlock();
        ::unlink(path.constData());
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace zeter

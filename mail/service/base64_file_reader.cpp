/*
 * Encodes a file to Base64 on a background thread and hands the text out through read. The blocks
 * form a ring: the thread fills the slot after the ready ones, the caller empties the one at
 * head_, and mutex_ guards the counters while the copying and encoding run outside it. Both sides
 * wait on changed_.
 */
#include "mail/service/base64_file_reader.h"

#include "core/net/base64_lines.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace zeter {

namespace {

// A block is 4096 lines of 57 bytes: 228 KiB read, 312 KiB of text.
constexpr qint64 kLineBytes = kBase64LineBytes;
// Being a multiple of 57, and so of 3, a full block encodes to complete lines without padding in
// the middle of the file.
constexpr qint64 kBlockBytes = kLineBytes * 4096;

}  // namespace

QString unreadable_attachment(const QString& path, const QString& reason) {
    return QStringLiteral("Priloge %1 ni mogoče prebrati: %2").arg(path, reason);
}

Base64FileReader::Base64FileReader(const QString& path, qint64 size) : path_(path), left_(size) {
    thread_ = std::thread([this] { run(); });
}

Base64FileReader::~Base64FileReader() {
    {
        // Set under the mutex, so the thread cannot miss the notification between testing its
        // condition and going to sleep.
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void Base64FileReader::run() {
    QFile file(path_);
    QByteArray raw;
    QString error;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) error = unreadable_attachment(path_, file.errorString());
    for (;;) {
        int slot = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || ready_ < kBlocks; });
            if (stopping_) return;
            if (!error.isEmpty() || left_ == 0) {
                error_ = error;
                finished_ = true;
                break;
            }
            // With head_ 3 and ready_ 2 the slot is 5 % 4 = 1. When the caller releases a block,
            // head_ rises and ready_ falls by one, so the slot stays the same.
            slot = (head_ + ready_) % kBlocks;
        }
        // The block at slot is the thread's until it is counted ready.
        error = fill(file, raw, blocks_[slot].text);
        // The slot was not counted ready, so the wait above passes at once and the error is
        // published under the lock.
        if (!error.isEmpty()) continue;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            blocks_[slot].taken = 0;
            ++ready_;
        }
        changed_.notify_all();
    }
    changed_.notify_all();
}

QString Base64FileReader::fill(QFile& file, QByteArray& raw, QByteArray& text) {
    const qint64 n = std::min(left_, kBlockBytes);
    raw.resize(qsizetype(n));
    // A read may deliver less than asked for, so it is repeated until the block is full; 0 before
    // that means the file has become shorter.
    for (qint64 got = 0; got < n;) {
        const qint64 r = file.read(raw.data() + got, n - got);
        if (r < 0) return unreadable_attachment(path_, file.errorString());
        if (r == 0) return unreadable_attachment(path_, QStringLiteral("datoteka se je skrajšala"));
        got += r;
    }
    left_ -= n;
    // Whole lines but in the file's last block, so the blocks join into the file's lines.
    text.resize(base64_lines_size(qsizetype(n)));
    write_base64_lines(raw.constData(), qsizetype(n), text.data());
    return {};
}

qint64 Base64FileReader::read(char* buffer, qint64 max, QString* error) {
    qint64 done = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (done < max) {
        changed_.wait(lock, [this] { return ready_ > 0 || finished_; });
        // Nothing ready after the wait means that the thread has finished; blocks filled before
        // that are handed out first.
        if (ready_ == 0) break;
        // The block at head_ is the caller's while it is ready.
        Block& b = blocks_[head_];
        lock.unlock();
        const qint64 n = std::min<qint64>(max - done, b.text.size() - b.taken);
        std::memcpy(buffer + done, b.text.constData() + b.taken, static_cast<std::size_t>(n));
        b.taken += qsizetype(n);
        done += n;
        lock.lock();
        if (b.taken == b.text.size()) {
            head_ = (head_ + 1) % kBlocks;
            --ready_;
            changed_.notify_all();
        }
    }
    // Bytes already copied in this call are returned first; the error follows at the next call,
    // when nothing is left.
    if (done == 0 && !error_.isEmpty()) {
        if (error) *error = error_;
        return -1;
    }
    return done;
}

}  // namespace zeter

#pragma once
// An attachment's bytes as Base64 lines of 76 characters (CR LF after each), read from its
// file and encoded ahead on a thread of its own while the caller sends what is ready: a
// few blocks of whole lines, reused, so that memory stays bounded whatever the file's
// size. Exactly the size given at the start is read; a file that shrinks below it or
// cannot be read ends the text with the reason.

#include <QByteArray>
#include <QString>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

class QFile;

namespace zeter {

// "Priloge ... ni mogoče prebrati: ..." with the path and the reason.
QString unreadable_attachment(const QString& path, const QString& reason);

class Base64FileReader {
public:
    Base64FileReader(const QString& path, qint64 size);
    // Stops the reading thread and waits for it (it reads at most one more block).
    ~Base64FileReader();
    Base64FileReader(const Base64FileReader&) = delete;
    Base64FileReader& operator=(const Base64FileReader&) = delete;

    // Up to max encoded bytes; 0 at the end; -1 with the reason ("Priloge ... ni mogoče
    // prebrati: ...") when the file cannot be read or has shrunk.
    qint64 read(char* buffer, qint64 max, QString* error = nullptr);

private:
    static constexpr int kBlocks = 4;
    struct Block {
        QByteArray text;        // encoded lines; its size is what was filled
        qsizetype taken = 0;    // the bytes the reader has copied out
    };
    // The thread: fills free blocks in turn until the file's end, a failure or a stop.
    void run();
    // Reads and encodes the next block into text; the reason when it cannot.
    QString fill(QFile& file, QByteArray& raw, QByteArray& text);

    const QString path_;
    qint64 left_ = 0;  // the file's bytes not yet read (the thread's)
    std::array<Block, kBlocks> blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int head_ = 0;       // the block the caller reads next
    int ready_ = 0;      // blocks filled and not yet read out, from head_ on
    bool finished_ = false;  // the thread filled its last block
    bool stopping_ = false;
    QString error_;      // why the file could not be read
    std::thread thread_;
};

}  // namespace zeter

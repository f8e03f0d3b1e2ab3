#pragma once
// Private to the ZIP helpers: one raw deflate stream made of pieces that a few threads
// compress side by side with igzip (ISA-L), as pigz does. Each piece but the last is
// deflated with the 32 KiB before it as its dictionary and ends on a byte boundary (a sync
// flush), so that the pieces written one after the other are a single standard deflate
// stream. Every piece is inflated again on its thread as soon as it is made: it must give
// back its own bytes byte for byte from the same dictionary, and only the last one may
// end the stream.

#include "core/system/processors.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct libdeflate_decompressor;

namespace zeter::zipdetail {

struct DeflatePiece;

// Inflates a piece again as the stream's reader will read it and compares what comes out
// with the piece's data. The reader starts a piece on a byte boundary with the 32 KiB
// before it in its window; here libdeflate's inflater reads a stored block that holds
// those bytes, the piece's compressed bytes, and after a piece but the last, an empty
// final stored block. It must take every byte of them (so a piece but the last leaves
// the stream open on a block boundary, and the last one ends it) and give back exactly
// the dictionary and then the piece's bytes.
class PieceCheck {
public:
    // Room left free before the compressed bytes, and after them, for the check's blocks.
    static constexpr std::size_t kRoomBefore = 5 + 32768;
    static constexpr std::size_t kRoomAfter = 5;

    PieceCheck();
    ~PieceCheck();
    PieceCheck(const PieceCheck&) = delete;
    PieceCheck& operator=(const PieceCheck&) = delete;

    // input: `dictionary` bytes (at most 32 KiB), then the piece's own `length` bytes.
    // compressed: the piece's `size` compressed bytes, with the room above before and
    // after them, which the check overwrites.
    bool inflates_back(const unsigned char* input, std::size_t dictionary, std::size_t length,
                       unsigned char* compressed, std::size_t size, bool last);

private:
    libdeflate_decompressor* decompressor_;
    std::vector<unsigned char> out_;
};

// The threads that compress and check pieces, shared by the streams of one writer.
class DeflatePool {
public:
    // threads 0: one for each processor this program may run on (at most 8).
    explicit DeflatePool(unsigned threads = 0);
    ~DeflatePool();
    DeflatePool(const DeflatePool&) = delete;
    DeflatePool& operator=(const DeflatePool&) = delete;

    unsigned threads() const { return static_cast<unsigned>(workers_.size()); }
    void submit(const std::shared_ptr<DeflatePiece>& piece);
    bool is_done(const DeflatePiece& piece);
    void wait(const DeflatePiece& piece);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<std::shared_ptr<DeflatePiece>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// Sends the bytes of a file that are complete on to the disk every few MiB, as they pass,
// so that a flush of the whole file at its end (the archive's own, or the engine's of its
// backup) waits for little. The file's data is not changed; fd may be open for reading.
class WritebackFront {
public:
    // from: where the bytes of concern begin in the file.
    explicit WritebackFront(unsigned long long from = 0) : started_(from) {}
    // The file's first `complete` bytes are written and stay as they are.
    void advance(int fd, unsigned long long complete);

private:
    unsigned long long started_ = 0;  // bytes sent on so far
};

// What a stream's pieces came to, once written.
struct DeflateTotals {
    unsigned long long length = 0;             // bytes fed
    unsigned long crc = 0;                     // CRC-32 of them
    unsigned long long compressed_length = 0;  // bytes written
    unsigned long compressed_crc = 0;          // CRC-32 of those
};

// Feeds one stream: the caller fills the space it is given and tells how much it put
// there; full pieces go to the pool, and finished ones are written to fd in their order.
// At most a few pieces are held at once.
class PieceStream {
public:
    // path names fd in the messages.
    PieceStream(DeflatePool& pool, int fd, QByteArray path);
    ~PieceStream();
    PieceStream(const PieceStream&) = delete;
    PieceStream& operator=(const PieceStream&) = delete;

    // Where the next bytes go, and how many fit (never 0).
    unsigned char* space(std::size_t& room);
    // n bytes were put in the space. Empty, or why the stream failed.
    QString filled(std::size_t n);
    // Writes the pieces that are finished, without waiting; for a caller that waits for input.
    QString write_finished();
    // Deflates what is left as the last piece and writes everything; the totals are then final.
    QString finish();
    const DeflateTotals& totals() const { return totals_; }

private:
    QString submit(bool last);
    QString write_front();

    DeflatePool& pool_;
    int fd_;
    QByteArray path_;
    std::shared_ptr<DeflatePiece> current_;
    std::deque<std::shared_ptr<DeflatePiece>> pending_;
    std::size_t held_limit_;
    DeflateTotals totals_;
    QString failure_;
    unsigned long long start_ = 0;  // where the stream began in fd
    WritebackFront writeback_;
};

}  // namespace zeter::zipdetail

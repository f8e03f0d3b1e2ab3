#include "core/files/parallel_deflate.h"

#include "core/system/system_error_text.h"

#include <QFile>

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace zeter::zipdetail {

namespace {

constexpr std::size_t kWindow = std::size_t(1) << MAX_WBITS;  // what a piece may refer back to
constexpr std::size_t kPiece = 256 * 1024;                     // a piece's own bytes
constexpr unsigned long long kWritebackStep = 8ull << 20;      // what is sent on to the disk at once

bool write_all(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void WritebackFront::advance(int fd, unsigned long long complete) {
    if (complete < started_ + kWritebackStep) return;
    // Only a start: the pages go out while the caller goes on.
    ::sync_file_range(fd, off_t(started_), off_t(complete - started_), SYNC_FILE_RANGE_WRITE);
    started_ = complete;
}

struct DeflatePiece {
    // The dictionary (the bytes just before the piece), then the piece's own bytes; left
    // uninitialised beyond used.
    std::unique_ptr<unsigned char[]> input{new unsigned char[kWindow + kPiece]};
    std::size_t used = 0;
    std::size_t dictionary = 0;
    bool last = false;
    // The pool's answer.
    std::unique_ptr<unsigned char[]> output;
    std::size_t output_size = 0;
    unsigned long crc = 0;  // of the piece's own bytes
    QString error;
    bool done = false;  // under the pool's mutex

    std::size_t own() const { return used - dictionary; }
    bool full() const { return own() == kPiece; }
};

static_assert(PieceCheck::kRoomBefore == 5 + kWindow);

PieceCheck::PieceCheck() : decompressor_(libdeflate_alloc_decompressor()) {}

PieceCheck::~PieceCheck() {
    if (decompressor_) libdeflate_free_decompressor(decompressor_);
}

bool PieceCheck::inflates_back(const unsigned char* input, std::size_t dictionary, std::size_t length,
                               unsigned char* compressed, std::size_t size, bool last) {
    if (!decompressor_ || dictionary > kWindow) return false;
    unsigned char* data = compressed;
    if (!last)
        for (const unsigned char b : {0x01, 0x00, 0x00, 0xff, 0xff}) data[size++] = b;  // final, stored, empty
    if (dictionary > 0) {
        data -= dictionary;
        std::memcpy(data, input, dictionary);
        const unsigned n = unsigned(dictionary);
        data -= 5;
        data[0] = 0x00;  // not final, stored
        data[1] = static_cast<unsigned char>(n & 0xff);
        data[2] = static_cast<unsigned char>(n >> 8);
        data[3] = static_cast<unsigned char>(~n & 0xff);
        data[4] = static_cast<unsigned char>((~n >> 8) & 0xff);
        size += 5 + dictionary;
    }
    const std::size_t expected = dictionary + length;
    if (out_.size() < std::max<std::size_t>(expected, 1)) out_.resize(std::max<std::size_t>(expected, 1));
    std::size_t taken = 0;
    std::size_t given = 0;
    const libdeflate_result rc =
        libdeflate_deflate_decompress_ex(decompressor_, data, size, out_.data(), expected, &taken, &given);
    return rc == LIBDEFLATE_SUCCESS && taken == size && given == expected &&
           std::memcmp(out_.data() + dictionary, input + dictionary, length) == 0;
}

namespace {

// One worker's igzip stream, made once and reset for every piece.
class PieceCoder {
public:
    PieceCoder() : level_buffer_(new unsigned char[kLevelBuffer]) { isal_deflate_init(&deflater_); }
    PieceCoder(const PieceCoder&) = delete;
    PieceCoder& operator=(const PieceCoder&) = delete;

    QString run(DeflatePiece& p) {
        const unsigned char* own = p.input.get() + p.dictionary;
        p.crc = libdeflate_crc32(0, own, p.own());
        QString failure = compress(p);
        if (failure.isEmpty()) failure = check(p);
        return failure;
    }

private:
    static constexpr std::uint32_t kFastLevel = 1;
    static constexpr std::uint32_t kThoroughLevel = 3;
    // igzip's suggestions for the two levels; one buffer serves both.
    static constexpr std::size_t kLevelBuffer = std::max<std::size_t>(ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL3_DEFAULT);
    // Before the compressed bytes in the worker's buffer: room for a stored block's header
    // and the dictionary, for the check.
    static constexpr std::size_t kCheckPrefix = PieceCheck::kRoomBefore;

    // Into the worker's own buffer first; the piece keeps a copy of just its size. Level 1
    // first: what it hardly shrinks may still repeat further back than its table reaches
    // (a block of otherwise random bytes met again), and is deflated once more at level 3.
    QString compress(DeflatePiece& p) {
        std::size_t made = 0;
        QString failure = deflate_at(p, kFastLevel, made);
        if (failure.isEmpty() && made * 5 > p.own() * 4) failure = deflate_at(p, kThoroughLevel, made);
        if (!failure.isEmpty()) return failure;
        p.output_size = made;
        p.output.reset(new unsigned char[std::max<std::size_t>(p.output_size, 1)]);
        std::memcpy(p.output.get(), made_.get() + kCheckPrefix, p.output_size);
        return {};
    }

    // The piece at the level given into made_, after the check's room; made: its size.
    QString deflate_at(const DeflatePiece& p, std::uint32_t level, std::size_t& made) {
        isal_deflate_reset(&deflater_);
        deflater_.level = level;
        deflater_.level_buf = level_buffer_.get();
        deflater_.level_buf_size = std::uint32_t(kLevelBuffer);
        deflater_.flush = SYNC_FLUSH;  // a piece but the last ends on a byte boundary
        deflater_.end_of_stream = p.last ? 1 : 0;
        if (p.dictionary > 0 &&
            isal_deflate_set_dict(&deflater_, p.input.get(), std::uint32_t(p.dictionary)) != COMP_OK)
            return QStringLiteral("igzip: isal_deflate_set_dict");
        // Stored blocks' worth of the piece and then some; more is made room for below.
        const std::size_t bound = kCheckPrefix + p.own() + p.own() / 16 + 1024 + PieceCheck::kRoomAfter;
        if (made_size_ < bound) {
            made_.reset(new unsigned char[bound]);  // only what is written is touched
            made_size_ = bound;
        }
        deflater_.next_in = p.input.get() + p.dictionary;
        deflater_.avail_in = std::uint32_t(p.own());
        deflater_.next_out = made_.get() + kCheckPrefix;
        deflater_.avail_out = std::uint32_t(made_size_ - kCheckPrefix - PieceCheck::kRoomAfter);
        for (;;) {
            if (isal_deflate(&deflater_) != COMP_OK) return QStringLiteral("igzip: isal_deflate");
            // All of it made and flushed: the stream ended, or open on a block boundary
            // (igzip has flushed once it leaves room in the output).
            const isal_zstate_state state = deflater_.internal_state.state;
            if (p.last ? state == ZSTATE_END
                       : deflater_.avail_in == 0 && (deflater_.avail_out > 0 || state == ZSTATE_NEW_HDR))
                break;
            if (deflater_.avail_out > 0) return QStringLiteral("igzip: isal_deflate");
            // Out of room after all: a larger buffer with what was made so far.
            const std::size_t have = made_size_ - PieceCheck::kRoomAfter;
            std::unique_ptr<unsigned char[]> larger(new unsigned char[made_size_ * 2]);
            std::memcpy(larger.get(), made_.get(), have);
            made_ = std::move(larger);
            made_size_ *= 2;
            deflater_.next_out = made_.get() + have;
            deflater_.avail_out = std::uint32_t(made_size_ - have - PieceCheck::kRoomAfter);
        }
        made = std::size_t(deflater_.next_out - (made_.get() + kCheckPrefix));
        return {};
    }

    // The piece inflated from the same dictionary gives back its own bytes exactly, and
    // ends the stream when it is the last one and only then.
    QString check(const DeflatePiece& p) {
        if (!checker_.inflates_back(p.input.get(), p.dictionary, p.own(), made_.get() + kCheckPrefix, p.output_size,
                                    p.last))
            return QStringLiteral("stisnjeni podatki se ne razširijo nazaj v izvirne");
        return {};
    }

    std::unique_ptr<unsigned char[]> level_buffer_;
    isal_zstream deflater_{};
    PieceCheck checker_;
    std::unique_ptr<unsigned char[]> made_;
    std::size_t made_size_ = 0;
};

}  // namespace

DeflatePool::DeflatePool(unsigned threads) {
    if (threads == 0) threads = std::min(4u, available_processors());
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

DeflatePool::~DeflatePool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // A piece nobody will make is answered, so that no stream waits for it.
        for (auto& p : queue_) {
            p->error = QStringLiteral("igzip: isal_deflate");
            p->done = true;
        }
        queue_.clear();
    }
    queued_.notify_all();
    finished_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void DeflatePool::submit(const std::shared_ptr<DeflatePiece>& piece) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(piece);
    }
    queued_.notify_one();
}

bool DeflatePool::is_done(const DeflatePiece& piece) {
    std::lock_guard lock(mutex_);
    return piece.done;
}

void DeflatePool::wait(const DeflatePiece& piece) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&piece] { return piece.done; });
}

void DeflatePool::work() {
    auto coder = std::make_unique<PieceCoder>();
    for (;;) {
        std::shared_ptr<DeflatePiece> p;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            p = std::move(queue_.front());
            queue_.pop_front();
        }
        QString error = coder->run(*p);
        p->input.reset();  // the next piece took its dictionary when this one was handed in
        {
            std::lock_guard lock(mutex_);
            p->error = std::move(error);
            p->done = true;
        }
        finished_.notify_all();
    }
}

PieceStream::PieceStream(DeflatePool& pool, int fd, QByteArray path)
    : pool_(pool), fd_(fd), path_(std::move(path)), held_limit_(pool.threads() + 1) {
    totals_.crc = 0;  // the CRC-32 of nothing
    totals_.compressed_crc = 0;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    start_ = at > 0 ? static_cast<unsigned long long>(at) : 0;
    writeback_ = WritebackFront(start_);
}

PieceStream::~PieceStream() = default;  // pieces still in the pool are theirs until made

unsigned char* PieceStream::space(std::size_t& room) {
    if (!current_) current_ = std::make_shared<DeflatePiece>();
    room = kPiece - current_->own();
    return current_->input.get() + current_->used;
}

QString PieceStream::filled(std::size_t n) {
    if (!failure_.isEmpty()) return failure_;
    current_->used += n;
    if (current_->full()) return submit(false);
    return {};
}

QString PieceStream::submit(bool last) {
    if (!current_) current_ = std::make_shared<DeflatePiece>();
    std::shared_ptr<DeflatePiece> piece = std::move(current_);
    piece->last = last;
    if (!last) {
        // The next piece starts from the window before it.
        current_ = std::make_shared<DeflatePiece>();
        const std::size_t d = std::min(kWindow, piece->used);
        std::memcpy(current_->input.get(), piece->input.get() + piece->used - d, d);
        current_->dictionary = current_->used = d;
    }
    pending_.push_back(piece);
    pool_.submit(piece);
    while (failure_.isEmpty() && pending_.size() > held_limit_) write_front();
    if (failure_.isEmpty()) write_finished();
    return failure_;
}

QString PieceStream::write_front() {
    std::shared_ptr<DeflatePiece> p = std::move(pending_.front());
    pending_.pop_front();
    pool_.wait(*p);
    if (!p->error.isEmpty()) {
        failure_ = p->error;
    } else if (!write_all(fd_, p->output.get(), p->output_size)) {
        failure_ = QFile::decodeName(path_) + QStringLiteral(": ") + system_error_text(errno ? errno : EIO);
    } else {
        totals_.length += p->own();
        totals_.crc = crc32_combine(totals_.crc, p->crc, z_off_t(p->own()));
        totals_.compressed_length += p->output_size;
        totals_.compressed_crc = libdeflate_crc32(totals_.compressed_crc, p->output.get(), p->output_size);
        writeback_.advance(fd_, start_ + totals_.compressed_length);
    }
    return failure_;
}

QString PieceStream::write_finished() {
    while (failure_.isEmpty() && !pending_.empty() && pool_.is_done(*pending_.front())) write_front();
    return failure_;
}

QString PieceStream::finish() {
    if (!failure_.isEmpty()) return failure_;
    submit(true);
    while (failure_.isEmpty() && !pending_.empty()) write_front();
    return failure_;
}

}  // namespace zeter::zipdetail

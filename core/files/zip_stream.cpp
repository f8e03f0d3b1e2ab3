/*
 * Unpacks a ZIP archive while it arrives, in pieces of any size, without going back in it. feed()
 * drives Reader::step, a state machine that goes from signature to local header, data and perhaps
 * a descriptor, and at last through the directory and the end record; a header split between
 * pieces gathers in pending. Wanted members go into files, the others are passed over. What was
 * seen of each member is then compared with its directory entry. Only finish(), called after the
 * end record, gives State::Whole, and file_of names files only then. An error stops the reader for
 * good.
 */
#include "core/files/zip_stream.h"

#include "core/files/file_mask.h"
#include "core/files/zip_member_names.h"
#include "core/system/system_error_text.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace zeter {

// Helpers of this file alone (named: the sources of a library are built together).
namespace zipstream {

// u32 reads the low byte first, so 0x04034b50 stands in the archive as the bytes 50 4b 03 04.
constexpr std::uint32_t kLocal = 0x04034b50;
constexpr std::uint32_t kCentral = 0x02014b50;
constexpr std::uint32_t kEnd = 0x06054b50;
constexpr std::uint32_t kDescriptor = 0x08074b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
// The fixed part of each record, its signature included; names, extra fields and comments follow
// it.
constexpr qsizetype kLocalSize = 30;
constexpr qsizetype kCentralSize = 46;
constexpr qsizetype kEndSize = 22;
constexpr qsizetype kOutBytes = 1 << 20;
// The most a member without ZIP64 can hold.
constexpr std::int64_t kMemberMost = 0xffffffffLL;
// Written data is handed to the disk in steps of this size, so the caller's sync of a
// member it keeps has little left to wait for.
constexpr std::int64_t kWritebackStep = 8 << 20;

// Without the cast to uchar a byte from 0x80 up could be negative and spoil the upper half. The
// bytes 14 00 give 20. The caller must have at + 1 inside the array.
std::uint16_t u16(const QByteArray& b, qsizetype at) { return std::uint16_t(uchar(b[at]) | uchar(b[at + 1]) << 8); }
std::uint32_t u32(const QByteArray& b, qsizetype at) {
    return std::uint32_t(u16(b, at)) | std::uint32_t(u16(b, at + 2)) << 16;
}

// True when an extra field carries ZIP64 sizes.
bool has_zip64_extra(const QByteArray& extra) {
    // Each block is an id, a length and that many bytes. The loop needs 4 bytes left for both
    // numbers, so a length that points past the end just ends it.
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        if (u16(extra, at) == 0x0001) return true;
        at += 4 + u16(extra, at + 2);
    }
    return false;
}

// Keeps two sets of figures: crc, csize and usize as the archive states them, and the actual ones
// as counted. check_member compares the two, and check_central holds the directory against the
// actual ones.
struct Member {
    std::int64_t offset = 0;
    QByteArray name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;  // as the local header (or the descriptor) gives them
    std::uint32_t csize = 0;
    std::uint32_t usize = 0;
    std::uint32_t actual_crc = 0;  // of the inflated bytes; only for members read
    std::int64_t actual_csize = 0;
    std::int64_t actual_usize = 0;
    bool read = false;    // inflated or copied (else skipped by its size)
    bool wanted = false;  // its bare name matches a mask
    QString file;         // wanted: where it went; empty once a later member of its name replaced it
    QString stored_name() const { return QString::fromUtf8(name); }
    // Flag bit 3 says that CRC and sizes follow the data, so those in the local header do not
    // count.
    bool descriptor() const { return flags & 8; }
};

// The reader's state and steps; ZipStreamReader::Impl is it.
struct Reader {
    using State = ZipStreamReader::State;
    // Signature is the hub: after each member and each directory entry the reader comes back to
    // it, and the next 4 bytes choose the way on.
    enum class Phase { Signature, Local, Data, Descriptor, Central, End, Done };

    QString folder;
    QStringList masks;
    std::int64_t max_bytes = 0;           // the room of the files kept in the folder
    std::int64_t held = 0;                // the bytes of the files kept in the folder
    QHash<QString, std::size_t> holders;  // bare name -> the member whose file holds it
    State state = State::Reading;
    QString error;
    // The archive bytes used so far; the offsets of members and directory are worked out from it.
    std::int64_t pos = 0;
    Phase phase = Phase::Signature;
    // The current record from its signature on, so the format's field offsets index straight into
    // it. It must be empty when the next record begins.
    QByteArray pending;
    std::vector<Member> members;
    QStringList refused;
    // The member being read.
    int fd = -1;
    // Compressed bytes still to come, or -1 when the size is known only after the data.
    std::int64_t data_left = 0;
    bool inflating = false;
    inflate_state inflater{};
    std::unique_ptr<std::uint8_t[]> out{new std::uint8_t[kOutBytes]};
    qsizetype out_used = 0;
    std::int64_t written = 0;
    std::int64_t handed = 0;
    std::uint32_t stored_crc = 0;
    // The central directory.
    std::size_t central_index = 0;
    // -1 until the first directory entry or the end record; from then on no further member is
    // accepted.
    std::int64_t central_start = -1;
    std::int64_t end_start = 0;

    ~Reader() { close_member(); }

    // Returns false so that a step can pass it straight on. Files already unpacked stay in the
    // folder.
    bool stop(State s, const QString& why) {
        state = s;
        error = why;
        close_member();
        return false;
    }
    bool damaged(const QString& why) { return stop(State::Damaged, why); }
    bool unsupported(const QString& why) { return stop(State::Unsupported, why); }
    bool no_room(const Member& m) {
        return stop(State::Failed, QStringLiteral("za datoteko %1 ni dovolj prostora").arg(m.stored_name()));
    }
    // The text for errno is made before stop() closes the descriptor, so that close cannot change
    // the reason.
    bool failed_write(const Member& m) {
        return stop(
            State::Failed,
            QStringLiteral("datoteke %1 ni mogoče zapisati: %2").arg(m.stored_name(), system_error_text(errno)));
    }
    void close_member() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // Collects header bytes until `need` are there; false while more must come.
    bool collect(const char*& p, std::int64_t& n, qsizetype need) {
        // need counts from the start of the record, not from this call. With 12 of 30 bytes
        // pending and 10 given, all 10 are taken and the answer is false; the next call takes the
        // missing 8. When enough is there already nothing is taken.
        const qsizetype k = qsizetype(std::min<std::int64_t>(n, need - pending.size()));
        if (k > 0) {
            pending.append(p, k);
            p += k;
            n -= k;
            pos += k;
        }
        return pending.size() >= need;
    }

    bool step(const char*& p, std::int64_t& n);
    bool on_signature();
    bool on_local(const char*& p, std::int64_t& n);
    bool begin_member(Member& m, const QByteArray& extra);
    bool replace_earlier(const QString& bare);
    bool open_file(Member& m, const QString& bare);
    bool on_data(const char*& p, std::int64_t& n);
    bool copy_stored(Member& m, const char*& p, std::int64_t& n);
    bool inflate(Member& m, const char*& p, std::int64_t& n);
    bool flush_out(Member& m);
    bool end_member(Member& m);
    bool check_member(const Member& m);
    bool on_descriptor(const char*& p, std::int64_t& n);
    bool on_central(const char*& p, std::int64_t& n);
    bool check_central(const QByteArray& h, const QByteArray& name);
    bool on_end(const char*& p, std::int64_t& n);
};

// False means that the reader has stopped. Running out of input gives true: a short collect has
// used up the piece, which ends the loop in feed().
bool Reader::step(const char*& p, std::int64_t& n) {
    switch (phase) {
    case Phase::Signature: return !collect(p, n, 4) || on_signature();
    case Phase::Local: return on_local(p, n);
    case Phase::Data: return on_data(p, n);
    case Phase::Descriptor: return on_descriptor(p, n);
    case Phase::Central: return on_central(p, n);
    case Phase::End: return on_end(p, n);
    case Phase::Done: return damaged(QStringLiteral("za koncem arhiva so še podatki"));
    }
    return false;
}

bool Reader::on_signature() {
    // The 4 bytes stay in pending, as the handler of the record reads them as its beginning.
    const std::uint32_t signature = u32(pending, 0);
    const bool in_central = central_start >= 0;
    if (signature == kLocal && !in_central) {
        phase = Phase::Local;
    } else if (signature == kCentral) {
        // pos is already behind the signature, hence the 4 taken off.
        if (!in_central) central_start = pos - 4;
        phase = Phase::Central;
    } else if (signature == kEnd) {
        // An archive without members has no directory entry, so its directory starts at the end
        // record and has size 0.
        if (!in_central) central_start = pos - 4;
        end_start = pos - 4;
        phase = Phase::End;
    } else if (signature == kZip64End || signature == kZip64Locator) {
        return unsupported(QStringLiteral("arhiv ZIP64"));
    } else if (members.empty() && !in_central) {
        // Called unsupported and not damaged, since an archive with something in front of it can
        // still be whole.
        return unsupported(QStringLiteral("pred prvo datoteko arhiva so drugi podatki"));
    } else {
        return damaged(QStringLiteral("arhiv je poškodovan ali nepopoln"));
    }
    return true;
}

bool Reader::on_local(const char*& p, std::int64_t& n) {
    // Returning early is harmless: the next call starts from the top again and finds the collected
    // bytes in pending.
    if (!collect(p, n, kLocalSize)) return true;
    const qsizetype name_size = u16(pending, 26);
    const qsizetype extra_size = u16(pending, 28);
    if (!collect(p, n, kLocalSize + name_size + extra_size)) return true;
    Member m;
    // pending holds the whole header, so this goes back to its signature: a header of 38 bytes
    // read up to position 138 began at 100.
    m.offset = pos - pending.size();
    m.flags = u16(pending, 6);
    m.method = u16(pending, 8);
    m.crc = u32(pending, 14);
    m.csize = u32(pending, 18);
    m.usize = u32(pending, 22);
    m.name = pending.mid(kLocalSize, name_size);
    const QByteArray extra = pending.mid(kLocalSize + name_size, extra_size);
    pending.clear();
    // The end record counts at most 0xffff members: an archive of more is never whole.
    if (members.size() >= 0xffff) return damaged(QStringLiteral("arhiv je poškodovan (preveč datotek)"));
    members.push_back(m);
    // The reference stays good while the member is read, as the list grows only at the next local
    // header. What must last longer, as in holders, is kept as an index.
    return begin_member(members.back(), extra);
}

bool Reader::begin_member(Member& m, const QByteArray& extra) {
    // Bit 0 marks encryption, bit 6 strong encryption.
    if (m.flags & 0x41) return unsupported(QStringLiteral("šifriran arhiv"));
    if (m.method != 0 && m.method != 8) return unsupported(QStringLiteral("nepodprt način stiskanja"));
    if (m.csize == 0xffffffffu || m.usize == 0xffffffffu || has_zip64_extra(extra))
        return unsupported(QStringLiteral("arhiv ZIP64"));
    // Deflated data marks its own last block, but stored bytes have no end that could be found
    // without their size.
    if (m.descriptor() && m.method == 0)
        return unsupported(QStringLiteral("nestisnjena datoteka z velikostjo za podatki"));
    if (!m.descriptor() && m.method == 0 && m.csize != m.usize)
        return damaged(QStringLiteral("arhiv je poškodovan ali nepopoln"));
    const QString stored = m.stored_name();
    const QString bare = zip_member_bare_name(stored);
    // Masks are matched against the bare name, so a member matches whatever folder it is stored
    // in.
    m.wanted = !zip_member_is_folder(stored) && !bare.isEmpty() &&
               std::any_of(masks.begin(), masks.end(), [&](const QString& k) { return matches_file_mask(bare, k); });
    if (m.wanted && !open_file(m, bare)) return false;
    // A skipped member's data is passed over by its size; with its sizes after the data
    // it must be inflated to find its end.
    m.read = m.wanted || m.descriptor();
    inflating = m.read && m.method == 8;
    data_left = m.descriptor() ? -1 : std::int64_t(m.csize);
    out_used = 0;
    written = 0;
    handed = 0;
    stored_crc = 0;
    if (inflating) {
        isal_inflate_init(&inflater);
        // The input is raw deflate without a gzip header, but the gzip CRC-32, the one ZIP uses,
        // is still computed; inflate() takes it at the end.
        inflater.crc_flag = ISAL_GZIP_NO_HDR;
    }
    phase = Phase::Data;
    return true;
}

// A wanted member goes into a new file; an earlier member of the same bare name (the name
// the whole-file reader would write both under) is removed first, as this one replaces it.
bool Reader::open_file(Member& m, const QString& bare) {
    // First gives back the room of the file being replaced. With max_bytes 100, 80 of them held by
    // the earlier member, a new one of 60 fits only because held is back at 0 when the room is
    // tested.
    if (!replace_earlier(bare)) return false;
    // A size that comes after the data cannot be tested yet; inflate() watches the room for such a
    // member as it grows.
    if (!m.descriptor() && std::int64_t(m.usize) > max_bytes - held) return no_room(m);
    // The file is named by the member's number, starting with member-1, so the stored name has no
    // say in where it goes.
    m.file = QDir(folder).filePath(QStringLiteral("member-%1").arg(members.size()));
    // O_EXCL makes a file already there an error instead of overwriting it.
    fd = ::open(QFile::encodeName(m.file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return failed_write(m);
    holders.insert(bare, members.size() - 1);
    return true;
}

bool Reader::replace_earlier(const QString& bare) {
    const auto holder = holders.constFind(bare);
    if (holder == holders.cend()) return true;
    Member& earlier = members[*holder];
    if (::unlink(QFile::encodeName(earlier.file).constData()) != 0) return failed_write(earlier);
    // An empty name makes file_of pass this member by. What is taken off held is what end_member
    // added for it.
    earlier.file.clear();
    held -= earlier.actual_usize;
    holders.erase(holder);
    return true;
}

bool Reader::on_data(const char*& p, std::int64_t& n) {
    Member& m = members.back();
    if (inflating) return inflate(m, p, n);
    if (m.read) return copy_stored(m, p, n);
    // A skipped member of size 0 uses no byte here and ends at once.
    const std::int64_t k = std::min(n, data_left);
    p += k;
    n -= k;
    pos += k;
    data_left -= k;
    return data_left > 0 || end_member(m);
}

bool Reader::copy_stored(Member& m, const char*& p, std::int64_t& n) {
    while (n > 0 && data_left > 0) {
        const qsizetype k = qsizetype(std::min<std::int64_t>({n, data_left, kOutBytes - out_used}));
        std::memcpy(out.get() + out_used, p, size_t(k));
        // The CRC is taken from the copy in the buffer, the same bytes that are written out.
        stored_crc = crc32_gzip_refl(stored_crc, out.get() + out_used, std::uint64_t(k));
        out_used += k;
        m.actual_usize += k;
        p += k;
        n -= k;
        pos += k;
        data_left -= k;
        if (out_used == kOutBytes && !flush_out(m)) return false;
    }
    // An empty member falls through the loop and ends here with CRC 0.
    if (data_left > 0) return true;
    m.actual_crc = stored_crc;
    return flush_out(m) && end_member(m);
}

bool Reader::inflate(Member& m, const char*& p, std::int64_t& n) {
    // With a known size the inflater is never offered bytes of the record that follows.
    const std::int64_t given = data_left >= 0 ? std::min(n, data_left) : n;
    inflater.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(p));
    // avail_in has 32 bits, so at most 1 GiB is offered at once; the rest of a larger piece comes
    // in the next step.
    inflater.avail_in = std::uint32_t(std::min<std::int64_t>(given, 1 << 30));
    const std::uint32_t offered = inflater.avail_in;
    // A wanted member shares the room with the files kept before it; a skipped one is
    // inflated only to find its end.
    const std::int64_t bound = m.wanted ? std::min(max_bytes - held, kMemberMost) : kMemberMost;
    bool finished = false;
    for (;;) {
        inflater.next_out = out.get() + out_used;
        inflater.avail_out = std::uint32_t(kOutBytes - out_used);
        const std::uint32_t room = inflater.avail_out;
        const int rc = isal_inflate(&inflater);
        const qsizetype produced = qsizetype(room - inflater.avail_out);
        out_used += produced;
        m.actual_usize += produced;
        if (rc != ISAL_DECOMP_OK) return damaged(QStringLiteral("arhiv je poškodovan (podatkov ni mogoče razširiti)"));
        // Tested before flush_out, so bytes beyond the stated size do not reach the file.
        if (!m.descriptor() && m.actual_usize > std::int64_t(m.usize))
            return damaged(QStringLiteral("datoteka %1 je večja, kot pravi arhiv").arg(m.stored_name()));
        if (m.actual_usize > bound)
            return m.wanted ? no_room(m) : damaged(QStringLiteral("datoteka %1 je prevelika").arg(m.stored_name()));
        if (out_used == kOutBytes && !flush_out(m)) return false;
        if (inflater.block_state == ISAL_BLOCK_FINISH) {
            finished = true;
            break;
        }
        // Used-up input alone is not the end: the inflater may still hold output that did not fit
        // into the buffer, so it runs on until a round brings nothing.
        if (inflater.avail_in == 0 && produced == 0) break;
    }
    // Whole bytes the inflater took in but did not use belong to what follows.
    std::int64_t used = std::int64_t(offered - inflater.avail_in);
    // The inflater reads ahead into a bit buffer and read_in_length counts the bits left there.
    // With 100 bytes taken in and 19 bits left, 19 / 8 = 2 whole bytes go back and 98 were used;
    // the 3 odd bits fill up the last byte.
    if (finished) used -= inflater.read_in_length / 8;
    // Bytes held back from an earlier piece cannot be given back to this one.
    if (used < 0) return damaged(QStringLiteral("arhiv je poškodovan (podatkov ni mogoče razširiti)"));
    p += used;
    n -= used;
    pos += used;
    m.actual_csize += used;
    if (data_left >= 0) data_left -= used;
    if (!finished) {
        // All stated bytes are used, yet the last block has not ended.
        if (data_left == 0) return damaged(QStringLiteral("arhiv je poškodovan (podatkov ni mogoče razširiti)"));
        return true;
    }
    // The data ended before its stated size was used up.
    if (data_left > 0) return damaged(QStringLiteral("arhiv je poškodovan ali nepopoln"));
    m.actual_crc = inflater.crc;
    return flush_out(m) && end_member(m);
}

bool Reader::flush_out(Member& m) {
    // A member inflated only to find its end has no file; its bytes are dropped here and the
    // buffer starts anew.
    if (fd >= 0 && out_used > 0) {
        for (qsizetype at = 0; at < out_used;) {
            const ssize_t w = ::write(fd, out.get() + at, size_t(out_used - at));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return failed_write(m);
            at += w;
        }
        written += out_used;
        // A full buffer is 1 MiB, so this happens at every eighth one. The call only starts the
        // writing and does not wait, and its result is ignored because the data is in the page
        // cache either way.
        if (written - handed >= kWritebackStep) {
            ::sync_file_range(fd, handed, written - handed, SYNC_FILE_RANGE_WRITE);
            handed = written;
        }
    }
    out_used = 0;
    return true;
}

bool Reader::end_member(Member& m) {
    // Nothing was counted for a skipped member, so the header's figures stand for the actual ones.
    // check_central still holds the directory against them.
    if (!m.read) {
        m.actual_csize = m.csize;
        m.actual_usize = m.usize;
        m.actual_crc = m.crc;
    } else if (m.method == 0) {
        m.actual_csize = m.actual_usize;
    }
    if (fd >= 0) {
        const bool closed = ::close(fd) == 0;
        // Cleared before failed_write, which would otherwise close the descriptor again through
        // stop().
        fd = -1;
        if (!closed) return failed_write(m);
        // Counted only once the file is complete; until then inflate() compares the growing size
        // with the room left.
        held += m.actual_usize;
    }
    // The figures to check against are still to come, so check_member waits for on_descriptor.
    if (m.descriptor()) {
        phase = Phase::Descriptor;
        return true;
    }
    phase = Phase::Signature;
    return check_member(m);
}

bool Reader::check_member(const Member& m) {
    if (std::int64_t(m.csize) != m.actual_csize || std::int64_t(m.usize) != m.actual_usize)
        return damaged(QStringLiteral("arhiv je poškodovan ali nepopoln"));
    if (m.read && m.crc != m.actual_crc) return damaged(QStringLiteral("napaka CRC (poškodovan arhiv)"));
    return true;
}

bool Reader::on_descriptor(const char*& p, std::int64_t& n) {
    if (!collect(p, n, 4)) return true;
    // The descriptor's signature is optional: 16 bytes with it, 12 without. When the first 4 bytes
    // are something else they are already the CRC.
    const qsizetype start = u32(pending, 0) == kDescriptor ? 4 : 0;
    if (!collect(p, n, start + 12)) return true;
    Member& m = members.back();
    m.crc = u32(pending, start);
    m.csize = u32(pending, start + 4);
    m.usize = u32(pending, start + 8);
    pending.clear();
    phase = Phase::Signature;
    return check_member(m);
}

bool Reader::on_central(const char*& p, std::int64_t& n) {
    if (!collect(p, n, kCentralSize)) return true;
    const qsizetype name_size = u16(pending, 28);
    // Name, extra field and comment; all are collected so that the next signature starts an empty
    // pending.
    const qsizetype rest = name_size + u16(pending, 30) + u16(pending, 32);
    if (!collect(p, n, kCentralSize + rest)) return true;
    const QByteArray header = pending;
    pending.clear();
    phase = Phase::Signature;
    return check_central(header, header.mid(kCentralSize, name_size));
}

// One entry of the central directory against the member read in its place.
bool Reader::check_central(const QByteArray& h, const QByteArray& name) {
    if (u16(h, 8) & 0x41) return unsupported(QStringLiteral("šifriran arhiv"));
    if (u32(h, 20) == 0xffffffffu || u32(h, 24) == 0xffffffffu || u32(h, 42) == 0xffffffffu)
        return unsupported(QStringLiteral("arhiv ZIP64"));
    if (central_index >= members.size()) return damaged(QStringLiteral("arhiv je poškodovan ali nepopoln"));
    // The directory must list the members in the order of their data, as entry k is compared with
    // member k.
    const Member& m = members[central_index++];
    if (name != m.name || std::int64_t(u32(h, 42)) != m.offset || u16(h, 10) != m.method ||
        u32(h, 16) != m.actual_crc || std::int64_t(u32(h, 20)) != m.actual_csize ||
        std::int64_t(u32(h, 24)) != m.actual_usize)
        return damaged(QStringLiteral("arhiv je poškodovan ali nepopoln"));
    // Only when the upper byte of "version made by" is 3, for Unix, do the upper 16 bits of the
    // external attributes hold a file mode.
    const bool unix_made = (u16(h, 4) >> 8) == 3;
    const bool link = unix_made && ((u32(h, 38) >> 16) & S_IFMT) == S_IFLNK;
    // Only the directory tells that a member is a link, and by then its data is already unpacked.
    // The names are gathered here so that finish() can report them all at once.
    if (m.wanted && (link || !zip_member_relative_path(m.stored_name()))) refused << m.stored_name();
    return true;
}

bool Reader::on_end(const char*& p, std::int64_t& n) {
    if (!collect(p, n, kEndSize)) return true;
    if (!collect(p, n, kEndSize + u16(pending, 20))) return true;
    const std::uint16_t entries = u16(pending, 10);
    const std::uint32_t central_size = u32(pending, 12);
    const std::uint32_t central_offset = u32(pending, 16);
    // This disk, the disk where the directory starts, and the entries on this disk, which must
    // equal the total.
    const bool one_disk = u16(pending, 4) == 0 && u16(pending, 6) == 0 && u16(pending, 8) == entries;
    pending.clear();
    phase = Phase::Done;
    if (entries == 0xffff || central_offset == 0xffffffffu) return unsupported(QStringLiteral("arhiv ZIP64"));
    // The stated figures must fit the positions seen: a directory that began at 1000 with the end
    // record at 1150 must give offset 1000 and size 150.
    if (!one_disk || entries != members.size() || central_index != members.size() ||
        std::int64_t(central_offset) != central_start || std::int64_t(central_size) != end_start - central_start)
        return damaged(QStringLiteral("arhiv je poškodovan ali nepopoln"));
    return true;
}

}  // namespace zipstream

struct ZipStreamReader::Impl : zipstream::Reader {};

ZipStreamReader::ZipStreamReader(const QString& folder, const QStringList& wanted_masks, std::int64_t max_bytes)
    : d_(std::make_unique<Impl>()) {
    d_->folder = folder;
    d_->masks = wanted_masks;
    d_->max_bytes = max_bytes;
}

ZipStreamReader::~ZipStreamReader() = default;

// step moves data and size forward through its references. True means only that nothing is wrong
// so far, also after the end record; whether the archive is whole is for finish() to say. Once
// stopped, the reader takes no more bytes.
bool ZipStreamReader::feed(const char* data, std::int64_t size) {
    while (size > 0 && d_->state == State::Reading)
        if (!d_->step(data, size)) break;
    return d_->state == State::Reading;
}

bool ZipStreamReader::finish() {
    if (d_->state != State::Reading) return false;
    // A piece that ends early looks like any other to feed(), so only this call can tell that the
    // archive is cut short.
    if (d_->phase != Impl::Phase::Done) return d_->damaged(QStringLiteral("arhiv je poškodovan ali nepopoln"));
    if (!d_->refused.isEmpty())
        return d_->damaged(QStringLiteral("nedovoljena imena datotek (izven ciljne mape): %1")
                               .arg(d_->refused.join(QLatin1String(", "))));
    d_->state = State::Whole;
    return true;
}

ZipStreamReader::State ZipStreamReader::state() const { return d_->state; }
const QString& ZipStreamReader::error() const { return d_->error; }
std::int64_t ZipStreamReader::fed() const { return d_->pos; }

QString ZipStreamReader::file_of(const QString& mask) const {
    if (d_->state != State::Whole) return {};
    // Searched from the back, so of several members that match the last one in the archive is
    // given.
    for (auto m = d_->members.rbegin(); m != d_->members.rend(); ++m)
        if (!m->file.isEmpty() && matches_file_mask(zip_member_bare_name(m->stored_name()), mask)) return m->file;
    return {};
}

}  // namespace zeter

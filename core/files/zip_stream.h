#pragma once
// A ZIP archive read once from its first byte to its last as it arrives (a download),
// without keeping it: the members whose bare name matches a wanted mask are inflated into
// files of a private folder while their bytes come, the others are skipped. The archive
// is trusted only when it ended whole: every member's data inflated without error to the
// sizes and CRC-32 its headers give, and the central directory at its end agreeing with
// every local header (names, offsets, sizes, CRCs) and with its own end record. A wanted
// member that would leave a folder or is a link refuses the archive, as unzip_files does.
//
// Layouts this reader does not follow (data before the first member, ZIP64, encryption,
// methods other than deflate and stored, a stored member whose sizes come after its data)
// end the reading as unsupported: a reader of the whole file may still take them.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace zeter {

class ZipStreamReader {
public:
    enum class State { Reading, Whole, Damaged, Unsupported, Failed };

    // The wanted members go into new files of `folder` (one the caller made for this
    // archive alone); a later member of the same bare name replaces an earlier one, whose
    // file is removed when the later one begins. The files kept in the folder take at most
    // max_bytes together (the room the caller gives them): a wanted member past it ends
    // the reading as Failed. The files are handed to the disk as they are written but not
    // synced: the caller syncs what it keeps.
    ZipStreamReader(const QString& folder, const QStringList& wanted_masks, std::int64_t max_bytes);
    ~ZipStreamReader();
    ZipStreamReader(const ZipStreamReader&) = delete;
    ZipStreamReader& operator=(const ZipStreamReader&) = delete;

    // The next bytes of the archive; false once the reading has ended (state() says how).
    bool feed(const char* data, std::int64_t size);
    // After the last byte: true when the archive was whole and every check held.
    bool finish();

    State state() const;
    // Why it is not whole (Slovenian, for the user); empty while reading and when whole.
    const QString& error() const;
    // The archive's bytes fed so far.
    std::int64_t fed() const;
    // The file holding the last member whose bare name matches the mask; empty when none.
    QString file_of(const QString& mask) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace zeter

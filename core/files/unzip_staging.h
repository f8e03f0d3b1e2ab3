#pragma once
// Private to unzip_files: members are written into a private folder inside the target
// first and moved into place only after the whole archive was read and checked. The
// target's folders are walked without following links, and a failed move undoes the
// earlier ones, so a failure leaves the target as it was.

#include <QString>

#include <ctime>
#include <vector>

namespace zeter::zipdetail {

class UnzipStaging {
public:
    UnzipStaging() = default;
    ~UnzipStaging();  // closes and removes the staging folder with what is left in it
    UnzipStaging(const UnzipStaging&) = delete;
    UnzipStaging& operator=(const UnzipStaging&) = delete;

    // Opens the target folder (created when missing) and makes the staging folder in it.
    bool open(const QString& target, QString* error);
    // A new empty file for member n in the staging folder: its descriptor, or -1.
    int create_file(int n, QString* error);
    // Moves the staged member n to its "/"-separated place under the target; missing
    // folders on the way are created, an existing one that is a link is refused.
    bool place_file(int n, const QString& relative, QString* error);
    bool place_folder(const QString& relative, QString* error);
    // Undoes every placement, the last first, and removes the folders it created.
    void roll_back();

private:
    struct Placed {
        QString folder;  // relative, "" = the target itself
        QString name;
        QString backup;  // the file it replaced, kept in the staging folder; "" = none
    };
    int open_folder(const QString& relative, bool create, QString* error);
    void close_all();

    QString target_;
    QString staging_name_;
    int target_fd_ = -1;
    int staging_fd_ = -1;
    bool created_target_ = false;
    std::vector<Placed> placed_;
    std::vector<QString> created_folders_;  // relative, in order of creation
};

// Writes all bytes; false with errno set on failure.
bool write_all(int fd, const char* data, long long size);
// Sets the modification time of an open file (0: left alone).
void set_file_time(int fd, std::time_t mtime);
// The system's text for an errno value.
QString errno_text(int error_number);

}  // namespace zeter::zipdetail

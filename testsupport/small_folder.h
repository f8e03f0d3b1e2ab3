#pragma once
// A small file system of its own (tmpfs) over a folder, for the scope, where the machine
// lets a test mount one (as root): writes beyond its size fail with a full disk.

#include <QString>

namespace zeter::test {

class SmallFolder {
public:
    SmallFolder(const QString& folder, qint64 bytes);
    ~SmallFolder();
    SmallFolder(const SmallFolder&) = delete;
    SmallFolder& operator=(const SmallFolder&) = delete;
    bool mounted() const { return mounted_; }

private:
    QString folder_;
    bool mounted_ = false;
};

}  // namespace zeter::test

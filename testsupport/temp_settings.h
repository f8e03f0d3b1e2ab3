#pragma once
// A private settings store for one test: MERKO_REGISTRY points at a file in a folder
// of its own while the fixture lives; the previous value comes back afterwards.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace zeter::test {

class TempSettings {
public:
    TempSettings();
    ~TempSettings();
    TempSettings(const TempSettings&) = delete;
    TempSettings& operator=(const TempSettings&) = delete;

    QString folder() const { return dir_.path(); }
    QString file() const { return file_; }  // not created until the first write

    QByteArray contents() const;                 // the file's bytes, empty when missing
    void set_contents(const QByteArray& bytes);  // replaces the file (for damaged-file tests)

private:
    QTemporaryDir dir_;
    QString file_;
    bool had_previous_ = false;
    QByteArray previous_;
};

}  // namespace zeter::test

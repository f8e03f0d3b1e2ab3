#pragma once
// Progress of the OCR workers over a local socket that only this user can open, in the
// private temporary folder (or, where that path is too long for a socket, a private
// folder of its own). A packet is one byte of kind (0 bytes, 1 text in UTF-8), four
// bytes of length (big-endian) and the bytes. The work files stay the record: a worker
// that cannot reach the socket works all the same.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace zeter::scanning {

// The environment variable that gives the workers the socket's name.
inline constexpr char kOcrSocketVariable[] = "ZETER_OCR_SOCKET";

class OcrProgressServer : public QObject {
    Q_OBJECT

public:
    explicit OcrProgressServer(QObject* parent = nullptr);
    ~OcrProgressServer() override;
    // False when the socket could not be opened (the run goes on without progress).
    bool listen();
    QString name() const;

signals:
    void packet(int kind, const QByteArray& data);

private:
    std::unique_ptr<QLocalServer> server_;
    QString own_folder_;  // the socket's folder when it is not the temporary folder
};

// One packet as the workers write it.
QByteArray ocr_progress_packet(int kind, const QByteArray& data);

}  // namespace zeter::scanning

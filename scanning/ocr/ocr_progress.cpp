/*
 * Receives packets from the worker processes on a local socket and passes each complete one on as
 * a signal; it also builds such a packet. listen() has to succeed before name() returns anything
 * to hand to a worker. Every connection collects its bytes in a buffer of its own, so packets of
 * several workers do not mix.
 */
#include "scanning/ocr/ocr_progress.h"

#include "core/files/private_temp.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <sys/un.h>
#include <unistd.h>

namespace zeter::scanning {

namespace {
// A larger length is taken as a broken header, which bounds how much one packet can make a buffer
// hold.
constexpr quint32 kMaxPacket = 16u * 1024 * 1024;
}

// Kind 1 with "2/5" gives the bytes 1, 0, 0, 0, 3 and then the three characters, 8 in all.
QByteArray ocr_progress_packet(int kind, const QByteArray& data) {
    QByteArray out(5, '\0');
    out[0] = char(kind);
    qToBigEndian<quint32>(quint32(data.size()), out.data() + 1);
    return out + data;
}

OcrProgressServer::OcrProgressServer(QObject* parent) : QObject(parent) {}

OcrProgressServer::~OcrProgressServer() {
    server_.reset();  // removes the socket
    // rmdir takes only an empty folder, so this has to come after the socket is gone.
    if (!own_folder_.isEmpty()) ::rmdir(QFile::encodeName(own_folder_).constData());
}

QString OcrProgressServer::name() const { return server_ ? server_->fullServerName() : QString(); }

bool OcrProgressServer::listen() {
    QString base = private_temp_folder();
    if (base.isEmpty()) return false;
    const QString name = "/zeter-ocr-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // A socket's path is short (sun_path): below a long temporary folder it goes in a
    // private folder of its own in /tmp. Qt binds the socket first in a folder of its own
    // beside it ("<program>-XXXXXX/s"), which must fit as well.
    const QString bound_first = '/' + QCoreApplication::applicationName() + "-XXXXXX/s";
    const qsizetype longest = std::max(QFile::encodeName(name).size(), QFile::encodeName(bound_first).size());
    // The >= leaves room for the closing zero byte. On Linux, where the field has 108 bytes, a
    // total of 107 still fits and 108 moves to /tmp.
    if (std::size_t(QFile::encodeName(base).size() + longest) >= sizeof(sockaddr_un::sun_path)) {
        QByteArray folder("/tmp/zeter-ocr-XXXXXX");
        if (!::mkdtemp(folder.data())) return false;
        own_folder_ = base = QFile::decodeName(folder);
    }
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(base + name)) {
        server_.reset();
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                // One read may bring part of a packet or several. Complete ones are cut off the
                // front and the rest waits for more bytes.
                while (buffer->size() >= 5) {
                    const int kind = buffer->at(0);
                    const quint32 length = qFromBigEndian<quint32>(buffer->constData() + 1);
                    if ((kind != 0 && kind != 1) || length > kMaxPacket) {  // not one of ours
                        buffer->clear();
                        socket->abort();
                        return;
                    }
                    if (quint32(buffer->size()) < 5 + length) return;
                    const QByteArray data = buffer->mid(5, int(length));
                    buffer->remove(0, int(5 + length));
                    emit packet(kind, data);
                }
            });
        }
    });
    return true;
}

}  // namespace zeter::scanning

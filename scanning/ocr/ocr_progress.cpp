#include "scanning/ocr/ocr_progress.h"

#include "core/files/private_temp.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QUuid>
#include <QtEndian>

namespace zeter::scanning {

namespace {
constexpr quint32 kMaxPacket = 16u * 1024 * 1024;
}

QByteArray ocr_progress_packet(int kind, const QByteArray& data) {
    QByteArray out(5, '\0');
    out[0] = char(kind);
    qToBigEndian<quint32>(quint32(data.size()), out.data() + 1);
    return out + data;
}

OcrProgressServer::OcrProgressServer(QObject* parent) : QObject(parent) {}

OcrProgressServer::~OcrProgressServer() = default;

QString OcrProgressServer::name() const { return server_ ? server_->fullServerName() : QString(); }

bool OcrProgressServer::listen() {
    const QString base = private_temp_folder();
    if (base.isEmpty()) return false;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(base + "/zeter-ocr-" + QUuid::createUuid().toString(QUuid::Id128).left(12))) {
        server_.reset();
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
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

#pragma once
// The import's pages stored off the UI thread: each page's unit of work (its rows, its
// order number and its activity log row, as on the UI thread) runs on a thread with an
// attachment of its own while the UI thread handles its events: the progress window
// repaints, its cancel button answers, timers fire. The process's shared state (the last
// document, the running order, the page count) and the messages are set and shown on the
// UI thread from what the thread hands back. Pages stay on the UI thread inside a
// caller's open transaction on the connection (they belong to it), off Firebird, and
// without an application loop.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

namespace zeter::db {
class Connection;
}

namespace zeter::scanning {

class PageStoreThread {
public:
    // connection_name: the import's connection (empty: documents_connection).
    explicit PageStoreThread(const QString& connection_name);
    ~PageStoreThread();
    PageStoreThread(const PageStoreThread&) = delete;
    PageStoreThread& operator=(const PageStoreThread&) = delete;

    // As store_scanned_page on the import's connection: 1 when stored; without error a
    // failure is shown, as there.
    int store(const QString& file, const QString& ocr_text, const QString& barcode, bool new_document,
              const QDateTime& when, const QByteArray& positions, bool reduced, const QString& source_name,
              const QString& tmp_flag, QString* error = nullptr);
    // Whether the pages go off the UI thread.
    bool off_ui_thread() const { return connection_ != nullptr; }

private:
    QString connection_name_;
    std::unique_ptr<db::Connection> connection_;
    bool opened_ = false;
};

}  // namespace zeter::scanning

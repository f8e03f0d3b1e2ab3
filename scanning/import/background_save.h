#pragma once
// Recognition and storing in the background: the worker pool recognises the pages while
// a scan timer (1,000 ms) takes each finished packet of pages and stores it on a save
// thread with an attachment of its own ("THREAD_PRILOGE", the company connection's
// login) in one transaction. One save thread at a time (a busy flag under one mutex). A
// packet that fails is rolled back whole: its pages keep their files and stay unsaved,
// and the message is shown on the UI thread.

#include "scanning/ocr/ocr_pool.h"
#include "scanning/settings/scanner_settings.h"

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <memory>

class QTimer;

namespace zeter::db {
class Connection;
class Transaction;
}  // namespace zeter::db

namespace zeter::scanning {

inline constexpr char kSaveConnectionName[] = "THREAD_PRILOGE";

class TSaveThread : public QThread {
    Q_OBJECT

public:
    TSaveThread(TMrkSendReceive* pool, const TArrOCRObdelava& packet, const TSkenerNastavitve& settings, int kind,
                bool first_of_run, std::unique_ptr<db::Connection> connection, QObject* parent = nullptr);
    ~TSaveThread() override;

    int FSkenVrsta = 0;
    TArrOCRObdelava arrThreadShrani;
    // The document the run appends to (its last one), set before start.
    int start_document_id = 0;

    // After the thread ended: the pages stored (in order), what to log, why it failed.
    struct Stored {
        TOCRObdelava page;
        int id_dok = 0;
        bool new_document = false;
    };
    const std::vector<Stored>& stored() const { return stored_; }
    const QString& failure() const { return failure_; }
    // Pages stored full size because they could not be made smaller ("file: why").
    const QStringList& kept_full_size() const { return kept_full_size_; }

protected:
    void run() override;  // Execute

private:
    bool OpenConnection();
    void ShraniPodatke();

    TMrkSendReceive* pool_;
    TSkenerNastavitve settings_;
    bool first_of_run_;
    std::unique_ptr<db::Connection> connection_;
    db::Transaction* parked_ = nullptr;
    std::vector<Stored> stored_;
    QString failure_;
    QStringList kept_full_size_;
};

// The run of a background import: the pool, the scan timer and the save thread.
class TTimerClass : public QObject {
    Q_OBJECT

public:
    TTimerClass(int kind, QObject* parent = nullptr);
    ~TTimerClass() override;
    int FScanVrsta = 0;
    void TimerEvent();
    void Finish();

private:
    QTimer* timer_ = nullptr;
};

// Starts the run unless one is going on or the first page has text already.
void start_background_ocr(bool new_environment, const TArrayTif& pages, int count, int dpi, int kind, int mode,
                          int a, int b, int forced_workers, const TSkenerNastavitve& settings);
// 1 when a save thread was started for the next finished packet, else 0.
int save_finished_scan_packet(int kind);
void finish_background_ocr();
bool background_ocr_running();
// The run's pool while one goes on (tests look at it).
TMrkSendReceive* background_ocr_pool();
// The import's folder of the run's page files: removed when the run ends with every page
// saved, else kept with the pages that were not.
void set_background_run_folder(const QString& folder);
// Folders (".XSM") the run moves to the trash when it ends.
void set_background_folder_list(const QStringList& folders);

}  // namespace zeter::scanning

/*
 * Drives one background import at a time through a single Run object. start_background_ocr fills
 * it and starts the pool and the timer; on a tick, save_finished_scan_packet hands a finished
 * packet to a new TSaveThread. When that thread ends, a queued call to take_thread_result marks
 * the stored pages and lets the next tick go on, or ends the run after a failure. The last
 * document id passes from packet to packet through Run, so a document can continue across packets.
 * finish_background_ocr stops the timer and the pool and clears up the folders.
 */
#include "scanning/import/background_save.h"

#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/db_error.h"
#include "core/files/file_helpers.h"
#include "core/identity/document_code.h"
#include "core/ui/messages.h"
#include "scanning/import/scanned_page_store.h"
#include "scanning/pages/pdf_pages.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>

namespace zeter::scanning {

namespace {

// The run's state; the UI thread owns it, the save thread only reads its own copies.
struct Run {
    std::unique_ptr<TMrkSendReceive> pool;
    std::unique_ptr<TTimerClass> timer;
    std::unique_ptr<TSaveThread> thread;
    QMutex lock;  // the busy flag
    // True from just before the save thread starts until its result has been taken, which is later
    // than the end of the thread.
    bool busy = false;
    // Cleared when the run ends or a packet fails; the pool object itself stays until the next
    // start replaces it.
    bool going = false;
    bool any_stored = false;
    // Document of the last committed page, 0 at the start of a run; the next packet may append to
    // it.
    int last_id = 0;
    TSkenerNastavitve settings;
    QStringList folders;
    QString run_folder;
};

Run& run() {
    static Run r;
    return r;
}

bool busy() {
    QMutexLocker lock(&run().lock);
    return run().busy;
}

void set_busy(bool on) {
    QMutexLocker lock(&run().lock);
    run().busy = on;
}

// On the UI thread, after the save thread ended: the saved marks, the page files and the
// activity log of a committed packet; the message of a failed one, which ends the run.
void take_thread_result() {
    Run& r = run();
    // Reached both from the queued finished signal and from finish_background_ocr. The first call
    // moves the thread out of Run, so a second one returns here.
    if (!r.thread) return;
    r.thread->wait();
    std::unique_ptr<TSaveThread> thread = std::move(r.thread);
    if (const QString text = full_size_pages_text(thread->kept_full_size()); !text.isEmpty()) show_warning(text);
    if (thread->failure().isEmpty()) {
        const QString program = current_program_code();
        for (const TSaveThread::Stored& s : thread->stored()) {
            if (s.new_document) {
                QString e;
                write_scan_log(program, "Vnos priloge-Skeniranje: " + QFileInfo(s.page.ime_datoteke).fileName(), 0, 0,
                               QStringLiteral("001"), {}, s.id_dok, s.page.crtna_koda.trimmed().toUpper(), 0, {}, &e);
            }
            // The file may go only now that the page is committed; until then it is what a failed
            // packet falls back on.
            QFile::remove(s.page.ime_datoteke);
            if (r.pool) {
                r.pool->Log("Shranjevanje poteka za črtno kodo " +
                            (thread->arrThreadShrani.empty() ? QString() : thread->arrThreadShrani.front().crtna_koda) +
                            ", datoteka: " + s.page.ime_datoteke);
                r.pool->NastaviShranjenoZaSken(s.page);
            }
            r.last_id = s.id_dok;
            r.any_stored = true;
        }
        // Released after the loop, so that no tick takes another packet before last_id, any_stored
        // and the saved marks are up to date.
        set_busy(false);
        return;
    }
    set_busy(false);
    // The packet was rolled back: its pages keep their files and stay unsaved. Nothing
    // more is taken from this run; the user sees why.
    const QString message = thread->failure();
    r.going = false;
    if (r.timer) {
        r.timer->Finish();
        r.timer.reset();
    }
    if (r.pool) r.pool->FinishClientOCR();
    show_error(message);
}

}  // namespace

// ---------------------------------------------------------------------------------

TSaveThread::TSaveThread(TMrkSendReceive* pool, const TArrOCRObdelava& packet, const TSkenerNastavitve& settings,
                         int kind, bool first_of_run, std::unique_ptr<db::Connection> connection, QObject* parent)
    : QThread(parent), FSkenVrsta(kind), arrThreadShrani(packet), pool_(pool), settings_(settings),
      first_of_run_(first_of_run), connection_(std::move(connection)) {}

TSaveThread::~TSaveThread() {
    // The thread must have ended before the connection it works with is freed.
    wait();
    connection_.reset();  // unregistered on the thread that registered it
}

bool TSaveThread::OpenConnection() {
    try {
        connection_->open();
        // Every statement joins the one transaction (as start_transaction does it, without
        // the UI thread's registry): the update transaction is parked meanwhile.
        parked_ = connection_->update_transaction();
        connection_->set_update_transaction(nullptr);
        connection_->begin_explicit();
        return true;
    } catch (const db::DbException& e) {
        failure_ = "Povezave " + QString::fromLatin1(kSaveConnectionName) + " ni mogoče odpreti: " + e.message();
        return false;
    }
}

void TSaveThread::run() {
    if (!OpenConnection()) return;
    ShraniPodatke();
    try {
        // Commits when no page failed, otherwise rolls back the whole packet.
        connection_->end_explicit(failure_.isEmpty());
    } catch (const db::DbException& e) {
        // The first failure is kept, so an error while rolling back does not hide why the page
        // could not be stored.
        if (failure_.isEmpty()) failure_ = "Napaka pri potrditvi shranjevanja skenov: " + e.message();
        stored_.clear();
    }
    // take_thread_result goes by this list, so it must not name pages that were rolled back.
    if (!failure_.isEmpty()) stored_.clear();
    connection_->set_update_transaction(parked_);
    connection_->close();
}

void TSaveThread::ShraniPodatke() {
    Q_UNUSED(pool_);
    // Takes up the document of the previous packet. In a new run this is 0, and the check after
    // the switch then makes the first page open a document.
    set_last_document_id(start_document_id);
    const QDateTime when = QDateTime::currentDateTime();
    bool first_of_packet = true;
    for (const TOCRObdelava& page : arrThreadShrani) {
        // Pages without a file or without finished recognition are passed over and do not use up
        // first_of_packet.
        if (page.ime_datoteke.isEmpty() || !page.ocr_koncan) continue;
        const PageReduction reduction = compress_scan_page(page.ime_datoteke, FSkenVrsta);
        const bool reduced = reduction.reduced;
        if (!reduction.kept_why.isEmpty())
            kept_full_size_ << QFileInfo(page.ime_datoteke).fileName() + QStringLiteral(": ") + reduction.kept_why;
        bool new_document = false;
        // Decides where a document begins: 0 gives each page its own, 2 begins one at the run's
        // first stored page and at each valid document code, other values make one per packet.
        // With 2, a first packet of three pages where only the third has a valid code gives two
        // documents, of two pages and one.
        switch (settings_.TipPripenjanja) {
        case 0: new_document = true; break;
        case 2:
            new_document = (first_of_run_ && stored_.empty()) || is_valid_document_code(page.crtna_koda.trimmed());
            break;
        default: new_document = first_of_packet; break;
        }
        // Without an earlier document there is nothing to append to, whatever the setting says.
        if (last_document_id() <= 0) new_document = true;
        QString error;
        // One failing page ends the loop, and run() then undoes the pages stored before it too.
        if (store_scanned_page(page.ime_datoteke, page.ocr_tekst, page.crtna_koda, new_document, when, page.pozicije,
                               reduced, {}, QString::fromLatin1(kSaveConnectionName), {}, &error, true) != 1) {
            failure_ = error;
            return;
        }
        stored_.push_back({page, last_document_id(), new_document});
        first_of_packet = false;
    }
}

// ---------------------------------------------------------------------------------

TTimerClass::TTimerClass(int kind, QObject* parent) : QObject(parent), FScanVrsta(kind) {
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &TTimerClass::TimerEvent);
    timer_->start();
}

TTimerClass::~TTimerClass() = default;

void TTimerClass::Finish() {
    // A further call finds no timer and returns.
    if (!timer_) return;
    timer_->stop();
    delete timer_;
    timer_ = nullptr;
}

void TTimerClass::TimerEvent() {
    if (busy()) return;
    save_finished_scan_packet(FScanVrsta);
    Run& r = run();
    // busy() is asked again because the call above may have just started a save; the run then ends
    // on a later tick.
    if (r.going && r.pool && r.pool->ObdelavaKoncana() && !busy()) {
        r.going = false;
        finish_background_ocr();
    }
}

// ---------------------------------------------------------------------------------

void start_background_ocr(bool new_environment, const TArrayTif& pages, int count, int dpi, int kind, int mode,
                          int a, int b, int forced_workers, const TSkenerNastavitve& settings) {
    Q_UNUSED(mode);
    Q_UNUSED(a);
    Q_UNUSED(b);
    Run& r = run();
    // Only the first page's text is looked at; text on later pages does not prevent the start.
    if (r.going || pages.empty() || !pages.front().tekst.trimmed().isEmpty()) return;
    // The destructor waits for a thread still running, which holds a pointer to the pool replaced
    // next.
    r.thread.reset();
    r.pool = std::make_unique<TMrkSendReceive>();
    r.pool->NovoOkolje2022 = new_environment;
    r.pool->CleanProcessors();
    r.pool->ForceStProcesorjev = forced_workers;
    r.pool->Dpi = dpi;
    r.settings = settings;
    // With these two reset, the first packet counts as the first of the run and has no document to
    // append to.
    r.any_stored = false;
    r.last_id = 0;
    r.pool->InitClientOCR(pages, forced_workers, count, 500);
    r.pool->StartClientOCR();
    set_busy(false);
    r.going = true;
    // Created last, so that the first tick finds the pool started and going set.
    r.timer = std::make_unique<TTimerClass>(kind);
}

int save_finished_scan_packet(int kind) {
    Run& r = run();
    if (!r.pool || r.pool->Prekinitev || !r.going || busy()) return 0;
    TArrOCRObdelava packet;
    bool ready = false;
    r.pool->VrniZakljucenPaketZaCrtnoKodo(packet, ready);
    if (!ready || packet.empty()) return 0;
    db::Connection* source = store_connection_object();
    if (!source || db::find_connection(QString::fromLatin1(kSaveConnectionName))) return 0;
    // The thread's own attachment with the company connection's login; registered here,
    // on the UI thread, and opened on the save thread.
    auto connection = std::make_unique<db::Connection>(QString::fromLatin1(kSaveConnectionName));
    connection->definition() = source->definition();
    // Set before the thread starts, so the next tick cannot start a second save beside it.
    set_busy(true);
    r.thread = std::make_unique<TSaveThread>(r.pool.get(), packet, r.settings, kind, !r.any_stored, std::move(connection));
    // With the pool as context object the call is queued to the pool's thread, and it is dropped
    // if the pool is destroyed first.
    QObject::connect(r.thread.get(), &QThread::finished, r.pool.get(), [] { take_thread_result(); }, Qt::QueuedConnection);
    // Must come before start(), because ShraniPodatke reads it on the new thread.
    r.thread->start_document_id = r.last_id;
    r.thread->start(QThread::LowestPriority);
    return 1;
}

void finish_background_ocr() {
    Run& r = run();
    if (r.thread) take_thread_result();  // the run ends only when no save is busy
    r.going = false;
    // A failed last save has already reset the timer inside take_thread_result, hence the check.
    if (r.timer) {
        r.timer->Finish();
        r.timer.reset();
    }
    if (r.pool) r.pool->FinishClientOCR();
    // ".XSM" may stand anywhere in the path, in upper or lower case; paths that no longer exist
    // are skipped.
    for (const QString& f : r.folders)
        if (f.contains(QLatin1String(".XSM"), Qt::CaseInsensitive) && QFileInfo::exists(f)) shell_delete(f);
    r.folders.clear();
    // The folder goes only when the pool reports its work as finished, otherwise the page files in
    // it stay. The name is forgotten in both cases, so a later run does not touch this folder.
    if (!r.run_folder.isEmpty() && r.pool && r.pool->ObdelavaKoncana()) QDir(r.run_folder).removeRecursively();
    r.run_folder.clear();
}

bool background_ocr_running() { return run().going; }

TMrkSendReceive* background_ocr_pool() { return run().pool.get(); }

void set_background_folder_list(const QStringList& folders) { run().folders = folders; }

void set_background_run_folder(const QString& folder) { run().run_folder = folder; }

}  // namespace zeter::scanning

#pragma once
// The pool of OCR workers of a background scan: up to eight `zeter-ocr --pool` processes
// started from the program's own folder, one page each at a time through the job,
// result and positions files of a folder of the run's own inside the work folder (see
// scanning/worker/pool_worker.h),
// driven by a 500 ms timer on the UI thread. A job that does not come back within its
// time-out goes to one other worker, then fails with a message. The worker's progress
// packets arrive over a local socket that only this user can open.

#include "scanning/ocr/ocr_run.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class QProcess;
class QTimer;

namespace zeter::scanning {

class OcrProgressServer;

enum TOCRProcessorState { psWaiting, psWorking, psCompleted, psError, psCriticalError };
enum TObdelava { toOCR, toClient };
enum TTransferType { ttStream = 0, ttString = 1 };

struct TOCRObdelava {
    QString ime_datoteke;
    int stran = 0;
    QString crtna_koda;
    QString ocr_tekst;
    QByteArray pozicije;
    bool ocr_koncan = false;
    QString processor_name;
    TOCRProcessorState state = psWaiting;
    bool shranjen = false;
    quintptr main_app_handle = 0;
    int timer_interval = 0;
    // Why the page could not be recognised (empty when it was), and the workers tried.
    QString napaka;
    QStringList tried;
    qint64 assigned_ms = 0;
};
using TArrOCRObdelava = std::vector<TOCRObdelava>;

struct TOCRProcessor {
    QString processor_name;
    TOCRProcessorState processor_state = psWaiting;
    quintptr processor_handle = 0;
    QProcess* process = nullptr;
};
using TArrOCRProcessor = std::vector<TOCRProcessor>;

inline constexpr int kMaxOcrWorkers = 8;

class TMrkSendReceive : public QObject {
    Q_OBJECT

public:
    explicit TMrkSendReceive(QObject* parent = nullptr);
    ~TMrkSendReceive() override;

    // Workers for a run: 1 below two processors; else 1, 2 or 3 for that many pages and
    // the processors minus one otherwise; at most 8; a forced count (above 0) only lowers it.
    static int ProcessorCount(int cpu_count, int page_count, int forced);

    int DolzinaPrejetegaPaketa = 0;
    TObdelava TipObdelave = toOCR;
    QTimer* ActionTimer = nullptr;
    QStringList OCRLog;
    TArrOCRObdelava ArrOCRObdelava;
    bool DodeljevanjeNalogPoteka = false;
    bool ShranjevanjePoteka = false;
    bool PreverjanjePoteka = false;
    int ForceStProcesorjev = 0;
    bool Prekinitev = false;
    QString StringResult;
    QString TempOcrDir;
    QBuffer StreamResult;
    TTransferType TransferType = ttStream;
    int PageCount = 0;
    int CurrentPage = 1;
    TArrOCRProcessor ArrOCRProc;
    bool Zakljuceno = false;
    bool NovoOkolje2022 = true;

    // Set before InitClientOCR: the processors counted (0: the machine's), the time a
    // job may take (the setting OCR_CAS_STRANI_S, 120 s by default), the dpi of the pages.
    int CpuCount = 0;
    int JobTimeoutMs = 0;
    int Dpi = 300;

    void InitClientOCR(const TArrayTif& ATif, int AForceSteviloProcesorjev, int AMaxTif, int ATimerInterval);
    void StartClientOCR();
    void FinishClientOCR();
    void CleanProcessors();
    bool ObdelavaKoncana();
    void NastaviShranjenoZaSken(const TOCRObdelava& AOCRSken);
    void VrniZakljucenPaketZaCrtnoKodo(TArrOCRObdelava& APaket, bool& APaketPripravljen);
    void Log(const QString& ATekst);
    // No windows here: 0.
    quintptr GetWindowHandle(const QString& partialTitle) const;
    // The receiver of the workers' packets (the local socket's reader calls it).
    int WMCopyData(TTransferType type, const QByteArray& data);
    // The local socket the workers report to; empty when it could not be opened.
    QString socket_name() const;

    // The pages that failed, as messages; and one tick (tests drive it without the timer).
    QStringList failures() const;
    void tick() { ActionTimerTick(); }
    // A copy of the job table and the log under the lock.
    TArrOCRObdelava jobs() const;

signals:
    void job_failed(const QString& message);
    void finished();

private:
    void ActionTimerTick();
    void AssignJobs();
    void CollectResults();
    void DodeliNalogoProcesorju(int job, int worker);
    bool start_worker(int slot);
    void stop_worker(int slot, bool kill);
    void retry_or_fail(int job, const QString& why);
    QString work_file(const QString& worker, const char* suffix) const;

    mutable QMutex mutex_;  // the job table's saved marks and the log
    QElapsedTimer clock_;
    QStringList failures_;
    std::unique_ptr<OcrProgressServer> server_;
    QString run_folder_;
    int workers_ = 0;
};

}  // namespace zeter::scanning

/*
 * Recognises the pages of a scan in several worker processes at once, which take jobs and return
 * results as files in one run folder. InitClientOCR builds the job table and starts the workers,
 * StartClientOCR starts the timer, and a tick first hands waiting jobs to idle workers and then
 * reads the results that have appeared. The caller fetches packets of pages with
 * VrniZakljucenPaketZaCrtnoKodo and marks them with NastaviShranjenoZaSken. The run ends when the
 * whole job table carries that mark or when Prekinitev is set; FinishClientOCR then stops the
 * workers and removes their files.
 */
#include "scanning/ocr/ocr_pool.h"

#include "core/files/private_temp.h"
#include "core/settings/settings.h"
#include "scanning/ocr/document_codes.h"
#include "scanning/ocr/ocr_environment.h"
#include "scanning/ocr/ocr_progress.h"
#include "scanning/ocr_io/ocr_work_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace zeter::scanning {

namespace {

constexpr int kDefaultJobTimeoutS = 120;
constexpr int kAttempts = 2;  // the first worker and one other

// Slot 0 gives "P1". The name links a job to its slot and is part of the work file names, so
// CleanProcessors can rebuild them from the slot number alone.
QString worker_name(int slot) { return "P" + QString::number(slot + 1); }

// The "/" after the folder keeps a sibling with the same beginning out: "/t/pool-12/a.tif" is not
// inside "/t/pool-1". Paths are compared as text; symbolic links are not resolved.
bool inside(const QString& file, const QString& folder) {
    if (file.isEmpty() || folder.isEmpty()) return false;
    const QString f = QFileInfo(file).absoluteFilePath();
    const QString d = QDir(folder).absolutePath() + "/";
    return f.startsWith(d);
}

}  // namespace

TMrkSendReceive::TMrkSendReceive(QObject* parent) : QObject(parent) { clock_.start(); }

// FinishClientOCR returns at once when there is no timer, so the loop still kills whatever process
// a slot holds. Slots without a process are skipped by stop_worker.
TMrkSendReceive::~TMrkSendReceive() {
    FinishClientOCR();
    for (int i = 0; i < int(ArrOCRProc.size()); ++i) stop_worker(i, true);
}

// With 8 processors, 2 pages give 2 workers and 20 pages give 7; with 16 processors 20 pages give
// 15, cut to 8. A forced 4 turns 7 into 4, while a forced 10 changes nothing.
int TMrkSendReceive::ProcessorCount(int cpu_count, int page_count, int forced) {
    int n = 1;
    if (cpu_count >= 2) n = (page_count >= 1 && page_count <= 3) ? page_count : cpu_count - 1;
    n = qBound(1, n, kMaxOcrWorkers);
    if (forced > 0 && forced < n) n = forced;
    return n;
}

// For P1 the suffixes "", "_o" and "_op" give ocr_P1.vcds (the job), ocr_P1_o.vcds (the result)
// and ocr_P1_op.vcds (the word positions). TempOcrDir already ends in "/".
QString TMrkSendReceive::work_file(const QString& worker, const char* suffix) const {
    return TempOcrDir + "ocr_" + worker + QLatin1String(suffix) + ".vcds";
}

// Takes mutex_, which is not recursive: a caller that holds the lock must release it first or it
// blocks itself for good.
void TMrkSendReceive::Log(const QString& ATekst) {
    QMutexLocker lock(&mutex_);
    OCRLog << QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + "  " + ATekst;
}

quintptr TMrkSendReceive::GetWindowHandle(const QString&) const { return 0; }

QStringList TMrkSendReceive::failures() const {
    QMutexLocker lock(&mutex_);
    return failures_;
}

TArrOCRObdelava TMrkSendReceive::jobs() const {
    QMutexLocker lock(&mutex_);
    return ArrOCRObdelava;
}

QString TMrkSendReceive::socket_name() const { return server_ ? server_->name() : QString(); }

// Keeps the latest packet of either kind, overwriting the one before. The length returned is the
// byte count for a stream, but the characters plus one for text: "1/3" gives 4.
int TMrkSendReceive::WMCopyData(TTransferType type, const QByteArray& data) {
    TransferType = type;
    if (type == ttStream) {
        // QBuffer ignores setData while it is open, so the buffer is closed before the new bytes
        // go in.
        if (StreamResult.isOpen()) StreamResult.close();
        StreamResult.setData(data);
        StreamResult.open(QIODevice::ReadOnly);
        StreamResult.seek(0);
        DolzinaPrejetegaPaketa = int(data.size());
    } else {
        StringResult = QString::fromUtf8(data);
        DolzinaPrejetegaPaketa = int(StringResult.size()) + 1;
    }
    return DolzinaPrejetegaPaketa;
}

// Serves both the first start and the replacement of a worker, since it empties the slot first. On
// failure the slot is left with a null process, which AssignJobs passes over and CollectResults
// treats as ended.
bool TMrkSendReceive::start_worker(int slot) {
    TOCRProcessor& p = ArrOCRProc[std::size_t(slot)];
    stop_worker(slot, true);
    const QString program = ocr_worker_program();
    if (!QFileInfo(program).isExecutable()) {
        Log("Ne najdem programa za prepoznavanje besedila: " + program);
        return false;
    }
    // The new worker has the same name as the one before it, so a shutdown request left for the
    // old one must be gone before it starts.
    QFile::remove(TempOcrDir + "shutdown" + p.processor_name);
    auto* process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Holds OpenMP to one thread in the worker and the programs it starts; the pool already runs
    // processes side by side, and more threads in each would compete for the same processors.
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    if (server_) env.insert(QLatin1String(kOcrSocketVariable), server_->name());
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(TempOcrDir);
    // Errors go to this program's own error output and standard output is dropped, so there is no
    // pipe to be read here.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments;
    const QString tesseract = ocr_tesseract_program();
    if (!tesseract.isEmpty()) arguments << QStringLiteral("--tesseract") << tesseract;
    arguments << QStringLiteral("--pool") << p.processor_name << TempOcrDir
              << QString::number(QCoreApplication::applicationPid());
    process->start(program, arguments);
    if (!process->waitForStarted(30000)) {
        Log("Procesa " + p.processor_name + " ni mogoče zagnati: " + process->errorString());
        delete process;
        return false;
    }
    p.process = process;
    p.processor_state = psWaiting;
    p.processor_handle = GetWindowHandle("MerkoOCR" + p.processor_name);
    Log("Štartan process " + p.processor_name);
    return true;
}

// Without kill the worker is asked to end through its shutdown file and gets 10 s; if it is still
// there, kill becomes true and the second branch ends it by force. One slot can therefore block
// the calling thread for up to 20 s.
void TMrkSendReceive::stop_worker(int slot, bool kill) {
    TOCRProcessor& p = ArrOCRProc[std::size_t(slot)];
    if (!p.process) return;
    QProcess* process = p.process;
    p.process = nullptr;
    if (process->state() != QProcess::NotRunning) {
        if (!kill) {
            QFile f(TempOcrDir + "shutdown" + p.processor_name);
            if (f.open(QIODevice::WriteOnly)) f.write("SHUTDOWN\r\n");
            f.close();
            kill = !process->waitForFinished(10000);
        }
        if (kill) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
    QFile::remove(TempOcrDir + "shutdown" + p.processor_name);
    delete process;
}

// Starts the workers but not the timer: no page is handed out before StartClientOCR or a call of
// tick().
void TMrkSendReceive::InitClientOCR(const TArrayTif& ATif, int AForceSteviloProcesorjev, int AMaxTif,
                                    int ATimerInterval) {
    Q_UNUSED(AForceSteviloProcesorjev);  // the caller sets ForceStProcesorjev
    TipObdelave = toClient;
    delete ActionTimer;
    ActionTimer = new QTimer(this);
    ActionTimer->setInterval(ATimerInterval);
    connect(ActionTimer, &QTimer::timeout, this, &TMrkSendReceive::ActionTimerTick);
    // A time-out above 0 set by the caller wins over the setting. A setting of 0, below 0 or
    // without a number becomes 1 s. The result stays in JobTimeoutMs, so a second run of this
    // object does not read the setting again.
    if (JobTimeoutMs <= 0)
        JobTimeoutMs = qMax(1, read_setting({}, QStringLiteral("OCR_CAS_STRANI_S"), kDefaultJobTimeoutS).toInt()) * 1000;
    {
        QMutexLocker lock(&mutex_);
        ArrOCRObdelava.clear();
        for (const TScanPages& page : ATif) {
            // A blank file name ends the list rather than being skipped: pages after it do not
            // enter the table.
            if (page.ime_datoteke.trimmed().isEmpty() || int(ArrOCRObdelava.size()) >= AMaxTif) break;
            TOCRObdelava job;
            job.ime_datoteke = page.ime_datoteke;
            job.stran = page.stran;
            ArrOCRObdelava.push_back(job);
        }
        failures_.clear();
    }
    PageCount = int(ArrOCRObdelava.size());
    CurrentPage = 1;
    // A folder of the run's own inside the work folder: two runs never read each other's files.
    const QString folder = ocr_work_folder(NovoOkolje2022);
    TempOcrDir.clear();
    if (!folder.isEmpty()) {
        const QString run = QDir(folder).absolutePath() + "/pool-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        // mkdir fails on a folder that exists, so a run cannot slip into another one's. When it
        // fails TempOcrDir stays empty, and the loop at the end starts no worker.
        if (QDir().mkdir(run)) {
            QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            TempOcrDir = run + "/";
        }
    }
    // FinishClientOCR removes this folder, so a caller that changes the public TempOcrDir does not
    // change which folder goes.
    run_folder_ = TempOcrDir;
    ShranjevanjePoteka = DodeljevanjeNalogPoteka = Zakljuceno = Prekinitev = false;
    PreverjanjePoteka = false;
    const int cpus = CpuCount > 0 ? CpuCount : QThread::idealThreadCount();
    workers_ = ProcessorCount(cpus, PageCount, ForceStProcesorjev);
    Log("Število dodeljenih procesov: " + QString::number(workers_));
    // The socket must be open before the first worker starts, because start_worker passes its name
    // on in the environment.
    server_ = std::make_unique<OcrProgressServer>();
    if (server_->listen())
        connect(server_.get(), &OcrProgressServer::packet, this,
                [this](int kind, const QByteArray& data) { WMCopyData(kind == 0 ? ttStream : ttString, data); });
    else
        server_.reset();
    // The slot table keeps this size during the run; start_worker and CollectResults hold
    // references into it.
    ArrOCRProc.assign(std::size_t(workers_), {});
    for (int i = 0; i < workers_; ++i) {
        ArrOCRProc[std::size_t(i)].processor_name = worker_name(i);
        if (!TempOcrDir.isEmpty()) start_worker(i);
    }
}

void TMrkSendReceive::StartClientOCR() {
    if (ActionTimer) ActionTimer->start();
}

// The end takes two ticks: one finds the pages saved and sets Prekinitev, the next stops the
// workers, sets Zakljuceno and emits finished. A caller that sets Prekinitev itself ends the run
// at the next tick, without further results being read.
void TMrkSendReceive::ActionTimerTick() {
    if (DodeljevanjeNalogPoteka) return;
    if (Prekinitev) {
        if (ActionTimer) ActionTimer->stop();
        FinishClientOCR();
        Zakljuceno = true;
        emit finished();
        return;
    }
    // A worker set free by CollectResults gets its next page on the following tick, as jobs are
    // handed out first.
    AssignJobs();
    CollectResults();
    if (ObdelavaKoncana()) Prekinitev = true;
}

// Pages go out in table order, each to the first idle slot that suits it. With two workers, a page
// that failed on P1 waits for P2 even while P1 is idle; with a single worker it goes back to the
// same one.
void TMrkSendReceive::AssignJobs() {
    DodeljevanjeNalogPoteka = true;
    for (int k = 0; k < PageCount && !Prekinitev; ++k) {
        TOCRObdelava& job = ArrOCRObdelava[std::size_t(k)];
        if (job.ime_datoteke.isEmpty() || job.ocr_koncan || job.state != psWaiting) continue;
        int chosen = -1;
        for (int j = 0; j < int(ArrOCRProc.size()) && chosen < 0; ++j) {
            const TOCRProcessor& p = ArrOCRProc[std::size_t(j)];
            if (p.processor_name.trimmed().isEmpty() || p.processor_state != psWaiting || !p.process) continue;
            // A job that came back goes to another worker when there is one.
            if (job.tried.contains(p.processor_name) && workers_ > 1) continue;
            chosen = j;
        }
        if (chosen < 0) continue;
        Log("Prost processor: " + ArrOCRProc[std::size_t(chosen)].processor_name);
        DodeliNalogoProcesorju(k, chosen);
    }
    DodeljevanjeNalogPoteka = false;
}

// Job and worker turn to psWorking only once the work file is written; if writing fails both keep
// psWaiting and can be chosen again.
void TMrkSendReceive::DodeliNalogoProcesorju(int k, int j) {
    TOCRObdelava& job = ArrOCRObdelava[std::size_t(k)];
    TOCRProcessor& p = ArrOCRProc[std::size_t(j)];
    OcrWork work;
    work.jobs = 1;
    // The worker is told whole seconds: 120000 ms gives 120, and anything below 1000 ms is raised
    // to 1.
    work.timeout_s = qMax(1, JobTimeoutMs / 1000);
    work.positions = work_file(p.processor_name, "_op");
    OcrWorkRow row;
    // The page number travels as INDEKS, and CollectResults compares it with the job's page before
    // it accepts a result.
    row.ID_DOK = row.INDEKS = job.stran;
    row.TIFFile = job.ime_datoteke;
    row.DPI = Dpi;
    work.rows.push_back(row);
    const QString path = work_file(p.processor_name, "");
    QFile::remove(path);
    QString error;
    if (!write_ocr_work(path, work, &error)) {
        Log("Prišlo je do napake v proceduri DodeliNalogoProcesorju: " + error);
        return;
    }
    p.processor_state = psWorking;
    job.processor_name = p.processor_name;
    job.state = psWorking;
    job.assigned_ms = clock_.elapsed();
}

// With two attempts, the first failure leaves one name in tried and puts the job back to
// psWaiting; the second makes it two and closes the job with a message. A closed job counts as
// recognised with empty text, so it does not hold up the packets.
void TMrkSendReceive::retry_or_fail(int k, const QString& why) {
    TOCRObdelava& job = ArrOCRObdelava[std::size_t(k)];
    QMutexLocker lock(&mutex_);
    job.tried << job.processor_name;
    job.processor_name.clear();
    if (job.tried.size() < kAttempts) {
        job.state = psWaiting;
        // Log takes the same mutex, so the lock is given up first.
        lock.unlock();
        Log(QStringLiteral("Stran %1 gre drugemu procesu: %2").arg(job.stran).arg(why));
        return;
    }
    job.state = psCompleted;
    job.ocr_koncan = true;
    job.napaka = why;
    job.ocr_tekst.clear();
    const QString message = QStringLiteral("Strani %1 ni bilo mogoče prepoznati: %2").arg(job.stran).arg(why);
    failures_ << message;
    lock.unlock();
    // CurrentPage counts finished pages from 1, failed ones included: after 3 of them it is 4.
    ++CurrentPage;
    Log(message);
    // Emitted without the lock, so a connected slot may call failures() or jobs().
    emit job_failed(message);
}

void TMrkSendReceive::CollectResults() {
    if (PreverjanjePoteka) return;
    PreverjanjePoteka = true;
    for (int i = 0; i < PageCount; ++i) {
        TOCRObdelava& job = ArrOCRObdelava[std::size_t(i)];
        if (job.state != psWorking || job.ocr_koncan) continue;
        int j = -1;
        for (int s = 0; s < int(ArrOCRProc.size()); ++s)
            if (ArrOCRProc[std::size_t(s)].processor_name == job.processor_name) j = s;
        if (j < 0) continue;
        TOCRProcessor& p = ArrOCRProc[std::size_t(j)];
        const QString result = work_file(p.processor_name, "_o");
        // The result is looked for before the process and the clock are checked: a page whose
        // worker ended just after delivering it still counts.
        if (QFileInfo::exists(result)) {
            OcrWork done;
            QString error;
            if (!read_ocr_work(result, done, &error) || done.rows.size() != 1) {
                // Results are renamed into place whole: a broken one is the worker's fault.
                QFile::remove(result);
                // The process itself is kept and is idle again; only the page moves on to another
                // attempt.
                p.processor_state = psWaiting;
                retry_or_fail(i, error.isEmpty() ? QStringLiteral("napačna datoteka z rezultatom") : error);
                continue;
            }
            const OcrWorkRow& row = done.rows.front();
            if (row.INDEKS != job.stran) continue;  // another page's result: left for later
            QFile::remove(result);
            std::vector<OcrWord> words;
            const QString positions = work_file(p.processor_name, "_op");
            // Positions are an extra: when the file is missing or cannot be read, the page is
            // still accepted with its text.
            if (QFileInfo::exists(positions)) {
                read_ocr_positions(positions, words, &error);
                QFile::remove(positions);
            }
            {
                // The fields change under one lock, so a copy taken by jobs() does not show a page
                // as finished without its text.
                QMutexLocker lock(&mutex_);
                job.ocr_tekst = row.OCR;
                // "NO" in the result means no bar code. Stored as empty, it lets
                // VrniZakljucenPaketZaCrtnoKodo look for a code in the text instead.
                job.crtna_koda = row.CRTNA_KODA == QLatin1String("NO") ? QString() : row.CRTNA_KODA;
                job.pozicije = positions_packet(words, job.stran);
                job.state = psCompleted;
                job.ocr_koncan = true;
                // An error reported by the worker in a valid result is final: the page is closed
                // with that message and not given to another worker.
                job.napaka = row.NAPAKA;
                if (!row.NAPAKA.isEmpty())
                    failures_ << QStringLiteral("Strani %1 ni bilo mogoče prepoznati: %2").arg(job.stran).arg(row.NAPAKA);
            }
            p.processor_state = psWaiting;
            ++CurrentPage;
            if (!row.NAPAKA.isEmpty()) {
                Log(row.NAPAKA);
                emit job_failed(QStringLiteral("Strani %1 ni bilo mogoče prepoznati: %2").arg(job.stran).arg(row.NAPAKA));
            }
            continue;
        }
        const bool ended = !p.process || p.process->state() == QProcess::NotRunning;
        const bool late = clock_.elapsed() - job.assigned_ms > JobTimeoutMs;
        if (ended || late) {
            const QString why = ended ? "proces " + p.processor_name + " se je nepričakovano končal"
                                      : QStringLiteral("proces %1 ni končal v %2 s").arg(p.processor_name, QString::number(JobTimeoutMs / 1000));
            // The job file goes before the new process starts under the same name, or that process
            // could take up the page that is being moved.
            QFile::remove(work_file(p.processor_name, ""));
            start_worker(j);  // a fresh process in the slot
            retry_or_fail(i, why);
        }
    }
    PreverjanjePoteka = false;
}

// Asks for the saved mark, not for recognition, so a finished page the caller has not yet stored
// keeps the run alive. An empty table counts as finished.
bool TMrkSendReceive::ObdelavaKoncana() {
    QMutexLocker lock(&mutex_);
    for (const TOCRObdelava& job : ArrOCRObdelava) {
        if (job.ime_datoteke.isEmpty()) break;
        if (!job.shranjen) return false;
    }
    return true;
}

// Must follow the storing of a packet: unmarked pages are offered again and the run does not end
// by itself. Jobs are matched by page number, so a copy from the packet will do.
void TMrkSendReceive::NastaviShranjenoZaSken(const TOCRObdelava& AOCRSken) {
    QMutexLocker lock(&mutex_);
    for (TOCRObdelava& job : ArrOCRObdelava) {
        if (job.ime_datoteke.isEmpty()) break;
        if (job.stran == AOCRSken.stran) job.shranjen = true;
    }
}

// A page with a code opens a document that runs up to the next page with a code. With codes on
// pages 1 and 4 of 5, the first packet is pages 1 to 3; once those are marked saved and the whole
// table is recognised, the next is pages 4 and 5.
void TMrkSendReceive::VrniZakljucenPaketZaCrtnoKodo(TArrOCRObdelava& APaket, bool& APaketPripravljen) {
    QMutexLocker lock(&mutex_);
    APaketPripravljen = true;
    APaket.clear();
    int counted = 0;
    while (counted < int(ArrOCRObdelava.size()) && !ArrOCRObdelava[std::size_t(counted)].ime_datoteke.isEmpty()) ++counted;
    int first = -1, second = -1;
    bool all_recognised = true;
    for (int i = 0; i < counted; ++i) {
        TOCRObdelava& job = ArrOCRObdelava[std::size_t(i)];
        if (!job.ocr_koncan) all_recognised = false;
        if (second >= 0) continue;
        // A code found in the text is kept in the job, so later calls do not search that page
        // again.
        if (job.ocr_koncan && job.crtna_koda.isEmpty() && !job.ocr_tekst.isEmpty())
            job.crtna_koda = find_prefixed_code(job.ocr_tekst, 0);
        if (!job.shranjen && job.ocr_koncan && !job.crtna_koda.isEmpty()) {
            if (first < 0) first = i;
            else second = i;
        }
    }
    auto take = [&](int i) {
        TOCRObdelava copy = ArrOCRObdelava[std::size_t(i)];
        copy.main_app_handle = 0;
        copy.timer_interval = 0;
        APaket.push_back(copy);
    };
    // One open code and nothing left to recognise: no further code can turn up, so the document
    // reaches to the end of the table.
    if (first >= 0 && second < 0 && all_recognised) {
        for (int i = first; i < counted; ++i)
            if (!ArrOCRObdelava[std::size_t(i)].shranjen) take(i);
    } else if (first >= 0 && second >= 0) {
        // Both ends are known, but pages between them may still be in work. If 1 and 3 have codes
        // and 2 is unfinished, the packet holds 1 and 2 and is reported as not ready.
        for (int i = first; i < second; ++i)
            if (!ArrOCRObdelava[std::size_t(i)].shranjen) take(i);
    } else if (first >= 0) {
        // Another code may still appear, so the document's end is open. Meanwhile the first
        // unsaved page ahead of it is offered alone.
        for (int i = 0; i < first; ++i)
            if (!ArrOCRObdelava[std::size_t(i)].shranjen) {
                take(i);
                break;
            }
    } else {
        // Without an unsaved page that has a code, pages are offered one at a time in table order.
        for (int i = 0; i < counted; ++i)
            if (!ArrOCRObdelava[std::size_t(i)].shranjen) {
                take(i);
                break;
            }
    }
    std::stable_sort(APaket.begin(), APaket.end(),
                     [](const TOCRObdelava& a, const TOCRObdelava& b) { return a.stran < b.stran; });
    // The caller has to look at APaketPripravljen before storing: one unrecognised page makes the
    // whole packet not ready.
    for (const TOCRObdelava& job : APaket)
        if (!job.ocr_koncan) APaketPripravljen = false;
}

// The timer doubles as the mark of an open run, so a second call does nothing.
void TMrkSendReceive::FinishClientOCR() {
    if (!ActionTimer) return;
    ActionTimer->stop();
    delete ActionTimer;
    ActionTimer = nullptr;
    for (int i = 0; i < int(ArrOCRProc.size()); ++i) {
        const QString name = ArrOCRProc[std::size_t(i)].processor_name;
        if (name.isEmpty()) break;
        // The worker is stopped before its files are removed, otherwise it could write them anew.
        stop_worker(i, false);
        for (const char* suffix : {"_o", "_op", ""}) QFile::remove(work_file(name, suffix));
    }
    {
        QMutexLocker lock(&mutex_);
        // Page images are deleted only when they lie in the run's folder; images the caller keeps
        // elsewhere stay.
        for (const TOCRObdelava& job : ArrOCRObdelava)
            if (inside(job.ime_datoteke, TempOcrDir)) QFile::remove(job.ime_datoteke);
    }
    CleanProcessors();
    server_.reset();
    // The run's folder goes when nothing else was left in it.
    if (!run_folder_.isEmpty()) QDir().rmdir(run_folder_);
}

void TMrkSendReceive::CleanProcessors() {
    for (int i = 0; i < int(ArrOCRProc.size()); ++i) stop_worker(i, true);
    if (TempOcrDir.isEmpty()) return;
    // Workers of an earlier run in this folder end with their parent; their files go here.
    for (int slot = 0; slot < kMaxOcrWorkers; ++slot) {
        const QString name = worker_name(slot);
        QFile::remove(TempOcrDir + "shutdown" + name);
        for (const char* suffix : {"_o", "_op", ""}) QFile::remove(work_file(name, suffix));
    }
}

}  // namespace zeter::scanning

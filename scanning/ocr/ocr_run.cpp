/*
 * Recognises a set of pages with a single run of the worker: the pages go into a work file, the
 * process is run to its end and the results are copied back into the pages. ocr_scan_pages is the
 * way in; it copies the pages into a Tvp_form_OCR, whose ObdelajOCR does the work, called directly
 * when silent and from the shown window otherwise. The outcome is carried by error_ and
 * failed_pages_. The functions for the work folder, the worker's path and the packets of word
 * positions stand apart from the window.
 */
#include "scanning/ocr/ocr_run.h"

#include "core/files/private_temp.h"
#include "core/ui/messages.h"
#include "core/ui/off_ui_thread.h"
#include "scanning/ocr/ocr_environment.h"
#include "scanning/ocr/ocr_progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace zeter::scanning {

namespace {

// One path for the whole process, created at first use; empty means the worker beside the program.
QString& worker_override() {
    static QString path;
    return path;
}

}  // namespace

// Makes the folder when needed and limits it to its owner. An empty result means there is nowhere
// to work, and callers have to test for it.
QString ocr_work_folder(bool new_environment) {
    const QString base = private_temp_folder();
    if (base.isEmpty()) return {};
    const QString folder = base + (new_environment ? QStringLiteral("/MerkoOCR") : QStringLiteral("/MERKO"));
    if (!QDir().mkpath(folder)) return {};
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

// Gives a fresh name of eight hex digits but does not create the file. ObdelajOCR cuts the four
// characters of ".vds" off to name the positions file.
QString ocr_work_file(bool new_environment) {
    const QString folder = ocr_work_folder(new_environment);
    if (folder.isEmpty()) return {};
    return folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper() + ".vds";
}

QString ocr_worker_program() {
    if (!worker_override().isEmpty()) return worker_override();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zeter-ocr");
}

// Returns the former override, so a caller can put it back later; an empty path restores the
// default.
QString set_ocr_worker_program(const QString& path) {
    QString previous = worker_override();
    worker_override() = path;
    return previous;
}

// Takes the words of one page and cuts each to 50 characters. A page without words gives an empty
// array of bytes, not JSON with an empty list.
QByteArray positions_packet(const std::vector<OcrWord>& words, int page) {
    QJsonArray list;
    for (const OcrWord& w : words)
        if (w.stran == page)
            list.append(QJsonObject{{"id_dok", 0}, {"stran", page}, {"Beseda", w.Beseda.left(50)},
                                    {"x", w.x},    {"y", w.y},       {"w", w.w},
                                    {"h", w.h}});
    if (list.isEmpty()) return {};
    return QJsonDocument(QJsonObject{{"id_dok", 0}, {"stran", page}, {"words", list}}).toJson(QJsonDocument::Compact);
}

// Reads back what positions_packet wrote. Bytes that are not JSON give no words, and a missing
// field becomes 0 or an empty text.
std::vector<OcrWord> words_of_packet(const QByteArray& packet) {
    std::vector<OcrWord> words;
    const QJsonObject o = QJsonDocument::fromJson(packet).object();
    for (const QJsonValue& v : o.value(QStringLiteral("words")).toArray()) {
        const QJsonObject w = v.toObject();
        words.push_back({w.value(QStringLiteral("stran")).toInt(), w.value(QStringLiteral("Beseda")).toString(),
                         w.value(QStringLiteral("x")).toInt(), w.value(QStringLiteral("y")).toInt(),
                         w.value(QStringLiteral("w")).toInt(), w.value(QStringLiteral("h")).toInt()});
    }
    return words;
}

// ---------------------------------------------------------------------------------

Tvp_form_OCR::Tvp_form_OCR(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("vp_form_OCR"));
    setWindowTitle(QStringLiteral("OCR poteka..."));
    setModal(true);
    lbStatus = new QLabel(QStringLiteral("Prepoznavanje besedila poteka..."), this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbStatus);
    resize(360, 90);
}

Tvp_form_OCR::~Tvp_form_OCR() = default;

void Tvp_form_OCR::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window can be shown more than once; the recognition must start only the first time.
    if (started_) return;
    started_ = true;
    // Runs from the event loop after the show event has returned, so accept() finds exec() already
    // waiting.
    QTimer::singleShot(0, this, [this] {
        DovoliZapiranje = false;
        ObdelajOCR();
        DovoliZapiranje = true;
        // Accepts after a failure too, which is why ocr_scan_pages looks at error() and not at the
        // dialog's result.
        accept();
    });
}

void Tvp_form_OCR::closeEvent(QCloseEvent* event) {
    // Not while the worker runs: the window closes itself at the end.
    if (!DovoliZapiranje) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Returns the worker's exit code, or -1 with error_ set when it did not start, ran too long or
// crashed. The wait is an event loop, so the window keeps painting and progress packets arrive
// meanwhile.
qint64 Tvp_form_OCR::ExecuteMerkoOCR(const QString& program, const QStringList& arguments, const QString& folder,
                                     int timeout_ms) {
    QProcess p;
    // Progress over the local socket; the work file stays the record.
    OcrProgressServer progress;
    if (progress.listen()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kOcrSocketVariable), progress.name());
        p.setProcessEnvironment(env);
        connect(&progress, &OcrProgressServer::packet, this, [this](int kind, const QByteArray& data) {
            if (kind != 1) return;
            const QStringList parts = QString::fromUtf8(data).split(u'/');
            bool ok1 = false, ok2 = false;
            const int done = parts.value(0).toInt(&ok1);
            const int total = parts.value(1).toInt(&ok2);
            // "3/10" is shown; "3", "3/0" and "11/10" are dropped without any effect on the run.
            if (parts.size() != 2 || !ok1 || !ok2 || done < 0 || total <= 0 || done > total) return;
            if (lbStatus) lbStatus->setText(QStringLiteral("Prepoznavanje besedila poteka... (%1 od %2 strani)").arg(done).arg(total));
            emit progress_changed(done, total);
        });
    }
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QEventLoop loop;
    bool timed_out = false;
    QTimer limit;
    limit.setSingleShot(true);
    // Only kills the process; the finished signal that follows is what leaves the loop.
    connect(&limit, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        p.kill();
    });
    connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    // A process that fails to start sends no finished signal, so the loop needs this second way
    // out.
    connect(&p, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) loop.quit();
    });
    p.start(program, arguments);
    if (p.state() == QProcess::NotRunning && p.error() == QProcess::FailedToStart) {
        error_ = "Programa za prepoznavanje besedila ni mogoče zagnati (" + program + "): " + p.errorString();
        return -1;
    }
    limit.start(timeout_ms);
    // A quit() that comes before exec() has no effect, so the loop is entered only while the
    // process is still there to end it.
    if (p.state() != QProcess::NotRunning) loop.exec();
    if (p.state() != QProcess::NotRunning) p.waitForFinished(5000);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    // Has to come before the check of the exit status: a killed process also counts as crashed,
    // and the message would name the wrong cause.
    if (timed_out) {
        error_ = QStringLiteral("Program za prepoznavanje besedila ni končal v %1 s.").arg(timeout_ms / 1000);
        return -1;
    }
    if (p.error() == QProcess::FailedToStart) {
        error_ = "Programa za prepoznavanje besedila ni mogoče zagnati (" + program + "): " + p.errorString();
        return -1;
    }
    if (p.exitStatus() != QProcess::NormalExit) {
        error_ = "Program za prepoznavanje besedila se je nepričakovano končal" + (err.isEmpty() ? QString() : ": " + err);
        return -1;
    }
    // A code other than 0 is handed on with the worker's error text; ObdelajOCR decides what it
    // means.
    if (p.exitCode() != 0 && !err.isEmpty()) error_ = err;
    return p.exitCode();
}

// True only when every page came back without an error. When some pages failed it returns false,
// yet Tif already holds the results of the others, and error_ lists the failed ones.
bool Tvp_form_OCR::ObdelajOCR() {
    error_.clear();
    failed_pages_ = 0;
    words_.clear();
    const QString mode = Silent ? QStringLiteral("D") : QStringLiteral("N");
    const QString work_path = ocr_work_file(NovoOkolje2022);
    if (work_path.isEmpty()) {
        error_ = QStringLiteral("Delovne mape za prepoznavanje besedila ni mogoče narediti.");
        return false;
    }
    const QString positions_path = work_path.left(work_path.size() - 4) + QStringLiteral("-besede.json");
    QFile::remove(positions_path);
    OcrWork work;
    work.jobs = jobs;
    work.timeout_s = timeout_s;
    work.positions = positions_path;
    for (int n = 1; n <= int(Tif.size()); ++n) {
        OcrWorkRow row;
        // INDEKS is the position in Tif plus one, and the same numbering is checked when the
        // results are read.
        row.ID_DOK = row.INDEKS = n;
        row.TIFFile = Tif[std::size_t(n - 1)].ime_datoteke;
        row.DPI = MaxDPI;
        row.VRSTA = Vrsta;
        row.NACIN = Nacin;
        work.rows.push_back(row);
    }
    bool ok = write_ocr_work(work_path, work, &error_);
    if (ok) {
        const QString program = ocr_worker_program();
        if (!QFileInfo(program).isExecutable()) {
            error_ = "Ne najdem programa za prepoznavanje besedila: " + program;
            ok = false;
        } else {
            // Pages divided by jobs, rounded up: 10 pages with 4 jobs need 3 rounds. The time
            // limit allows one round more, so with 60 s for a page the process gets 240 s.
            const int rounds = (int(Tif.size()) + qMax(1, jobs) - 1) / qMax(1, jobs);
            QStringList arguments;
            const QString tesseract = ocr_tesseract_program();
            if (!tesseract.isEmpty()) arguments << QStringLiteral("--tesseract") << tesseract;
            arguments << work_path << mode;
            const qint64 code =
                ExecuteMerkoOCR(program, arguments, QFileInfo(work_path).absolutePath(), (rounds + 1) * timeout_s * 1000);
            ok = code == 0 || code == 2;  // 2: the results are there, some pages failed
            if (!ok && error_.isEmpty()) error_ = QStringLiteral("Program za prepoznavanje besedila je končal z napako %1.").arg(code);
        }
    }
    // The results (the pages' words and their positions) read off the UI thread.
    run_off_ui_thread([&] {
        OcrWork done;
        if (ok && !read_ocr_work(work_path, done, &error_)) ok = false;
        // Rows are matched to Tif by position below, so a different count would run past the end
        // or leave pages without a result.
        if (ok && done.rows.size() != Tif.size()) {
            error_ = QStringLiteral("Program za prepoznavanje besedila je vrnil napačno število strani.");
            ok = false;
        }
        if (ok) {
            QString ignored;
            // Loaded before the loop, as PrepisiPozicijoCDS picks each page's words from words_. A
            // positions file that cannot be read does not fail the run.
            if (QFileInfo::exists(positions_path)) read_ocr_positions(positions_path, words_, &ignored);
            QStringList failed;
            for (std::size_t i = 0; i < done.rows.size(); ++i) {
                const OcrWorkRow& row = done.rows[i];
                // Row 0 must carry 1, row 1 must carry 2 and so on; otherwise a text would land on
                // another page.
                if (row.INDEKS != int(i) + 1) {
                    error_ = QStringLiteral("Program za prepoznavanje besedila je vrnil strani v napačnem vrstnem redu.");
                    ok = false;
                    break;
                }
                if (!row.NAPAKA.isEmpty()) failed << row.NAPAKA;
                TScanPages& page = Tif[i];
                page.tekst = row.OCR;
                page.crtna_koda = row.CRTNA_KODA;
                page.pozicije = PrepisiPozicijoCDS(row.INDEKS);
            }
            failed_pages_ = int(failed.size());
            if (ok && !failed.isEmpty()) {
                error_ = failed.join(u'\n');
                ok = false;
            }
        }
    });
    // A failure of the run as a whole, with no single page to blame, counts every page as failed.
    if (!ok && failed_pages_ == 0) failed_pages_ = int(Tif.size());
    QFile::remove(work_path);
    QFile::remove(positions_path);
    return ok;
}

QByteArray Tvp_form_OCR::PrepisiPozicijoCDS(int stran) const { return positions_packet(words_, stran); }

// ---------------------------------------------------------------------------------

bool ocr_scan_pages(bool new_environment, TArrayTif& pages, int count, int dpi, int vrsta, int nacin, bool silent,
                    int* failed, int jobs) {
    if (failed) *failed = 0;
    // Text on the first page means the set was recognised before, and nothing is run.
    if (pages.empty() || !pages.front().tekst.trimmed().isEmpty()) return true;
    // A count of 12 for 5 pages becomes 5 and a negative one 0, so the copies below stay within
    // the vector.
    count = qBound(0, count, int(pages.size()));
    Tvp_form_OCR form;
    form.NovoOkolje2022 = new_environment;
    form.Tif.assign(pages.begin(), pages.begin() + count);
    for (TScanPages& p : form.Tif) p.tekst = p.tekst.trimmed();
    form.MaxDPI = dpi;
    form.Vrsta = vrsta;
    form.Nacin = nacin;
    form.Silent = silent;
    form.jobs = qMax(1, jobs);
    bool ok = false;
    if (silent) {
        // The window is not shown when silent, so showEvent does not start the work and it is
        // called here.
        form.DovoliZapiranje = false;
        ok = form.ObdelajOCR();
        form.DovoliZapiranje = true;
    } else {
        form.exec();
        ok = form.error().isEmpty();
    }
    // Copied back after a failure as well, so the pages that were recognised keep their text.
    // Pages beyond count are not touched.
    for (int i = 0; i < count; ++i) pages[std::size_t(i)] = form.Tif[std::size_t(i)];
    if (failed) *failed = form.failed_pages();
    if (ok) return true;
    // After a failure the user's answer becomes the result: true lets the caller go on with pages
    // that lack text. *failed is already set by then.
    return ask_confirmation("Napaka pri prepoznavanju besedila:\n" + form.error() +
                                "\n\nAli shranim strani brez prepoznanega besedila?",
                            {}, false);
}

// The vector keeps its length. A blank file name is what InitClientOCR takes as the end of the
// list, so a cleared set gives it no jobs.
void clear_scan_pages(TArrayTif& pages) {
    for (TScanPages& p : pages) {
        p.stran = 0;
        p.ime_datoteke.clear();
        p.tekst.clear();
    }
}

}  // namespace zeter::scanning

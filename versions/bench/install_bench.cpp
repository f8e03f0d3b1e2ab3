// One program replaced the way the version window does it: TKSO::DownLoadApp over a
// one-row version list, which downloads the archive from the link, checks its size,
// unpacks the program's member and puts it in place of the program in the current
// folder. Run by install_bench.sh against a loopback HTTP server; prints the resident
// memory the run added at its peak (the peak mark is reset just before) and exits 0
// only when the program was replaced.
//
//   versions_install_bench URL SIZE FOLDER
#include "versions/kso_client.h"

#include "core/ui/batch_user_interaction.h"
#include "forms/widgets/notice_window.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <fstream>
#include <string>

namespace {

long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return 0;
}

// The closing notice counts down 20 s; it is closed as soon as it shows.
class NoticeCloser : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* notice = qobject_cast<zeter::Tform_Obvestilo*>(watched))
                QTimer::singleShot(0, notice, [notice] { notice->cxButton1Click(); });
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s URL SIZE FOLDER\n", argv[0]);
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const QString size = QString::fromLocal8Bit(argv[2]);
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[3]))) {
        std::fprintf(stderr, "no folder %s\n", argv[3]);
        return 2;
    }
    // Boxes and the busy window as log lines on standard error, as in an unattended change.
    zeter::set_user_interaction(std::make_unique<zeter::BatchUserInteraction>());
    NoticeCloser closer;
    app.installEventFilter(&closer);

    zeter::memdata::MemDataset list;
    zeter::versions::define_version_list(list);
    list.open();
    list.append_record({QStringLiteral("1"), QStringLiteral("Program"), QStringLiteral("prog.zip"), QVariant(), QVariant(),
                        QVariant(), size, size, QStringLiteral("N"), QVariant(), url, QVariant(), QVariant(), QVariant()});

    zeter::versions::TKSO kso;
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kb("VmRSS");
    QString failed;
    kso.DownLoadApp(list, 0, failed, 0);
    const long peak = status_kb("VmHWM");
    std::fprintf(stderr, "memory growth %.1f MiB\n", double(peak - before) / 1024.0);
    if (!failed.isEmpty() || kso.replaced_programs().count(QStringLiteral("PROG.EXE")) == 0) {
        std::fprintf(stderr, "not replaced: %s\n", failed.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

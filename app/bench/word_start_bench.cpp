// The fixed cost of a command word: `zeter ArhivRw FOLDER N N` on a data folder whose
// company list holds no company N does every check of the word (the engine's lock
// folder, the data folder, its lock, the settings), reads the list and archives nothing.
// The reference is a program of a few lines linking only the client library that does
// the same database work in its own process (word_start_reference: attach the list,
// read the range, detach). Sizes: companies in the list, which both read through.
// Beside it: a word that fails before any database call (`zeter ARHIV x y`).
//
//   app_word_start_bench [ROUNDS [PROGRAM]]    (run it pinned: taskset -c 9,10)
//
// PROGRAM is another build of zeter to measure (an earlier one, for a before and after).
//
// Prints each size's times, the fixed cost (median of the word's time less the
// reference's) and the ratios' growth; exits 1 when the median fixed cost of any size
// is 50 ms or more.
#include "benchsupport/ratio_growth.h"
#include "core/db/shared_engine.h"
#include "core/files/private_temp.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr double kGoalMs = 50.0;
constexpr const char* kMissingCompany = "99999";

struct Run {
    double wall_ms = 0;
    double cpu_ms = 0;
    int status = -1;
};

double now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One process, its output to /dev/null (or to `output`), its standard input /dev/null.
Run run(const std::vector<std::string>& args, const char* output = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    const double start = now_ms();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&files);
        return r;
    }
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    r.wall_ms = now_ms() - start;
    r.cpu_ms = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&files);
    return r;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string load() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toStdString() : std::string("?");
}

// Companies first ... first + count - 1 in the list, beside the demo folder's own.
bool add_companies(const QString& list, long first, long count) {
    const QString sql = QStringLiteral(
                            "set term ^;\nexecute block as declare i integer = 0; begin\n"
                            "  while (i < %1) do begin\n"
                            "    insert into ZAVIZ (SIFRA, NAZIV, DAVCNA) values (%2 + :i, 'Podjetje ' || :i, '');\n"
                            "    i = i + 1;\n  end\nend^\nset term ;^\ncommit;\n")
                            .arg(count)
                            .arg(first);
    const QString script = QFileInfo(list).absolutePath() + QStringLiteral("/companies.sql");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(sql.toUtf8()) < 0) return false;
    f.close();
    const std::string log = (QFileInfo(list).absolutePath() + QStringLiteral("/companies.log")).toStdString();
    if (run({"/usr/bin/isql-fb", "-q", "-i", script.toStdString(), list.toStdString()}, log.c_str()).status == 0)
        return true;
    QFile out(QString::fromStdString(log));
    if (out.open(QIODevice::ReadOnly)) std::fputs(out.readAll().constData(), stderr);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    QTemporaryDir dir;
    if (!dir.isValid()) return 2;
    const QString data = dir.path() + QStringLiteral("/data");
    QDir().mkpath(data + QStringLiteral("/arhivi"));
    QDir().mkpath(dir.path() + QStringLiteral("/runtime"));
    QFile::setPermissions(dir.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The program's own surroundings, as an administrator's cron gives them.
    setenv("FIREBIRD_LOCK", QFile::encodeName(data + QStringLiteral("/.firebird-lock")).constData(), 1);
    QDir().mkpath(data + QStringLiteral("/.firebird-lock"));
    setenv("ISC_USER", "MERKO", 1);
    unsetenv("ISC_PASSWORD");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("FIREBIRD");
    setenv("MERKO_REGISTRY", QFile::encodeName(data + QStringLiteral("/registry.ini")).constData(), 1);
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path() + QStringLiteral("/runtime")).constData(), 1);
    if (run({ZETER_DEMO_DATA_PROGRAM, data.toStdString()}).status != 0) {
        std::fputs("the demo folder could not be made\n", stderr);
        return 2;
    }
    // The program keeps its own engine root (FIREBIRD unset); the reference and isql-fb
    // use the same one.
    const QString root = zeter::db::shared_engine_root(zeter::user_temp_folder());
    if (root.isEmpty()) return 2;
    const std::string list = (data + QStringLiteral("/firme.fdb")).toStdString();
    const std::string program = argc > 2 ? argv[2] : ZETER_PROGRAM;
    const std::vector<std::string> word = {program, "ArhivRw", (data + QStringLiteral("/arhivi")).toStdString(),
                                           kMissingCompany, kMissingCompany};
    const std::vector<std::string> reference = {ZETER_WORD_REFERENCE, list, kMissingCompany, kMissingCompany};
    if (chdir(QFile::encodeName(data).constData()) != 0) return 2;

    bench::RatioGrowth growth("a command word's start against its bare database step", "companies");
    std::printf("load %s, %d rounds a size\n", load().c_str(), rounds);
    bool goal = true;
    long present = 2;
    for (const long size : {100L, 10000L, 50000L}) {
        setenv("FIREBIRD", QFile::encodeName(root).constData(), 1);
        const bool filled = add_companies(QString::fromStdString(list), 1000 + present, size - present);
        unsetenv("FIREBIRD");
        if (!filled) {
            std::fputs("the companies could not be added\n", stderr);
            return 2;
        }
        present = size;
        std::vector<double> ratios, costs, word_ms, reference_ms, word_cpu, reference_cpu;
        for (int i = 0; i < rounds; ++i) {
            Run w, r;
            auto word_run = [&] { w = run(word); };
            auto reference_run = [&] {
                setenv("FIREBIRD", QFile::encodeName(root).constData(), 1);
                r = run(reference);
                unsetenv("FIREBIRD");
            };
            // The side that goes first changes every round.
            if (i % 2) {
                word_run();
                reference_run();
            } else {
                reference_run();
                word_run();
            }
            // The word ends with 1: the company is not there. The reference reads none.
            if (w.status != 1 || r.status != 0) {
                std::fprintf(stderr, "unexpected exit: word %d, reference %d\n", w.status, r.status);
                return 2;
            }
            ratios.push_back(w.wall_ms / r.wall_ms);
            costs.push_back(w.wall_ms - r.wall_ms);
            word_ms.push_back(w.wall_ms);
            reference_ms.push_back(r.wall_ms);
            word_cpu.push_back(w.cpu_ms);
            reference_cpu.push_back(r.cpu_ms);
        }
        const double cost = median(costs);
        std::printf(
            "%6ld companies: word %.1f ms (cpu %.1f), reference %.1f ms (cpu %.1f), fixed cost %.1f ms "
            "(cpu %.1f), load %s\n",
            size, median(word_ms), median(word_cpu), median(reference_ms), median(reference_cpu), cost,
            median(word_cpu) - median(reference_cpu), load().c_str());
        growth.add(size, ratios);
        goal = goal && cost < kGoalMs;
    }
    std::vector<double> bare, bare_cpu;
    for (int i = 0; i < rounds; ++i) {
        const Run b = run({program, "ARHIV", "x", "y"});
        if (b.status != 2) return 2;
        bare.push_back(b.wall_ms);
        bare_cpu.push_back(b.cpu_ms);
    }
    std::printf("a word refused before any database call (ARHIV x y): %.1f ms (cpu %.1f)\n", median(bare),
                median(bare_cpu));
    growth.print(stdout);
    std::printf("goal: fixed cost under %.0f ms at every size: %s\n", kGoalMs, goal ? "met" : "missed");
    return goal ? 0 : 1;
}

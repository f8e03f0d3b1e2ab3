#include "core/settings/registry_store.h"

#include "core/settings/registry_format.h"
#include "core/settings/registry_recheck.h"
#include "core/system/atomic_file.h"
#include "core/system/file_status_text.h"
#include "core/system/journal_owner.h"
#include "core/system/private_files.h"
#include "core/system/system_error_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QtDebug>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace zeter {

using registry_detail::Tree;

QString registry_root_name(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::ClassesRoot: return QStringLiteral("HKEY_CLASSES_ROOT");
    case RegistryRoot::LocalMachine: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case RegistryRoot::Users: return QStringLiteral("HKEY_USERS");
    case RegistryRoot::CurrentConfig: return QStringLiteral("HKEY_CURRENT_CONFIG");
    case RegistryRoot::Default:
    case RegistryRoot::CurrentUser: break;
    }
    return QStringLiteral("HKEY_CURRENT_USER");
}

RegistryValue RegistryValue::string(const QString& text) {
    RegistryValue v;
    v.type = RegistryType::String;
    v.text = text;
    return v;
}

RegistryValue RegistryValue::from_dword(std::uint32_t value) {
    RegistryValue v;
    v.type = RegistryType::Dword;
    v.dword = value;
    return v;
}

RegistryValue RegistryValue::binary(const QByteArray& bytes) {
    RegistryValue v;
    v.type = RegistryType::Binary;
    v.bytes = bytes;
    return v;
}

bool RegistryValue::operator==(const RegistryValue& o) const {
    if (type != o.type)
        return false;
    switch (type) {
    case RegistryType::String: return text == o.text;
    case RegistryType::Dword: return dword == o.dword;
    case RegistryType::Binary: return bytes == o.bytes;
    }
    return false;
}

namespace {

// What the settings file's place depends on, as the environment has it now.
struct PathInputs {
    std::string registry, config_home, home;
    bool test_mode = false;
    // The environment's entries when they were read. setenv and unsetenv never change an
    // entry's text in place (a new value is a new entry), so while the entries stay the
    // same the values do too.
    std::vector<const char*> entries;

    // The three variables as getenv finds them (the first entry of each name), in one
    // pass over the environment.
    static std::array<const char*, 3> values() {
        static constexpr std::string_view names[] = {"MERKO_REGISTRY=", "XDG_CONFIG_HOME=", "HOME="};
        std::array<const char*, 3> found{};
        int missing = 3;
        for (char** e = environ; e && *e && missing > 0; ++e) {
            const char first = **e;
            const int i = first == 'M' ? 0 : first == 'X' ? 1 : first == 'H' ? 2 : -1;
            if (i < 0 || found[i] || std::strncmp(*e, names[i].data(), names[i].size()) != 0)
                continue;
            found[i] = *e + names[i].size();
            --missing;
        }
        return found;
    }
    bool same_entries() const {
        std::size_t n = 0;
        for (char** e = environ; e && *e; ++e, ++n)
            if (n >= entries.size() || entries[n] != *e)
                return false;
        return n == entries.size();
    }
    void note_entries() {
        entries.clear();
        for (char** e = environ; e && *e; ++e)
            entries.push_back(*e);
    }
    static PathInputs now() {
        const auto v = values();
        PathInputs in{v[0] ? v[0] : "", v[1] ? v[1] : "", v[2] ? v[2] : "", QStandardPaths::isTestModeEnabled(), {}};
        in.note_entries();
        return in;
    }
    // Whether the environment still gives these values.
    bool current() {
        if (QStandardPaths::isTestModeEnabled() != test_mode)
            return false;
        if (same_entries())
            return true;
        const auto v = values();
        if (registry != (v[0] ? v[0] : "") || config_home != (v[1] ? v[1] : "") || home != (v[2] ? v[2] : ""))
            return false;
        note_entries();
        return true;
    }
};

}  // namespace

// Asked at every statement: worked out again only when its inputs changed.
QString settings_file_path() {
    thread_local std::optional<PathInputs> inputs;
    thread_local QString path;
    if (inputs && inputs->current())
        return path;
    PathInputs current = PathInputs::now();
    if (!current.registry.empty())
        path = QString::fromLocal8Bit(current.registry.data(), qsizetype(current.registry.size()));
    else
        path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Merko/registry.ini";
    inputs = std::move(current);
    return path;
}

namespace {

// A settings file larger than this is not a settings file.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static FileIdentity of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileIdentity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
    QString text() const {
        return QStringLiteral("%1:%2:%3:%4.%5").arg(dev).arg(ino).arg(size).arg(mtime.tv_sec).arg(mtime.tv_nsec);
    }
};

enum class FileState { Missing, Ok, Unreadable, Damaged, Refused };

// What a stat() of the file shows: whether it is there and which version it is.
struct Probe {
    bool exists = false;
    FileIdentity identity;

    bool operator==(const Probe& o) const { return exists == o.exists && (!exists || identity == o.identity); }
};

Probe probe(const QString& path) {
    Probe p;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        p.exists = true;
        p.identity = FileIdentity::of(st);
    }
    return p;
}

struct Loaded {
    FileState state = FileState::Missing;
    std::shared_ptr<const Tree> tree = std::make_shared<Tree>();
    FileIdentity identity;
    QString problem;  // for the log
    mode_t mode = 0600;
    QByteArray bytes;  // of an Ok file
};

QString errno_text(int err) { return system_error_text(err); }

// A settings file that is a link is kept a link: its target is read and replaced.
QString resolved(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty())
            return target;
    }
    return path;
}

bool read_all(int fd, QByteArray& out, qint64 size) {
    out.resize(size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out.data() + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += n;
    }
    out.resize(done);
    return true;
}

// A settings file opened for reading, or why not.
struct OpenedFile {
    int fd = -1;
    int error = 0;
    QString refusal;
};

QString settings_refusal_text(const QString& what, const QString& path, const struct stat& st, const QString& why,
                              const QString& remedy) {
    return QStringLiteral("%1 %2 (%3) %4, zato je program ne bere in vanjo ne piše. %5")
        .arg(what, path, owner_group_mode_text(st), why, remedy);
}

// Why this user may not use a settings file of this status: another user's, or one its
// group or others may write.
QString file_refusal(const QString& path, const struct stat& st) {
    if (st.st_uid != ::geteuid())
        return settings_refusal_text(
            QStringLiteral("Nastavitvena datoteka"), path, st,
            QStringLiteral("je od uporabnika %1, program pa teče kot %2")
                .arg(user_name_of(st.st_uid), user_name_of(::geteuid())),
            QStringLiteral("Vsak uporabnik ima svojo (MERKO_REGISTRY ali privzeto ~/.config/Merko/registry.ini)."));
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return settings_refusal_text(QStringLiteral("Nastavitveno datoteko"), path, st,
                                     QStringLiteral("lahko pišejo tudi drugi uporabniki"),
                                     QStringLiteral("Odvzemite jim pravico pisanja: chmod go-w ") + path + u'.');
    return {};
}

// The settings file opened for reading through its folder's descriptor, neither followed
// when it is a link nor blocking when it is a FIFO, with its status; fd -1 with the error
// or the reason why this user may not use it. The folder must let no one but this user or
// root change its entries; the file must be this user's own (root's for root) and no
// group or other user may write it.
OpenedFile open_settings_file(const QString& path, struct stat* st) {
    OpenedFile r;
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        r.error = errno;
        return r;
    }
    struct stat folder_st {};
    if (::fstat(dir, &folder_st) != 0) {
        r.error = errno;
        ::close(dir);
        return r;
    }
    if (!folder_entries_safe(folder_st)) {
        ::close(dir);
        const bool foreign = folder_st.st_uid != ::geteuid() && folder_st.st_uid != 0;
        r.refusal = QStringLiteral(
                        "Mapa %1 nastavitvene datoteke %2 (%3) %4, zato program datoteke ne bere in "
                        "vanjo ne piše. Nastavitve naj bodo v mapi, ki jo lahko spreminja le uporabnik "
                        "programa (%5).")
                        .arg(folder, info.fileName(), owner_group_mode_text(folder_st),
                             foreign ? QStringLiteral("je od uporabnika %1").arg(user_name_of(folder_st.st_uid))
                                     : QStringLiteral("jo lahko pišejo tudi drugi uporabniki"),
                             foreign ? QStringLiteral("MERKO_REGISTRY naj jo navede v takšni mapi")
                                     : QStringLiteral("chmod go-w ") + folder);
        return r;
    }
    r.fd =
        ::openat(dir, QFile::encodeName(info.fileName()).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    r.error = r.fd < 0 ? errno : 0;
    // One this user may not even open is judged by what the folder shows of it.
    if (r.fd < 0 && r.error != ENOENT && r.error != ELOOP &&
        ::fstatat(dir, QFile::encodeName(info.fileName()).constData(), st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st->st_mode))
        r.refusal = file_refusal(path, *st);
    ::close(dir);
    if (r.fd < 0) {
        if (r.error == ELOOP)
            r.refusal = QStringLiteral(
                            "Nastavitvena datoteka %1 je povezava na povezavo, zato je program ne bere "
                            "in vanjo ne piše. MERKO_REGISTRY naj navede datoteko samo.")
                            .arg(path);
        return r;
    }
    if (::fstat(r.fd, st) != 0) {
        r.error = errno;
        ::close(r.fd);
        r.fd = -1;
        return r;
    }
    if (!S_ISREG(st->st_mode)) return r;
    r.refusal = file_refusal(path, *st);
    if (!r.refusal.isEmpty()) {
        ::close(r.fd);
        r.fd = -1;
    }
    return r;
}

// Reads and parses the file; bytes equal to an earlier Ok read keep that read's tree.
Loaded load(const QString& path, const Loaded* earlier) {
    Loaded r;
    struct stat st {};
    const OpenedFile opened = open_settings_file(path, &st);
    const int fd = opened.fd;
    if (!opened.refusal.isEmpty()) {
        r.state = FileState::Refused;
        r.problem = opened.refusal;
        return r;
    }
    if (fd < 0) {
        const int err = opened.error;
        if (err == ENOENT)
            return r;
        r.state = FileState::Unreadable;
        r.problem = QStringLiteral("cannot be read (%1)").arg(errno_text(err));
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        r.state = FileState::Unreadable;
        r.problem = QStringLiteral("is not a regular file");
        return r;
    }
    r.identity = FileIdentity::of(st);
    r.mode = st.st_mode & 07777;
    if (st.st_size > kMaxFileSize) {
        ::close(fd);
        r.state = FileState::Damaged;
        r.problem = QStringLiteral("is damaged (larger than %1 bytes)").arg(kMaxFileSize);
        return r;
    }
    QByteArray data;
    const bool ok = read_all(fd, data, st.st_size);
    const int err = errno;
    ::close(fd);
    if (!ok) {
        r.state = FileState::Unreadable;
        r.problem = QStringLiteral("cannot be read (%1)").arg(errno_text(err));
        return r;
    }
    if (earlier && earlier->state == FileState::Ok && earlier->bytes == data) {
        r.state = FileState::Ok;
        r.tree = earlier->tree;
        r.bytes = std::move(data);
        return r;
    }
    auto parsed = registry_detail::parse_registry_text(data);
    if (!parsed.ok) {
        r.state = FileState::Damaged;
        r.problem = QStringLiteral("is damaged (line %1: %2)").arg(parsed.error_line).arg(parsed.error);
        return r;
    }
    r.state = FileState::Ok;
    r.tree = std::make_shared<Tree>(std::move(parsed.tree));
    r.bytes = std::move(data);
    return r;
}

// Why this user may not use the settings file at path (a link's target); empty when it may,
// also when neither it nor its folder is there yet.
QString settings_file_refusal_of(const QString& path) {
    struct stat st {};
    const OpenedFile opened = open_settings_file(path, &st);
    if (opened.fd >= 0) ::close(opened.fd);
    return opened.refusal;
}

qint64 steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A file changed less than this before it was read may change again with the same
// size and time stamp (file systems keep coarse times): its identity proves nothing
// until it is read once more after that.
constexpr qint64 kCoarseTimeNs = 2'000'000'000;

bool changed_recently(const Probe& p) {
    if (!p.exists)
        return false;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 age = (qint64(now.tv_sec) - p.identity.mtime.tv_sec) * 1'000'000'000 +
                       (qint64(now.tv_nsec) - p.identity.mtime.tv_nsec);
    return age < kCoarseTimeNs;
}

// What reads use between two looks at the file.
struct Cache {
    bool valid = false;
    QString configured;  // settings_file_path() it was taken for
    QString path;        // the file read (a link's target)
    Probe seen;          // the file as last looked at
    bool recheck_content = false;  // seen too soon after a change to trust the identity
    qint64 checked_ms = 0;
    Loaded loaded;
};

QMutex g_mutex;
Cache g_cache;
RegistryTicks g_ticks = &steady_ms;
QSet<QString> g_warned;
quint64 g_generation = 0;
// Moves with g_generation and when a look at the file is asked for: read without the lock.
std::atomic<quint64> g_known_changes{0};

// One line per damaged or unreadable state of a file, however often it is read.
void warn_once(const QString& path, const Loaded& l) {
    const QString tag = path + u'|' + l.problem + u'|' + l.identity.text();
    if (g_warned.contains(tag))
        return;
    g_warned.insert(tag);
    if (l.state == FileState::Refused)
        qWarning().noquote() << l.problem;
    else
        qWarning().noquote() << QStringLiteral("Settings file %1 %2; the defaults are used.").arg(path, l.problem);
}

void remember(const QString& configured, const QString& path, const Probe& seen, Loaded loaded, qint64 now_ms) {
    if (!g_cache.valid || loaded.tree != g_cache.loaded.tree) {
        ++g_generation;
        g_known_changes.fetch_add(1, std::memory_order_release);
    }
    g_cache.valid = true;
    g_cache.configured = configured;
    g_cache.path = path;
    g_cache.seen = seen;
    g_cache.recheck_content = changed_recently(seen);
    g_cache.checked_ms = now_ms;
    g_cache.loaded = std::move(loaded);
}

// The tree reads use: the cached one while the last look at the file is recent, else
// the cached one again when a stat() shows the same file, else the file read afresh.
// With g_mutex held; the tree stays the cache's until the next look.
const std::shared_ptr<const Tree>& current_tree_locked(const QString& configured) {
    const qint64 now = g_ticks();
    if (g_cache.valid && g_cache.configured == configured && now - g_cache.checked_ms >= 0 &&
        now - g_cache.checked_ms < kRegistryRecheckMs)
        return g_cache.loaded.tree;
    const QString path = resolved(configured);
    const Probe seen = probe(path);
    const bool same_file = g_cache.valid && g_cache.path == path;
    if (same_file && seen == g_cache.seen && !g_cache.recheck_content) {
        g_cache.configured = configured;
        g_cache.checked_ms = now;
        return g_cache.loaded.tree;
    }
    Loaded l = seen.exists ? load(path, same_file ? &g_cache.loaded : nullptr) : Loaded{};
    if (l.state == FileState::Unreadable || l.state == FileState::Damaged || l.state == FileState::Refused)
        warn_once(path, l);
    // The identity kept is the one of the version read, so that a change between the
    // stat() and the read is seen at the next look.
    Probe read_version = seen;
    if (l.state == FileState::Ok || l.state == FileState::Damaged)
        read_version.identity = l.identity;
    else if (l.state == FileState::Missing)
        read_version = Probe{};
    remember(configured, path, read_version, std::move(l), now);
    return g_cache.loaded.tree;
}

std::shared_ptr<const Tree> current_tree() {
    const QString configured = settings_file_path();
    QMutexLocker lock(&g_mutex);
    return current_tree_locked(configured);
}

class FileLock {
public:
    explicit FileLock(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return fd_ >= 0; }
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

bool ensure_folder(const QString& folder) {
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    set_own_folder_mode(folder, 0700);
    return true;
}

QString damaged_copy_name(const QString& path) {
    const QString base = path + ".damaged-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + u'-' + QString::number(n);
    return name;
}

void fail_log(const QString& path, const QString& why) {
    qWarning().noquote() << QStringLiteral("Settings file %1 was not changed: %2.").arg(path, why);
}

// One change of the store: the file is read afresh under the lock, changed and replaced.
// change returns false when it leaves the tree as it was (nothing is written then).
bool update(const std::function<bool(Tree&)>& change) {
    const QString path = resolved(settings_file_path());
    const QString folder = QFileInfo(path).absolutePath();
    QMutexLocker guard(&g_mutex);
    // Nothing is made in a folder, nor written over a file, that this user may not trust.
    if (const QString refused = settings_file_refusal_of(path); !refused.isEmpty()) {
        fail_log(path, refused);
        return false;
    }
    if (!ensure_folder(folder)) {
        fail_log(path, QStringLiteral("its folder cannot be created"));
        return false;
    }
    FileLock lock(path + ".lock");
    if (!lock.locked()) {
        fail_log(path, QStringLiteral("no lock (%1)").arg(errno_text(lock.error())));
        return false;
    }
    Loaded current = load(path, nullptr);
    if (current.state == FileState::Unreadable || current.state == FileState::Refused) {
        warn_once(path, current);
        fail_log(path, QStringLiteral("it %1").arg(current.problem));
        return false;
    }
    if (current.state == FileState::Damaged) {
        const QString copy = damaged_copy_name(path);
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(copy).constData()) != 0) {
            fail_log(path, QStringLiteral("it %1 and cannot be moved aside (%2)").arg(current.problem, errno_text(errno)));
            return false;
        }
        qWarning().noquote() << QStringLiteral("Settings file %1 %2; it is kept as %3 and a new one is started.")
                                    .arg(path, current.problem, copy);
        current = Loaded{};
    }
    Tree tree = *current.tree;
    if (!change(tree))
        return true;

    const QByteArray text = registry_detail::format_registry_text(tree);
    // The store holds keys and password hashes: owner only, also when an older file was wider.
    AtomicFile out(path, 0600);
    out.force_mode(0600);
    if (!out.write(text) || !out.commit()) {
        fail_log(path, QStringLiteral("cannot write it (%1)").arg(errno_text(out.error_code())));
        return false;
    }
    // This process's own change is read back at once, whatever the re-check interval.
    const Probe written = probe(path);
    if (written.exists) {
        Loaded now;
        now.state = FileState::Ok;
        now.bytes = text;
        now.tree = std::make_shared<Tree>(std::move(tree));
        now.identity = written.identity;
        now.mode = 0600;
        remember(settings_file_path(), path, written, std::move(now), g_ticks());
    } else {
        g_cache.valid = false;
    }
    return true;
}

}  // namespace

QString settings_file_refusal() { return settings_file_refusal_of(resolved(settings_file_path())); }

RegistryTicks set_registry_ticks(RegistryTicks ticks) {
    QMutexLocker lock(&g_mutex);
    return std::exchange(g_ticks, ticks ? ticks : &steady_ms);
}

quint64 registry_generation() {
    const QString configured = settings_file_path();
    QMutexLocker lock(&g_mutex);
    current_tree_locked(configured);
    return g_generation;
}

quint64 registry_known_changes() { return g_known_changes.load(std::memory_order_acquire); }

void registry_check_file_now() {
    QMutexLocker lock(&g_mutex);
    g_cache.valid = false;
    g_known_changes.fetch_add(1, std::memory_order_release);
}

bool registry_key_exists(RegistryRoot root, const QString& key) {
    return current_tree()->key_exists(Tree::full_path(root, key));
}

std::optional<RegistryValue> registry_read(RegistryRoot root, const QString& key, const QString& name) {
    const auto tree = current_tree();
    const auto* entry = tree->find(Tree::full_path(root, key), name);
    if (!entry)
        return std::nullopt;
    return entry->value;
}

bool registry_create_key(RegistryRoot root, const QString& key) {
    const QString full = Tree::full_path(root, key);
    return update([&](Tree& tree) {
        if (tree.keys.contains(Tree::fold(full)))
            return false;
        tree.create(full);
        return true;
    });
}

bool registry_write(RegistryRoot root, const QString& key, const QString& name, const RegistryValue& value) {
    const QString full = Tree::full_path(root, key);
    return update([&](Tree& tree) {
        const auto* old = tree.find(full, name);
        if (old && old->value == value)
            return false;
        auto& entry = tree.create(full).values[Tree::fold(name)];
        if (!old)
            entry.name = name;
        entry.value = value;
        return true;
    });
}

bool registry_delete_value(RegistryRoot root, const QString& key, const QString& name) {
    const QString full = Tree::full_path(root, key);
    return update([&](Tree& tree) { return tree.remove_value(full, name); });
}

bool registry_delete_key(RegistryRoot root, const QString& key) {
    const QString full = Tree::full_path(root, key);
    return update([&](Tree& tree) { return tree.remove_key(full); });
}

}  // namespace zeter

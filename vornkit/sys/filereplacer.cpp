#include "sys/filereplacer.h"

#include "sys/platform.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <vector>

namespace {

const char kMark[] = ".vornw-";
const int kHashDigits = 8; // hash of the file's name
const int kRandomDigits = 8;
const int kMaxBase = 200; // bytes of the file's name kept in the temporary's name

quint32 nameHash(const QByteArray& name)
{
    quint32 h = 2166136261u;
    for (char c : name) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return h;
}

QByteArray hex(quint32 value)
{
    return QByteArray::number(value, 16).rightJustified(8, '0');
}

// The file's name, cut at a character boundary where it would pass the file system's limit with the mark.
QByteArray baseOf(const QByteArray& fileName)
{
    if (fileName.size() <= kMaxBase)
        return fileName;
    int cut = kMaxBase;
    while (cut > 0 && (quint8(fileName.at(cut)) & 0xC0) == 0x80)
        --cut;
    return fileName.left(cut);
}

bool isHexDigits(const char* s, int n)
{
    for (int i = 0; i < n; ++i) {
        if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f')))
            return false;
    }
    return true;
}

// ".<base>.vornw-<hash><random>": the base and the hash of the full name it was made for.
bool parseTemporary(const QByteArray& name, QByteArray& base, quint32& hash)
{
    const int markSize = int(sizeof(kMark) - 1);
    const int markAt = name.size() - kHashDigits - kRandomDigits - markSize;
    if (markAt < 2 || name.at(0) != '.' || !name.mid(markAt, markSize).startsWith(kMark)
        || !isHexDigits(name.constData() + markAt + markSize, kHashDigits + kRandomDigits))
        return false;
    base = name.mid(1, markAt - 1);
    hash = name.mid(markAt + markSize, kHashDigits).toUInt(nullptr, 16);
    return true;
}

QByteArray randomPart()
{
    return hex(QRandomGenerator::system()->generate());
}

// The new file while it is made: closed on every path out, and its name (relative to the folder) removed unless it
// was put in the file's place.
class TempHandle {
public:
    explicit TempHandle(int folder)
        : dir(folder)
    {
    }
    ~TempHandle()
    {
        if (!name.isEmpty())
            ::unlinkat(dir, name.constData(), 0);
        if (fd >= 0)
            ::close(fd);
    }
    const int dir;
    int fd = -1;
    QByteArray name; // set while a named temporary exists
};

std::atomic<bool> leasesAllowed { true };

QMutex& hookMutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<void(FileReplacer::Stage, const QString&)>& stageHook()
{
    static std::function<void(FileReplacer::Stage, const QString&)> hook;
    return hook;
}

void reachStage(FileReplacer::Stage stage, const QString& target)
{
    std::function<void(FileReplacer::Stage, const QString&)> hook;
    {
        QMutexLocker lock(&hookMutex());
        hook = stageHook();
    }
    if (hook)
        hook(stage, target);
}

// The descriptors that hold our leases, each plus one (0: a free slot): fixed, so that the signal handler can read
// it. An entry goes before its descriptor is closed.
constexpr int kLeaseSlots = 64;
std::atomic<int> leasedFds[kLeaseSlots] {};

bool registerLeased(int fd)
{
    for (std::atomic<int>& slot : leasedFds) {
        int free = 0;
        if (slot.compare_exchange_strong(free, fd + 1))
            return true;
    }
    return false;
}

void unregisterLeased(int fd)
{
    for (std::atomic<int>& slot : leasedFds) {
        int held = fd + 1;
        if (slot.compare_exchange_strong(held, 0))
            return;
    }
}

// Another program opens a leased file for writing: the lease goes at once, so that that program is not held up; the
// writer finds it gone at its next look and leaves the file alone. Every lease of ours being broken is let go, not
// only the one the signal names: breaks that come together past the signal queue arrive as one plain SIGIO. A
// descriptor closed and reused meanwhile is let go only if its own lease is being broken, which is right for it too.
void onLeaseBreak(int, siginfo_t*, void*)
{
    const int saved = errno;
    for (const std::atomic<int>& slot : leasedFds) {
        const int fd = slot.load() - 1;
        if (fd >= 0 && ::fcntl(fd, F_GETLEASE) == F_UNLCK)
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
    }
    errno = saved;
}

// Breaks come as a real-time signal, queued once per break.
int leaseSignal()
{
    return SIGRTMIN + 7;
}

// Takes the signal for the lease breaks where it has its default action (which ends the process); a handler some
// other part of the process set for it is left alone.
bool takeSignal(int signal)
{
    struct sigaction old { };
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
        return false;
    struct sigaction sa { };
    sa.sa_sigaction = onLeaseBreak;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    return ::sigaction(signal, &sa, nullptr) == 0;
}

// Leases are taken only once their signal is ours. Where its queue is full the system sends a plain SIGIO instead:
// that too must not end the process, so it is taken as well unless something else already handles or ignores it.
bool leaseSignalReady()
{
    static const bool ready = [] {
        if (!takeSignal(leaseSignal()))
            return false;
        struct sigaction io { };
        return ::sigaction(SIGIO, nullptr, &io) == 0 && (io.sa_handler != SIG_DFL || takeSignal(SIGIO));
    }();
    return ready;
}

enum class Lease { Held, Busy, None };

// A read lease cannot be had while any process has the file open for writing.
Lease takeLease(int fd)
{
    struct statfs fs { };
    if (!leasesAllowed || !leaseSignalReady() || ::fstatfs(fd, &fs) != 0
        || !FileReplacer::leasesLocal(static_cast<unsigned long>(fs.f_type)) || !registerLeased(fd))
        return Lease::None;
    if (::fcntl(fd, F_SETSIG, leaseSignal()) == 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        return Lease::Held;
    const int err = errno;
    unregisterLeased(fd);
    return err == EAGAIN ? Lease::Busy : Lease::None;
}

qint64 nowNs()
{
    struct timespec now { };
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// How long ago the file last changed, as its status-change time tells (which, unlike the modified time, no program
// can set back); negative when that time is ahead of this machine's clock (a server's clock, say).
qint64 stillForMs(const struct stat& st)
{
    return (nowNs() - (qint64(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec)) / 1000000;
}

FileReplacer::Snapshot fromStat(const struct stat& st)
{
    FileReplacer::Snapshot s;
    s.stamp = FileStamp::fromStat(st);
    s.modifiedSec = qint64(st.st_mtim.tv_sec);
    s.modifiedNsec = st.st_mtim.tv_nsec;
    s.accessedSec = qint64(st.st_atim.tv_sec);
    s.accessedNsec = st.st_atim.tv_nsec;
    s.owner = st.st_uid;
    s.group = st.st_gid;
    s.mode = st.st_mode & 07777;
    return s;
}

const char kAccessList[] = "system.posix_acl_access";

// The names of the file's extended attributes; none where the file system keeps none.
bool attributeNames(int fd, std::vector<std::string>& out, int& err)
{
    out.clear();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t need = ::flistxattr(fd, nullptr, 0);
        if (need < 0) {
            err = errno;
            return errno == ENOTSUP;
        }
        std::vector<char> names(size_t(need) + 1, '\0');
        const ssize_t size = need == 0 ? 0 : ::flistxattr(fd, names.data(), size_t(need));
        if (size < 0 && errno == ERANGE)
            continue; // grew meanwhile
        if (size < 0) {
            err = errno;
            return false;
        }
        for (ssize_t at = 0; at < size; at += ssize_t(strlen(names.data() + at)) + 1) {
            if (names[size_t(at)])
                out.emplace_back(names.data() + at);
        }
        return true;
    }
    err = ERANGE;
    return false;
}

bool attributeValue(int fd, const std::string& name, std::vector<char>& value, int& err)
{
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    value.assign(size_t(qMax<ssize_t>(size, 0)) + 1, '\0');
    const ssize_t got = size < 0 ? -1 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0) {
        err = errno;
        return false;
    }
    value.resize(size_t(got));
    return true;
}

bool setAttribute(int fd, const std::string& name, const std::vector<char>& value, int& err)
{
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0)
        return true;
    err = errno;
    // A security label the system gave the new file itself may already be the same.
    std::vector<char> own;
    int ignored = 0;
    return name.compare(0, 9, "security.") == 0 && attributeValue(fd, name, own, ignored) && own == value;
}

// Owner and group first (a change of owner clears set-id bits); then the extended attributes exactly as the file read
// has them: what the new file was given besides (a folder's default access list) goes, the system's own security
// labels aside; the mode; the access list after it (a mode change rewrites the list's mask), and the mode once more
// where the list moved it; the times as they were before the file was read.
bool keepFacts(int src, const FileReplacer::Snapshot& facts, int fd, int& err)
{
    struct stat own { };
    if (::fstat(fd, &own) != 0
        || ((own.st_uid != facts.owner || own.st_gid != facts.group) && ::fchown(fd, facts.owner, facts.group) != 0)) {
        err = errno;
        return false;
    }
    std::vector<std::string> kept, given;
    if (!attributeNames(src, kept, err) || !attributeNames(fd, given, err))
        return false;
    for (const std::string& name : given) {
        if (std::find(kept.begin(), kept.end(), name) == kept.end() && name.compare(0, 9, "security.") != 0
            && ::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) {
            err = errno;
            return false;
        }
    }
    std::vector<char> value, accessList;
    bool hasAccessList = false;
    for (const std::string& name : kept) {
        if (!attributeValue(src, name, value, err))
            return false;
        if (name == kAccessList) {
            hasAccessList = true;
            accessList = value;
        } else if (!setAttribute(fd, name, value, err)) {
            return false;
        }
    }
    if (::fchmod(fd, facts.mode) != 0) {
        err = errno;
        return false;
    }
    if (hasAccessList && !setAttribute(fd, kAccessList, accessList, err))
        return false;
    if (::fstat(fd, &own) != 0 || ((own.st_mode & 07777) != facts.mode && ::fchmod(fd, facts.mode) != 0)) {
        err = errno;
        return false;
    }
    struct timespec times[2] {};
    times[0].tv_sec = time_t(facts.accessedSec);
    times[0].tv_nsec = facts.accessedNsec;
    times[1].tv_sec = time_t(facts.modifiedSec);
    times[1].tv_nsec = facts.modifiedNsec;
    if (::futimens(fd, times) != 0) {
        err = errno;
        return false;
    }
    return true;
}

bool procAvailable()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// Gives the unnamed file a temporary name in the folder; false when the file system or /proc cannot, errno telling
// why: the first call's (the descriptor itself, which needs a privilege, answers only where /proc is missing).
bool linkUnnamed(TempHandle& temp, const QByteArray& fileName)
{
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(temp.fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray candidate = FileReplacer::temporaryName(fileName, randomPart());
        if ((procAvailable() ? ::linkat(AT_FDCWD, proc.constData(), temp.dir, candidate.constData(), AT_SYMLINK_FOLLOW)
                             : ::linkat(temp.fd, "", temp.dir, candidate.constData(), AT_EMPTY_PATH))
            == 0) {
            temp.name = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool sameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A replace looks for leftovers once per folder and process: only a write killed in an instant leaves one. A folder
// is known by its path and inode (inodes of removed folders come back).
bool firstVisit(int dir, const QString& file)
{
    struct stat st { };
    if (::fstat(dir, &st) != 0)
        return false;
    const QByteArray key = QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':'
        + QFile::encodeName(QFileInfo(file).absolutePath());
    static QMutex mutex;
    static QSet<QByteArray> visited;
    QMutexLocker lock(&mutex);
    if (visited.contains(key))
        return false;
    visited.insert(key);
    return true;
}

int removeStaleAt(int folder);

} // namespace

bool FileReplacer::Snapshot::sameAs(const Snapshot& other) const
{
    return stamp == other.stamp;
}

void FileReplacer::setStageHook(std::function<void(Stage, const QString&)> hook)
{
    QMutexLocker lock(&hookMutex());
    stageHook() = std::move(hook);
}

void FileReplacer::setLeasesAllowed(bool allowed)
{
    leasesAllowed = allowed;
}

FileReplacer::FileReplacer(const QString& target)
    : m_target(target)
{
    QByteArray path = QFile::encodeName(target);
    if (path.isEmpty())
        return;
    struct stat named { };
    if (::lstat(path.constData(), &named) == 0 && S_ISLNK(named.st_mode)) {
        const QString resolved = QFileInfo(target).canonicalFilePath();
        if (resolved.isEmpty())
            return;
        m_target = resolved;
    }
    const QFileInfo info(m_target);
    m_name = QFile::encodeName(info.fileName());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    if (!m_name.isEmpty())
        m_dir = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

FileReplacer::~FileReplacer()
{
    release();
    if (m_dir >= 0)
        ::close(m_dir);
}

QString FileReplacer::heldPath() const
{
    if (m_dir < 0 || !procAvailable())
        return m_target;
    return QStringLiteral("/proc/self/fd/%1/").arg(m_dir) + QFile::decodeName(m_name);
}

FileReplacer::Snapshot FileReplacer::snapshot() const
{
    struct stat st { };
    if (m_dir < 0 || ::fstatat(m_dir, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Snapshot();
    return fromStat(st);
}

FileReplacer::Result FileReplacer::writable(QString* why) const
{
    struct stat st { };
    if (m_dir < 0 || ::fstatat(m_dir, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (why)
            *why = reasonText(Missing);
        return Missing;
    }
    if (::faccessat(m_dir, m_name.constData(), W_OK, AT_EACCESS) == 0)
        return Ok;
    // A read-only disk says so, whoever writes.
    const int err = errno;
    const Result result = err == EROFS ? CannotWrite : st.st_uid == ::geteuid() ? Ok : NotAllowed;
    if (why && result != Ok)
        *why = reasonText(result, err == EROFS ? EROFS : EACCES);
    return result;
}

bool FileReplacer::leasesLocal(unsigned long fileSystemType)
{
    switch (fileSystemType) {
    case 0xFF534D42ul: // SMB: a lease is refused while the client holds no read cache, whoever writes
    case 0xFE534D42ul:
    case 0x517Bul:
    case 0x6969ul: // NFS: refused while the client holds no delegation
    case 0x00C36400ul: // Ceph, 9P, AFS: a lease would answer for this machine's programs only
    case 0x01021997ul:
    case 0x6B414653ul:
    case 0x5346414Ful:
        return false;
    default:
        return true;
    }
}

void FileReplacer::release()
{
    if (m_file < 0)
        return;
    if (m_leased) {
        ::fcntl(m_file, F_SETLEASE, F_UNLCK);
        unregisterLeased(m_file);
    }
    ::close(m_file);
    m_file = -1;
    m_leased = false;
}

bool FileReplacer::leaseHeld() const
{
    return !m_leased || (m_file >= 0 && ::fcntl(m_file, F_GETLEASE) == F_RDLCK);
}

FileReplacer::Result FileReplacer::fail(Result result, int err, QString* why)
{
    release();
    if (why)
        *why = reasonText(result, err);
    return result;
}

// Waits until no other program writes the file: its lease taken, or (where there is none) the file still for
// settleMs.
FileReplacer::Result FileReplacer::waitUntilFree(const struct stat& st, bool& leased)
{
    leased = false;
    QElapsedTimer waited;
    waited.start();
    Lease lease;
    while ((lease = takeLease(m_file)) == Lease::Busy) {
        if (waited.elapsed() >= busyWaitMs)
            return Busy;
        QThread::msleep(50);
    }
    if (lease == Lease::Held) {
        leased = true;
        return Ok;
    }
    // No lease: changed lately (or at a time ahead of ours), the file is watched until it stands still that long.
    const qint64 still = stillForMs(st);
    if (still >= settleMs)
        return Ok;
    qint64 needed = settleMs - qMax<qint64>(still, 0);
    FileStamp seen = FileStamp::fromStat(st);
    QElapsedTimer unchanged;
    unchanged.start();
    while (unchanged.elapsed() < needed) {
        if (waited.elapsed() >= 3 * settleMs)
            return Busy;
        QThread::msleep(50);
        struct stat now { };
        if (::fstat(m_file, &now) != 0)
            return CannotRead;
        if (FileStamp::fromStat(now) != seen) {
            seen = FileStamp::fromStat(now);
            unchanged.restart();
            needed = settleMs;
        }
    }
    return Ok;
}

FileReplacer::Result FileReplacer::read(qint64 maxBytes, QByteArray& content, Snapshot& snapshot, QString* why)
{
    release();
    content.clear();
    snapshot = Snapshot();
    if (m_dir < 0)
        return fail(Missing, ENOENT, why);
    struct stat named { };
    // Not even opened unless it is a regular file: opening a device can act on it.
    if (::fstatat(m_dir, m_name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
        return fail(Missing, ENOENT, why);
    const int flags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    m_file = ::openat(m_dir, m_name.constData(), flags | O_NOATIME);
    if (m_file < 0 && errno == EPERM)
        m_file = ::openat(m_dir, m_name.constData(), flags);
    if (m_file < 0)
        return fail(errno == ENOENT || errno == ELOOP ? Missing : CannotRead, errno, why);
    struct stat before { };
    if (::fstat(m_file, &before) != 0 || !S_ISREG(before.st_mode))
        return fail(Missing, ENOENT, why);
    const Result free = waitUntilFree(before, m_leased);
    if (free != Ok)
        return fail(free, errno, why);
    bool whole = false;
    for (int attempt = 0; attempt < 3 && !whole; ++attempt) {
        if (::fstat(m_file, &before) != 0 || !S_ISREG(before.st_mode))
            return fail(Missing, ENOENT, why);
        if (before.st_size > maxBytes || before.st_size > std::numeric_limits<int>::max() - 1)
            return fail(CannotRead, EFBIG, why);
        content.resize(int(before.st_size));
        qint64 done = 0;
        while (done < content.size()) {
            const ssize_t n = ::pread(m_file, content.data() + done, size_t(content.size() - done), off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                content.clear();
                return fail(CannotRead, errno, why);
            }
            if (n == 0)
                break;
            done += n;
        }
        struct stat after { };
        if (::fstat(m_file, &after) != 0) {
            content.clear();
            return fail(CannotRead, errno, why);
        }
        whole = done == content.size() && fromStat(after).sameAs(fromStat(before));
    }
    if (!whole) {
        content.clear();
        return fail(Changed, 0, why);
    }
    m_read = fromStat(before);
    reachStage(Stage::Read, m_target);
    if (!leaseHeld()) {
        content.clear();
        return fail(Busy, 0, why);
    }
    snapshot = m_read;
    return Ok;
}

FileReplacer::Result FileReplacer::replace(const QByteArray& content, const Snapshot& facts, QString* why)
{
    if (m_file < 0)
        return fail(Missing, ENOENT, why);
    if (!leaseHeld())
        return fail(Busy, 0, why);
    struct stat now { };
    if (::fstatat(m_dir, m_name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(errno == ENOENT ? Renamed : CannotRead, errno, why);
    if (!fromStat(now).sameAs(m_read))
        return fail(Changed, 0, why);
    // Writing the file itself would be refused: so is replacing it, even where the folder would let us.
    const Result allowed = writable();
    if (allowed != Ok)
        return fail(allowed, allowed == CannotWrite ? EROFS : EACCES, why);
    // Another name of the file would keep the old content.
    if (::fstat(m_file, &now) != 0 || now.st_nlink > 1)
        return fail(Linked, 0, why);
    if (firstVisit(m_dir, m_target))
        removeStaleAt(m_dir);

    TempHandle temp(m_dir);
    temp.fd = ::openat(m_dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    const bool unnamed = temp.fd >= 0;
    if (!unnamed) {
        if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOSPC || errno == EDQUOT)
            return fail(CannotWrite, errno, why);
        for (int attempt = 0; attempt < 16 && temp.fd < 0; ++attempt) {
            const QByteArray candidate = temporaryName(m_name, randomPart());
            temp.fd = ::openat(m_dir, candidate.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
            if (temp.fd >= 0)
                temp.name = candidate;
            else if (errno != EEXIST)
                break;
        }
        if (temp.fd < 0)
            return fail(CannotWrite, errno, why);
    }
    // Held while the file is ours: a temporary that nobody holds is a leftover.
    ::flock(temp.fd, LOCK_EX);
    if (!platform::writeAll(temp.fd, content.constData(), content.size()))
        return fail(CannotWrite, errno, why);
    int err = 0;
    if (!keepFacts(m_file, facts, temp.fd, err))
        return fail(CannotKeep, err, why);
    if (::fsync(temp.fd) != 0)
        return fail(CannotWrite, errno, why);
    if (unnamed && !linkUnnamed(temp, m_name))
        return fail(CannotWrite, errno, why);
    reachStage(Stage::Named, m_target);

    // Put in the file's place, but only over the file that was read. Where the file system can swap two names at
    // once, the swap itself tells what was replaced: another save that landed in the instant after the last look
    // goes back under its name.
    if (!leaseHeld())
        return fail(Busy, 0, why);
    if (::fstatat(m_dir, m_name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(errno == ENOENT ? Renamed : CannotRename, errno, why);
    if (!fromStat(now).sameAs(m_read))
        return fail(Changed, 0, why);
    struct stat read { };
    if (::fstat(m_file, &read) != 0 || read.st_nlink > 1)
        return fail(Linked, 0, why);
    if (::renameat2(m_dir, temp.name.constData(), m_dir, m_name.constData(), RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT)
            return fail(Renamed, errno, why);
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return fail(CannotRename, errno, why);
        // No swap here: the name is taken over when it still holds the file read.
        if (::fstatat(m_dir, m_name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(errno == ENOENT ? Renamed : CannotRename, errno, why);
        if (!sameInode(now, read) || !fromStat(now).sameAs(m_read))
            return fail(Changed, 0, why);
        if (::renameat(m_dir, temp.name.constData(), m_dir, m_name.constData()) != 0)
            return fail(CannotRename, errno, why);
        temp.name.clear();
        release();
        return Replaced;
    }
    // The swap moves the change time of both; the file itself tells the one that was read, with no name but the
    // temporary's now.
    struct stat out { };
    if (::fstatat(m_dir, temp.name.constData(), &out, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(out, read)
        && FileStamp::fromStat(out).sameContent(m_read.stamp) && out.st_nlink == 1 && leaseHeld()) {
        ::unlinkat(m_dir, temp.name.constData(), 0);
        temp.name.clear();
        release();
        return Replaced;
    }
    const Result lost = !sameInode(out, read) ? Changed : !leaseHeld() ? Busy : out.st_nlink > 1 ? Linked : Changed;
    struct stat ours { };
    ::fstat(temp.fd, &ours);
    if (::renameat2(m_dir, temp.name.constData(), m_dir, m_name.constData(), RENAME_EXCHANGE) == 0) {
        struct stat back { };
        if (::fstatat(m_dir, temp.name.constData(), &back, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(back, ours))
            return fail(lost, 0, why); // ours is removed with the handle
        // A still newer save replaced ours meanwhile: it goes over the one it replaced.
    }
    // What the name holds is not ours: never removed, put back under the file's name.
    ::renameat(m_dir, temp.name.constData(), m_dir, m_name.constData());
    temp.name.clear();
    return fail(lost, 0, why);
}

QByteArray FileReplacer::temporaryName(const QByteArray& fileName, const QByteArray& random)
{
    return '.' + baseOf(fileName) + kMark + hex(nameHash(fileName)) + random;
}

bool FileReplacer::isTemporaryName(const QString& name)
{
    QByteArray base;
    quint32 hash = 0;
    return parseTemporary(QFile::encodeName(name), base, hash);
}

int FileReplacer::removeStale(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const int dir = path.isEmpty() ? -1 : ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    const int removed = removeStaleAt(dir);
    ::close(dir);
    return removed;
}

QString FileReplacer::reasonText(Result result, int err)
{
    // The photo's own words where the error is about the photo, else the system's in the window's language.
    const auto bySystem = [err](const QString& otherwise) {
        switch (err) {
        case EROFS:
            return QStringLiteral("照片所在的磁盘只能读取");
        case EACCES:
        case EPERM:
            return QStringLiteral("照片所在的文件夹不能写入");
        case ENOENT:
            return QStringLiteral("照片在写入时被改名或移走");
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
        case EIO:
        case ENAMETOOLONG:
            return platform::errorText(err);
        default:
            return otherwise;
        }
    };
    switch (result) {
    case Ok:
        return QString();
    case Missing:
        return QStringLiteral("照片不存在或不是普通文件");
    case NotAllowed:
        return QStringLiteral("没有写入这张照片的权限");
    case CannotWrite:
        return bySystem(QStringLiteral("无法在照片旁写入新文件"));
    case CannotKeep:
        return err == ENOSPC || err == EDQUOT ? bySystem(QString())
                                              : QStringLiteral("无法保留照片的属主、权限或扩展属性");
    case CannotRename:
        return bySystem(QStringLiteral("无法替换照片"));
    case Changed:
        return QStringLiteral("照片正被其他程序修改");
    case CannotRead:
        if (err == EACCES || err == EPERM)
            return QStringLiteral("没有读取这张照片的权限");
        return err == EFBIG || err == EIO ? bySystem(QString()) : QStringLiteral("无法读取照片");
    case Busy:
        return QStringLiteral("照片正被其他程序写入");
    case Renamed:
        return QStringLiteral("照片在写入时被改名或移走");
    case Linked:
        return QStringLiteral("照片有多个名称（硬链接），未写入文件");
    }
    return QStringLiteral("写入出错");
}

namespace {

int removeStaleAt(int folder)
{
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return 0;
    }
    QList<QByteArray> candidates;
    while (const struct dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        QByteArray base;
        quint32 hash = 0;
        // Ours whether or not the file it was made for is still beside it: a whole name carries its own hash (one
        // cut to the limit cannot be checked).
        if (parseTemporary(name, base, hash) && (nameHash(base) == hash || base.size() + 3 >= kMaxBase))
            candidates.append(name);
    }
    const int dfd = ::dirfd(dir);
    struct timespec now { };
    ::clock_gettime(CLOCK_REALTIME, &now);
    int removed = 0;
    for (const QByteArray& name : candidates) {
        const int fd = ::openat(dfd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st { };
        // Only this user's, only regular files with no other name, none just made, none a writer holds.
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1
            && (now.tv_sec - st.st_ctim.tv_sec) * 1000 + (now.tv_nsec - st.st_ctim.tv_nsec) / 1000000
                >= FileReplacer::staleAfterMs
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        struct stat named { };
        // Still the same file under that name.
        if (stale && ::fstatat(dfd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == st.st_ino
            && named.st_dev == st.st_dev && ::unlinkat(dfd, name.constData(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

} // namespace

/*
 * Copies or moves a file onto a name that must not already exist. A FileCopier opens the source
 * and records its device, inode, stamp, size, permission bits, times and owner. copyTo then writes
 * the bytes into an unnamed O_TMPFILE file or a hidden named temporary in the target folder,
 * trying reflink, copy_file_range, sendfile and read/write in that order. verify, syncData and
 * publish check the copy, flush it and give it the target name without replacing anything;
 * discard, also run by the destructor, closes the copy and removes an unpublished named temporary.
 * moveFile renames when it can; across file systems it copies through publishCopy and removes the
 * source only if it still matches what was copied.
 */
#include "sys/filecopier.h"

#include "sys/fileutil.h"
#include "sys/platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Bytes per kernel call: large enough to cost nothing, small enough to stop soon when cancelled.
const size_t copyChunk = 8 << 20;
// copyChunk (8 << 20, 8 MiB) caps each copy_file_range or sendfile call; compareChunk (1 MiB)
// sizes the read/write fallback buffer and each verify comparison.
const size_t compareChunk = 1 << 20;

bool unnamedFilesWork()
{
    // Worked out once per process: an O_TMPFILE file is later named and given times through its
    // /proc/self/fd link, so without that folder only named temporaries are made.
    static const bool procFd = ::access("/proc/self/fd", X_OK) == 0;
    return procFd;
}

QByteArray fdPath(int fd)
{
    return QByteArray("/proc/self/fd/") + QByteArray::number(fd);
}

qint64 nanoseconds(const struct timespec& t)
{
    // For example, 2 s and 5 ns give 2000000005.
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct timespec timespecOf(qint64 ns)
{
    // This is the inverse of nanoseconds: 2000000005 gives tv_sec 2 and tv_nsec 5.
    struct timespec t { };
    t.tv_sec = time_t(ns / 1000000000LL);
    t.tv_nsec = long(ns % 1000000000LL);
    return t;
}

void setWhy(QString* why, const QString& what)
{
    if (why)
        *why = what;
}

// What failed, in the window's words, with the system's reason where it gave one.
QString errnoText(const QString& what)
{
    return errno == 0 ? what : QStringLiteral("%1：%2").arg(what, platform::errorText(errno));
}

// Removes what is at path only while it is still the file id names (a copy this process made).
void unlinkIf(const QString& path, const FileCopier::FileId& id)
{
    FileCopier::FileId now;
    // fileId follows links and compares device and inode, so a file another program put at path
    // meanwhile is left in place.
    if (FileCopier::fileId(path, now) && now == id)
        ::unlink(QFile::encodeName(path).constData());
}

// Reads with pread at explicit offsets until size bytes or end of file, retrying on EINTR. It
// returns the count, which is short only at end of file, or -1 on error.
ssize_t readFull(int fd, char* data, size_t size, off_t offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

} // namespace

FileCopier::FileCopier()
    : m_tag(QCoreApplication::applicationName())
{
    // The tag becomes part of a temporary's file name, so an empty name or one containing a slash
    // falls back to a fixed tag.
    if (m_tag.isEmpty() || m_tag.contains(QLatin1Char('/')))
        m_tag = QStringLiteral("vorn");
}

FileCopier::~FileCopier()
{
    discard();
}

// Returns false for an empty path or a failed stat, leaving id and regular untouched.
bool FileCopier::fileId(const QString& path, FileId& id, bool* regular)
{
    struct stat st { };
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0)
        return false;
    id = FileId(quint64(st.st_dev), quint64(st.st_ino));
    if (regular)
        *regular = S_ISREG(st.st_mode);
    return true;
}

bool FileCopier::exists(const QString& path)
{
    struct stat st { };
    const QByteArray name = QFile::encodeName(path);
    // lstat is used, so a dangling link still counts as existing.
    return !name.isEmpty() && ::lstat(name.constData(), &st) == 0;
}

bool FileCopier::openSource(const QString& path)
{
    if (m_src.isOpen())
        m_src.close();
    if (!platform::openRegularFile(m_src, path))
        return false;
    struct stat st { };
    if (::fstat(m_src.handle(), &st) != 0) {
        m_src.close();
        return false;
    }
    // The facts come from fstat on the opened descriptor, so they describe the file actually
    // opened even if the path changes afterwards. m_mode keeps only the 0777 bits, dropping set-id
    // and sticky.
    m_srcId = FileId(quint64(st.st_dev), quint64(st.st_ino));
    m_srcStamp = FileStamp::fromStat(st);
    m_size = st.st_size;
    m_mode = st.st_mode & 0777;
    m_srcModifiedNs = nanoseconds(st.st_mtim);
    m_srcAccessedNs = nanoseconds(st.st_atim);
    m_uid = st.st_uid;
    m_gid = st.st_gid;
    return true;
}

bool FileCopier::sourceUnchanged(const QString& path) const
{
    // Compares a fresh stamp of the path with the one taken when the source was opened.
    return FileStamp::of(path).sameContent(m_srcStamp);
}

namespace {

std::function<void(const QString&)>& sourceRemovalHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

} // namespace

void FileCopier::beforeSourceRemoval(const QString& path)
{
    // Nothing runs when no hook is set; moveFile calls this just before it checks and removes the
    // source.
    if (const auto& hook = sourceRemovalHook())
        hook(path);
}

void FileCopier::setSourceRemovalHook(std::function<void(const QString&)> hook)
{
    sourceRemovalHook() = std::move(hook);
}

bool FileCopier::openTemp(const QString& dir)
{
    // Any earlier copy is closed first, and its named temporary removed unless published.
    discard();
    m_dir = dir;
    const QByteArray folder = QFile::encodeName(dir);
    if (unnamedFilesWork()) {
        m_dst = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_dst >= 0)
            return true;
        // Only a file system without unnamed files goes on to a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
    // Up to 100 random names are tried; O_EXCL never opens an existing file, and only EEXIST leads
    // to another attempt.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For example, tag "viewer", pid 4321 and random value 0x1f give
        // ".viewer-4321-000000000000001f.tmp", hidden by its leading dot.
        m_tempName = QString(".%1-%2-%3.tmp")
                         .arg(m_tag)
                         .arg(::getpid())
                         .arg(QRandomGenerator::global()->generate64(), 16, 16, QChar('0'));
        m_dst = ::open(QFile::encodeName(tempPath()).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (m_dst >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    m_tempName.clear();
    return false;
}

QString FileCopier::tempPath() const
{
    return pathJoin(m_dir, m_tempName);
}

bool FileCopier::copyTo(const QString& dir, const std::atomic_bool* cancel)
{
    // openSource must have succeeded first.
    if (!m_src.isOpen() || !openTemp(dir))
        return false;
    bool ok = kernelCopy(cancel);
    struct stat st { };
    // The copy's device and inode are kept in m_dstId so a later failure can remove exactly this
    // file.
    ok = ok && ::fstat(m_dst, &st) == 0;
    if (!ok) {
        discard();
        return false;
    }
    m_dstId = FileId(quint64(st.st_dev), quint64(st.st_ino));
    // As a plain copy does: the source's permission bits (a file system without them refuses, which is fine).
    ::fchmod(m_dst, mode_t(m_mode));
    return true;
}

bool FileCopier::kernelCopy(const std::atomic_bool* cancel)
{
    const int in = m_src.handle();
    // copy_file_range with null offsets, sendfile and read all use the source's file position,
    // which an earlier read may have moved.
    if (::lseek(in, 0, SEEK_SET) != 0)
        return false;
    // Shared blocks: no data moves at all.
    if (::ioctl(m_dst, FICLONE, in) == 0) {
        m_method = Reflink;
        return true;
    }
    m_method = KernelCopy;
    qint64 copied = 0;
    std::vector<char> buffer;
    for (;;) {
        if (cancel && cancel->load())
            return false;
        ssize_t n = -1;
        if (m_method == KernelCopy) {
            n = ::copy_file_range(in, nullptr, m_dst, nullptr, copyChunk, 0);
            // These errors mean the method does not work for this pair of files. A method is only
            // abandoned before any byte is copied, so a failure partway is reported rather than
            // resumed another way.
            if (n < 0 && copied == 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)) {
                m_method = SendFile;
                continue;
            }
        } else if (m_method == SendFile) {
            n = ::sendfile(m_dst, in, nullptr, copyChunk);
            if (n < 0 && copied == 0 && (errno == EINVAL || errno == ENOSYS)) {
                m_method = ReadWrite;
                continue;
            }
        } else {
            // After the first pass the resize does nothing, because the size never changes.
            buffer.resize(compareChunk);
            n = ::read(in, buffer.data(), buffer.size());
            if (n > 0 && !platform::writeAll(m_dst, buffer.data(), n))
                return false;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // End of the source is the only success: the loop copies until the kernel reports no more
        // bytes, not up to the size seen at open.
        if (n == 0)
            return true;
        copied += n;
    }
}

bool FileCopier::setModified(const QDateTime& modified)
{
    // Only a copy that is still open can be given times.
    if (m_dst < 0)
        return false;
    FileTimes times;
    times.modified = modified;
    // The source's own time keeps its nanoseconds; any other is set to the millisecond.
    times.modifiedNs = m_srcModifiedNs;
    times.valid = true;
    // An unnamed file is reached through its descriptor's link.
    const QString path = m_tempName.isEmpty() ? QString::fromLatin1(fdPath(m_dst)) : tempPath();
    return platform::writeFileTimes(path, times);
}

bool FileCopier::keepSourceTimes()
{
    if (m_dst < 0)
        return false;
    // futimens takes access time first, then modified time.
    const struct timespec times[2] = { timespecOf(m_srcAccessedNs), timespecOf(m_srcModifiedNs) };
    return ::futimens(m_dst, times) == 0;
}

bool FileCopier::keepSourceOwner()
{
    // A change of owner usually needs privilege. publishCopy ignores this result, so the copy then
    // keeps this process's owner.
    if (m_dst < 0 || ::fchown(m_dst, uid_t(m_uid), gid_t(m_gid)) != 0)
        return false;
    // A change of owner clears the set-id bits: the mode again.
    return ::fchmod(m_dst, mode_t(m_mode)) == 0;
}

bool FileCopier::verify(bool content)
{
    struct stat st { };
    // Both copy and source must still have the size seen at open.
    if (m_dst < 0 || ::fstat(m_dst, &st) != 0 || st.st_size != m_size)
        return false;
    struct stat src { };
    if (::fstat(m_src.handle(), &src) != 0 || src.st_size != m_size)
        return false;
    if (!content)
        return true;
    std::vector<char> a(compareChunk), b(compareChunk);
    // For example, a 2.5 MiB file is compared as 1 MiB, 1 MiB and 0.5 MiB. A source that ends
    // early reads 0 bytes and fails.
    for (off_t offset = 0; offset < m_size;) {
        const ssize_t n = readFull(m_src.handle(), a.data(), a.size(), offset);
        if (n <= 0 || readFull(m_dst, b.data(), size_t(n), offset) != n || std::memcmp(a.data(), b.data(), size_t(n)))
            return false;
        offset += n;
    }
    return true;
}

bool FileCopier::syncData()
{
    return m_dst >= 0 && ::fsync(m_dst) == 0;
}

bool FileCopier::syncFolder()
{
    // Syncing the folder makes its changed names, a new one or a removed one, reach the disk.
    const int fd = ::open(QFile::encodeName(m_dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

FileCopier::Publish FileCopier::publish(const QString& target)
{
    // A copy is published at most once; m_published then stops discard from removing it.
    if (m_dst < 0 || m_published)
        return PublishFailed;
    const QByteArray to = QFile::encodeName(target);
    if (m_tempName.isEmpty()) {
        // linkat fails on an existing name: nothing is ever replaced.
        if (::linkat(AT_FDCWD, fdPath(m_dst).constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) != 0)
            return errno == EEXIST ? TargetExists : PublishFailed;
    } else {
        const QByteArray from = QFile::encodeName(tempPath());
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                return TargetExists;
            // EINVAL or ENOSYS mean RENAME_NOREPLACE is not supported here; any other error is
            // final.
            if (errno != EINVAL && errno != ENOSYS)
                return PublishFailed;
            // No exclusive rename here: a hard link fails on an existing name too.
            if (::link(from.constData(), to.constData()) == 0) {
                ::unlink(from.constData());
            } else if (errno == EEXIST) {
                return TargetExists;
            } else if (exists(target)) {
                return TargetExists;
            } else if (::rename(from.constData(), to.constData()) != 0) {
                // Neither: the check above is the best this file system allows.
                return PublishFailed;
            }
        }
        // Cleared so discard leaves the published name alone.
        m_tempName.clear();
    }
    m_published = true;
    return Published;
}

void FileCopier::discard()
{
    if (m_dst >= 0) {
        ::close(m_dst);
        m_dst = -1;
    }
    // An unnamed copy vanishes when it is closed, so only a named, unpublished temporary needs
    // removing.
    if (!m_published && !m_tempName.isEmpty())
        ::unlink(QFile::encodeName(tempPath()).constData());
    m_tempName.clear();
    m_published = false;
    m_method = NoCopy;
}

namespace {

// Copies source beside target and names the copy target once checked. A copy that takes the place of its source
// (move) also takes its owner and times, is compared byte for byte and is on the disk before it is named.
FileCopier::Publish publishCopy(
    FileCopier& copier, const QString& source, const QString& target, bool move, bool content, QString* why)
{
    if (!copier.openSource(source)) {
        setWhy(why, errnoText(QStringLiteral("无法打开源文件")));
        return FileCopier::PublishFailed;
    }
    // Cleared so a failure that sets no errno reports only its own text.
    errno = 0;
    bool ok = copier.copyTo(ExtractFilePath(target));
    if (ok && move) {
        // The times must be kept; the owner only where permitted.
        copier.keepSourceOwner();
        ok = copier.keepSourceTimes();
    }
    // verify always checks sizes. The bytes are compared when asked or on a move, and a move also
    // flushes the data before naming.
    ok = ok && copier.verify(content || move) && (!move || copier.syncData());
    if (!ok) {
        setWhy(why, errnoText(QStringLiteral("复制失败")));
        return FileCopier::PublishFailed;
    }
    const FileCopier::Publish result = copier.publish(target);
    if (result == FileCopier::PublishFailed)
        setWhy(why, errnoText(QStringLiteral("无法给复制好的文件命名")));
    return result;
}

} // namespace

FileCopier::Publish FileCopier::copyFile(const QString& source, const QString& target, bool content, QString* why)
{
    // Refused early so nothing is copied; publish refuses an existing name again.
    if (exists(target))
        return TargetExists;
    FileCopier copier;
    return publishCopy(copier, source, target, false, content, why);
}

namespace {

// A link moves as a new link to the same place (a relative one made absolute, so that it still points there).
FileCopier::Publish moveLink(const QByteArray& from, const QString& source, const QString& target, QString* why)
{
    QByteArray dest(PATH_MAX, '\0');
    const ssize_t n = ::readlink(from.constData(), dest.data(), size_t(dest.size()));
    // A result that fills the whole buffer may have been cut short, so it is refused.
    if (n < 0 || n >= dest.size()) {
        setWhy(why, errnoText(QStringLiteral("无法读取链接")));
        return FileCopier::PublishFailed;
    }
    dest.truncate(int(n));
    QString pointsTo = QFile::decodeName(dest);
    if (QDir::isRelativePath(pointsTo))
        pointsTo = QDir::cleanPath(pathJoin(QFileInfo(source).absolutePath(), pointsTo));
    const QByteArray to = QFile::encodeName(target);
    if (::symlink(QFile::encodeName(pointsTo).constData(), to.constData()) != 0) {
        if (errno == EEXIST)
            return FileCopier::TargetExists;
        setWhy(why, errnoText(QStringLiteral("无法建立链接")));
        return FileCopier::PublishFailed;
    }
    if (::unlink(from.constData()) != 0) {
        setWhy(why, errnoText(QStringLiteral("无法删除源文件")));
        ::unlink(to.constData());
        return FileCopier::PublishFailed;
    }
    return FileCopier::Published;
}

} // namespace

FileCopier::Publish FileCopier::moveFile(const QString& source, const QString& target, QString* why)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    struct stat st { };
    // lstat lets a symbolic link be moved as itself, not the file it points to.
    if (from.isEmpty() || to.isEmpty() || ::lstat(from.constData(), &st) != 0) {
        setWhy(why, errnoText(QStringLiteral("无法访问源文件")));
        return PublishFailed;
    }
    if (exists(target))
        return TargetExists;
    if (S_ISLNK(st.st_mode))
        return moveLink(from, source, target, why);
    // Returns 0 or an errno value; EXDEV means the target is on another file system.
    const int err = platform::renameNoReplace(from, to);
    if (err == 0)
        return Published;
    if (err == EEXIST)
        return TargetExists;
    if (err != EXDEV) {
        errno = err;
        setWhy(why, errnoText(QStringLiteral("无法移动")));
        return PublishFailed;
    }

    // Another file system: the source goes only once every byte of its copy is on the disk under the name.
    FileCopier copier;
    const Publish published = publishCopy(copier, source, target, true, true, why);
    if (published != Published)
        return published;
    // The copy's device and inode, kept so cleanup removes the target only while it still holds
    // this copy.
    const FileId copy = copier.copyId();
    // The source must still be the file copied, as it was copied: another program's save meanwhile stays.
    beforeSourceRemoval(source);
    // The folder is synced before the source goes, so the new name reaches the disk first.
    if (!copier.syncFolder()) {
        setWhy(why, errnoText(QStringLiteral("无法写入磁盘")));
    } else if (!copier.sourceUnchanged(source)) {
        setWhy(why, QStringLiteral("源文件在复制时被其他程序改变"));
    } else if (::unlink(from.constData()) != 0) {
        setWhy(why, errnoText(QStringLiteral("无法删除源文件")));
    } else {
        return Published;
    }
    // On any failure the source stays and the copy is withdrawn, then the removal is synced.
    unlinkIf(target, copy);
    copier.syncFolder();
    return PublishFailed;
}

#include "sys/fileutil.h"

#include "sys/platform.h"

// GLib's headers use "signals" as a name; Qt defines it as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#include <gio/gunixmounts.h>
#pragma pop_macro("signals")

#include <QClipboard>
#include <QCollator>
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void trimEnd(QString& s, QChar c)
{
    while (s.endsWith(c))
        s.chop(1);
}

void trimStart(QString& s, QChar c)
{
    int n = 0;
    while (n < s.size() && s.at(n) == c)
        ++n;
    s.remove(0, n);
}

QString tail(QString a)
{
    trimEnd(a, '\\');
    trimEnd(a, '/');
    return a;
}

QString head(QString b)
{
    trimStart(b, '\\');
    trimStart(b, '/');
    return b;
}

QString middle(const QString& b)
{
    return tail(head(b));
}

int lastSeparator(const QString& path)
{
    return qMax(path.lastIndexOf('/'), path.lastIndexOf('\\'));
}

} // namespace

QString pathJoin(const QString& a, const QString& b)
{
    return tail(a) + "/" + head(b);
}

QString pathJoin(const QString& a, const QString& b, const QString& c)
{
    return tail(a) + "/" + middle(b) + "/" + head(c);
}

QString pathJoin(const QString& a, const QString& b, const QString& c, const QString& d)
{
    return tail(a) + "/" + middle(b) + "/" + middle(c) + "/" + head(d);
}

QString rebasePath(const QString& path, const QString& from, const QString& to)
{
    if (from.isEmpty() || !path.startsWith(from))
        return path;
    if (path.size() == from.size())
        return to;
    return path.at(from.size()) == QLatin1Char('/') ? to + path.mid(from.size()) : path;
}

QString ExtractFilePath(const QString& path)
{
    const int i = lastSeparator(path);
    return i > 0 ? path.left(i) : QString();
}

QString ExtractFileName(const QString& path)
{
    QString s = path;
    trimStart(s, '\\');
    trimEnd(s, '\\');
    trimStart(s, '/');
    trimEnd(s, '/');
    const int i = lastSeparator(s);
    return i > 0 ? s.mid(i + 1) : s;
}

QString ExtractFileExt(const QString& path)
{
    const int i = path.lastIndexOf('.');
    return i > 0 ? path.mid(i + 1) : QString();
}

QString ExtractFileBaseName(const QString& path)
{
    const int i = path.lastIndexOf('.');
    return i > 0 ? path.left(i) : QString();
}

void stdFilePath(QString& path)
{
    path.replace(QChar('\\'), QChar('/'), Qt::CaseSensitive);
}

void stdFilePath(QStringList& paths)
{
    for (QString& p : paths)
        stdFilePath(p);
}

QStringList supportedImages()
{
    QStringList filters;
    for (const QByteArray& fmt : QImageReader::supportedImageFormats())
        filters << QStringLiteral("*.%1").arg(QString::fromLatin1(fmt));
    return filters;
}

QStringList listImagesByName(const QString& folder, const std::atomic_bool* stop)
{
    // In the user's language, or the program's own where none is set (the C locale compares bytes only).
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::Chinese, QLocale::China) : QLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QCollatorSortKey, QString>> found;
    QDirIterator it(folder, supportedImages(), QDir::Files | QDir::NoDotAndDotDot);
    while (!(stop && *stop) && it.hasNext()) {
        const QString file = it.next();
        found.emplace_back(collator.sortKey(it.fileName()), file);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        const int byName = a.first.compare(b.first);
        return byName != 0 ? byName < 0 : a.second < b.second;
    });
    QStringList files;
    files.reserve(int(found.size()));
    for (const auto& f : found)
        files << f.second;
    return files;
}

QString calcFileSize(qint64 bytes)
{
    if (bytes < 100)
        return QStringLiteral("%1 B").arg(bytes);
    static const struct {
        qint64 limit;
        int shift;
        const char* unit;
    } steps[] = {
        { 102399LL, 10, "%1 K" },
        { 104857599LL, 20, "%1 M" },
        { 107374182399LL, 30, "%1 G" },
        { 109951162777599LL, 40, "%1 T" },
        { 112589990684262399LL, 50, "%1 P" },
    };
    for (const auto& s : steps) {
        if (bytes <= s.limit) {
            const double value = double(bytes) / double(1LL << s.shift);
            return QString::fromLatin1(s.unit).arg(value, 3, 'g', 3, QLatin1Char(' '));
        }
    }
    return QString();
}

QString calcImageSize(int width, int height)
{
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

bool copyToClipboard(const QString& file, bool copy)
{
    return copyToClipboard(QStringList { file }, copy);
}

bool copyToClipboard(const QStringList& files, bool copy)
{
    // The clipboard needs a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QList<QUrl> urls;
    QByteArray gnome = copy ? "copy" : "cut";
    for (const QString& f : files) {
        const QUrl url = QUrl::fromLocalFile(QFileInfo(f).absoluteFilePath());
        urls << url;
        gnome += '\n' + url.toEncoded();
    }
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    mime->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    mime->setData(QStringLiteral("application/x-kde-cutselection"), copy ? "0" : "1");
    mime->setText(files.join('\n'));
    QGuiApplication::clipboard()->setMimeData(mime);
    return true;
}

namespace {

bool openFolder(const QString& folder)
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), { folder });
}

} // namespace

bool explorerFilePos(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return false;
    const bool isDir = fi.isDir();
    const QString folder = isDir ? fi.absoluteFilePath() : fi.absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return openFolder(folder);
    QDBusMessage msg = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        isDir ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
    msg << QStringList { QUrl::fromLocalFile(fi.absoluteFilePath()).toString() } << QString();
    // Asynchronous: a file manager that has to start first must not hold up the caller.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* w) {
        if (w->isError())
            openFolder(folder);
        w->deleteLater();
    });
    return true;
}

namespace {

// A descriptor, closed when it goes.
class Handle {
public:
    explicit Handle(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes it now; 0, or the error the close reported (a network file system tells a failed write only then).
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0 ? 0 : errno;
    }
    // Hands the descriptor over.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// A folder of a trash, never reached through a link.
const int kTrashFolder = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The information files of one name take numbered names up to this.
const int kMaxNumber = 100000;

const QString kNoTrash = QStringLiteral("所在的磁盘没有回收站");
const QString kTrashUnusable = QStringLiteral("回收站的文件夹无法使用");
const QString kNameTooLong = QStringLiteral("文件名太长，回收站记不下");

QMutex& hookMutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<void(const QString&, const QString&)>& movedHook()
{
    static std::function<void(const QString&, const QString&)> hook;
    return hook;
}

void reachMoved(const QString& path, const QString& trashed)
{
    std::function<void(const QString&, const QString&)> hook;
    {
        QMutexLocker lock(&hookMutex());
        hook = movedHook();
    }
    if (hook)
        hook(path, trashed);
}

// The folder name in at, made (0700) when missing and opened without following a link; -1 when no folder can be
// had there, or, with owned, when it is not the user's own. made tells whether this call made it.
int trashFolder(int at, const QByteArray& name, bool owned, bool* made = nullptr)
{
    const bool created = ::mkdirat(at, name.constData(), 0700) == 0;
    if (made)
        *made = created;
    Handle folder(::openat(at, name.constData(), kTrashFolder));
    struct stat st { };
    if (!folder.valid() || ::fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode)
        || (owned && st.st_uid != ::geteuid()))
        return -1;
    return folder.release();
}

// The desktop's library keeps no trash on the system's own mounts (tmpfs, /proc, the root file system and the
// like), nor on one whose options say so.
bool volumeHasTrash(const QByteArray& top)
{
    GUnixMountEntry* mount = g_unix_mount_at(top.constData(), nullptr);
    if (!mount)
        return false;
    bool has = !g_unix_mount_is_system_internal(mount);
    if (has) {
        const char* options = g_unix_mount_get_options(mount);
        GUnixMountPoint* point = nullptr;
        if (!options) {
            point = g_unix_mount_point_at(g_unix_mount_get_mount_path(mount), nullptr);
            options = point ? g_unix_mount_point_get_options(point) : nullptr;
        }
        has = !options || !std::strstr(options, "x-gvfs-notrash");
        if (point)
            g_unix_mount_point_free(point);
    }
    g_unix_mount_free(mount);
    return has;
}

// The trash the desktop's library would use for a file of folder, opened.
struct TrashFolder {
    Handle dir;
    QByteArray path;
    QByteArray top; // the volume's top, which a relative Path starts from; empty for the home trash
};

// The home trash for a file on the home folder's disk (the folder itself for a folder, else the folder it is in);
// else, at the top of its volume, TOP/.Trash/UID where TOP/.Trash is a folder with the sticky bit and UID the user's
// own folder, or else TOP/.Trash-UID as the user's own folder.
bool openTrash(const QByteArray& folder, dev_t device, dev_t folderDevice, TrashFolder& trash, QString& why)
{
    struct stat home { };
    if (::stat(g_get_home_dir(), &home) != 0) {
        why = platform::errorText(errno);
        return false;
    }
    if (home.st_dev == device) {
        const QByteArray data(g_get_user_data_dir());
        Handle dataDir(g_mkdir_with_parents(data.constData(), 0700) == 0
                ? ::open(data.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                : -1);
        trash.dir.reset(dataDir.valid() ? trashFolder(dataDir.get(), "Trash", false) : -1);
        trash.path = data + "/Trash";
        why = kTrashUnusable;
        return trash.dir.valid();
    }
    char* real = ::realpath(folder.constData(), nullptr);
    if (!real) {
        why = platform::errorText(errno);
        return false;
    }
    QByteArray top(real);
    ::free(real);
    // The highest folder above it on the same device.
    while (top != "/") {
        const int slash = top.lastIndexOf('/');
        const QByteArray up = slash > 0 ? top.left(slash) : QByteArray("/");
        struct stat st { };
        if (::stat(up.constData(), &st) != 0 || st.st_dev != folderDevice)
            break;
        top = up;
    }
    why = kNoTrash;
    Handle topDir(volumeHasTrash(top) ? ::open(top.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1);
    struct stat topSt { };
    if (!topDir.valid() || ::fstat(topDir.get(), &topSt) != 0 || topSt.st_dev != folderDevice)
        return false;
    trash.top = top;
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(qulonglong(::geteuid()));
    Handle shared(::openat(topDir.get(), ".Trash", kTrashFolder));
    struct stat sharedSt { };
    if (shared.valid() && ::fstat(shared.get(), &sharedSt) == 0 && S_ISDIR(sharedSt.st_mode)
        && (sharedSt.st_mode & S_ISVTX)) {
        trash.dir.reset(trashFolder(shared.get(), uid, true));
        trash.path = base + "/.Trash/" + uid;
        if (trash.dir.valid())
            return true;
    }
    const QByteArray own = ".Trash-" + uid;
    bool made = false;
    trash.dir.reset(trashFolder(topDir.get(), own, true, &made));
    trash.path = base + '/' + own;
    // One made where it cannot be the user's own (a FAT volume mounted for another user) goes again.
    if (!trash.dir.valid() && made)
        ::unlinkat(topDir.get(), own.constData(), AT_REMOVEDIR);
    why = kTrashUnusable;
    return trash.dir.valid();
}

// The name the file takes in the trash when the ones before are taken: "a.b.jpg", "a.2.b.jpg", "a.3.b.jpg", ...
QByteArray numberedName(const QByteArray& name, int i)
{
    if (i == 1)
        return name;
    const QByteArray n = QByteArray::number(i);
    const int dot = name.indexOf('.');
    return dot < 0 ? name + '.' + n : name.left(dot) + '.' + n + name.mid(dot);
}

} // namespace

void setTrashMovedHook(std::function<void(const QString&, const QString&)> hook)
{
    QMutexLocker lock(&hookMutex());
    movedHook() = std::move(hook);
}

TrashResult moveToTrash(const QString& path)
{
    TrashResult result;
    const QByteArray local
        = path.isEmpty() ? QByteArray() : QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const int slash = local.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? local.left(slash) : QByteArray("/");
    const QByteArray name = local.mid(slash + 1);
    // The folder as the path names it (links on the way followed); the file itself, a link or not, is what goes.
    Handle parent(name.isEmpty() ? -1 : ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st { };
    struct stat folderSt { };
    if (!parent.valid() || ::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
        || ::fstat(parent.get(), &folderSt) != 0) {
        result.why = platform::errorText(name.isEmpty() ? ENOENT : errno);
        return result;
    }
    TrashFolder trash;
    QString why;
    Handle info, files;
    if (openTrash(folder, S_ISDIR(st.st_mode) ? st.st_dev : folderSt.st_dev, folderSt.st_dev, trash, why)) {
        info.reset(trashFolder(trash.dir.get(), "info", false));
        files.reset(trashFolder(trash.dir.get(), "files", false));
    }
    if (!info.valid() || !files.valid()) {
        result.why = why.isEmpty() ? kTrashUnusable : why;
        qWarning("Not trashed (%s): %s", qUtf8Printable(result.why), local.constData());
        return result;
    }
    // The path as given for the home trash; else from the volume's top, the folder's links resolved.
    QByteArray original = local;
    if (!trash.top.isEmpty()) {
        char* real = ::realpath(folder.constData(), nullptr);
        const QByteArray inside = real ? QByteArray(real) + '/' + name : QByteArray();
        ::free(real);
        const QByteArray base = trash.top == "/" ? QByteArray() : trash.top;
        if (inside.startsWith(base + '/'))
            original = inside.mid(base.size() + 1);
    }
    gchar* escaped = g_uri_escape_string(original.constData(), "/", FALSE);
    const QByteArray content = "[Trash Info]\nPath=" + QByteArray(escaped) + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() + '\n';
    g_free(escaped);

    for (int i = 1; i <= kMaxNumber; ++i) {
        const QByteArray trashName = numberedName(name, i);
        const QByteArray infoName = trashName + ".trashinfo";
        Handle written(
            ::openat(info.get(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!written.valid() && errno == EEXIST)
            continue;
        if (!written.valid()) {
            result.why = errno == ENAMETOOLONG ? kNameTooLong : platform::errorText(errno);
            qWarning("Not trashed (%s): %s", qUtf8Printable(result.why), local.constData());
            return result;
        }
        // Written whole, or not at all: a disk without room refuses it here (local file systems reserve the blocks as
        // they take the bytes; a network one tells at the close). It is not synced before the move, as the desktop's
        // own trash does not sync it: a sync for every photo would make deleting many photos several times slower.
        struct stat infoSt { };
        int err = platform::writeAll(written.get(), content.constData(), content.size()) ? 0 : errno;
        if (err == 0 && ::fstat(written.get(), &infoSt) != 0)
            err = errno;
        const int closed = written.close();
        if (err == 0)
            err = closed;
        const int moved = err == 0 ? platform::renameNoReplaceAt(parent.get(), name, files.get(), trashName) : 0;
        if (err != 0 || moved != 0)
            ::unlinkat(info.get(), infoName.constData(), 0);
        // Another file has the name in the trash (one left there without information): the next name.
        if (moved == EEXIST)
            continue;
        if (err != 0 || moved != 0) {
            result.why = moved == EXDEV ? QStringLiteral("回收站与文件不在同一个磁盘上")
                                        : platform::errorText(err != 0 ? err : moved);
            qWarning("Not trashed (%s): %s", qUtf8Printable(result.why), local.constData());
            return result;
        }
        const QString trashed = QFile::decodeName(trash.path + "/files/" + trashName);
        reachMoved(path, trashed);
        struct stat now { };
        if (::fstatat(info.get(), infoName.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == infoSt.st_dev
            && now.st_ino == infoSt.st_ino) {
            result.outcome = TrashResult::Trashed;
            result.where = trashed;
            return result;
        }
        // Its information went in that instant (the trash emptied by another program): back under its own name.
        const int back = platform::renameNoReplaceAt(files.get(), trashName, parent.get(), name);
        // Gone from the trash too (emptied with it), it is not there to name.
        if (back == 0 || ::fstatat(files.get(), trashName.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
            result.why = QStringLiteral("回收站的信息文件在移入时被删除");
            qWarning("Not trashed, its information went in the instant of the move: %s", local.constData());
            return result;
        }
        result.outcome = TrashResult::Stranded;
        result.where = trashed;
        qWarning("In the trash without its information, it could not be put back (%s): %s, from %s",
            qUtf8Printable(platform::errorText(back)), qUtf8Printable(trashed), local.constData());
        return result;
    }
    result.why = QStringLiteral("回收站中同名的文件太多");
    return result;
}

qint64 writeFile(QString file, QByteArray data)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return -1;
    const qint64 n = f.write(data);
    f.close();
    return n == data.size() && f.error() == QFileDevice::NoError ? n : -1;
}

bool isValidFileName(const QString& name)
{
    return !name.trimmed().isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool pathTaken(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

namespace {

// The folder (or what a link names) can be opened and read; with holding, it also holds an entry.
bool folderAnswers(const QByteArray& folder, bool holding)
{
    struct stat st { };
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool any = false;
    errno = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            any = true;
            break;
        }
    }
    const bool read = any || errno == 0;
    ::closedir(dir);
    return read && (any || !holding);
}

} // namespace

PathPresence pathPresence(const QString& path, GoneProof proof)
{
    if (path.isEmpty())
        return PathPresence::Unknown;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QByteArray name = QFile::encodeName(clean);
    struct stat st { };
    if (::lstat(name.constData(), &st) == 0)
        return ::stat(name.constData(), &st) == 0 ? PathPresence::Present : PathPresence::Unknown;
    // Anything but "no such entry" (an I/O error, a share not connected, a time-out) tells nothing.
    if (errno != ENOENT)
        return PathPresence::Unknown;
    // The nearest folder above that exists: the folders missing between it and the name went too. Empty, it may
    // be the mount point of a volume that is away; only for what is shown does the name's own folder count then
    // (its last photo deleted).
    const QString own = QFileInfo(clean).absolutePath();
    QString folder = clean;
    do {
        folder = QFileInfo(folder).absolutePath();
        if (::lstat(QFile::encodeName(folder).constData(), &st) == 0)
            break;
        if (errno != ENOENT)
            return PathPresence::Unknown;
    } while (folder != QLatin1String("/"));
    const bool holding = proof == GoneProof::Delete || folder != own;
    if (!folderAnswers(QFile::encodeName(folder), holding) || platform::onUnmountedVolume(clean))
        return PathPresence::Unknown;
    // Looked at again now that the folder is known to answer.
    if (::lstat(name.constData(), &st) == 0)
        return PathPresence::Present;
    return errno == ENOENT ? PathPresence::Gone : PathPresence::Unknown;
}

bool isFileGone(const QString& path, GoneProof proof)
{
    return pathPresence(path, proof) == PathPresence::Gone;
}

QString profileFile(const QString& name)
{
    const QString dir = pathJoin(platform::programDir(), QStringLiteral("profile"));
    QDir().mkpath(dir);
    return pathJoin(dir, name);
}

bool readJsonObject(const QString& path, QJsonObject& obj)
{
    // A FIFO or device under the name counts as no file, so start-up never waits on it.
    QFile file;
    if (!platform::openRegularFile(file, path))
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    obj = doc.object();
    return true;
}

bool writeJsonObject(const QString& path, const QJsonObject& obj)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A write the disk refuses may show only when the buffer is flushed, which commit() does not check;
    // uncommitted, the temporary goes and the old file stays.
    const QByteArray json = QJsonDocument(obj).toJson(QJsonDocument::Indented);
    if (file.write(json) != json.size() || !file.flush())
        return false;
    return file.commit();
}

void setCurrentText(QComboBox& combo, const QString& text)
{
    if (combo.isEditable())
        combo.setEditText(text);
    else
        combo.setCurrentIndex(combo.findData(text, Qt::DisplayRole, Qt::MatchCaseSensitive));
}

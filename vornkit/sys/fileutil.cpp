#include "sys/fileutil.h"

#include "sys/platform.h"

// GLib's headers use "signals" as a name; Qt defines it as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QClipboard>
#include <QCollator>
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <dirent.h>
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

struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};

// The folders a trash of GIO's may sit in for a file of that folder: the home trash, and the two at the top of the
// folder's file system (the highest folder above it on the same device), with that top.
struct TrashPlace {
    QByteArray trash;
    QByteArray top; // what a relative Path starts from; empty for the home trash
};

QList<TrashPlace> trashPlaces(const QByteArray& folder)
{
    QList<TrashPlace> places { { QByteArray(g_get_user_data_dir()) + "/Trash", QByteArray() } };
    char* real = ::realpath(folder.constData(), nullptr);
    if (!real)
        return places;
    QByteArray top(real);
    ::free(real);
    struct stat st { };
    if (::stat(top.constData(), &st) != 0)
        return places;
    while (top != "/") {
        const int slash = top.lastIndexOf('/');
        const QByteArray up = slash > 0 ? top.left(slash) : QByteArray("/");
        struct stat upSt { };
        if (::stat(up.constData(), &upSt) != 0 || upSt.st_dev != st.st_dev)
            break;
        top = up;
    }
    const QByteArray uid = QByteArray::number(qulonglong(::geteuid()));
    const QByteArray base = top == "/" ? QByteArray() : top;
    places.append({ base + "/.Trash/" + uid, top });
    places.append({ base + "/.Trash-" + uid, top });
    return places;
}

enum class Info { Ours, Other, Incomplete };

// What the information file says: path (URL-escaped, relative to top when top is given) with a deletion date, another
// path, or too little to restore anything.
Info readInfo(const QByteArray& infoFile, const QByteArray& path, const QByteArray& top)
{
    QFile file(QFile::decodeName(infoFile));
    if (!file.open(QIODevice::ReadOnly))
        return Info::Incomplete;
    QByteArray original, date;
    for (const QByteArray& line : file.read(64 * 1024).split('\n')) {
        if (line.startsWith("Path="))
            original = QByteArray::fromPercentEncoding(line.mid(5));
        else if (line.startsWith("DeletionDate="))
            date = line.mid(13);
    }
    if (original.isEmpty() || date.isEmpty())
        return Info::Incomplete;
    if (!original.startsWith('/'))
        original = (top == "/" ? QByteArray() : top) + '/' + original;
    return original == path ? Info::Ours : Info::Other;
}

// GIO reserves the information file before the move, but does not check that the information got into it: on a
// full volume the file lands in the trash beside an empty information file, and no trash can give it back. So the
// file is looked for (by its inode, among the names GIO makes from its own) and, when its information is not
// complete, put back.
bool trashedWhole(const QByteArray& path, const struct stat& before)
{
    const int slash = path.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? path.left(slash) : QByteArray("/");
    const QByteArray base = path.mid(slash + 1);
    // GIO takes the first of "a.b.jpg", "a.2.b.jpg", "a.3.b.jpg", ... whose information file it can make: the
    // names before it are taken, so the search ends at the first name free of both. The trash is never listed.
    const int dot = base.indexOf('.');
    const auto nameFor = [&](int i) {
        if (i == 1)
            return base;
        const QByteArray n = QByteArray::number(i);
        return dot < 0 ? base + '.' + n : base.left(dot) + '.' + n + base.mid(dot);
    };
    for (const TrashPlace& place : trashPlaces(folder)) {
        for (int i = 1; i < 100000; ++i) {
            const QByteArray name = nameFor(i);
            const QByteArray trashed = place.trash + "/files/" + name;
            const QByteArray info = place.trash + "/info/" + name + ".trashinfo";
            struct stat st { };
            if (::lstat(trashed.constData(), &st) != 0) {
                if (::access(info.constData(), F_OK) != 0)
                    break;
                continue;
            }
            if (st.st_dev != before.st_dev || st.st_ino != before.st_ino)
                continue;
            const Info said = readInfo(info, path, place.top);
            if (said == Info::Ours)
                return true;
            if (said == Info::Other) // another name of the same file, trashed before
                continue;
            // Back under its own name, which the move just freed; the empty information goes.
            if (platform::renameNoReplace(trashed, path) == 0) {
                ::unlink(info.constData());
                qWarning("Not trashed, the trash could not take its information (full?): %s", path.constData());
            } else {
                qWarning("Trashed without its information, and it could not be put back: %s", trashed.constData());
            }
            return false;
        }
    }
    // Not found (a file system that gives the file a new inode as it moves): GIO's word stands.
    return true;
}

} // namespace

bool moveToTrash(QString path)
{
    if (path.isEmpty())
        return false;
    const QByteArray local = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    struct stat before { };
    if (::lstat(local.constData(), &before) != 0)
        return false;
    // The local file system's own GFile: no desktop modules are loaded for it.
    std::unique_ptr<GFile, GObjectUnref> file(g_vfs_get_file_for_path(g_vfs_get_local(), local.constData()));
    GError* error = nullptr;
    if (!g_file_trash(file.get(), nullptr, &error)) {
        // The callers tell the user in their own words.
        qWarning("Not trashed: %s", error ? error->message : local.constData());
        g_clear_error(&error);
        return false;
    }
    return trashedWhole(local, before);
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

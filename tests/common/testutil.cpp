/*
 * Test and bench helpers that set up and restore the environment around a test: scratch program,
 * home and mount folders, blocked trashes, held pool threads and file writes, lowered limits and a
 * lowered effective user. Most are scoped guards: the constructor records the old environment
 * variable, permission, limit or hook and installs its own, and the destructor puts the old one
 * back, so guards must be destroyed in reverse order of making when they touch the same thing.
 * Other helpers build images and hand-made file bytes (PNG, MNG, gzip, SVG, ICO/ICNS, GIF) for
 * decoder tests, read process status from /proc, and answer modal dialogs from a polling timer.
 */
#include "common/testutil.h"

#include "db/sqlitedb.h"
#include "sys/filereplacer.h"
#include "sys/fileutil.h"
#include "task/pooljob.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testutil {

ProgramDir::ProgramDir()
{
    // The set flag is kept apart from the value so the destructor can tell an unset variable,
    // which it unsets again, from one that held a value.
    m_hadOld = qEnvironmentVariableIsSet("VORN_PROGRAM_DIR");
    m_old = qgetenv("VORN_PROGRAM_DIR");
    qputenv("VORN_PROGRAM_DIR", QFile::encodeName(m_dir.path()));
}

ProgramDir::~ProgramDir()
{
    if (m_hadOld)
        qputenv("VORN_PROGRAM_DIR", m_old);
    else
        qunsetenv("VORN_PROGRAM_DIR");
}

QString ProgramDir::file(const QString& name) const
{
    return m_dir.filePath(name);
}

XdgHome::XdgHome()
{
    const QList<QPair<const char*, const char*>> vars = { { "HOME", "home" }, { "XDG_CONFIG_HOME", "config" },
        { "XDG_DATA_HOME", "data" }, { "XDG_CACHE_HOME", "cache" }, { "XDG_RUNTIME_DIR", "runtime" } };
    for (const auto& var : vars) {
        const QString dir = m_dir.filePath(var.second);
        QDir().mkpath(dir);
        // An unset variable is recorded as a null array; the destructor unsets exactly those and
        // restores every other value.
        m_old.append({ var.first, qEnvironmentVariableIsSet(var.first) ? qgetenv(var.first) : QByteArray() });
        qputenv(var.first, QFile::encodeName(dir));
    }
    // The runtime folder is made owner-only (rwx for the owner, nothing for others).
    QFile::setPermissions(m_dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Present from the start: a folder made later is noticed late by the desktop libraries' watches.
    QDir().mkpath(m_dir.filePath("data/applications"));
}

XdgHome::~XdgHome()
{
    for (const auto& var : qAsConst(m_old)) {
        if (var.second.isNull())
            qunsetenv(var.first.constData());
        else
            qputenv(var.first.constData(), var.second);
    }
}

PoolGate::PoolGate(QThreadPool* pool, int threads)
{
    // A count of zero or below means one job per thread the pool may run, which holds the whole
    // pool.
    const int n = threads > 0 ? threads : pool->maxThreadCount();
    for (int i = 0; i < n; ++i) {
        // Each job reports that it started, then blocks on the gate until open() releases it,
        // keeping its pool thread busy.
        m_jobs << runJob(pool, [this] {
            m_started.release();
            m_gate.acquire();
        });
    }
}

PoolGate::~PoolGate()
{
    open();
}

bool PoolGate::holding(int timeoutMs)
{
    // Succeeds only once every job has started; the permits are given back at once so a later call
    // can succeed again.
    if (!m_started.tryAcquire(m_jobs.size(), timeoutMs))
        return false;
    m_started.release(m_jobs.size());
    return true;
}

void PoolGate::open()
{
    m_gate.release(m_jobs.size());
    // After releasing every job, waits for each, so the pool's threads are free when open returns.
    for (QFuture<void>& job : m_jobs)
        job.waitForFinished();
    // Clearing the jobs makes a second open, as from the destructor, release nothing and wait on
    // nothing.
    m_jobs.clear();
}

struct WritesHeld::Gate {
    QSemaphore reached;
    QSemaphore go;
};

WritesHeld::WritesHeld()
    : m_gate(std::make_shared<Gate>())
{
    // The hook holds its own share of the gate, so a write still waiting after this object is gone
    // has a live gate to wait on.
    FileReplacer::setStageHook([gate = m_gate](FileReplacer::Stage stage, const QString&) {
        if (stage == FileReplacer::Stage::Read) {
            gate->reached.release();
            // A held write goes on when released, or by itself after 20 seconds.
            gate->go.tryAcquire(1, 20000);
        }
    });
}

WritesHeld::~WritesHeld()
{
    // The hook is cleared before the release, so no new write is held after the waiting ones are
    // let go.
    FileReplacer::setStageHook({});
    release();
}

bool WritesHeld::reached(int count, int timeoutMs)
{
    // Counts writes that reached the read stage; qWaitFor keeps the event loop running while it
    // waits.
    return QTest::qWaitFor([&] { return m_gate->reached.available() >= count; }, timeoutMs);
}

void WritesHeld::release()
{
    // 1000 permits let every held write go, and later ones pass without waiting as long as permits
    // remain.
    m_gate->go.release(1000);
}

qint64 smoothScaleMs(int globalThreads)
{
    QThreadPool* global = QThreadPool::globalInstance();
    const int threads = global->maxThreadCount();
    // The global pool's thread count is changed only for the timed scale and put back afterwards.
    global->setMaxThreadCount(globalThreads);
    const QImage image(3000, 2000, QImage::Format_RGB32);
    QElapsedTimer scaling;
    scaling.start();
    const QImage scaled = image.scaled(1500, 1000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const qint64 ms = scaling.elapsed();
    global->setMaxThreadCount(threads);
    // A result of the wrong width gives -1 instead of a time.
    return scaled.width() == 1500 ? ms : -1;
}

TempDir::TempDir() = default;

TempDir::TempDir(const QString& parent)
    : m_dir(QDir(parent).filePath(QStringLiteral("vorntest-XXXXXX")))
{
}

bool sameFileSystem(const QString& a, const QString& b)
{
    struct stat sa {
    }, sb {};
    // False when either path cannot be stat'ed; otherwise equal device numbers mean the same
    // filesystem.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev;
}

SmallFileSystem::SmallFileSystem(qint64 bytes, const QString& parent, Kind kind)
    : m_dir(QDir(parent.isEmpty() ? QDir::tempPath() : parent).filePath(QStringLiteral("vorntest-XXXXXX")))
{
    // Without a scratch folder nothing is mounted and m_mounted stays false.
    if (!m_dir.isValid())
        return;
    if (kind == Tmpfs) {
        // For example, 1048576 bytes gives the mount option "size=1048576".
        const QByteArray options = "size=" + QByteArray::number(bytes);
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData())
            == 0;
        return;
    }
    // No blocks kept for root, so root fills it as any user would.
    const QString image = m_image.filePath(QStringLiteral("ext4.img"));
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.ext4"), { "/usr/sbin", "/sbin" });
    QFile file(image);
    // Any failing step leaves m_mounted false, which the destructor and unmount check before
    // unmounting.
    if (!m_image.isValid() || mkfs.isEmpty() || !file.open(QIODevice::WriteOnly) || !file.resize(bytes))
        return;
    file.close();
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(mkfs, { "-q", "-F", "-m", "0", image });
    if (!run.waitForFinished(30000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return;
    // The loop device goes with the unmount (mount sets it to clear itself).
    run.start(QStringLiteral("mount"), { "-o", "loop,nosuid,nodev", image, m_dir.path() });
    m_mounted = run.waitForFinished(30000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    if (m_mounted && ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH) != 0)
        qWarning("could not unmount %s", qUtf8Printable(m_dir.path()));
}

bool SmallFileSystem::unmount()
{
    // A file a pool thread is just closing keeps it busy for a moment on a loaded machine.
    const QDeadlineTimer deadline(5000);
    // Retries every 50 ms while the mount is busy, up to five seconds; any other error stops at
    // once.
    while (m_mounted) {
        if (::umount(QFile::encodeName(m_dir.path()).constData()) == 0)
            m_mounted = false;
        else if (errno != EBUSY || deadline.hasExpired())
            break;
        else
            QThread::msleep(50);
    }
    return !m_mounted;
}

bool SmallFileSystem::fill(const QString& name)
{
    QFile file(m_dir.filePath(name));
    // Unbuffered, so each write's result reflects the space left on the filesystem at that moment.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(64 * 1024, 'x');
    // Smaller writes take the last blocks.
    for (int size = block.size(); size > 0; size /= 2) {
        // Each size is written until a write falls short, then halved: 65536, 32768, and so on
        // down to 1 byte.
        while (file.write(block.constData(), size) == size) { }
    }
    // Returns true once the file opened, however little was written.
    return true;
}

ReadOnlyView::ReadOnlyView(const QString& folder)
{
    const QByteArray target = QFile::encodeName(m_dir.path());
    if (!m_dir.isValid()
        || ::mount(QFile::encodeName(folder).constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0)
        return;
    // A bind mount starts writable; the read-only flag takes effect only through this second
    // remount.
    m_mounted = true;
    if (::mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        ::umount2(target.constData(), MNT_DETACH);
        // If the remount fails the bind is detached, so no writable view is left behind.
        m_mounted = false;
    }
}

ReadOnlyView::~ReadOnlyView()
{
    if (m_mounted && ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH) != 0)
        qWarning("could not unmount %s", qUtf8Printable(m_dir.path()));
}

HomeTrashBlocked::HomeTrashBlocked()
    : m_info(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/info"))
{
    // Makes Trash/files and its parent under the data folder, so only the info part is blocked.
    if (!QDir().mkpath(QFileInfo(m_info).path() + QStringLiteral("/files")))
        return;
    const QString aside = m_info + QStringLiteral(".vorntest-aside");
    // An existing info folder is moved aside first, to be put back by the destructor.
    m_setAside = QFileInfo(m_info).isDir() && QFile::rename(m_info, aside);
    // A plain file where the info folder should be leaves no folder there for trash info records.
    m_ok = writeBytes(m_info, "no folder");
}

HomeTrashBlocked::~HomeTrashBlocked()
{
    QFile::remove(m_info);
    if (m_setAside && !QFile::rename(m_info + QStringLiteral(".vorntest-aside"), m_info))
        qWarning("could not put back %s", qUtf8Printable(m_info));
}

TrashRace::TrashRace(bool takeName)
    : m_where(std::make_shared<QString>())
{
    setTrashMovedHook([where = m_where, takeName](const QString& path, const QString& trashed) {
        *where = trashed;
        // Deletes the trash info record of the moved file, for example Trash/files/a.jpg gives
        // Trash/info/a.jpg.trashinfo.
        QFile::remove(QString(trashed).replace(QStringLiteral("/files/"), QStringLiteral("/info/"))
            + QStringLiteral(".trashinfo"));
        // With takeName, a new file appears at the original path right after the move.
        if (takeName)
            writeBytes(path, "another program's");
    });
}

TrashRace::~TrashRace()
{
    setTrashMovedHook({});
}

ListedMountPoints::ListedMountPoints(const QStringList& folders)
{
    QByteArray table;
    for (const QString& folder : folders) {
        QByteArray point = QFile::encodeName(folder);
        // Backslash is escaped first so the escapes added for space and tab are not escaped again;
        // "/mnt/my disk" becomes "/mnt/my\040disk".
        point.replace('\\', "\\134").replace(' ', "\\040").replace('\t', "\\011");
        table += "/dev/vorn-test " + point + " auto noauto 0 0\n";
    }
    const QString file = m_dir.filePath(QStringLiteral("fstab"));
    if (!writeBytes(file, table))
        qWarning("could not write %s", qUtf8Printable(file));
    m_hadOld = qEnvironmentVariableIsSet("VORN_FSTAB");
    m_old = qgetenv("VORN_FSTAB");
    qputenv("VORN_FSTAB", QFile::encodeName(file));
}

ListedMountPoints::~ListedMountPoints()
{
    if (m_hadOld)
        qputenv("VORN_FSTAB", m_old);
    else
        qunsetenv("VORN_FSTAB");
}

VolumePlaces::VolumePlaces(const QString& media, const QString& runMedia, const QString& mnt)
    : m_old(qgetenv("VORN_VOLUME_PLACES"))
    , m_hadOld(qEnvironmentVariableIsSet("VORN_VOLUME_PLACES"))
{
    // The three places are joined with colons in the order media, runMedia, mnt.
    qputenv("VORN_VOLUME_PLACES", QFile::encodeName(QStringList { media, runMedia, mnt }.join(QLatin1Char(':'))));
}

VolumePlaces::~VolumePlaces()
{
    if (m_hadOld)
        qputenv("VORN_VOLUME_PLACES", m_old);
    else
        qunsetenv("VORN_VOLUME_PLACES");
}

QString TempDir::file(const QString& name) const
{
    return m_dir.filePath(name);
}

QImage solidImage(int w, int h, const QColor& color)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    return img;
}

QImage quarterImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    // The right and bottom parts take w - w / 2 and h - h / 2, so odd sizes leave no gap: for w =
    // 5 the halves are 2 and 3 pixels.
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return img;
}

QImage photoLikeImage(int w, int h, int seed)
{
    // The same seed always gives the same image.
    QRandomGenerator rng(quint32(seed) * 2654435761u + 99u);
    QImage field(16, 12, QImage::Format_RGB32);
    for (int y = 0; y < field.height(); ++y) {
        for (int x = 0; x < field.width(); ++x)
            field.setPixel(x, y, qRgb(rng.bounded(256), rng.bounded(256), rng.bounded(256)));
    }
    // A 16 x 12 field of random colours scaled up smoothly gives soft gradients across the whole
    // image.
    QImage img = field.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 20; ++i) {
        p.setBrush(QColor(rng.bounded(256), rng.bounded(256), rng.bounded(256), 200));
        QPolygon poly;
        for (int k = 0; k < 5; ++k)
            poly << QPoint(rng.bounded(w), rng.bounded(h));
        p.drawPolygon(poly);
    }
    p.end();
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Noise from -8 to +8 per pixel, clamped into 0 to 255.
            const int n = int(rng.bounded(17)) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    return img;
}

QString makeLargeGreyJpeg(const QString& dir, const QString& name, int w, int h)
{
    QImage grey(w, h, QImage::Format_Grayscale8);
    // An image that cannot be allocated gives a null image and an empty path.
    if (grey.isNull())
        return QString();
    for (int y = 0; y < h; ++y) {
        uchar* line = grey.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int band = (x * 7 / w + y * 5 / h) % 4;
            const bool block = (x / (w / 9 + 1) + y / (h / 6 + 1)) % 3 == 0;
            // The largest value is 40 + 3 * 40 + 50 + 30 = 240, so every pixel fits in a byte.
            line[x] = uchar(40 + band * 40 + (block ? 50 : 0) + (x * 31 / w));
        }
    }
    const QString path = QDir(dir).filePath(name);
    return grey.save(path, "JPG", 85) ? path : QString();
}

namespace {

quint32 crc32Of(const char* data, int len)
{
    // The CRC-32 used in PNG chunks and gzip trailers, computed one bit at a time.
    quint32 c = 0xFFFFFFFFu;
    for (int i = 0; i < len; ++i) {
        c ^= quint8(data[i]);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

} // namespace

namespace {

// v as n bytes, the most significant first (big-endian) or last.
QByteArray bigEndian(quint32 v, int n = 4)
{
    // With n = 2 only the low 16 bits are kept: bigEndian(0x0102, 2) gives the bytes 01 02.
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char((v >> (8 * (n - 1 - i))) & 0xFF);
    return b;
}

QByteArray littleEndian(quint32 v, int n = 4)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// A PNG-style chunk: length, type, data and the CRC of type and data.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray body = type + data;
    // The CRC covers the type and data but not the length in front of them.
    return bigEndian(quint32(data.size())) + body + bigEndian(crc32Of(body.constData(), body.size()));
}

} // namespace

QByteArray pngDeclaring(quint32 w, quint32 h, int bitDepth, int colorType)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    solidImage(4, 4, Qt::blue).save(&buf, "PNG");
    // A PNG's IHDR starts after 8 signature bytes, a 4-byte length and a 4-byte type, so width and
    // height sit at offsets 16 and 20.
    png.replace(16, 8, bigEndian(w) + bigEndian(h));
    png[24] = char(bitDepth);
    png[25] = char(colorType);
    // The chunk's CRC, over its type and 13 data bytes (17 bytes from offset 12), is redone so the
    // edited header still passes a CRC check.
    png.replace(29, 4, bigEndian(crc32Of(png.constData() + 12, 17)));
    return png;
}

QByteArray mngDeclaring(quint32 w, quint32 h, const QSize& image)
{
    QByteArray mhdr;
    // Width and height, then five zero fields.
    for (const quint32 v : { w, h, 0u, 0u, 0u, 0u, 0u })
        mhdr += bigEndian(v);
    // One grey 8-bit image, a mid grey.
    const QByteArray ihdr = bigEndian(quint32(image.width())) + bigEndian(quint32(image.height()))
        + QByteArray("\x08\x00\x00\x00\x00", 5);
    QByteArray rows;
    for (int y = 0; y < image.height(); ++y)
        rows += '\0' + QByteArray(image.width(), '\x80');
    const QByteArray zlib = qCompress(rows, 9).mid(4); // a zlib stream, less Qt's length before it
    return QByteArray("\x8aMNG\r\n\x1a\n", 8) + pngChunk("MHDR", mhdr) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zlib)
        + pngChunk("IEND", {}) + pngChunk("MEND", {});
}

QByteArray gzipped(const QByteArray& data)
{
    // Qt's length, the zlib header and its checksum around the deflated stream.
    const QByteArray deflated = qCompress(data, 9).mid(6).chopped(4);
    // A fixed ten-byte gzip header, the raw deflate data, then the CRC-32 and the length of the
    // uncompressed data, both little-endian.
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + deflated
        + littleEndian(crc32Of(data.constData(), data.size())) + littleEndian(quint32(data.size()));
}

QByteArray svgNaming(const QString& href, int side)
{
    // The href is HTML-escaped so a quote in it cannot end the attribute; side sets the canvas,
    // rectangle and image sizes alike.
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                          "width='%1' height='%1'><rect width='%1' height='%1' fill='#0000ff'/>"
                          "<image x='0' y='0' width='%1' height='%1' xlink:href='%2'/></svg>")
        .arg(side)
        .arg(href.toHtmlEscaped())
        .toUtf8();
}

QByteArray iconsHolding(const char* format, const QList<QByteArray>& pngs)
{
    QByteArray out;
    // Any format other than "ico" gives an icns container.
    if (qstrcmp(format, "ico") == 0) {
        out = littleEndian(0, 2) + littleEndian(1, 2) + littleEndian(quint32(pngs.size()), 2);
        // The first image's data starts after the 6-byte header and one 16-byte entry per image.
        quint32 at = quint32(6 + 16 * pngs.size());
        for (const QByteArray& png : pngs) {
            out += QByteArray("\x10\x10\x00\x00", 4) + littleEndian(1, 2) + littleEndian(32, 2)
                + littleEndian(quint32(png.size())) + littleEndian(at);
            at += quint32(png.size());
        }
        for (const QByteArray& png : pngs)
            out += png;
        return out;
    }
    for (const QByteArray& png : pngs)
        out += QByteArray("ic07") + bigEndian(quint32(png.size() + 8)) + png;
    // The whole icns length counts its own 8-byte header as well.
    return "icns" + bigEndian(quint32(out.size() + 8)) + out;
}

QByteArray gifCanvas(int w, int h, int frames)
{
    QByteArray gif
        = "GIF89a" + littleEndian(quint32(w), 2) + littleEndian(quint32(h), 2) + QByteArray("\x80\x00\x00", 3);
    gif += QByteArray("\xff\x00\x00\x00\x00\xff", 6); // two colours
    gif += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int i = 0; i < frames; ++i) {
        gif += QByteArray("\x21\xf9\x04\x00\x02\x00\x00\x00", 8); // 20 ms
        // Each frame is one pixel placed at (i * 7 % w, i * 13 % h); on a 10 x 10 canvas frame 3
        // lands at (1, 9). w and h must be above zero, as they divide here.
        gif += '\x2c' + littleEndian(quint32((i * 7) % w), 2) + littleEndian(quint32((i * 13) % h), 2)
            + littleEndian(1, 2) + littleEndian(1, 2) + '\x00';
        gif += QByteArray("\x02\x02\x44\x01\x00", 5); // one pixel
    }
    return gif + '\x3b';
}

QString makeImage(const QString& dir, const QString& name, int w, int h, const QColor& color, const char* format)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, color);
    g.setColorAt(1, color.darker(200));
    // Only the lower half gets the gradient, from the colour to a darker shade of it.
    p.fillRect(0, h / 2, w, h - h / 2, g);
    p.end();
    const QString path = QDir(dir).filePath(name);
    // A failed save gives an empty path.
    if (!img.save(path, format))
        return QString();
    return path;
}

QImage lineImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    return img;
}

QPair<double, double> greyMeanAndSpread(const QImage& image, const QRect& rect)
{
    // The rectangle is clipped to the image; nothing left gives {0, 0}.
    const QRect r = rect.intersected(image.rect());
    if (r.isEmpty())
        return { 0, 0 };
    double sum = 0, squares = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const double g = qGray(image.pixel(x, y));
            sum += g;
            squares += g * g;
        }
    }
    const double n = double(r.width()) * r.height();
    const double mean = sum / n;
    // The spread is the square root of the mean of squares less the square of the mean, kept at
    // least zero against rounding; pixels 0 and 255 give mean 127.5 and spread 127.5.
    return { mean, std::sqrt(std::max(0.0, squares / n - mean * mean)) };
}

void useTimeZone(const char* zone)
{
    qputenv("TZ", zone);
    // tzset makes the C library take up the new TZ at once.
    tzset();
}

QString programPath(const QString& name)
{
    // VORN_BIN_DIR, when set, takes the place of the folder compiled in.
    const QString dir = qEnvironmentVariable("VORN_BIN_DIR", QStringLiteral(VORN_TEST_BUILT_BIN_DIR));
    return dir + QLatin1Char('/') + name;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // True only when every byte was written.
    return f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // A file that cannot be opened reads as empty, the same as an empty file.
    return f.readAll();
}

QStringList queryRows(SqliteDb& db, const QString& sql)
{
    QStringList rows;
    QSqlQuery q(db.db());
    // A failing statement gives the single row "!error", which no real row can be unless a column
    // holds it.
    if (!q.exec(sql))
        return { "!error" };
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << q.value(i).toString();
        // The columns of a row are joined with '|'.
        rows << cols.join('|');
    }
    return rows;
}

QStringList schemaNames(SqliteDb& db, const char* type)
{
    // Leaves out SQLite's own sqlite_ objects and sorts by name.
    return queryRows(db,
        QString("SELECT name FROM sqlite_master WHERE type='%1' AND name NOT LIKE 'sqlite_%' ORDER BY name").arg(type));
}

bool waitForSignal(QSignalSpy& spy, int count, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // Signals caught before the call count too; waits in 50 ms steps until the count is reached or
    // the time is up.
    while (spy.count() < count) {
        if (t.elapsed() > timeoutMs)
            return false;
        spy.wait(50);
    }
    return true;
}

std::shared_ptr<ModalCatch> onNextModal(std::function<void(QWidget*, ModalCatch&)> fn, int timeoutMs)
{
    auto caught = std::make_shared<ModalCatch>();
    std::weak_ptr<ModalCatch> weak = caught;
    // The modal already open at the call is remembered so that only a newer one is taken.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        const std::shared_ptr<ModalCatch> held = weak.lock();
        QWidget* modal = QApplication::activeModalWidget();
        const bool found = held && modal && modal != before && modal->isVisible();
        // The watch stops when a modal is found, when the caller has dropped the returned catch,
        // or at the time limit.
        if (found || !held || clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
        if (found) {
            // ran is set before fn runs, so a caller sees it even if fn opens another dialog.
            held->ran = true;
            fn(modal, *held);
        }
    });
    timer->start(10);
    return caught;
}

std::shared_ptr<ModalCatch> answerMessageBox(int timeoutMs)
{
    return onNextModal(
        [](QWidget* w, ModalCatch& caught) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // A modal that is not a message box still counts as caught, but nothing is clicked.
            if (!box)
                return;
            caught.text = box->text();
            if (!box->buttons().isEmpty())
                box->buttons().first()->click();
        },
        timeoutMs);
}

void onNextModal(std::function<void(QWidget*)> fn, int timeoutMs)
{
    // The watch lives until it fires or times out: the timer's handler holds it.
    auto keep = std::make_shared<std::shared_ptr<ModalCatch>>();
    *keep = onNextModal(
        [fn, keep](QWidget* w, ModalCatch&) {
            fn(w);
            // Dropping the catch after fn ends the watch's hold on it.
            keep->reset();
        },
        timeoutMs);
}

void answerNextBox(const QString& button, QString* text)
{
    onNextModal([button, text](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (text)
                *text = box->text();
        }
        // Any button child with that text is clicked, not only the box's standard buttons; with
        // none found the modal is closed.
        for (QAbstractButton* b : modal->findChildren<QAbstractButton*>()) {
            if (b->text() == button) {
                b->click();
                return;
            }
        }
        modal->close();
    });
}

ModalAnswerer::ModalAnswerer(const QString& button)
    : m_timer(new QTimer())
{
    // Polls every 20 ms for its whole life, so it answers every matching box that opens until
    // destroyed.
    m_timer->setInterval(20);
    QObject::connect(m_timer, &QTimer::timeout, [this, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // A box without the named button is left open and tried again on the next tick.
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == button) {
                texts << box->text();
                b->click();
                return;
            }
        }
    });
    m_timer->start();
}

ModalAnswerer::~ModalAnswerer()
{
    // The timer has no parent, so it is deleted here.
    delete m_timer;
}

qint64 procStatusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 here resets the process's peak resident size, the VmHWM line procStatusKb reads.
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

Unprivileged::Unprivileged()
{
    // nobody; seteuid (not setuid) so that root comes back at the end.
    if (geteuid() == 0)
        m_switched = seteuid(65534) == 0;
}

Unprivileged::~Unprivileged()
{
    if (m_switched && seteuid(0) != 0)
        qFatal("could not return to root");
}

namespace {

const QFileDevice::Permissions kOpenFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

} // namespace

LockedFolder::LockedFolder(const QString& folder)
    : m_folder(folder)
{
    const QString parent = QFileInfo(folder).absolutePath();
    // The parent is opened so the folder's own permissions decide access; only the folder loses
    // the owner's write bit.
    m_ok = QFile::setPermissions(parent, kOpenFolder)
        && QFile::setPermissions(folder, kOpenFolder & ~QFileDevice::Permissions(QFileDevice::WriteOwner));
}

LockedFolder::~LockedFolder()
{
    // Only the folder is put back; the parent keeps the open permissions set above.
    QFile::setPermissions(m_folder, kOpenFolder);
}

FileSizeLimit::FileSizeLimit(qint64 limit)
{
    struct rlimit old { };
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0)
        qFatal("no file size limit");
    m_old = qint64(old.rlim_cur);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard limit stays.
    small.rlim_cur = rlim_t(limit);
    m_set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit old { };
    ::getrlimit(RLIMIT_FSIZE, &old);
    old.rlim_cur = rlim_t(m_old);
    if (m_set && ::setrlimit(RLIMIT_FSIZE, &old) != 0)
        qFatal("could not lift the file size limit");
    std::signal(SIGXFSZ, m_handler);
}

bool startUnderFileSizeLimit(QProcess& process, const QString& program, const QStringList& args, qint64 limit)
{
    struct rlimit old { };
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0)
        return false;
    // A child takes over an ignored signal: it must find the default.
    const auto handler = std::signal(SIGXFSZ, SIG_DFL);
    struct rlimit small = old;
    small.rlim_cur = rlim_t(limit);
    // A child takes over the limit when it starts, so it is lowered just around the start and
    // raised again after.
    const bool set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    if (set)
        process.start(program, args);
    // Waits up to ten seconds for the child to start before lifting the limit.
    const bool started = set && process.waitForStarted(10000);
    if (set && ::setrlimit(RLIMIT_FSIZE, &old) != 0)
        qFatal("could not lift the file size limit");
    std::signal(SIGXFSZ, handler);
    return started;
}

bool ignoresSignal(qint64 pid, int signal, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QFile status(QString("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            // SigIgn is a hex mask with signal s at bit s - 1; SIGTERM (15) is bit 14.
            if (line.startsWith("SigIgn:") && (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1)
                return true;
        }
        QThread::msleep(20);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

} // namespace testutil

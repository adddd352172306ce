// links: vornelcore
// Sends photos to the trash as the grid's delete does (PhotoFiles::trashQuietly, one call for all of them), on the
// disk of a scratch data folder, so that the home trash takes them; then as many again on a small ext4 volume of its
// own where one can be mounted (root), whose trash is at its top. Prints the time of each run and how many went.
// Usage: bench_trash [count] [runs]   (defaults 300 and 3)

#include "app/photofiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/mount.h>

namespace {

QStringList makePhotos(const QString& dir, int count)
{
    const QByteArray bytes(40 * 1024, 'p');
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        // Every tenth name again in a folder of its own, as a camera's numbers repeat.
        const QString folder = i % 10 == 0 ? QStringLiteral("%1/again %2").arg(dir).arg(i) : dir;
        QDir().mkpath(folder);
        const QString path = i % 10 == 0 ? folder + QStringLiteral("/IMG_0001.jpg")
                                         : QStringLiteral("%1/IMG_%2 照片.jpg").arg(folder).arg(i, 4, 10, QChar('0'));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QStringList();
        paths << path;
    }
    return paths;
}

void run(const char* where, const QString& dir, int count, int runs)
{
    for (int r = 0; r < runs; ++r) {
        const QString folder = QStringLiteral("%1/run%2").arg(dir).arg(r);
        const QStringList paths = makePhotos(folder, count);
        if (paths.isEmpty()) {
            std::printf("%s: could not write the photos\n", where);
            return;
        }
        QElapsedTimer clock;
        clock.start();
        const PhotoFiles::Trashed result = PhotoFiles::instance()->trashQuietly(paths);
        const qint64 ms = clock.elapsed();
        std::printf(
            "%-12s run %d: %5lld ms for %d photos, %d trashed\n", where, r + 1, ms, count, int(result.went.size()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // GLib reads the data folder once, at its first use: set before anything else.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 300;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    QTemporaryDir photos;
    run("home trash", photos.path(), count, runs);

    QTemporaryDir image, mountPoint;
    const QString img = image.filePath(QStringLiteral("ext4.img"));
    QFile file(img);
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.ext4"), { "/usr/sbin", "/sbin" });
    if (mkfs.isEmpty() || !file.open(QIODevice::WriteOnly)
        || !file.resize(qint64(runs) * count * 64 * 1024 + (64 << 20))
        || QProcess::execute(mkfs, { "-q", "-F", "-m", "0", img }) != 0
        || QProcess::execute(QStringLiteral("mount"), { "-o", "loop", img, mountPoint.path() }) != 0) {
        std::printf("volume trash: no ext4 volume could be mounted (not root?)\n");
        return 0;
    }
    file.close();
    run("volume trash", mountPoint.path(), count, runs);
    ::umount2(QFile::encodeName(mountPoint.path()).constData(), MNT_DETACH);
    return 0;
}

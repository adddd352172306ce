#include "common/testutil.h"
#include "sys/fileutil.h"
#include "sys/platform.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

class TestFileUtil : public QObject {
    Q_OBJECT
private slots:
    void pathsAndSizes();
    void clipboardAndCombo();
    void fileManagerFallback();
    void trashAndWrite();
    void trashEndsInPlaceOrRestorable();
    void imagesListedByName();
    void goneOnlyOnEvidence();
    void unmountedVolumesFromTables();
};

void TestFileUtil::pathsAndSizes()
{
    QCOMPARE(pathJoin("C:/a/", "/b"), QString("C:/a/b"));
    QCOMPARE(pathJoin("C:\\a\\", "\\b"), QString("C:\\a/b"));
    QCOMPARE(pathJoin("", "x"), QString("/x"));
    QCOMPARE(pathJoin("a\\/", "b"), QString("a\\/b")); // backslashes go first, so this one stays
    QCOMPARE(pathJoin("/a//", "//b//", "c"), QString("/a/b/c"));
    QCOMPARE(pathJoin("/a", "/b/", "\\c/", "/d.jpg"), QString("/a/b/c/d.jpg"));

    QCOMPARE(ExtractFileName("C:/a/b.jpg/"), QString("b.jpg"));
    QCOMPARE(ExtractFilePath("/b.jpg"), QString());
    QCOMPARE(ExtractFilePath("/a/b\\c.jpg"), QString("/a/b"));
    QCOMPARE(ExtractFileExt(".hidden"), QString());
    QCOMPARE(ExtractFileExt("/a/b.tar.gz"), QString("gz"));
    QCOMPARE(ExtractFileBaseName("C:/a/b.jpg"), QString("C:/a/b"));
    QCOMPARE(ExtractFileBaseName("C:/a/b"), QString());

    QStringList list { "\\x", "y\\z" };
    stdFilePath(list);
    QCOMPARE(list, QStringList({ "/x", "y/z" }));

    QCOMPARE(calcFileSize(0), QString("0 B"));
    QCOMPARE(calcFileSize(99), QString("99 B"));
    QCOMPARE(calcFileSize(100), QString("0.0977 K"));
    QCOMPARE(calcFileSize(150), QString("0.146 K"));
    QCOMPARE(calcFileSize(1536), QString("1.5 K"));
    QCOMPARE(calcFileSize(102399), QString("100 K"));
    QCOMPARE(calcFileSize(102400), QString("0.0977 M"));
    QCOMPARE(calcFileSize(3 * 1048576LL), QString("  3 M"));
    QCOMPARE(calcFileSize(104857600LL), QString("0.0977 G"));
    QCOMPARE(calcFileSize(112589990684262399LL), QString("100 P"));
    QCOMPARE(calcFileSize(112589990684262400LL), QString());
    QCOMPARE(calcImageSize(640, 480), QString("640 x 480"));
}

void TestFileUtil::clipboardAndCombo()
{
    // Cut: file managers read the GNOME and KDE marks.
    const QStringList files { "/tmp/照片 1/a b.jpg", "/tmp/c.png" };
    QVERIFY(copyToClipboard(files, false));
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    QCOMPARE(mime->urls(), QList<QUrl>({ QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1]) }));
    const QList<QByteArray> gnome = mime->data("x-special/gnome-copied-files").split('\n');
    QCOMPARE(gnome.size(), 3);
    QCOMPARE(gnome[0], QByteArray("cut"));
    QCOMPARE(QUrl::fromEncoded(gnome[1]).toLocalFile(), files[0]);
    QCOMPARE(mime->data("application/x-kde-cutselection"), QByteArray("1"));
    QCOMPARE(mime->text(), files.join('\n'));

    QVERIFY(copyToClipboard(files[1], true));
    mime = QApplication::clipboard()->mimeData();
    QCOMPARE(mime->data("x-special/gnome-copied-files"), QByteArray("copy\nfile:///tmp/c.png"));
    QVERIFY(mime->data("application/x-kde-cutselection") != "1");

    QComboBox combo;
    combo.addItems({ "Alpha", "beta" });
    setCurrentText(combo, "beta");
    QCOMPARE(combo.currentIndex(), 1);
    setCurrentText(combo, "alpha"); // case counts: no match clears the selection
    QCOMPARE(combo.currentIndex(), -1);
    combo.setEditable(true);
    setCurrentText(combo, "gamma");
    QCOMPARE(combo.currentText(), QString("gamma"));
}

void TestFileUtil::fileManagerFallback()
{
    // No session bus: the folder goes to xdg-open, here a stand-in that records its argument.
    testutil::TempDir dir;
    const QString bin = dir.file("bin");
    QVERIFY(QDir().mkpath(bin));
    const QString out = dir.file("opened.txt");
    QVERIFY(testutil::writeBytes(bin + "/xdg-open",
        "#!/bin/sh\nprintf '%s' \"$1\" > \"" + QFile::encodeName(out) + ".part\" && mv \"" + QFile::encodeName(out)
            + ".part\" \"" + QFile::encodeName(out) + "\"\n"));
    QFile::setPermissions(bin + "/xdg-open", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(dir.file("nobus")));

    const QString folder = dir.file("照片 文件夹");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(!explorerFilePos(dir.file("missing.jpg")));
    QVERIFY(explorerFilePos(testutil::makeImage(folder, "a b.png")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    QCOMPARE(QString::fromUtf8(testutil::readBytes(out)), folder);
    qputenv("PATH", oldPath);
}

// The original path an information file of the trash names, decoded (a relative one from top), when it also holds
// a deletion date; else an empty text.
QString restoredPath(const QString& infoFile, const QString& top = QString())
{
    QByteArray path, date;
    for (const QByteArray& line : testutil::readBytes(infoFile).split('\n')) {
        if (line.startsWith("Path="))
            path = QByteArray::fromPercentEncoding(line.mid(5));
        else if (line.startsWith("DeletionDate="))
            date = line.mid(13);
    }
    if (path.isEmpty() || date.isEmpty())
        return QString();
    return path.startsWith('/') ? QFile::decodeName(path) : top + '/' + QFile::decodeName(path);
}

void TestFileUtil::trashAndWrite()
{
    // The home trash of this process's own data folder, on the same file system as the file.
    testutil::TempDir dir;
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    const QString photo = testutil::makeImage(dir.path(), "相片 1%41.png");
    QVERIFY(moveToTrash(photo));
    QVERIFY(!QFile::exists(photo));
    QVERIFY(QFile::exists(trash + "/files/相片 1%41.png"));
    // The original path is stored URL-escaped, so restoring gives back "%41", not "A".
    const QByteArray info = testutil::readBytes(trash + "/info/相片 1%41.png.trashinfo");
    QVERIFY2(info.contains("\nPath=" + QUrl::toPercentEncoding(photo, "/") + "\n"), info.constData());
    QVERIFY(info.contains("\nDeletionDate="));

    // No trash can be made: the file stays where it was, not in the current folder.
    QVERIFY(QDir().mkpath(dir.file("cwd")));
    const QString oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.file("cwd")));
    const QString kept = testutil::makeImage(dir.path(), "kept.png");
    bool trashed = true;
    {
        testutil::HomeTrashBlocked blocked;
        QVERIFY(blocked.ok());
        trashed = moveToTrash(kept);
    }
    QDir::setCurrent(oldCwd);
    QVERIFY(!trashed);
    QVERIFY(QFile::exists(kept));
    QVERIFY(QDir(dir.file("cwd")).isEmpty());

    const QString file = dir.file("w.bin");
    QVERIFY(testutil::writeBytes(file, QByteArray(100, 'x')));
    QCOMPARE(writeFile(file, "abc"), qint64(3));
    QCOMPARE(testutil::readBytes(file), QByteArray("abc")); // truncated, not overlaid
    QCOMPARE(writeFile(dir.file("no/such/dir/x"), "abc"), qint64(-1));

    // Settings files: written whole beside the old one, read back only when they hold an object.
    const QString cfg = dir.file("设置 1.cfg");
    QVERIFY(writeJsonObject(cfg, QJsonObject { { "LastPath", "/照片" } }));
    QCOMPARE(::link(QFile::encodeName(cfg).constData(), QFile::encodeName(dir.file("old.cfg")).constData()), 0);
    QVERIFY(writeJsonObject(cfg, QJsonObject { { "LastPath", "/新" } }));
    QJsonObject obj;
    QVERIFY(readJsonObject(dir.file("old.cfg"), obj)); // the old file was replaced, never truncated
    QCOMPARE(obj.value("LastPath").toString(), QString("/照片"));
    QVERIFY(readJsonObject(cfg, obj));
    QCOMPARE(obj.value("LastPath").toString(), QString("/新"));
    QVERIFY(testutil::writeBytes(file, "[1, 2"));
    QVERIFY(!readJsonObject(file, obj) && !readJsonObject(dir.file("missing.cfg"), obj));
    QCOMPARE(obj.value("LastPath").toString(), QString("/新"));
    QVERIFY(!writeJsonObject(dir.file("blocker/x.cfg"), obj));
}

// Whatever the name or the room left, a file either stays in place or lies in the trash with information that
// gives it back under its own path; nothing waits for ever.
void TestFileUtil::trashEndsInPlaceOrRestorable()
{
    testutil::TempDir dir;
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    // Control: blanks, "%" and Chinese.
    const QString plain = testutil::makeImage(dir.path(), "海边 100%.jpg");
    QVERIFY(moveToTrash(plain));
    QCOMPARE(restoredPath(trash + "/info/海边 100%.jpg.trashinfo"), plain);
    // A newline is escaped with the rest, not written as a line break.
    const QString newline = testutil::makeImage(dir.path(), "new\nline.jpg");
    QVERIFY(moveToTrash(newline));
    QVERIFY(!QFile::exists(newline));
    QCOMPARE(restoredPath(trash + "/info/new\nline.jpg.trashinfo"), newline);
    // Names the file system takes, but not with ".trashinfo" after them: refused at once, left in place.
    for (const QString& name : { QString(246, 'a') + ".jpg", QString(82, QChar(0x6D77)) + ".jpg" }) {
        QCOMPARE(QFile::encodeName(name).size(), 250);
        const QString path = testutil::makeImage(dir.path(), name);
        QVERIFY(!path.isEmpty());
        QVERIFY(!moveToTrash(path));
        QVERIFY(QFile::exists(path));
        QVERIFY(!QFile::exists(trash + "/files/" + name));
    }

    // A volume of its own (as a USB stick): its trash at its top names the file relative to the top.
    testutil::SmallFileSystem disk(4 << 20, dir.path(), testutil::SmallFileSystem::Ext4);
    if (!disk.mounted())
        QSKIP("No ext4 volume could be mounted (not root, or no loop device): the full volume is not tried");
    const QString volumeTrash = disk.file(QString(".Trash-%1").arg(::geteuid()));
    const QString first = testutil::makeImage(disk.path(), "卷 1.jpg");
    const QString second = testutil::makeImage(disk.path(), "卷 2.jpg");
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QVERIFY(moveToTrash(first));
    QCOMPARE(restoredPath(volumeTrash + "/info/卷 1.jpg.trashinfo", disk.path()), first);
    // Full: the information cannot be written, so the file stays, and no empty information is left behind; also
    // for a name the trash holds already, which takes a numbered name there.
    const QString again = testutil::makeImage(disk.path(), "卷 1.jpg");
    const QByteArray bytes = testutil::readBytes(second);
    QVERIFY(disk.fill("filler"));
    for (const QString& full : { second, again }) {
        QVERIFY(!moveToTrash(full));
        QVERIFY(QFile::exists(full));
    }
    QCOMPARE(testutil::readBytes(second), bytes);
    QCOMPARE(QDir(volumeTrash + "/files").entryList(QDir::Files), QStringList({ "卷 1.jpg" }));
    QCOMPARE(QDir(volumeTrash + "/info").entryList(QDir::Files), QStringList({ "卷 1.jpg.trashinfo" }));
    // With room again they go.
    QVERIFY(QFile::remove(disk.file("filler")));
    QVERIFY(moveToTrash(second) && moveToTrash(again));
    QCOMPARE(restoredPath(volumeTrash + "/info/卷 2.jpg.trashinfo", disk.path()), second);
    QCOMPARE(restoredPath(volumeTrash + "/info/卷 1.2.jpg.trashinfo", disk.path()), again);
}

// A folder lists as a file manager shows it, whatever order the file system keeps; no folders, no other files.
void TestFileUtil::imagesListedByName()
{
    testutil::TempDir dir;
    for (const char* name : { "b10.jpg", "b9.jpg", "A1.png", "照片 2.jpg", "a2.JPG", "notes.txt" })
        QVERIFY(testutil::writeBytes(dir.file(name), "x"));
    QVERIFY(QDir(dir.path()).mkdir("c.jpg"));
    QStringList names;
    for (const QString& f : listImagesByName(dir.path()))
        names << QFileInfo(f).fileName();
    QVERIFY(names.removeOne("照片 2.jpg")); // where Han sorts against Latin is the language's own rule
    QCOMPARE(names, QStringList({ "A1.png", "a2.JPG", "b9.jpg", "b10.jpg" }));
}

void TestFileUtil::goneOnlyOnEvidence()
{
    testutil::TempDir dir;
    for (const char* folder : { "full 满", "empty", "closed", "卷 away" })
        QVERIFY(QDir(dir.path()).mkpath(QString::fromUtf8(folder)));
    QVERIFY(testutil::writeBytes(dir.file("full 满/other.jpg"), "x"));
    QVERIFY(testutil::writeBytes(dir.file("closed/other.jpg"), "x"));
    QVERIFY(QFile::link(dir.file("nowhere/x.jpg"), dir.file("full 满/dangling.jpg")));
    QVERIFY(QFile::link(dir.file("nowhere"), dir.file("link")));
    // Each path's answer for what is shown and for what is deleted, as "view/delete" ("gone/?": gone, unknown).
    const auto answers = [&](const QStringList& names) {
        QStringList out;
        for (const QString& name : names) {
            QStringList both;
            for (GoneProof proof : { GoneProof::View, GoneProof::Delete }) {
                const PathPresence p = pathPresence(dir.file(name), proof);
                both << (p == PathPresence::Present ? "here" : p == PathPresence::Gone ? "gone" : "?");
            }
            out << name + " " + both.join('/');
        }
        return out;
    };
    // Gone from a folder that holds something, and with a folder removed whole (the nearest folder above holds
    // something). An emptied own folder (its last photo deleted) is enough only for what is shown: it may be the
    // mount point of a volume that is away. An empty folder above a missing one, or a link whose target is out of
    // reach, tells nothing.
    QCOMPARE(answers({ "full 满/other.jpg", "full 满/gone.jpg", "missing", "full 满/dangling.jpg", "empty/gone.jpg",
                 "empty/子", "missing/gone.jpg", "missing/子/gone.jpg", "link/gone.jpg", "empty/子/gone.jpg" }),
        QStringList({ "full 满/other.jpg here/here", "full 满/gone.jpg gone/gone", "missing gone/gone",
            "full 满/dangling.jpg ?/?", "empty/gone.jpg gone/?", "empty/子 gone/?", "missing/gone.jpg gone/gone",
            "missing/子/gone.jpg gone/gone", "link/gone.jpg ?/?", "empty/子/gone.jpg ?/?" }));
    // An unmounted volume's mount point, empty or missing, and what would be below it tell nothing; once the volume
    // is no longer listed, its folder answers as any other.
    {
        testutil::ListedMountPoints listed({ dir.file("卷 away"), dir.file("卷 gone") });
        QCOMPARE(answers({ "卷 away/gone.jpg", "卷 away/子/gone.jpg", "卷 gone/gone.jpg", "卷 gone" }),
            QStringList({ "卷 away/gone.jpg ?/?", "卷 away/子/gone.jpg ?/?", "卷 gone/gone.jpg ?/?", "卷 gone ?/?" }));
    }
    QCOMPARE(answers({ "卷 away/gone.jpg" }), QStringList({ "卷 away/gone.jpg gone/?" }));
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(dir.file("closed")).constData(), 0311) == 0);
    {
        testutil::Unprivileged user;
        QCOMPARE(answers({ "closed/gone.jpg", "closed/子/gone.jpg" }),
            QStringList({ "closed/gone.jpg ?/?", "closed/子/gone.jpg ?/?" }));
    }
    QVERIFY(::chmod(QFile::encodeName(dir.file("closed")).constData(), 0755) == 0);
    QCOMPARE(answers({ "closed/gone.jpg" }), QStringList({ "closed/gone.jpg gone/gone" }));

    // Where the desktop mounts volumes (stand-ins): away where the missing part begins in the place, above it, or in
    // a user's folder of media; a folder below that exists answers as any other, and so does a volume mounted there
    // until it is unmounted, or while the file-system table lists it.
    for (const char* folder : { "mnt/照片", "media/某 user/相册", "run" })
        QVERIFY(QDir(dir.path()).mkpath(QString::fromUtf8(folder)));
    QVERIFY(testutil::writeBytes(dir.file("mnt/照片/other.jpg"), "x"));
    QVERIFY(testutil::writeBytes(dir.file("media/某 user/相册/other.jpg"), "x"));
    testutil::VolumePlaces places(dir.file("media"), dir.file("run/media"), dir.file("mnt"));
    testutil::SmallFileSystem usb(1 << 20, dir.file("mnt"));
    if (!usb.mounted())
        QSKIP("no tmpfs can be mounted here (root only)");
    const QString vol = "mnt/" + QFileInfo(usb.path()).fileName();
    QVERIFY(QDir(usb.path()).mkdir("DCIM") && testutil::writeBytes(usb.path() + "/DCIM/other.jpg", "x"));
    QCOMPARE(answers({ "mnt/照片/gone.jpg", "media/某 user/相册/gone.jpg", "mnt/usb/gone.jpg", "mnt/gone.jpg",
                 "media/某 user/卷/gone.jpg", "media/卷/gone.jpg", "run/media/u/卷/gone.jpg", vol + "/DCIM/gone.jpg",
                 vol + "/gone/x.jpg" }),
        QStringList({ "mnt/照片/gone.jpg gone/gone", "media/某 user/相册/gone.jpg gone/gone", "mnt/usb/gone.jpg ?/?",
            "mnt/gone.jpg ?/?", "media/某 user/卷/gone.jpg ?/?", "media/卷/gone.jpg ?/?", "run/media/u/卷/gone.jpg ?/?",
            vol + "/DCIM/gone.jpg gone/gone", vol + "/gone/x.jpg gone/gone" }));
    QVERIFY(usb.unmount());
    QCOMPARE(answers({ vol + "/gone.jpg", vol + "/DCIM/gone.jpg" }),
        QStringList({ vol + "/gone.jpg gone/?", vol + "/DCIM/gone.jpg ?/?" }));
    testutil::ListedMountPoints listed({ dir.file("mnt/照片") });
    QCOMPARE(answers({ "mnt/照片/gone.jpg" }), QStringList({ "mnt/照片/gone.jpg ?/?" }));
}

void TestFileUtil::unmountedVolumesFromTables()
{
    testutil::TempDir dir;
    QVERIFY(QDir(dir.path()).mkpath("卷 a/photos") && QFile::link(dir.file("卷 a"), dir.file("link")));
    QByteArray a = QFile::encodeName(dir.file("卷 a"));
    a.replace(' ', "\\040");
    QVERIFY(testutil::writeBytes(dir.file("fstab"),
        "# comment\nUUID=1 / ext4 defaults 0 1\n/dev/sdb1 " + a + " vfat noauto 0 0\n/swap none swap sw 0 0\n"));
    QVERIFY(
        testutil::writeBytes(dir.file("mounted"), "26 1 8:1 / / rw - ext4 /dev/sda1 rw\n40 26 8:17 / " + a + " rw\n"));
    QVERIFY(testutil::writeBytes(dir.file("unmounted"), "26 1 8:1 / / rw - ext4 /dev/sda1 rw\n"));
    const auto unmounted = [&](const char* folder, const char* table) {
        return platform::onUnmountedVolume(dir.file(QString::fromUtf8(folder)), dir.file("fstab"), dir.file(table));
    };
    // At or below a listed mount point (also through a link) while it is not mounted; beside it, never.
    QVERIFY(unmounted("卷 a", "unmounted") && unmounted("卷 a/photos", "unmounted") && unmounted("link", "unmounted"));
    QVERIFY(!unmounted("卷 a/photos", "mounted") && !unmounted("卷 ab", "unmounted") && !unmounted("", "unmounted"));

    // Below a place of removable volumes (stand-ins) where what is missing begins in the place or a user's folder
    // of media, unless a volume is mounted in between; a share missing from the top of the desktop's share file
    // system is not connected.
    QVERIFY(QDir(dir.path()).mkpath("gvfs/share") && QDir(dir.path()).mkpath("media/某 user/相册"));
    QVERIFY(QDir(dir.path()).mkpath("mnt/照片"));
    QByteArray top = QFile::encodeName(QFileInfo(dir.path()).canonicalFilePath());
    top.replace(' ', "\\040");
    QVERIFY(testutil::writeBytes(dir.file("mountinfo"),
        "26 1 8:1 / / rw - ext4 /dev/sda1 rw\n41 26 8:33 / " + top
            + "/media/某\\040user/卷\\040b rw - vfat /dev/sdc1 rw\n50 26 0:50 / " + top
            + "/gvfs rw shared:1 - fuse.gvfsd-fuse gvfsd-fuse rw\n"));
    testutil::VolumePlaces places(dir.file("media"), dir.file("run/media"), dir.file("mnt"));
    const auto away = [&](const char* path) {
        return platform::onUnmountedVolume(dir.file(QString::fromUtf8(path)), dir.file("fstab"), dir.file("mountinfo"));
    };
    QVERIFY(away("media/某 user/卷 c/x.jpg") && away("media/某 user/卷 c") && away("media/卷/x.jpg")
        && away("run/media/u/卷/x.jpg") && away("mnt/usb"));
    QVERIFY(!away("media/某 user/卷 b/DCIM/x.jpg") && !away("media") && !away("mntx/y")
        && !away("media/某 user/相册/x.jpg") && !away("mnt/照片/x.jpg") && !away("mnt/照片/子/x.jpg"));
    QVERIFY(away("gvfs/smb-share:server=s,share=p/x.jpg") && !away("gvfs/share/gone/x.jpg") && !away("gvfs"));
}

VORN_XDG_TEST_MAIN(TestFileUtil)
#include "tst_fileutil.moc"

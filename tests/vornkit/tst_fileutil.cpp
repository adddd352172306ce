#include "common/testutil.h"
#include "sys/fileutil.h"
#include "sys/platform.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <cstdio>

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
    void trashRaceOnOneName();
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

bool trashed(const QString& path)
{
    return moveToTrash(path).outcome == TrashResult::Trashed;
}

// What a trash holds that cannot come back: files without an information file that names a path and a deletion
// date, and information files without their file.
QStringList unrestorable(const QString& trash)
{
    QStringList bad;
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : QDir(trash + "/files").entryList(all)) {
        if (restoredPath(trash + "/info/" + name + ".trashinfo", "/").isEmpty())
            bad << "file " + name;
    }
    for (const QString& name : QDir(trash + "/info").entryList(all)) {
        if (!name.endsWith(".trashinfo") || !pathTaken(trash + "/files/" + name.chopped(10)))
            bad << "information " + name;
    }
    return bad;
}

// The second process of the race: trashes the files listed (a path a line) in the file named by its second
// argument, once a line comes on its input.
int trashListed(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const QList<QByteArray> paths = testutil::readBytes(QFile::decodeName(argv[2])).split('\n');
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 3;
    for (const QByteArray& path : paths) {
        if (!path.isEmpty())
            moveToTrash(QFile::decodeName(path));
    }
    return 0;
}

void TestFileUtil::trashAndWrite()
{
    // The home trash of this process's own data folder, on the same file system as the file.
    testutil::TempDir dir;
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    const QString photo = testutil::makeImage(dir.path(), "相片 1%41.png");
    QVERIFY(trashed(photo));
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
    TrashResult taken;
    {
        testutil::HomeTrashBlocked blocked;
        QVERIFY(blocked.ok());
        taken = moveToTrash(kept);
    }
    QDir::setCurrent(oldCwd);
    QCOMPARE(taken.outcome, TrashResult::NotTrashed);
    QCOMPARE(taken.why, QString("回收站的文件夹无法使用"));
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
    QVERIFY(trashed(plain));
    QCOMPARE(restoredPath(trash + "/info/海边 100%.jpg.trashinfo"), plain);
    // A newline is escaped with the rest, not written as a line break.
    const QString newline = testutil::makeImage(dir.path(), "new\nline.jpg");
    QVERIFY(trashed(newline));
    QVERIFY(!QFile::exists(newline));
    QCOMPARE(restoredPath(trash + "/info/new\nline.jpg.trashinfo"), newline);
    // Names the file system takes, but not with ".trashinfo" after them: refused at once, left in place. Up to 245
    // bytes they go.
    for (const QString& name : { QString(246, 'a') + ".jpg", QString(82, QChar(0x6D77)) + ".jpg" }) {
        QCOMPARE(QFile::encodeName(name).size(), 250);
        const QString path = testutil::makeImage(dir.path(), name);
        QVERIFY(!path.isEmpty());
        const TrashResult refused = moveToTrash(path);
        QCOMPARE(refused.outcome, TrashResult::NotTrashed);
        QCOMPARE(refused.why, QString("文件名太长，回收站记不下"));
        QVERIFY(QFile::exists(path));
        QVERIFY(!QFile::exists(trash + "/files/" + name));
    }
    const QString longest = testutil::makeImage(dir.path(), QString(241, 'b') + ".jpg");
    const TrashResult went = moveToTrash(longest);
    QCOMPARE(went.outcome, TrashResult::Trashed);
    QCOMPARE(went.where, trash + "/files/" + QString(241, 'b') + ".jpg");
    QCOMPARE(restoredPath(trash + "/info/" + QString(241, 'b') + ".jpg.trashinfo"), longest);

    // A file the trash holds without information keeps its name: the new one takes the next.
    QVERIFY(testutil::writeBytes(trash + "/files/留 存.jpg", "left behind"));
    const QString same = testutil::makeImage(dir.path(), "留 存.jpg");
    QCOMPARE(moveToTrash(same).where, trash + "/files/留 存.2.jpg");
    QCOMPARE(testutil::readBytes(trash + "/files/留 存.jpg"), QByteArray("left behind"));
    QCOMPARE(restoredPath(trash + "/info/留 存.2.jpg.trashinfo"), same);

    // The information taken away in the instant of the move (the trash emptied meanwhile): the file goes back; when
    // another file has taken its name by then, it stays in the trash and the answer says where.
    const QString raced = testutil::makeImage(dir.path(), "竞 争.jpg");
    const QByteArray racedBytes = testutil::readBytes(raced);
    TrashResult stranded;
    {
        testutil::TrashRace emptied(false);
        QCOMPARE(moveToTrash(raced).outcome, TrashResult::NotTrashed);
        QCOMPARE(testutil::readBytes(raced), racedBytes);
    }
    {
        testutil::TrashRace emptiedAndTaken;
        stranded = moveToTrash(raced);
    }
    QCOMPARE(stranded.outcome, TrashResult::Stranded);
    QCOMPARE(stranded.where, trash + "/files/竞 争.jpg");
    QCOMPARE(testutil::readBytes(stranded.where), racedBytes);
    QCOMPARE(testutil::readBytes(raced), QByteArray("another program's"));
    QVERIFY(QFile::remove(stranded.where));

    // A volume of its own (as a USB stick): its trash at its top names the file relative to the top.
    testutil::SmallFileSystem disk(4 << 20, dir.path(), testutil::SmallFileSystem::Ext4);
    if (!disk.mounted())
        QSKIP("No ext4 volume could be mounted (not root, or no loop device): the full volume is not tried");
    const QString volumeTrash = disk.file(QString(".Trash-%1").arg(::geteuid()));
    const QString first = testutil::makeImage(disk.path(), "卷 1.jpg");
    const QString second = testutil::makeImage(disk.path(), "卷 2.jpg");
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QVERIFY(trashed(first));
    QCOMPARE(restoredPath(volumeTrash + "/info/卷 1.jpg.trashinfo", disk.path()), first);
    // Full: the information cannot be written, so the file stays, and no empty information is left behind; also
    // for a name the trash holds already, which takes a numbered name there.
    const QString again = testutil::makeImage(disk.path(), "卷 1.jpg");
    const QByteArray bytes = testutil::readBytes(second);
    // A ".Trash" at the top that is a link (another user of the volume may plant one), leading to made-up records
    // beside the real trash's files: never read, never changed, never used.
    const QString planted = disk.file("planted");
    QVERIFY(QDir().mkpath(planted + QString("/%1/info").arg(::geteuid())));
    QVERIFY(::chmod(QFile::encodeName(planted).constData(), 01777) == 0);
    QVERIFY(QFile::link(volumeTrash + "/files", planted + QString("/%1/files").arg(::geteuid())));
    QVERIFY(QFile::link(planted, disk.file(".Trash")));
    const QString third = testutil::makeImage(disk.path(), "卷 3.jpg");
    const QString fourth = testutil::makeImage(disk.path(), "卷 4.jpg");
    const QString records = planted + QString("/%1/info/").arg(::geteuid());
    const QByteArray madeUp = "[Trash Info]\nPath=%E5%8D%B7%203.jpg\nDeletionDate=2020-01-01T00:00:00\n";
    QVERIFY(testutil::writeBytes(records + "卷 3.jpg.trashinfo", madeUp));
    QVERIFY(testutil::writeBytes(records + "卷 4.jpg.trashinfo", "[Trash Info]\n"));
    QVERIFY(disk.fill("filler"));
    for (const QString& full : { second, again, third, fourth }) {
        const TrashResult refused = moveToTrash(full);
        QCOMPARE(refused.outcome, TrashResult::NotTrashed);
        QCOMPARE(refused.why, QString("磁盘空间不足"));
        QVERIFY(QFile::exists(full));
    }
    QCOMPARE(testutil::readBytes(second), bytes);
    QCOMPARE(QDir(volumeTrash + "/files").entryList(QDir::Files), QStringList({ "卷 1.jpg" }));
    QCOMPARE(QDir(volumeTrash + "/info").entryList(QDir::Files), QStringList({ "卷 1.jpg.trashinfo" }));
    QCOMPARE(testutil::readBytes(records + "卷 3.jpg.trashinfo"), madeUp);
    QCOMPARE(testutil::readBytes(records + "卷 4.jpg.trashinfo"), QByteArray("[Trash Info]\n"));
    // With room again they go.
    QVERIFY(QFile::remove(disk.file("filler")));
    QVERIFY(trashed(second) && trashed(again));
    QCOMPARE(restoredPath(volumeTrash + "/info/卷 2.jpg.trashinfo", disk.path()), second);
    QCOMPARE(restoredPath(volumeTrash + "/info/卷 1.2.jpg.trashinfo", disk.path()), again);
    QVERIFY(trashed(third));
    QCOMPARE(restoredPath(volumeTrash + "/info/卷 3.jpg.trashinfo", disk.path()), third);
    QCOMPARE(testutil::readBytes(records + "卷 3.jpg.trashinfo"), madeUp);
}

// Two processes trash photos of one name (each in a folder of its own) at once, on a volume with room and on a full
// one: every photo ends in place or restorable, and the trash holds nothing that cannot come back.
void TestFileUtil::trashRaceOnOneName()
{
    testutil::TempDir dir;
    testutil::SmallFileSystem disk(16 << 20, dir.path(), testutil::SmallFileSystem::Ext4);
    if (!disk.mounted())
        QSKIP("No ext4 volume could be mounted (not root, or no loop device): the race is not tried");
    const QString trash = disk.file(QString(".Trash-%1").arg(::geteuid()));
    // Room for the names in the trash's folders, made and given up before the volume fills.
    for (const char* sub : { "/files", "/info" }) {
        QVERIFY(QDir().mkpath(trash + sub));
        for (int i = 0; i < 900; ++i)
            QVERIFY(testutil::writeBytes(trash + sub + QString("/%1 %2").arg(QString(48, 'n')).arg(i), ""));
        for (int i = 0; i < 900; ++i)
            QVERIFY(QFile::remove(trash + sub + QString("/%1 %2").arg(QString(48, 'n')).arg(i)));
    }
    const auto photosOf = [&](const QString& set) {
        QStringList photos;
        for (int i = 0; i < 300; ++i) {
            const QString photo = disk.file(QString("%1/%2/c.jpg").arg(set).arg(i));
            if (!QDir().mkpath(QFileInfo(photo).path()) || !testutil::writeBytes(photo, "photo " + photo.toUtf8()))
                return QStringList();
            photos << photo;
        }
        return photos;
    };
    const QStringList withRoom = photosOf("room"), full = photosOf("full");
    QVERIFY(!withRoom.isEmpty() && !full.isEmpty());
    // Half of them by another run of this program, half here, started together.
    const auto race = [&](const QStringList& photos) {
        QStringList mine;
        QByteArray theirs;
        for (int i = 0; i < photos.size(); ++i) {
            if (i % 2)
                theirs += QFile::encodeName(photos.at(i)) + '\n';
            else
                mine << photos.at(i);
        }
        const QString list = dir.file("theirs.txt");
        if (!testutil::writeBytes(list, theirs))
            return false;
        QProcess other;
        other.setStandardErrorFile(QProcess::nullDevice());
        other.start(QCoreApplication::applicationFilePath(), { "--trash-listed", list });
        if (!other.waitForStarted(10000))
            return false;
        while (!other.canReadLine() && other.waitForReadyRead(10000)) { }
        other.write("go\n");
        other.waitForBytesWritten(10000);
        const QtMessageHandler previous
            = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        for (const QString& photo : mine)
            moveToTrash(photo);
        qInstallMessageHandler(previous);
        return other.waitForFinished(120000) && other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0;
    };
    // Each photo as it was in place, or in the trash under a name whose information gives it back; the photos that
    // are neither, and what the trash holds that cannot come back.
    const auto lost = [&](const QStringList& photos, int& inTrash) {
        QHash<QString, QString> restorable;
        for (const QString& info : QDir(trash + "/info").entryList(QDir::Files)) {
            const QString to = restoredPath(trash + "/info/" + info, disk.path());
            if (!to.isEmpty())
                restorable.insert(to, trash + "/files/" + info.chopped(10));
        }
        QStringList missing;
        inTrash = 0;
        for (const QString& photo : photos) {
            const QByteArray bytes = "photo " + photo.toUtf8();
            if (testutil::readBytes(photo) == bytes)
                continue;
            if (testutil::readBytes(restorable.value(photo)) == bytes)
                ++inTrash;
            else
                missing << photo;
        }
        return missing + unrestorable(trash);
    };

    int inTrash = 0;
    QVERIFY(race(withRoom));
    QCOMPARE(lost(withRoom, inTrash), QStringList());
    QCOMPARE(inTrash, 300);
    // Full but for a few blocks: a few information files can be written, then none.
    QVERIFY(testutil::writeBytes(disk.file("spare"), QByteArray(40 * 1024, 's')));
    QVERIFY(disk.fill("filler"));
    QVERIFY(QFile::remove(disk.file("spare")));
    QVERIFY(race(full));
    QCOMPARE(lost(full, inTrash), QStringList());
    QVERIFY2(inTrash < 300, qPrintable(QString::number(inTrash)));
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

VORN_XDG_TEST_MAIN_OR_CHILD(TestFileUtil, "--trash-listed", trashListed)
#include "tst_fileutil.moc"

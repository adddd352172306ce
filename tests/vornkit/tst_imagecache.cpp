/*
 * Tests the image-cache record, its table and the SVG loader against real files and SQLite
 * databases in temporary directories. Rows are built from solid-colour images, stored through
 * ImageCacheTb on a ThumbDb connection and read back. The fields helper turns a row into one
 * string, so a whole row compares at once. The SVG test checks how loads fit a drawing into a box,
 * both from bytes and from files. The last test writes and reads a large cache through three
 * connections to one database file while sampling SQLite's memory use.
 */
#include "common/testutil.h"
#include "db/thumbdb.h"
#include "image/svgloader.h"
#include "records/imagecacheinfo.h"
#include "records/imagecachetb.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <sqlite3.h>

class TestImageCache : public QObject {
    Q_OBJECT
private slots:
    void tableRows();
    void svgLoading();
    void bigCacheReadStaysWithinSqliteHeap();
};

namespace {
// The row's columns but the picture, and the picture's size.
QString fields(const ImageCacheInfo& i)
{
    // The two-argument arg fills %2 and %3 together, and each later single arg fills the lowest
    // marker still left, so the order of calls decides which field lands where.
    return QString("%1|%2|%3|%4x%5|%6|%7x%8")
        .arg(i.getRowId())
        .arg(i.getPath(), i.getFile())
        .arg(i.getThumbWidth())
        .arg(i.getThumbHeight())
        .arg(i.getFormat())
        .arg(i.getThumb().width())
        .arg(i.getThumb().height());
}

ImageCacheInfo makeThumb(const QString& file, int w, int h)
{
    ImageCacheInfo info;
    // The solid red image is fitted into a 192 by 108 box.
    info.loadFromFile(QFileInfo(file), testutil::solidImage(w, h, Qt::red), 192, 108);
    return info;
}
} // namespace

void TestImageCache::tableRows()
{
    testutil::TempDir dir;
    const QFileInfo fi(dir.file("照片 1.jpg"));
    ImageCacheInfo small;
    // A result of 0 means the load worked. The row id stays 0 until the row is added to a table.
    // The stored thumb size is the box, not the image: a 100 by 50 picture already fits, so it
    // keeps its size.
    QCOMPARE(small.loadFromFile(fi, testutil::solidImage(100, 50, Qt::blue), 192, 108), 0);
    QCOMPARE(fields(small),
        QString("0|%1|%2|192x108|%3|100x50").arg(fi.absolutePath(), fi.absoluteFilePath()).arg(QImage::Format_RGB32));
    // 4000 by 3000 scales by the smaller of 192/4000 and 108/3000, which is 0.036, giving 144 by
    // 108.
    QCOMPARE(makeThumb(fi.filePath(), 4000, 3000).getThumb().size(), QSize(144, 108));

    ThumbDb db;
    QVERIFY(db.openDb(dir.file("data/thumb.db"), "thumbrows", false));
    ImageCacheTb tb(&db);

    // Paths are case-sensitive: "A.jpg" is another file.
    ImageCacheInfo a = makeThumb("/p/a.jpg", 300, 200), upper = makeThumb("/p/A.jpg", 10, 10);
    QVERIFY(tb.addImageCache(a));
    QVERIFY(tb.addImageCache(upper));
    // Each add writes the new row id back into the record passed in.
    QVERIFY(a.getRowId() > 0 && upper.getRowId() != a.getRowId());
    QVERIFY(!tb.hasImageCache(""));
    QVERIFY(!tb.hasImageCache("/P/a.jpg"));

    // Adding the same path again replaces the row.
    const qint64 oldId = a.getRowId();
    QVERIFY(tb.addImageCache(a));
    // Re-adding gives a new id, and the old id then finds no row.
    QVERIFY(a.getRowId() != oldId);
    QImage thumb;
    QVERIFY(!tb.readThumb(oldId, thumb));
    ImageCacheInfo read;
    QVERIFY(tb.readImageCache("/p/a.jpg", read));
    QCOMPARE(fields(read), fields(a));

    QList<ImageCacheInfo*> all;
    // With false, rows come back without pictures but with their other columns. The caller owns
    // the returned pointers and must delete them.
    QVERIFY(tb.loadImageCache(all, false));
    QCOMPARE(all.size(), 2);
    QVERIFY(all.at(0)->getThumb().isNull() && all.at(0)->getThumbHeight() == 108);
    qDeleteAll(all);
    all.clear();
    QVERIFY(tb.loadImageCache(all, true));
    QVERIFY(!all.at(0)->getThumb().isNull());
    qDeleteAll(all);

    // A null thumbnail is stored as NULL and read back as a null image with the other fields.
    ImageCacheInfo empty;
    empty.setFile("/p/e.png");
    empty.setThumbWidth(5);
    QVERIFY(tb.addImageCache(empty));
    QVERIFY(tb.readImageCache("/p/e.png", read));
    QCOMPARE(fields(read), fields(empty));

    // Rename carries the row; updates match exactly.
    QVERIFY(tb.updateFile("/p/a.jpg", "/q/b.jpg", "/q"));
    QVERIFY(!tb.hasImageCache("/p/a.jpg"));
    QVERIFY(tb.readImageCache("/q/b.jpg", read));
    QCOMPARE(read.getPath(), QString("/q"));
    read.setThumbWidth(64);
    QVERIFY(tb.modImageCache(read));
    read.setFile("/Q/B.JPG");
    read.setThumbWidth(1);
    QVERIFY(tb.modImageCache(read)); // no row matched: still success
    // The row found by id still has width 64, since the update with different case touched
    // nothing.
    QVERIFY(tb.readImageCacheById(read.getRowId(), read));
    QCOMPARE(read.getFile() + " " + QString::number(read.getThumbWidth()), QString("/q/b.jpg 64"));

    // Delete also reports success when no row matches because the case differs, so the upper-case
    // row stays.
    QVERIFY(tb.delImageCache("/P/A.JPG"));
    QVERIFY(tb.hasImageCache("/p/A.jpg"));
    QVERIFY(tb.delImageCacheById(read.getRowId()));
    QVERIFY(!tb.readImageCache("/q/b.jpg", read));
}

void TestImageCache::svgLoading()
{
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>"
                           "<rect width='100' height='50' fill='#ff0000'/></svg>";
    SvgLoader loader;
    QImage img = loader.load(svg, 400, 400);
    // A 100 by 50 drawing fitted into 400 by 400 scales by 4, giving 400 by 200; the centre pixel
    // lies inside the red rectangle.
    QCOMPARE(img.size(), QSize(400, 200));
    QCOMPARE(img.format(), QImage::Format_ARGB32);
    QCOMPARE(img.pixel(200, 100), qRgb(255, 0, 0));
    // A zero or negative box side leaves the drawing at its own size.
    QCOMPARE(loader.load(svg, 0, 400).size(), QSize(100, 50));
    QCOMPARE(loader.load(svg, 30, -1).size(), QSize(100, 50));
    QVERIFY(loader.load(QByteArray("not svg at all"), 100, 100).isNull());

    // No default width or height: a null image rather than a division by zero; too thin to keep a pixel.
    auto sized = [&](const char* w, const char* h, int fitW, int fitH) {
        return loader.load(
            QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='") + w + "' height='" + h + "'/>", fitW, fitH);
    };
    QVERIFY(sized("0", "50", 100, 100).isNull());
    QVERIFY(sized("100", "0", 0, 0).isNull());
    // 1000 by 1 fitted into 10 by 10 scales by 0.01, so the height drops below one pixel.
    QVERIFY(sized("1000", "1", 10, 10).isNull());

    testutil::TempDir dir;
    QVERIFY(testutil::writeBytes(dir.file("图 标.svg"), svg));
    // Loading by file name works with spaces and non-Latin characters; a 50 by 50 box halves the
    // drawing to 50 by 25.
    QCOMPARE(loader.load(dir.file("图 标.svg"), 50, 50).size(), QSize(50, 25));
    QVERIFY(loader.load(dir.file("missing.svg"), 50, 50).isNull());
    QVERIFY(testutil::writeBytes(dir.file("empty.svg"), QByteArray()));
    QVERIFY(loader.load(dir.file("empty.svg"), 50, 50).isNull());
}

void TestImageCache::bigCacheReadStaysWithinSqliteHeap()
{
    // 3000 stored thumbnails of 40 kB (120 MB, past SQLite's soft heap limit), written through one connection and
    // each read once through two others, as a big folder's load does: the page caches reuse their pages instead of
    // keeping every row.
    testutil::TempDir dir;
    ThumbDb writer, readers[2];
    QVERIFY(writer.openDb(dir.file("data/thumb.db"), "bigwriter", false));
    QVERIFY(readers[0].openDb(dir.file("data/thumb.db"), "bigreader0", false));
    QVERIFY(readers[1].openDb(dir.file("data/thumb.db"), "bigreader1", false));
    const sqlite3_int64 before = sqlite3_memory_used();
    sqlite3_int64 most = before;
    QByteArray png(40 * 1024, Qt::Uninitialized);
    const int rows = 3000;
    // One transaction wraps all 3000 inserts.
    QVERIFY(writer.db().transaction());
    for (int i = 0; i < rows; ++i) {
        // Seeding with the row index gives each row different, repeatable bytes; the fill writes
        // 40 kB / 4 = 10240 words.
        QRandomGenerator(quint32(i)).fillRange(reinterpret_cast<quint32*>(png.data()), png.size() / 4);
        ImageCacheInfo row;
        row.setPath("/big");
        row.setFile(QString("/big/%1.jpg").arg(i));
        row.setThumbPng(png);
        QVERIFY(ImageCacheTb(&writer).addImageCache(row));
        // The peak is sampled only after each add or read, so it can miss a short higher point
        // inside a call.
        most = qMax(most, sqlite3_memory_used());
    }
    QVERIFY(writer.db().commit());
    for (int i = 0; i < rows; ++i) {
        QImage thumb;
        // The readers alternate by index, so each connection reads 1500 rows through its own page
        // cache.
        QVERIFY(ImageCacheTb(&readers[i % 2]).readThumb(QString("/big/%1.jpg").arg(i), thumb));
        most = qMax(most, sqlite3_memory_used());
    }
    // 96 << 20 is 96 MB, below the 120 MB written, so keeping every row in memory would fail; on
    // failure the message shows the growth in whole MB.
    QVERIFY2(most - before < (sqlite3_int64(96) << 20), QByteArray::number(qint64(most - before) >> 20) + " MB");
}

// Generates main, which runs each private slot as a test; the moc include supplies the meta-object
// code for the Q_OBJECT class declared in this source file.
QTEST_MAIN(TestImageCache)
#include "tst_imagecache.moc"

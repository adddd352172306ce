#include "image/imagedecoder.h"

#include "image/areareducer.h"
#include "image/imagereducer.h"
#include "image/jpegrowreader.h"
#include "image/svgcleaner.h"
#include "sys/platform.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QSemaphore>
#include <QSet>
#include <QSvgRenderer>
#include <QTransform>

#include <atomic>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

const qint64 ImageDecoder::kMaxFileBytes = qint64(1) << 30;
const int ImageDecoder::kBudgetMegapixels = 128;
const int ImageDecoder::kMaxSvgSide = 4096;
const qint64 ImageDecoder::kMaxSvgBytes = qint64(64) << 20;
const qint64 ImageDecoder::kMaxMovieCacheBytes = qint64(128) << 20;

namespace {

const qint64 kUnitBytes = 64 * 1024;

int budgetUnits()
{
    return int(ImageDecoder::budgetBytes() / kUnitBytes);
}

QSemaphore& budget()
{
    static QSemaphore s(budgetUnits());
    return s;
}

qint64 area(const QSize& size)
{
    return size.isValid() ? qint64(size.width()) * size.height() : 0;
}

qint64 pixelLimit()
{
    return qint64(ImageDecoder::kBudgetMegapixels) * 1000000;
}

bool beyondPixelLimit(const QSize& size)
{
    return area(size) > pixelLimit();
}

int unitsFor(qint64 bytes)
{
    return int(qBound<qint64>(0, (bytes + kUnitBytes - 1) / kUnitBytes, budgetUnits()));
}

// The memory a grey scratch keeps from decode to decode holds budget while it is kept. Scratches between decodes
// wait here; a decode that finds too little budget left has them give theirs back, and while one waits no scratch
// keeps anything.
struct ScratchShelf {
    QMutex lock;
    QSet<ImageDecoder::GreyScratch*> idle;
    std::atomic_int waiting { 0 };
};

ScratchShelf& shelf()
{
    static ScratchShelf s;
    return s;
}

qint64 keptBytes(const ImageDecoder::GreyScratch& s)
{
    return s.colour.sizeInBytes() + qint64(s.coefficients.bytes());
}

void dropKept(ImageDecoder::GreyScratch& s)
{
    s.colour = QImage();
    s.coefficients.release();
}

void acquireUnits(int units)
{
    if (units == 0 || budget().tryAcquire(units))
        return;
    ScratchShelf& k = shelf();
    ++k.waiting;
    {
        QMutexLocker locker(&k.lock);
        for (ImageDecoder::GreyScratch* s : qAsConst(k.idle)) {
            dropKept(*s);
            budget().release(std::exchange(s->keptUnits, 0));
        }
        k.idle.clear();
    }
    budget().acquire(units);
    --k.waiting;
}

// Holds budget for the life of a decode and its intermediate images; more than the whole budget waits for all of
// it. One hold a thread at a time, taken at once, so that holders never wait on each other. With a scratch, the
// memory it keeps is counted in: what this decode reuses among its own bytes, the rest (unused tells how much) on top
// of them; its budget goes into the hold, and after it keeps the budget for what it still holds.
class BudgetHold {
public:
    explicit BudgetHold(qint64 bytes, ImageDecoder::GreyScratch* scratch = nullptr,
        const std::function<qint64(const ImageDecoder::GreyScratch&)>& unused = {})
        : m_units(unitsFor(bytes))
        , m_scratch(scratch)
    {
        if (scratch) {
            int kept;
            {
                QMutexLocker locker(&shelf().lock);
                shelf().idle.remove(scratch);
                kept = std::exchange(scratch->keptUnits, 0);
            }
            const int needed = unitsFor(bytes + (unused ? unused(*scratch) : 0));
            if (kept >= needed) {
                m_units = kept;
                return;
            }
            if (kept > 0 && budget().tryAcquire(needed - kept)) {
                m_units = needed;
                return;
            }
            // Waiting while holding could keep every decode waiting on the others: the memory goes first.
            dropKept(*scratch);
            budget().release(kept);
        }
        acquireUnits(m_units);
    }
    ~BudgetHold()
    {
        if (!m_scratch) {
            budget().release(m_units);
            return;
        }
        QMutexLocker locker(&shelf().lock);
        if (shelf().waiting > 0)
            dropKept(*m_scratch);
        const int keep = qMin(m_units, unitsFor(keptBytes(*m_scratch)));
        m_scratch->keptUnits = keep;
        if (keep)
            shelf().idle.insert(m_scratch);
        budget().release(m_units - keep);
    }
    BudgetHold(const BudgetHold&) = delete;
    BudgetHold& operator=(const BudgetHold&) = delete;

private:
    int m_units;
    ImageDecoder::GreyScratch* m_scratch;
};

bool isSvgFormat(const QByteArray& format)
{
    return format == "svg" || format == "svgz";
}

bool rotates(QImageIOHandler::Transformations t)
{
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

quint32 be32(const QByteArray& b, int at)
{
    return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8
        | quint8(b[at + 3]);
}

quint32 le32(const QByteArray& b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
        | quint32(quint8(b[at + 3])) << 24;
}

// Sides as a header declares them; invalid beyond what a QSize holds.
QSize declaredSize(quint32 w, quint32 h)
{
    return w <= quint32(INT_MAX) && h <= quint32(INT_MAX) ? QSize(int(w), int(h)) : QSize();
}

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// The size a PNG's header declares, from its first 24 bytes; invalid for anything else.
QSize pngSize(const QByteArray& head)
{
    if (head.size() < 24 || !head.startsWith(QByteArray(kPngSignature, 8)) || head.mid(12, 4) != "IHDR")
        return QSize();
    return declaredSize(be32(head, 16), be32(head, 20));
}

// Chunks or entries walked at most in a file's structure.
const int kMaxChunks = 1 << 20;

// What is known of a bitmap before any pixel of it is decoded.
struct Header {
    QByteArray format;
    QSize stored; // the size it decodes at; invalid when only bound is known
    qint64 bound = 0; // without a size: the most pixels it may decode at
    qint64 readerBytes = 0; // what its reader allocates beside the picture, beyond the usual
    const char* refused = nullptr; // why it is not decoded at all
};

// An MNG: its reader cannot tell the size. The frame is in the header chunk right after the signature; libmng keeps
// each object that an embedded image (PNG, JNG or delta-less basis) makes at up to eight bytes a pixel beside it.
// Chunks that make objects of sizes no header tells (magnified, cloned, pasted, delta images) are refused.
void readMng(QIODevice& device, Header& h)
{
    QHash<quint32, qint64> objects; // the largest image of each object; 0 is the one that comes and goes
    quint32 next = 0; // the object that the next embedded image fills
    int n = 0;
    for (qint64 at = 8; n < kMaxChunks && device.seek(at); ++n) {
        const QByteArray head = device.read(16);
        if (head.size() < 8)
            break;
        const qint64 length = be32(head, 0);
        const QByteArray type = head.mid(4, 4);
        if (n == 0) {
            if (type != "MHDR" || head.size() < 16) {
                h.refused = "no header chunk";
                return;
            }
            h.stored = declaredSize(be32(head, 8), be32(head, 12));
        } else if (type == "IHDR" || type == "JHDR" || type == "BASI") {
            // Beyond the pixel limit, one more pixel tells as much.
            const quint64 pixels = head.size() < 16 ? 0 : quint64(be32(head, 8)) * be32(head, 12);
            objects[next] = qMax(objects.value(next), qint64(qMin<quint64>(pixels, pixelLimit() + 1)));
            next = 0;
        } else if (type == "DEFI") {
            next = head.size() < 10 ? 0 : quint32(quint8(head[8])) << 8 | quint8(head[9]);
        } else if (type == "MAGN" || type == "CLON" || type == "PAST" || type == "DHDR") {
            h.refused = "objects of sizes no header tells";
            return;
        } else if (type == "MEND") {
            break;
        }
        at += 12 + length;
    }
    if (n == kMaxChunks) {
        h.refused = "too many chunks";
        return;
    }
    for (const qint64 pixels : qAsConst(objects))
        h.readerBytes += pixels * 8;
}

// An ICO or CUR: its reader tells the size its directory gives the first icon, while an icon stored as a PNG decodes
// at the size the PNG declares, and at its depth.
void readIco(QIODevice& device, Header& h)
{
    if (!device.seek(0))
        return;
    const QByteArray directory = device.read(22);
    if (directory.size() < 22 || le32(directory, 18) >= device.size() || !device.seek(le32(directory, 18)))
        return;
    const QByteArray head = device.read(24);
    if (!head.startsWith(QByteArray(kPngSignature, 8)))
        return;
    h.stored = pngSize(head);
    // Its reader tells 32 bits a pixel; a 16-bit PNG decodes at 64.
    h.readerBytes = qMin(area(h.stored), pixelLimit() + 1) * 4;
}

// A TGA has no signature, and another reader (the ICO one) takes common TGA files for its own: a file named so is
// read as TGA first, where the TGA reader takes its content. Otherwise the content alone decides, as before.
void aimByName(QImageReader& reader, QIODevice& device, const QString& name)
{
    if (!name.endsWith(QLatin1String(".tga"), Qt::CaseInsensitive))
        return;
    reader.setFormat("tga");
    if (reader.canRead())
        return;
    reader.setFormat(QByteArray());
    if (device.seek(0))
        reader.setDevice(&device);
}

bool readsJpeg2000()
{
    static const bool reads = QImageReader::supportedImageFormats().contains("jp2");
    return reads;
}

// An ICNS: its reader cannot tell the size, and reads its icons in turn. An icon stored as a PNG decodes at the size
// the PNG declares, the others at most 1024 x 1024 as their types say: the largest of them is the bound. A JPEG 2000
// icon tells nothing the kit reads: with a reader installed for it, the file is refused.
void readIcns(QIODevice& device, Header& h)
{
    int n = 0;
    for (qint64 at = 8; n < kMaxChunks && device.seek(at); ++n) {
        const QByteArray head = device.read(8 + 24);
        if (head.size() < 8 || be32(head, 4) < 8)
            break;
        const QByteArray type = head.left(4);
        const QByteArray data = head.mid(8);
        qint64 pixels = 0;
        if (data.startsWith(QByteArray(kPngSignature, 8))) {
            pixels = data.size() < 24
                ? 0
                : qint64(qMin<quint64>(quint64(be32(data, 16)) * be32(data, 20), pixelLimit() + 1));
        } else if (data.startsWith(QByteArray("\0\0\0\x0cjP  ", 8)) || data.startsWith("\xFF\x4F\xFF\x51")) {
            if (readsJpeg2000()) {
                h.refused = "a JPEG 2000 icon";
                return;
            }
        } else if (type != "TOC " && type != "icnV" && type != "name" && type != "info") {
            pixels = 1024 * 1024;
        }
        h.bound = qMax(h.bound, pixels);
        at += be32(head, 4);
    }
    if (n == kMaxChunks)
        h.refused = "too many icons";
}

// What the header tells of a bitmap; the device is left where its reader left it. A GIF's reader tells the first
// frame's size, yet decodes every frame onto the whole canvas that its header declares.
Header readRasterHeader(QImageReader& reader, QIODevice& device)
{
    Header h;
    h.format = reader.format();
    // Only what is read here moves back: the reader goes on from where its own header read left the device.
    if (h.format != "mng" && h.format != "icns")
        h.stored = reader.size();
    const qint64 pos = device.pos();
    if (h.format == "mng") {
        readMng(device, h);
    } else if (h.format == "icns") {
        readIcns(device, h);
    } else {
        if ((h.format == "ico" || h.format == "cur") && h.stored.isValid())
            readIco(device, h);
        if (h.format == "gif" && device.seek(0)) {
            const QByteArray head = device.read(10);
            if (head.size() == 10) {
                const auto le16 = [&head](int at) { return int(quint8(head[at])) | int(quint8(head[at + 1])) << 8; };
                h.stored = QSize(le16(6), le16(8)).expandedTo(h.stored);
            }
        }
    }
    if (!h.refused && !h.format.isEmpty() && !h.stored.isValid() && h.bound <= 0)
        h.refused = "its reader cannot tell its size before decoding";
    if (!h.refused && h.stored.isValid() && h.stored.isEmpty())
        h.refused = "it declares no pixels";
    device.seek(pos);
    return h;
}

// Says what became of a file's picture, once for each file (name empty: bytes in memory, each time).
void logOnce(const QString& name, const QString& what)
{
    if (!name.isEmpty()) {
        static QMutex lock;
        static QSet<QString> said;
        QMutexLocker locker(&lock);
        if (said.contains(name))
            return;
        said.insert(name);
    }
    qWarning("%s: %s", qUtf8Printable(what), name.isEmpty() ? "a picture in memory" : qUtf8Printable(name));
}

void logRefused(const QString& name, const Header& h)
{
    logOnce(name,
        QStringLiteral("Picture not decoded (%1: %2)").arg(QString::fromLatin1(h.format), QLatin1String(h.refused)));
}

void logTooLarge(const QString& name, const QByteArray& format, const QSize& size)
{
    logOnce(name,
        QStringLiteral("Picture not decoded (%1: %2 x %3 takes more than the memory given to decoding)")
            .arg(QString::fromLatin1(format))
            .arg(size.width())
            .arg(size.height()));
}

// Bytes a JPEG decoder keeps beside the picture: a progressive one holds every coefficient of the whole picture at
// any scale, a sequential one a few rows (0). -1 when the frame header cannot be found.
qint64 jpegCoefficientBytes(QIODevice& device)
{
    const qint64 pos = device.pos();
    qint64 bytes = -1;
    if (device.seek(0) && device.read(2) == QByteArray("\xFF\xD8", 2)) {
        for (int segment = 0; segment < 256; ++segment) {
            const QByteArray head = device.read(4);
            if (head.size() < 4 || quint8(head[0]) != 0xFF)
                break;
            const int marker = quint8(head[1]);
            const int length = quint8(head[2]) << 8 | quint8(head[3]);
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (!frame) {
                if (length < 2 || !device.seek(device.pos() + length - 2))
                    break;
                continue;
            }
            if ((marker & 0x03) != 0x02) { // not progressive
                bytes = 0;
                break;
            }
            const QByteArray sof = device.read(length - 2);
            const int components = sof.size() >= 6 ? quint8(sof[5]) : 0;
            if (components < 1 || sof.size() < 6 + 3 * components)
                break;
            const qint64 height = quint8(sof[1]) << 8 | quint8(sof[2]);
            const qint64 width = quint8(sof[3]) << 8 | quint8(sof[4]);
            int hMax = 1, vMax = 1;
            for (int c = 0; c < components; ++c) {
                hMax = qMax(hMax, quint8(sof[7 + 3 * c]) >> 4);
                vMax = qMax(vMax, quint8(sof[7 + 3 * c]) & 0x0F);
            }
            bytes = 0;
            for (int c = 0; c < components; ++c) {
                const int h = qMax(1, quint8(sof[7 + 3 * c]) >> 4), v = qMax(1, quint8(sof[7 + 3 * c]) & 0x0F);
                bytes += (width * h / hMax + 8) * (height * v / vMax + 8) * 2; // a 16-bit coefficient a pixel
            }
            break;
        }
    }
    device.seek(pos);
    return bytes;
}

// What a decoder of the format keeps beside the picture; a JPEG frame header not found is taken as progressive.
qint64 readerBytes(QIODevice& device, const QByteArray& format, const QSize& stored)
{
    if (format != "jpeg")
        return 0;
    const qint64 bytes = jpegCoefficientBytes(device);
    return bytes < 0 ? area(stored) * 3 : bytes;
}

int bytesPerPixel(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 4;
    return qMax(1, int(QImage::toPixelFormat(format).bitsPerPixel()) / 8);
}

// The stored picture turned upright as the Exif orientation says, the way the reader's own transform does it.
QImage upright(QImage image, QImageIOHandler::Transformations t)
{
    if (image.isNull() || t == QImageIOHandler::TransformationNone)
        return image;
    if (int(t) == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = std::move(image).mirrored(
        t.testFlag(QImageIOHandler::TransformationMirror), t.testFlag(QImageIOHandler::TransformationFlip));
    if (rotates(t))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// Ready to paint and to scale without another copy; in place where the pixel size allows.
void makePaintable(QImage& image)
{
    const QImage::Format wanted = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (!image.isNull() && image.format() != wanted)
        image.convertTo(wanted);
}

// What the JPEG reader decodes before its own scaling: the smallest of its eighths that covers the target.
QSize jpegDecodedSize(const QSize& stored, const QSize& target)
{
    const double f = qMin(double(stored.width()) / target.width(), double(stored.height()) / target.height());
    const int eighths = qBound(1, int(std::ceil(8 / f)), 8);
    return QSize(int(std::ceil(stored.width() * eighths / 8.0)), int(std::ceil(stored.height() * eighths / 8.0)));
}

// Bytes a raster decode holds at its peak: the decoded picture and its conversion to 32 bits, what the reader keeps
// beside it, the scaled and turned copies and the fitted pictures.
qint64 rasterCost(const QSize& decoded, int bpp, qint64 readerBytes, const QByteArray& format,
    const QSize& storedTarget, bool transformed, const QList<QSize>& fits)
{
    qint64 cost = area(decoded) * bpp + readerBytes;
    if (bpp != 4)
        cost += area(decoded) * 4;
    if (format == "gif")
        cost += area(decoded) * 4; // the frame behind the frame
    if (storedTarget != decoded)
        cost += area(storedTarget) * 4;
    if (transformed)
        cost += area(storedTarget) * 4;
    for (const QSize& fit : fits)
        cost += area(fit) * 4;
    return cost;
}

// The size to ask of a reader that scales while it decodes, with both sides at least least (or as near as it
// goes): a JPEG in whole eighths of the stored size (rounded down, so that its reader takes that eighth), another
// reader at any size.
QSize reducedSize(const QSize& stored, const QSize& least, const QByteArray& format)
{
    if (format == "jpeg") {
        const auto eighth = [&stored](int e) {
            return QSize(stored.width() * e / 8, stored.height() * e / 8).expandedTo(QSize(1, 1));
        };
        int e = 1;
        while (e < 8 && (eighth(e).width() < least.width() || eighth(e).height() < least.height()))
            ++e;
        return eighth(e);
    }
    const double f = qMax(double(least.width()) / stored.width(), double(least.height()) / stored.height());
    if (f >= 1)
        return stored;
    return QSize(int(std::ceil(stored.width() * f)), int(std::ceil(stored.height() * f))).boundedTo(stored);
}

// Rows a JPEG is read in before they are averaged.
const int kStripRows = 16;

// Bytes a JPEG read in strips holds: the strip and the library's own rows.
qint64 stripBytes(const QSize& size)
{
    return qint64(size.width()) * 4 * (kStripRows + 8);
}

// Grey of 32-bit B, G, R, A pixels, weighed as OpenCV weighs them; with alpha a fully transparent pixel is white.
void greyRow(const uchar* in, uchar* out, int n, bool alpha)
{
    for (int x = 0; x < n; ++x, in += 4)
        out[x] = uchar((in[0] * 3735 + in[1] * 19235 + in[2] * 9798 + (1 << 14)) >> 15);
    if (!alpha)
        return;
    in -= qsizetype(n) * 4;
    for (int x = 0; x < n; ++x, in += 4) {
        if (in[3] == 0)
            out[x] = 255;
    }
}

bool greyDirect(const QImage& image)
{
    return image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_RGB32
        || image.format() == QImage::Format_ARGB32;
}

// Feeds a decoded picture's rows to the reducer as grey: a grey picture as it is, others by their colours (palette,
// 1-bit, 16-bit and premultiplied pictures converted first).
void reduceImage(const QImage& image, AreaReducer& reducer)
{
    if (image.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < image.height(); ++y)
            reducer.addRow(image.constScanLine(y));
        return;
    }
    const QImage colour = greyDirect(image) ? image : image.convertToFormat(QImage::Format_ARGB32);
    if (colour.isNull())
        return;
    const bool alpha = colour.format() == QImage::Format_ARGB32;
    std::vector<uchar> grey(size_t(colour.width()));
    for (int y = 0; y < colour.height(); ++y) {
        greyRow(colour.constScanLine(y), grey.data(), colour.width(), alpha);
        reducer.addRow(grey.data());
    }
}

// A JPEG of the stored size read in strips straight into the reducer; null when the strip reader does not take it or
// the data are damaged.
QImage reduceJpeg(QIODevice& device, const QSize& stored, AreaReducer& reducer, LargeBuffer* coefficients)
{
    JpegRowReader jpeg(&device, coefficients);
    if (!jpeg.start() || jpeg.size() != stored)
        return QImage();
    const int depth = jpeg.isGrey() ? 1 : 4;
    std::vector<uchar> strip(size_t(stored.width()) * depth * kStripRows);
    std::vector<uchar> grey(size_t(stored.width()));
    uchar* rows[kStripRows];
    for (int i = 0; i < kStripRows; ++i)
        rows[i] = strip.data() + size_t(i) * stored.width() * depth;
    int y = 0;
    while (y < stored.height()) {
        const int n = jpeg.readRows(rows, qMin(kStripRows, stored.height() - y));
        if (n <= 0)
            break;
        for (int i = 0; i < n; ++i) {
            if (depth == 4)
                greyRow(rows[i], grey.data(), stored.width(), false);
            reducer.addRow(depth == 4 ? grey.data() : rows[i]);
        }
        y += n;
    }
    return y == stored.height() && !jpeg.failed() ? reducer.result() : QImage();
}

void fillFitted(ImageDecoder::Result& r, const QList<QSize>& boxes)
{
    for (const QSize& box : boxes) {
        const QSize fit = ImageDecoder::fitSize(r.fullSize, box);
        if (fit.isEmpty() || r.image.isNull())
            r.fitted << QImage();
        else if (fit == r.image.size())
            r.fitted << r.image;
        else
            r.fitted << r.image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
}

// Rendered straight at the size wanted; asked for whole, no larger than a bounded side.
// grow: fitted whole into the one box, larger than the declared size when the box is.
void renderSvg(const QByteArray& data, const QList<QSize>& boxes, bool grow, ImageDecoder::Result& r)
{
    QSvgRenderer renderer;
    if (!renderer.load(data))
        return;
    const QSize declared = renderer.defaultSize();
    if (declared.isEmpty())
        return;
    r.fullSize = declared;
    const QSize wanted = grow && boxes.size() == 1 && !boxes.first().isEmpty()
        ? declared.scaled(boxes.first(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
        : ImageDecoder::coverSize(declared, boxes);
    const QSize target = ImageDecoder::fitSize(wanted, QSize(ImageDecoder::kMaxSvgSide, ImageDecoder::kMaxSvgSide));
    if (target.isEmpty())
        return;
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    r.image = image;
}

// An SVG's bytes cleaned of what lies outside them (the hold for it is the caller's); said once for each file.
SvgCleaner::Result cleanSvg(const QString& name, const QByteArray& data, qint64 imageBytes)
{
    SvgCleaner::Result clean = SvgCleaner::clean(data, ImageDecoder::budgetBytes() - imageBytes);
    if (clean.dropped)
        logOnce(name, QStringLiteral("SVG drawn without %1 references to what lies outside it").arg(clean.dropped));
    return clean;
}

// A cleaned SVG rendered under one hold: the parse with its embedded pictures, imageBytes for the images made and
// keptBytes for what the caller keeps meanwhile; then, under the same hold, what the caller does with the result.
void renderCleanSvg(const SvgCleaner::Result& clean, const QList<QSize>& boxes, bool grow, qint64 imageBytes,
    qint64 keptBytes, ImageDecoder::Result& r, const std::function<void()>& then = {})
{
    if (clean.svg.isEmpty())
        return;
    BudgetHold hold(
        keptBytes + clean.svg.size() * qint64(1 + SvgCleaner::kParseFactor) + clean.pictureBytes + imageBytes);
    renderSvg(clean.svg, boxes, grow, r);
    fillFitted(r, boxes);
    if (then)
        then();
}

// The grey averages of a picture, without a hold of their own.
QImage averaged(const QImage& image, const QSize& size, QImage* buffer)
{
    if (image.isNull() || size.isEmpty())
        return QImage();
    AreaReducer reducer(image.size(), size, buffer);
    reduceImage(image, reducer);
    return reducer.result();
}

// What averaging a picture of that size and format takes.
qint64 averagingBytes(const QSize& image, QImage::Format format, const QSize& size)
{
    const bool direct
        = format == QImage::Format_Grayscale8 || format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
    return AreaReducer::workBytes(image, size) + (direct ? 0 : area(image) * 4);
}

// Readers that truly decode into a reduced size when asked to, rather than decoding whole and scaling after: Qt's
// JPEG reader (in eighths), and its PNG reader for the pictures it reads as 32-bit colour (8-bit RGB, RGBA, and
// grey with alpha), measured. Grey, palette and 16-bit PNGs it decodes whole first.
bool reducesWhileDecoding(const QByteArray& format, QImage::Format decoded)
{
    return format == "jpeg"
        || (format == "png" && (decoded == QImage::Format_RGB32 || decoded == QImage::Format_ARGB32));
}

// A picture of which only a bound was known, judged by what came out: its size taken, and false (too large) when
// it passed the bound.
bool judgedAsDecoded(const QImage& image, bool turned, qint64 bound, ImageDecoder::Result& r)
{
    r.fullSize = turned ? image.size().transposed() : image.size();
    r.tooLarge = area(image.size()) > bound;
    return !r.tooLarge;
}

} // namespace

QSize ImageDecoder::fitSize(const QSize& size, const QSize& box)
{
    if (size.isEmpty())
        return size;
    if (box.isEmpty())
        return QSize();
    if (size.width() <= box.width() && size.height() <= box.height())
        return size;
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QSize ImageDecoder::coverSize(const QSize& size, const QList<QSize>& boxes)
{
    if (size.isEmpty())
        return size;
    double factor = 0;
    for (const QSize& box : boxes) {
        const QSize t = fitSize(size, box);
        if (t.isEmpty())
            continue;
        factor = qMax(factor, qMax(double(t.width()) / size.width(), double(t.height()) / size.height()));
    }
    if (factor <= 0 || factor >= 1)
        return size;
    const QSize s(int(std::ceil(size.width() * factor - 1e-9)), int(std::ceil(size.height() * factor - 1e-9)));
    return s.boundedTo(size).expandedTo(QSize(1, 1));
}

ImageDecoder::Result ImageDecoder::decodeFile(const QString& path, const QList<QSize>& boxes)
{
    QFile file;
    if (!platform::openRegularFile(file, path) || file.size() > kMaxFileBytes || file.size() == 0)
        return Result();
    return decodeDevice(file, path, boxes, nullptr, false);
}

ImageDecoder::Result ImageDecoder::decodeFile(const QString& path, const QList<QSize>& boxes, QByteArray& bytes)
{
    bytes.clear();
    QFile file;
    if (!platform::openRegularFile(file, path) || file.size() > kMaxFileBytes)
        return Result();
    if (file.size() == 0) {
        Result r;
        r.fileRead = true;
        return r;
    }
    return decodeDevice(file, path, boxes, &bytes, false);
}

ImageDecoder::Result ImageDecoder::decodeFileToFit(const QString& path, const QSize& box)
{
    QFile file;
    if (box.isEmpty() || !platform::openRegularFile(file, path) || file.size() > kMaxFileBytes || file.size() == 0)
        return Result();
    return decodeDevice(file, path, { box }, nullptr, true);
}

ImageDecoder::Result ImageDecoder::decodeData(const QByteArray& data, const QList<QSize>& boxes, const QString& name)
{
    if (data.isEmpty())
        return Result();
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return Result();
    return decodeDevice(buffer, name, boxes, nullptr, false);
}

ImageDecoder::GreyScratch::~GreyScratch()
{
    QMutexLocker locker(&shelf().lock);
    shelf().idle.remove(this);
    budget().release(std::exchange(keptUnits, 0));
}

ImageDecoder::Result ImageDecoder::decodeFileGreyAveraged(
    const QString& path, const QSize& size, const QSize& least, GreyScratch* scratch)
{
    QFile file;
    if (size.isEmpty() || !platform::openRegularFile(file, path) || file.size() > kMaxFileBytes || file.size() == 0)
        return Result();
    Result r;
    Header h;
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
    {
        QImageReader reader(&file);
        aimByName(reader, file, path);
        reader.setAutoTransform(false);
        r.format = reader.format();
        if (r.format == "jpeg") {
            h = readRasterHeader(reader, file);
            turn = reader.transformation();
        }
    }
    // A JPEG whose whole decode fits the budget: read in strips straight into the averages, in the stored
    // orientation, which the averages are then turned to.
    const QSize stored = h.stored;
    if (r.format == "jpeg" && stored.isValid() && !beyondPixelLimit(stored)) {
        const QSize storedSize = rotates(turn) ? size.transposed() : size;
        const qint64 cost = readerBytes(file, r.format, stored) + stripBytes(stored)
            + AreaReducer::workBytes(stored, storedSize)
            + (turn == QImageIOHandler::TransformationNone ? 0 : area(size));
        if (cost <= budgetBytes() && file.seek(0)) {
            BudgetHold hold(cost, scratch, [](const GreyScratch& s) { return s.colour.sizeInBytes(); });
            AreaReducer reducer(stored, storedSize, scratch ? &scratch->averaged : nullptr);
            QImage averaged = reduceJpeg(file, stored, reducer, scratch ? &scratch->coefficients : nullptr);
            if (!averaged.isNull()) {
                r.fullSize = rotates(turn) ? stored.transposed() : stored;
                r.image = upright(std::move(averaged), turn);
                return r;
            }
        }
    }
    // Other pictures, and JPEGs that the strip reader does not take: decoded by their reader, upright.
    if (!file.seek(0))
        return Result();
    return decodeDeviceGrey(file, path, size, least, scratch);
}

QImage ImageDecoder::greyAveraged(const QImage& image, const QSize& size, QImage* buffer)
{
    if (image.isNull() || size.isEmpty())
        return QImage();
    BudgetHold hold(averagingBytes(image.size(), image.format(), size));
    return averaged(image, size, buffer);
}

bool ImageDecoder::readHeader(const QString& path, QSize& fullSize, QByteArray* format)
{
    fullSize = QSize();
    QFile file;
    if (!platform::openRegularFile(file, path) || file.size() == 0)
        return false;
    QImageReader reader(&file);
    aimByName(reader, file, path);
    reader.setAutoTransform(true);
    const QByteArray fmt = reader.format();
    if (format)
        *format = fmt;
    if (isSvgFormat(fmt)) {
        if (file.size() > kMaxSvgBytes || !file.seek(0))
            return false;
        QSvgRenderer renderer;
        if (!renderer.load(cleanSvg(path, file.readAll(), 0).svg))
            return false;
        fullSize = renderer.defaultSize();
        return !fullSize.isEmpty();
    }
    const Header h = readRasterHeader(reader, file);
    if (!h.stored.isValid() || h.refused)
        return false;
    fullSize = rotates(reader.transformation()) ? h.stored.transposed() : h.stored;
    return true;
}

QImage ImageDecoder::reduce(const QImage& image, const QSize& size, const std::atomic_bool* stop)
{
    if (image.isNull() || size.isEmpty())
        return QImage();
    const QSize target = size.boundedTo(image.size());
    if (target == image.size())
        return image;
    const bool paintable
        = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
    BudgetHold hold(ImageReducer::workBytes(image.size(), target) + (paintable ? 0 : area(image.size()) * 4));
    QImage source = image;
    makePaintable(source);
    return ImageReducer::reduce(source, target, stop);
}

ImageDecoder::MoviePlay ImageDecoder::moviePlay(const QSize& frameSize, int frameCount)
{
    // While it plays: the reader's frame and the one behind it, the movie's pixmap and the label's copy.
    const qint64 frameBytes = area(frameSize) * 4;
    if (frameSize.isEmpty() || beyondPixelLimit(frameSize) || frameBytes * 4 > budgetBytes())
        return MovieRefused;
    return frameCount > 0 && frameBytes * frameCount <= kMaxMovieCacheBytes ? MovieCached : MovieUncached;
}

ImageDecoder::MoviePlay ImageDecoder::moviePlay(QIODevice& device)
{
    MoviePlay play = MovieRefused;
    if (device.seek(0)) {
        QImageReader reader(&device);
        const QByteArray format = reader.format();
        // A drawing would be parsed by its reader from the file; only bitmaps of a known size play. Other formats
        // than the animated ones may hold pictures of any size one after another: only a single one plays.
        if (!format.isEmpty() && !isSvgFormat(format)) {
            const Header h = readRasterHeader(reader, device);
            const bool animated = format == "gif" || format == "mng" || format == "webp";
            if (!h.refused && h.stored.isValid() && (animated || reader.imageCount() <= 1))
                play = moviePlay(h.stored, animated ? reader.imageCount() : 1);
        }
    }
    if (!device.seek(0))
        return MovieRefused;
    return play;
}

qint64 ImageDecoder::budgetBytes()
{
    static const qint64 bytes = [] {
        const int megabytes = qEnvironmentVariableIntValue("VORN_DECODE_BUDGET_MB");
        return megabytes > 0 ? qint64(megabytes) << 20 : qint64(kBudgetMegapixels) * 4000000;
    }();
    return bytes;
}

qint64 ImageDecoder::decodeBytes(QIODevice& device)
{
    QImageReader reader(&device);
    reader.setAutoTransform(false);
    const QByteArray format = reader.format();
    if (format.isEmpty() || isSvgFormat(format))
        return -1;
    const Header h = readRasterHeader(reader, device);
    if (h.refused)
        return -1;
    if (!h.stored.isValid())
        return h.bound > pixelLimit() ? -1 : h.bound * 12 + h.readerBytes;
    if (beyondPixelLimit(h.stored))
        return -1;
    return rasterCost(h.stored, bytesPerPixel(reader.imageFormat()),
        readerBytes(device, format, h.stored) + h.readerBytes, format, h.stored, false, {});
}

ImageDecoder::Result ImageDecoder::decodeDevice(
    QIODevice& device, const QString& name, const QList<QSize>& boxes, QByteArray* bytes, bool growSvg)
{
    Result r;
    const qint64 deviceBytes = device.size();
    // The file's bytes, read for the caller under the hold; too many to keep are not read.
    const qint64 kept = bytes && deviceBytes <= budgetBytes() ? deviceBytes : 0;
    auto readKept = [&]() {
        if (!bytes || kept != deviceBytes || !device.seek(0))
            return false;
        *bytes = device.readAll();
        r.fileRead = bytes->size() == deviceBytes;
        if (!r.fileRead)
            bytes->clear();
        return r.fileRead;
    };

    QImageReader header(&device);
    aimByName(header, device, name);
    header.setAutoTransform(false);
    r.format = header.format();
    if (r.format.isEmpty()) {
        BudgetHold hold(kept);
        readKept();
        return r;
    }

    if (isSvgFormat(r.format)) {
        if (deviceBytes > kMaxSvgBytes) {
            BudgetHold hold(kept);
            readKept();
            return r;
        }
        qint64 largestBox = 0;
        for (const QSize& box : boxes)
            largestBox = qMax(largestBox, area(box));
        const qint64 target = boxes.isEmpty() ? qint64(kMaxSvgSide) * kMaxSvgSide : largestBox;
        const qint64 imageBytes = target * 4 * (1 + boxes.size());
        SvgCleaner::Result clean;
        {
            BudgetHold hold(deviceBytes + SvgCleaner::workBytes(deviceBytes, r.format == "svgz"));
            QByteArray data;
            if (bytes) {
                if (!readKept())
                    return r;
                data = *bytes;
            } else if (device.seek(0)) {
                data = device.readAll();
            }
            clean = cleanSvg(name, data, imageBytes);
        }
        renderCleanSvg(clean, boxes, growSvg, imageBytes, kept, r);
        return r;
    }

    const Header h = readRasterHeader(header, device);
    const QSize stored = h.stored;
    const QImageIOHandler::Transformations turn = header.transformation();
    const bool turned = rotates(turn);
    QSize storedTarget;
    bool reduced = false;
    qint64 cost = 0;
    if (h.refused) {
        logRefused(name, h);
    } else if (stored.isValid()) {
        r.fullSize = turned ? stored.transposed() : stored;
        const QSize shown = coverSize(r.fullSize, boxes);
        // Qt's readers scale before they turn: the scaled size is asked for in the stored orientation.
        storedTarget = turned ? shown.transposed() : shown;
        reduced = storedTarget != stored && r.format == "jpeg" && header.supportsOption(QImageIOHandler::ScaledSize);
        QList<QSize> fits;
        for (const QSize& box : boxes)
            fits << fitSize(r.fullSize, box);
        cost = rasterCost(reduced ? jpegDecodedSize(stored, storedTarget) : stored, bytesPerPixel(header.imageFormat()),
                   readerBytes(device, r.format, stored), r.format, storedTarget,
                   turn != QImageIOHandler::TransformationNone, fits)
            + h.readerBytes;
        r.tooLarge = beyondPixelLimit(stored) || cost + kept > budgetBytes();
    } else {
        // Only its bound is known: decoded at up to eight bytes a pixel with a 32-bit copy, then fitted.
        cost = h.bound * 12 + h.readerBytes;
        for (const QSize& box : boxes)
            cost += area(box) * 4;
        r.tooLarge = h.bound > pixelLimit() || cost + kept > budgetBytes();
    }
    if (r.tooLarge)
        logTooLarge(name, r.format, r.fullSize);
    if (h.refused || r.tooLarge) {
        BudgetHold hold(kept);
        readKept();
        return r;
    }

    BudgetHold hold(cost + kept);
    QBuffer keptBuffer;
    std::unique_ptr<QImageReader> keptReader;
    QImageReader* reader = &header;
    if (bytes) {
        if (!readKept())
            return r;
        keptBuffer.setBuffer(bytes);
        if (!keptBuffer.open(QIODevice::ReadOnly))
            return r;
        keptReader = std::make_unique<QImageReader>(&keptBuffer, r.format);
        keptReader->setAutoTransform(false);
        reader = keptReader.get();
    }
    if (reduced)
        reader->setScaledSize(storedTarget);
    QImage image;
    if (!reader->read(&image) || image.isNull())
        return r;
    if (!stored.isValid()) {
        if (!judgedAsDecoded(image, turned, h.bound, r))
            return r;
        const QSize shown = coverSize(r.fullSize, boxes);
        storedTarget = turned ? shown.transposed() : shown;
    }
    makePaintable(image);
    if (image.size() != storedTarget)
        image = image.scaled(storedTarget, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    r.image = upright(std::move(image), turn);
    fillFitted(r, boxes);
    return r;
}

ImageDecoder::Result ImageDecoder::decodeDeviceGrey(
    QIODevice& device, const QString& name, const QSize& size, const QSize& least, GreyScratch* scratch)
{
    Result r;
    QImageReader reader(&device);
    aimByName(reader, device, name);
    reader.setAutoTransform(false);
    r.format = reader.format();
    if (r.format.isEmpty())
        return r;
    QImage* averagedBuffer = scratch ? &scratch->averaged : nullptr;
    if (isSvgFormat(r.format)) {
        const qint64 deviceBytes = device.size();
        if (deviceBytes > kMaxSvgBytes || !device.seek(0))
            return r;
        const QSize side(kMaxSvgSide, kMaxSvgSide);
        const qint64 imageBytes = area(side) * 4 + averagingBytes(side, QImage::Format_ARGB32_Premultiplied, size);
        SvgCleaner::Result clean;
        {
            BudgetHold hold(deviceBytes + SvgCleaner::workBytes(deviceBytes, r.format == "svgz"));
            clean = cleanSvg(name, device.readAll(), imageBytes);
        }
        renderCleanSvg(clean, {}, false, imageBytes, 0, r, [&] { r.image = averaged(r.image, size, averagedBuffer); });
        return r;
    }

    const Header h = readRasterHeader(reader, device);
    const QSize stored = h.stored;
    const QImageIOHandler::Transformations turn = reader.transformation();
    const bool turned = rotates(turn);
    const bool transformed = turn != QImageIOHandler::TransformationNone;
    const QImage::Format decodedFormat = reader.imageFormat();
    const int bpp = bytesPerPixel(decodedFormat);
    qint64 cost = 0;
    QSize decoded;
    if (h.refused) {
        logRefused(name, h);
        return r;
    } else if (stored.isValid()) {
        r.fullSize = turned ? stored.transposed() : stored;
        const qint64 held = readerBytes(device, r.format, stored) + h.readerBytes;
        decoded = stored;
        cost = rasterCost(stored, bpp, held, r.format, stored, transformed, {});
        if (beyondPixelLimit(stored) || cost > budgetBytes()) {
            // Too large whole: reduced by a reader that truly reduces while it decodes, never below least.
            const QSize target = reducedSize(stored, least.expandedTo(QSize(1, 1)), r.format);
            decoded = r.format == "jpeg" ? jpegDecodedSize(stored, target) : target;
            cost = rasterCost(decoded, bpp, held, r.format, target, transformed, {});
            if (!reducesWhileDecoding(r.format, decodedFormat) || !reader.supportsOption(QImageIOHandler::ScaledSize)
                || target == stored || beyondPixelLimit(decoded) || cost > budgetBytes()) {
                r.tooLarge = true;
                logTooLarge(name, r.format, r.fullSize);
                return r;
            }
            reader.setScaledSize(target);
            decoded = target;
            r.reduced = true;
        }
    } else {
        // Only its bound is known: decoded at up to eight bytes a pixel with a 32-bit copy.
        decoded = QSize(int(std::ceil(std::sqrt(double(h.bound)))), int(std::ceil(std::sqrt(double(h.bound)))));
        cost = h.bound * 12 + h.readerBytes;
        if (h.bound > pixelLimit() || cost > budgetBytes()) {
            r.tooLarge = true;
            logTooLarge(name, r.format, r.fullSize);
            return r;
        }
    }

    // A colour buffer of another size or format is replaced, and held beside the new one meanwhile.
    BudgetHold hold(cost + averagingBytes(decoded, decodedFormat, size), scratch, [&](const GreyScratch& s) {
        const bool reused = s.colour.size() == decoded && s.colour.format() == decodedFormat;
        return qint64(s.coefficients.bytes()) + (reused ? 0 : s.colour.sizeInBytes());
    });
    QImage own;
    QImage& image = scratch ? scratch->colour : own;
    if (!reader.read(&image) || image.isNull())
        return r;
    if (!stored.isValid() && !judgedAsDecoded(image, turned, h.bound, r))
        return r;
    r.image = averaged(scratch ? upright(QImage(image), turn) : upright(std::move(image), turn), size, averagedBuffer);
    return r;
}

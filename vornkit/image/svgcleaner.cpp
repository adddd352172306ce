#include "image/svgcleaner.h"

#include "image/imagedecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zlib.h>

namespace {

// Embedded drawings are cleaned this many levels deep; deeper ones are left out.
const int kMaxDepth = 4;

bool isGzip(const QByteArray& data)
{
    return data.size() >= 2 && quint8(data[0]) == 0x1f && quint8(data[1]) == 0x8b;
}

// The drawing of an svgz, its members one after another; false when it is damaged or inflates beyond the bound.
bool inflateGzip(const QByteArray& data, QByteArray& plain)
{
    plain.clear();
    z_stream stream {};
    if (inflateInit2(&stream, MAX_WBITS + 16) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    const int chunk = 64 * 1024;
    bool ok = true;
    while (ok) {
        if (plain.size() > ImageDecoder::kMaxSvgBytes) {
            ok = false;
            break;
        }
        const int before = plain.size();
        plain.resize(before + chunk);
        stream.next_out = reinterpret_cast<Bytef*>(plain.data() + before);
        stream.avail_out = chunk;
        const int z = inflate(&stream, Z_NO_FLUSH);
        plain.resize(before + chunk - int(stream.avail_out));
        if (z == Z_STREAM_END) {
            if (stream.avail_in == 0)
                break;
            ok = inflateReset(&stream) == Z_OK;
        } else if (z != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0)) {
            ok = false;
        }
    }
    inflateEnd(&stream);
    ok = ok && plain.size() <= ImageDecoder::kMaxSvgBytes;
    if (!ok)
        plain.clear();
    return ok;
}

bool nameIs(const QStringRef& qualified, const char* local)
{
    const int colon = qualified.lastIndexOf(QLatin1Char(':'));
    return qualified.mid(colon + 1).compare(QLatin1String(local), Qt::CaseInsensitive) == 0;
}

SvgCleaner::Result cleanAt(const QByteArray& data, qint64 pictureBytes, int depth);

// What an embedded picture takes while it is drawn; -1 when it is left out. A drawing comes back cleaned in svg
// when the cleaning changed it.
qint64 embeddedBytes(const QByteArray& payload, qint64 pictureBytes, int depth, QByteArray& svg)
{
    QBuffer buffer;
    buffer.setData(payload);
    if (!buffer.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray format = QImageReader(&buffer).format();
    if (format != "svg" && format != "svgz")
        return buffer.seek(0) ? ImageDecoder::decodeBytes(buffer) : -1;
    if (depth >= kMaxDepth)
        return -1;
    const SvgCleaner::Result inner = cleanAt(payload, pictureBytes, depth + 1);
    QSvgRenderer renderer;
    if (inner.svg.isEmpty() || !renderer.load(inner.svg))
        return -1;
    // Drawn whole at its own size.
    const QSize size = renderer.defaultSize();
    if (size.isEmpty() || qint64(size.width()) * size.height() > qint64(ImageDecoder::kBudgetMegapixels) * 1000000)
        return -1;
    if (inner.dropped || inner.svg != payload)
        svg = inner.svg;
    return inner.svg.size() * qint64(1 + SvgCleaner::kParseFactor) + qint64(size.width()) * size.height() * 4
        + inner.pictureBytes;
}

SvgCleaner::Result cleanAt(const QByteArray& data, qint64 pictureBytes, int depth)
{
    SvgCleaner::Result r;
    QByteArray plain;
    if (isGzip(data)) {
        if (!inflateGzip(data, plain))
            return r;
    } else if (data.size() <= ImageDecoder::kMaxSvgBytes) {
        plain = data;
    } else {
        return r;
    }

    // Read as QtSvg reads it: without namespaces, an element by its qualified name.
    QXmlStreamReader reader(plain);
    reader.setNamespaceProcessing(false);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    bool rewritten = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument();
            break;
        case QXmlStreamReader::ProcessingInstruction:
            ++r.dropped;
            break;
        case QXmlStreamReader::StartElement: {
            QXmlStreamAttributes attributes = reader.attributes();
            if (nameIs(reader.qualifiedName(), "image")) {
                bool keep = true;
                for (QXmlStreamAttribute& a : attributes) {
                    if (!nameIs(a.qualifiedName(), "href"))
                        continue;
                    const QString ref = a.value().trimmed().toString();
                    keep = keep && ref.startsWith(QLatin1String("data:"));
                    const int base64 = ref.lastIndexOf(QLatin1String("base64,"));
                    // QtSvg decodes this one attribute, from after its last "base64,".
                    if (!keep || a.qualifiedName() != QLatin1String("xlink:href") || base64 < 0)
                        continue;
                    QByteArray svg;
                    const qint64 left = pictureBytes - r.pictureBytes;
                    const qint64 bytes
                        = embeddedBytes(QByteArray::fromBase64(ref.mid(base64 + 7).toLatin1()), left, depth, svg);
                    keep = bytes >= 0 && bytes <= left;
                    if (!keep)
                        continue;
                    r.pictureBytes += bytes;
                    if (!svg.isEmpty()) {
                        a = QXmlStreamAttribute(a.qualifiedName().toString(),
                            QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toBase64()));
                        rewritten = true;
                    }
                }
                if (!keep) {
                    ++r.dropped;
                    reader.skipCurrentElement();
                    break;
                }
            }
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& a : qAsConst(attributes))
                writer.writeAttribute(a.qualifiedName().toString(), a.value().toString());
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writer.writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            writer.writeComment(reader.text().toString());
            break;
        default: // the DTD (its entities are expanded already) and references to undeclared entities
            break;
        }
    }
    // QtSvg gives up on a fault too, but only after following the references before it.
    if (reader.hasError())
        return SvgCleaner::Result();
    r.svg = r.dropped || rewritten ? out : plain;
    return r;
}

} // namespace

const int SvgCleaner::kParseFactor = 16;

qint64 SvgCleaner::workBytes(qint64 bytes, bool compressed)
{
    // The plain text, the text written and what the reader keeps of it.
    return (compressed ? ImageDecoder::kMaxSvgBytes : bytes) * 3;
}

SvgCleaner::Result SvgCleaner::clean(const QByteArray& data, qint64 pictureBytes)
{
    return cleanAt(data, pictureBytes, 0);
}

/*
 * Shows an animated picture on the scene by embedding a QLabel that plays a QMovie, inside a
 * movable, selectable item with a hand cursor. load opens the file, lets ImageDecoder decide
 * whether the movie may play and whether its frames are cached, then attaches the label. showItem
 * starts playback and sizes label and item; hideItem stops the movie and detaches the label. The
 * movie reads from a QFile this item owns, so unloadMovie always detaches the movie before that
 * file is released.
 */
#include "viewer/gifshowitem.h"

#include "image/imagedecoder.h"
#include "sys/platform.h"

#include <QFile>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QMovie>

GifShowItem::GifShowItem(QGraphicsItem* parent)
    : HandItem(parent)
    , m_movie(std::make_unique<QMovie>())
    , m_label(new QLabel())
{
    m_movie->setCacheMode(QMovie::CacheAll);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setScaledContents(true);
    m_label->setCursor(m_openHand);
    setFlags(ItemIsSelectable | ItemIsMovable | ItemIsFocusable);
}

GifShowItem::~GifShowItem()
{
    // The label is detached from the movie and from this item before it is deleted, so nothing
    // still points at it or at the released file.
    m_label->setMovie(nullptr);
    unloadMovie();
    if (widget() == m_label)
        setWidget(nullptr);
    delete m_label;
}

int GifShowItem::load(const ItemInfoPtr& info)
{
    if (!info)
        return -1;
    filePath = absolutePath(info);
    unloadMovie();
    auto file = std::make_unique<QFile>();
    if (platform::openRegularFile(*file, filePath)) {
        const ImageDecoder::MoviePlay play = ImageDecoder::moviePlay(*file);
        // On refusal, or when the file cannot be opened, the QFile is destroyed here and the movie
        // is left without a device; the label is still attached and load still returns 0.
        if (play != ImageDecoder::MovieRefused) {
            m_movie->setCacheMode(play == ImageDecoder::MovieCached ? QMovie::CacheAll : QMovie::CacheNone);
            m_movie->setDevice(file.get());
            // The movie keeps only a raw pointer to the device, so m_file must own the file for as
            // long as the movie may read it.
            m_file = std::move(file);
        }
    }
    m_label->setMovie(m_movie.get());
    setWidget(m_label);
    return 0;
}

void GifShowItem::unloadMovie()
{
    m_movie->stop();
    // Detaching the movie from its device comes before m_file.reset(), so the movie never holds a
    // pointer to a destroyed file.
    m_movie->setFileName(QString());
    m_file.reset();
}

void GifShowItem::hideItem()
{
    unloadMovie();
    m_label->setMovie(nullptr);
    m_label->hide();
    setWidget(nullptr);
    hide();
    setRotation(0);
}

void GifShowItem::showItem()
{
    m_movie->start();
    m_label->show();
    show();
    m_label->adjustSize();
    adjustSize();
}

void GifShowItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mouseMoveEvent(event);
}

void GifShowItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsItem::hoverEnterEvent(event);
}

void GifShowItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsItem::hoverMoveEvent(event);
}

void GifShowItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsItem::hoverLeaveEvent(event);
}

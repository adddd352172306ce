/*
 * Creates and tears down the program's private Qt thread pools, kept in global pointers.
 * createThreadPools sizes each pool, taking the item-load pool from the machine's ideal thread
 * count. destroyThreadPools drops queued work, drains the global pool, finishes the tag-write pool
 * before the others, and finishes the release pool last without clearing it.
 */
#include "app/threadpools.h"

#include "grid/tagfilewriter.h"
#include "task/pooljob.h"

#include <QThread>
#include <QThreadPool>

QThreadPool* itemLoadPool = nullptr;
QThreadPool* exivTagPool = nullptr;
QThreadPool* itemStorePool = nullptr;
QThreadPool* imageLoadPool = nullptr;
QThreadPool* itemReleasePool = nullptr;
QThreadPool* tagWritePool = nullptr;

int itemLoadThreadCount(int ideal)
{
    // Clamped to 4..8: an ideal of 2 gives 4, 16 gives 8, and 6 stays 6.
    return qMax(qMin(ideal, 8), 4);
}

namespace {

void makePool(QThreadPool*& pool, int threads)
{
    // A second call keeps the existing pool and only resets its thread count.
    if (!pool)
        pool = new QThreadPool();
    pool->setMaxThreadCount(threads);
}

void finishPool(QThreadPool*& pool, bool dropQueued)
{
    if (!pool)
        return;
    if (dropQueued)
        pool->clear();
    // A timeout of -1 waits with no limit.
    pool->waitForDone(-1);
    delete pool;
    // Nulled, so a later finishPool returns early and makePool creates a fresh pool.
    pool = nullptr;
}

} // namespace

void createThreadPools()
{
    makePool(itemLoadPool, itemLoadThreadCount(QThread::idealThreadCount()));
    makePool(exivTagPool, 2);
    makePool(itemStorePool, 1);
    makePool(imageLoadPool, 2);
    makePool(itemReleasePool, 1);
    makePool(tagWritePool, TagFileWriter::maxParallel());
}

void destroyThreadPools()
{
    QThreadPool* global = QThreadPool::globalInstance();
    dropQueuedJobs(global);
    // Queued jobs of these four pools are removed before the global pool is drained.
    for (QThreadPool* pool : { itemLoadPool, exivTagPool, itemStorePool, imageLoadPool }) {
        if (pool)
            pool->clear();
    }
    global->waitForDone(-1);
    // Before the pools its writes may queue work on; each worker it counts ends of itself.
    finishPool(tagWritePool, false);
    finishPool(itemLoadPool, true);
    finishPool(exivTagPool, true);
    finishPool(itemStorePool, true);
    finishPool(imageLoadPool, true);
    // Not cleared: every item handed over for release is destroyed.
    finishPool(itemReleasePool, false);
}

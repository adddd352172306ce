#include "grid/tagfilewriter.h"

#include "app/photofiles.h"
#include "app/threadpools.h"
#include "grid/itemstorequeue.h"
#include "task/pooljob.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

namespace {

// How long a failed write waits for the item's queued row to be stored before it tells what became of it.
const int kRowTurnMs = 3000;
// A write that failed while a rename was under way is made again, this often at most, each time once the rename
// ended (waited for this long at most).
const int kRenameRetries = 10;
const int kRenameWaitMs = 5000;

// The item's row is not stored yet: its write is queued, running or refused.
bool databaseOwes(const ItemInfo& item)
{
    return item.storesPending() > 0 || ItemStoreQueue::waiting() > 0;
}

// After a failed write into the file: whether the database has not stored the item's row either. A row merely
// queued is given its turn first, so a database that works is not said to have refused it.
bool databaseRefused(const ItemInfo& item)
{
    QDeadlineTimer turn(kRowTurnMs);
    while (item.storesPending() > 0 && ItemStoreQueue::waiting() == 0 && !turn.hasExpired())
        QThread::msleep(10);
    return item.storesPending() > 0;
}

} // namespace

struct TagFileWriter::State {
    struct Request {
        ItemInfoPtr item;
        QList<int> batches;
    };
    struct Batch {
        int left = 0;
        int written = 0;
        int unchanged = 0;
        int failed = 0;
        int failedUnstored = 0; // failed while the database had not stored them either
        QString firstFailure; // “name”: why
        bool open = true; // more files may come (openBatch)
    };
    mutable QMutex mutex;
    QWaitCondition idle;
    // Per photo item, whatever its file is named by the time it is written (a rename re-points the item).
    QHash<const ItemInfo*, Request> waiting; // the request its next write serves
    QList<const ItemInfo*> order; // items waiting for a worker, first come first
    QHash<const ItemInfo*, ItemInfoPtr> running; // items being written: a second item of one file waits for them
    QHash<int, Batch> batches;
    int nextBatch = 1;
    int workers = 0;
};

TagFileWriter::State& TagFileWriter::state() const
{
    static State s;
    return s;
}

TagFileWriter* TagFileWriter::instance()
{
    static TagFileWriter* writer = new TagFileWriter();
    return writer;
}

int TagFileWriter::maxParallel()
{
    return qBound(2, QThread::idealThreadCount() / 2, 4);
}

int TagFileWriter::write(const QList<ItemInfoPtr>& items)
{
    const int batch = openBatch();
    add(batch, items);
    closeBatch(batch);
    return batch;
}

int TagFileWriter::openBatch()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    const int batch = s.nextBatch++;
    s.batches[batch];
    return batch;
}

void TagFileWriter::add(int batch, const QList<ItemInfoPtr>& items)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    State::Batch& b = s.batches[batch];
    for (const ItemInfoPtr& item : items) {
        if (!item)
            continue;
        const ItemInfo* key = item.data();
        // An item waiting is in order already; one being written goes back there when its write ends.
        const bool known = s.waiting.contains(key) || s.running.contains(key);
        State::Request& r = s.waiting[key];
        if (!r.item) {
            r.item = item;
            ++item->fileWritesPending;
        }
        r.batches.append(batch);
        ++b.left;
        if (!known)
            s.order.append(key);
    }
    lock.unlock();
    startWorkers();
}

void TagFileWriter::closeBatch(int batch)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    auto it = s.batches.find(batch);
    if (it == s.batches.end())
        return;
    it->open = false;
    if (it->left == 0)
        endBatch(batch);
}

void TagFileWriter::startWorkers()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    while (s.workers < maxParallel() && s.workers < s.order.size()) {
        ++s.workers;
        // Their own pool (the global one only where the program's pools were not made).
        runJob(tagWritePool, [this] { work(); });
    }
}

void TagFileWriter::work()
{
    State& s = state();
    for (;;) {
        State::Request request;
        const ItemInfo* key = nullptr;
        {
            QMutexLocker lock(&s.mutex);
            // The first item whose file no other item is writing, by the names they have now; a worker that finds
            // none leaves it to those.
            QSet<QString> busy;
            for (const ItemInfoPtr& item : qAsConst(s.running))
                busy.insert(item->filePath());
            for (int i = 0; i < s.order.size() && !key; ++i) {
                if (!busy.contains(s.waiting.value(s.order.at(i)).item->filePath()))
                    key = s.order.takeAt(i);
            }
            if (!key) {
                --s.workers;
                s.idle.wakeAll();
                return;
            }
            request = s.waiting.take(key);
            s.running.insert(key, request.item);
        }
        bool unchanged = false;
        int result = -1;
        QString why;
        // The photo or a folder above renamed during the write, before its items took the new name: once the rename
        // is done, written again under the name the item has then. Given up only when no rename overlapped it.
        for (int tries = 0;; ++tries) {
            const PhotoFiles::RenameMark mark = PhotoFiles::renameMark();
            try {
                result = request.item->saveTagsToFile(&unchanged, &why);
            } catch (const std::exception&) {
                result = -1;
            }
            if (result >= 0 || tries >= kRenameRetries || !PhotoFiles::renameOverlapped(mark))
                break;
            PhotoFiles::waitForRenames(kRenameWaitMs);
        }
        const QString written = request.item->filePath();
        const bool unstored = result < 0 && databaseRefused(*request.item);
        if (result < 0)
            qWarning("Tags not written into %s (%s); %s", qPrintable(written), qPrintable(why),
                unstored ? "the database has not stored them yet either (tried again while the program runs)"
                         : "they are kept in the database");
        --request.item->fileWritesPending;

        QMutexLocker lock(&s.mutex);
        // Let go outside the lock: the last hold of an item waits for its jobs.
        ItemInfoPtr done = s.running.take(key);
        request.item.reset();
        // A newer request came while this one was written: it goes after it.
        if (s.waiting.contains(key))
            s.order.append(key);
        for (int id : request.batches) {
            auto it = s.batches.find(id);
            if (it == s.batches.end())
                continue;
            State::Batch& b = it.value();
            (result < 0 ? b.failed : unchanged ? b.unchanged : b.written) += 1;
            if (result < 0 && b.firstFailure.isEmpty())
                b.firstFailure
                    = QStringLiteral("“%1”：%2")
                          .arg(QFileInfo(written).fileName(), why.isEmpty() ? QStringLiteral("写入失败") : why);
            if (unstored)
                ++b.failedUnstored;
            if (--b.left == 0 && !b.open)
                endBatch(id);
        }
        lock.unlock();
        done.reset();
    }
}

void TagFileWriter::endBatch(int id)
{
    // Under the lock.
    const State::Batch done = state().batches.take(id);
    QMetaObject::invokeMethod(
        this,
        [this, id, done] {
            emit batchDone(id, done.written, done.unchanged, done.failed, done.failedUnstored, done.firstFailure);
        },
        Qt::QueuedConnection);
}

int TagFileWriter::pending() const
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return s.waiting.size() + s.running.size();
}

int TagFileWriter::dropWaiting()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    const QHash<const ItemInfo*, State::Request> left = s.waiting;
    s.waiting.clear();
    s.order.clear();
    s.batches.clear();
    lock.unlock();
    for (auto it = left.begin(); it != left.end(); ++it) {
        qWarning("Tags not written into %s (closed before it could be); %s", qPrintable(it.value().item->filePath()),
            databaseOwes(*it.value().item) ? "the database has not stored them yet either"
                                           : "they are kept in the database");
        --it.value().item->fileWritesPending;
    }
    return left.size();
}

int TagFileWriter::finish(int ms)
{
    TagFileWriter* writer = instance();
    State& s = writer->state();
    const QDeadlineTimer deadline(ms);
    {
        QMutexLocker lock(&s.mutex);
        while ((s.workers > 0 || !s.order.isEmpty()) && !deadline.hasExpired()) {
            if (s.workers == 0) {
                // No worker left to take them (the pool dropped them): start one.
                lock.unlock();
                writer->startWorkers();
                lock.relock();
                continue;
            }
            s.idle.wait(&s.mutex, deadline);
        }
    }
    return writer->dropWaiting();
}

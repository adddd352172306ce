/*
 * Sets up and tears down the synchroniser's shared state: a one-thread pool for runs, the
 * settings, the database pools and the text-tag list. Stop waits for both thread pools before
 * destroying the database pools, then saves and releases the settings.
 */
#include "markstartup.h"

#include "tagsynccfg.h"

#include "db/sqlitedbpool.h"
#include "records/histaglist.h"
#include "task/taskobject.h"

#include <QThreadPool>

#include <memory>

namespace {
std::unique_ptr<QThreadPool> runs;
}

void MarkStartup::start()
{
    registerTaskMetaTypes();
    if (!runs) {
        runs = std::make_unique<QThreadPool>();
        // One thread, so runs never overlap.
        runs->setMaxThreadCount(1);
    }
    TagSyncCfg::instance(0)->load();
    createDbPools();
    HisTagList::loadHisTagAtStart();
}

void MarkStartup::stop()
{
    // Every run has ended before its connections' pools go.
    if (runs) {
        runs->waitForDone();
        runs.reset();
    }
    QThreadPool::globalInstance()->waitForDone();
    destroyDbPools();
    if (TagSyncCfg::get())
        TagSyncCfg::get()->save();
    TagSyncCfg::release();
}

QThreadPool* MarkStartup::runPool()
{
    return runs ? runs.get() : QThreadPool::globalInstance();
}

#include "app/photofiles.h"

#include "dialogs/askbox.h"
#include "sys/fileutil.h"
#include "sys/platform.h"
#include "task/pooljob.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <atomic>

namespace {

struct LiveItems {
    QMutex mutex;
    QSet<ItemInfo*> items;
    std::atomic<quint64> renamesBegun { 0 };
    std::atomic<quint64> renamesEnded { 0 };
};

// Never destroyed: items may outlive the statics of the program.
LiveItems& liveItems()
{
    static LiveItems* live = new LiveItems();
    return *live;
}

} // namespace

PhotoFiles* PhotoFiles::instance()
{
    static PhotoFiles files;
    return &files;
}

PhotoFiles::Trashed PhotoFiles::trashQuietly(const QStringList& paths)
{
    Trashed result;
    QStringList removed;
    for (const QString& path : paths) {
        const TrashResult trashed = moveToTrash(path);
        if (trashed.outcome == TrashResult::Trashed)
            result.went << path;
        else if (trashed.outcome == TrashResult::Stranded)
            result.stranded.append({ path, trashed.where });
        else if (!pathTaken(path))
            result.gone << path;
        else {
            result.failed << path;
            continue;
        }
        removed << path;
    }
    if (!removed.isEmpty())
        emit filesRemoved(removed);
    return result;
}

QStringList PhotoFiles::trash(QWidget* parent, const QStringList& paths)
{
    const Trashed result = trashQuietly(paths);
    const QString problems = trashProblems(result);
    if (!problems.isEmpty())
        AskBox::info(parent, problems);
    QStringList announced = result.went + result.gone;
    for (const auto& file : result.stranded)
        announced << file.first;
    return announced;
}

QString PhotoFiles::trashProblems(const Trashed& result)
{
    QStringList parts;
    if (!result.failed.isEmpty())
        parts << QStringLiteral("以下文件没能移到回收站，仍在原处：\n%1").arg(result.failed.join(QLatin1Char('\n')));
    if (!result.gone.isEmpty())
        parts << QStringLiteral("以下文件已不在原处（已被删除或移走），已从列表中去掉：\n%1")
                     .arg(result.gone.join(QLatin1Char('\n')));
    if (!result.stranded.isEmpty()) {
        QStringList where;
        for (const auto& file : result.stranded)
            where << QStringLiteral("%1\n    现在在：%2").arg(file.first, file.second);
        parts << QStringLiteral(
            "以下文件已移进回收站，但其他程序同时删去了回收站中还原它们所需的信息，无法从回收站还原。"
            "它们现在在：\n%1")
                     .arg(where.join(QLatin1Char('\n')));
    }
    return parts.join(QStringLiteral("\n\n"));
}

void PhotoFiles::itemMade(ItemInfo* item)
{
    LiveItems& live = liveItems();
    QMutexLocker lock(&live.mutex);
    live.items.insert(item);
}

void PhotoFiles::itemGone(ItemInfo* item)
{
    // Waits while a rename re-points the items, so none is re-pointed as it goes.
    LiveItems& live = liveItems();
    QMutexLocker lock(&live.mutex);
    live.items.remove(item);
}

PhotoFiles::RenameScope::RenameScope()
{
    ++liveItems().renamesBegun;
}

PhotoFiles::RenameScope::~RenameScope()
{
    ++liveItems().renamesEnded;
}

PhotoFiles::RenameMark PhotoFiles::renameMark()
{
    LiveItems& live = liveItems();
    RenameMark mark;
    // Ended first: a rename that begins between the two reads shows as under way.
    mark.ended = live.renamesEnded;
    mark.begun = live.renamesBegun;
    return mark;
}

bool PhotoFiles::renameOverlapped(const RenameMark& mark)
{
    return mark.begun != mark.ended || liveItems().renamesBegun != mark.begun;
}

bool PhotoFiles::waitForRenames(int ms)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        const RenameMark mark = renameMark();
        if (mark.begun == mark.ended)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

bool PhotoFiles::isItemGone(const ItemInfo& item)
{
    // Renames take a moment on the GUI thread; one that keeps overlapping the look leaves the edit be.
    QDeadlineTimer deadline(2000);
    while (waitForRenames(int(qMax<qint64>(deadline.remainingTime(), 0)))) {
        const RenameMark mark = renameMark();
        const bool gone = isFileGone(item.filePath(), GoneProof::Delete);
        if (!renameOverlapped(mark))
            return gone;
        if (deadline.hasExpired())
            break;
    }
    return false;
}

void PhotoFiles::repoint(const QString& oldPath, const QString& newPath)
{
    LiveItems& live = liveItems();
    QMutexLocker lock(&live.mutex);
    for (ItemInfo* item : qAsConst(live.items))
        item->followRename(oldPath, newPath);
}

QString PhotoFiles::rename(const ItemInfoPtr& info, const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("请输入文件名称。");
    if (!isValidFileName(name))
        return QStringLiteral("文件名称无效：不能是空白、“.” 或 “..”，也不能含有 “/”。");
    if (!info || name == info->fileName())
        return QString();
    const QString oldPath = info->fileInfo.absoluteFilePath();
    if (pathTaken(QDir(info->fileInfo.absolutePath()).filePath(name)))
        return QStringLiteral("已经有同名的文件：%1\n请换一个名称。").arg(name);
    if (!pathTaken(oldPath)) {
        // The cell of a volume that is away stays.
        if (!isFileGone(oldPath, GoneProof::View))
            return QStringLiteral("改名失败：文件现在无法访问（所在的磁盘或文件夹不可用）：\n%1").arg(oldPath);
        emit filesRemoved({ oldPath });
        return QStringLiteral("改名失败：文件已不在原处（已被删除或移走）：\n%1").arg(oldPath);
    }
    RenameScope scope;
    const int result = info->rename(name);
    if (result == -2)
        return QStringLiteral("文件还在加载中，请稍后再改名。");
    if (result != 0) {
        if (platform::nameTooLong(info->fileInfo.absolutePath(), name))
            return QStringLiteral("改名失败：名称太长，文件系统不接受：\n%1").arg(oldPath);
        return QStringLiteral("改名失败：%1").arg(oldPath);
    }
    // Items of the file that the views let go still have writes queued, or may be shown again.
    repoint(oldPath, info->fileInfo.absoluteFilePath());
    emit fileRenamed(oldPath, info);
    return QString();
}

void PhotoFiles::followFolder(const QString& oldPath, const QString& newPath, RowMove::Done done)
{
    // First in line for rowPath, so no write of an item on its new path misses its row.
    RowMove::post(RowMove::Kind::Folder, oldPath, newPath, std::move(done));
    repoint(oldPath, newPath);
    emit folderRenamed(oldPath, newPath);
}

void PhotoFiles::sweep(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    runJob(QThreadPool::globalInstance(), [paths] {
        // Gone only on positive evidence: a volume that is away, or a folder that does not answer, keeps its cells.
        QStringList gone;
        for (const QString& path : paths) {
            if (isFileGone(path, GoneProof::View))
                gone << path;
        }
        if (gone.isEmpty())
            return;
        // The instance lives as long as the process: the result is handed to it on its thread.
        PhotoFiles* files = instance();
        QMetaObject::invokeMethod(
            files,
            [files, gone] {
                // One put back meanwhile stays.
                QStringList still;
                for (const QString& path : gone) {
                    if (!pathTaken(path))
                        still << path;
                }
                if (!still.isEmpty())
                    emit files->filesRemoved(still);
            },
            Qt::QueuedConnection);
    });
}

/*
 * Plans and performs the filing of one photo into time-named folders under the target root. init
 * reads the take time, applies the date range and derives the relative target path and new times
 * from TidyCfg, leaving status 1 when the file may go and -1 otherwise; skip records a file left
 * alone. execute copies under a temporary name and settles a taken name by skipping, renaming or
 * trashing. It then publishes the copy and, unless the source is kept, removes the source after
 * further checks, leaving each outcome in message.
 */
#include "filetreeinfo.h"

#include "tidycfg.h"

#include "meta/exivutil.h"
#include "sys/datetimeutil.h"
#include "sys/fileutil.h"
#include "sys/platform.h"

#include <QDir>

namespace {

QString timeText(const QDateTime& dt)
{
    return dt.isValid() ? DateTimeToStr(dt) : QString();
}

// Folder levels of a formatted folder text: empty and "." levels dropped; null when a level climbs out ("..").
QString cleanFolder(const QString& folder)
{
    // "a/./b//c" gives "a/b/c"; "a/../b" gives a null string; only slashes give an empty one.
    QStringList levels;
    for (const QString& level : folder.split('/', Qt::SkipEmptyParts)) {
        if (level == QLatin1String(".."))
            return QString();
        if (level != QLatin1String("."))
            levels << level;
    }
    return levels.join('/');
}

} // namespace

FileTreeInfo::FileTreeInfo() = default;

void FileTreeInfo::init(const QFileInfo& file)
{
    init(file, *TidyCfg::get());
}

void FileTreeInfo::init(const QFileInfo& file, const TidyCfg& cfg)
{
    // Resets status to ready; each later check can only lower it to -1, and a later message
    // replaces an earlier one.
    message.clear();
    status = 1;
    fileInfo = file;
    srcDir = QDir::toNativeSeparators(fileInfo.absolutePath());
    fileName = fileInfo.fileName();
    dstRoot = cfg.DstPath;

    takeTime = ParsDateTimeStr(getPhotoTakeTime(QDir::toNativeSeparators(fileInfo.absoluteFilePath())));
    if (cfg.LimitDateRange) {
        if (!takeTime.isValid()) {
            message = QStringLiteral("文件中无拍摄时间");
            status = -1;
        } else {
            // Compared as text, which orders yyyy-MM-dd dates correctly against bounds written the
            // same way; both ends are inclusive.
            const QString d = takeTime.date().toString(QStringLiteral("yyyy-MM-dd"));
            if (d < cfg.StartDate || cfg.EndDate < d) {
                message = QStringLiteral("拍摄时间超过指定范围");
                status = -1;
            }
        }
    }

    // Filled even for a file already rejected, so it still carries its times and target.
    srcModTime = fileInfo.lastModified();
    srcCreateTime = platform::createdTime(fileInfo);
    dstRel = QDir::toNativeSeparators(folderRule(cfg));
    newModTime = newTime(cfg.FileModTimeSrc);
    newCreateTime = newTime(cfg.FileCreateTimeSrc);
}

void FileTreeInfo::skip(const QFileInfo& entry, const QString& reason, const TidyCfg& cfg)
{
    // Only the fields naming the file are set; its times and target keep what they held.
    fileInfo = entry;
    srcDir = QDir::toNativeSeparators(entry.absolutePath());
    fileName = entry.fileName();
    dstRoot = cfg.DstPath;
    skipReason = reason;
    message = skippedText();
    status = -1;
}

QString FileTreeInfo::skippedText() const
{
    return skipReason.isEmpty() ? QStringLiteral("跳过") : QStringLiteral("跳过：") + skipReason;
}

QDateTime FileTreeInfo::dateBySrc(int code) const
{
    // An unknown code yields an invalid time: folderRule then fails with its message, while
    // newTime just passes it on.
    switch (code) {
    case TidyCfg::TakeTime:
        return takeTime.isValid() ? takeTime : QDateTime();
    case TidyCfg::SrcModTime:
        return fileInfo.lastModified();
    case TidyCfg::SrcCreateTime:
        return platform::createdTime(fileInfo);
    case TidyCfg::NowTime:
        return QDateTime::currentDateTime();
    default:
        return QDateTime();
    }
}

QString FileTreeInfo::folderRule(const TidyCfg& cfg)
{
    const QDateTime dt = dateBySrc(cfg.PathRuleTimeSrc);
    // A missing take time rejects the file without a message here; init's range check may already
    // have given one.
    if (cfg.PathRuleTimeSrc == TidyCfg::TakeTime && !dt.isValid()) {
        status = -1;
        return QString();
    }
    // Any format works; only a date that cannot be had, an empty folder text or one that climbs out of the
    // target folder fails.
    const QString folder = dt.isValid() ? cleanFolder(dt.toString(cfg.PathRuleTimeStr)) : QString();
    if (folder.isEmpty()) {
        message = QStringLiteral("生成目录层级失败");
        status = -1;
        return QString();
    }
    return pathJoin(folder, fileInfo.fileName());
}

QDateTime FileTreeInfo::newTime(int code)
{
    // Only a missing take time rejects the file; another source without a time leaves the new time
    // invalid.
    const QDateTime dt = dateBySrc(code);
    if (code == TidyCfg::TakeTime && !dt.isValid())
        status = -1;
    return dt;
}

QString FileTreeInfo::uniqueName(const QString& root, const QString& rel)
{
    // Inserts -n before the extension, always built from the original name: a/IMG.JPG tries
    // a/IMG-1.JPG, then a/IMG-2.JPG. With no dot or only a leading one, the tag goes at the end,
    // so .x becomes .x-1. It returns only once a name is free.
    const int slash = rel.lastIndexOf('/');
    const QString folder = rel.left(slash + 1);
    const QString name = rel.mid(slash + 1);
    const int dot = name.lastIndexOf('.');
    for (int n = 1;; ++n) {
        const QString tag = QStringLiteral("-%1").arg(n);
        const QString candidate = folder + (dot < 1 ? name + tag : name.left(dot) + tag + name.mid(dot));
        if (!FileCopier::exists(pathJoin(root, candidate)))
            return candidate;
    }
}

QString FileTreeInfo::srcFile() const
{
    return pathJoin(srcDir, fileName);
}

QString FileTreeInfo::dstFile() const
{
    return pathJoin(dstRoot, dstRel);
}

int FileTreeInfo::execute()
{
    // A fresh set each call, so it protects nothing written by earlier calls; only a set passed to
    // the overload across calls does.
    QSet<FileCopier::FileId> written;
    return execute(*TidyCfg::get(), &written);
}

int FileTreeInfo::execute(const TidyCfg& cfg, QSet<FileCopier::FileId>* written, const std::atomic_bool* cancel)
{
    // A file that init or skip rejected is left untouched.
    if (status != 1) {
        message = skippedText();
        return -1;
    }
    QString target = dstFile();
    const QString folder = ExtractFilePath(target);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        message = QStringLiteral("创建目录失败");
        return -1;
    }
    FileCopier copier;
    if (!copier.openSource(srcFile())) {
        message = QStringLiteral("复制源文件失败");
        return -1;
    }

    // The copy is made, timed and checked under a temporary name before anything at the target is touched.
    bool copied = false;
    bool timesSet = false;
    bool published = false;
    // Each round may rename, trash or retry when the name was taken meanwhile; after 100 rounds
    // the copy counts as failed.
    for (int attempt = 0; attempt < 100 && !published; ++attempt) {
        bool replace = false;
        if (FileCopier::exists(target)) {
            FileCopier::FileId id;
            bool regular = false;
            const bool known = FileCopier::fileId(target, id, &regular);
            // The photo is there already: the source itself, or a link to it.
            if (known && id == copier.sourceId()) {
                message = QStringLiteral("跳过");
                return -1;
            }
            int option = cfg.FileExistsOpt;
            // Never replace what this run wrote, nor anything but a file.
            if (option == TidyCfg::ExistsReplace && (!known || !regular || (written && written->contains(id))))
                option = TidyCfg::ExistsRename;
            if (option == TidyCfg::ExistsSkip) {
                message = QStringLiteral("跳过");
                return -1;
            } else if (option == TidyCfg::ExistsRename) {
                // The new name stays in the same folder, where the temporary copy was made, and
                // dstFile now reports it.
                dstRel = QDir::toNativeSeparators(uniqueName(dstRoot, QDir::fromNativeSeparators(dstRel)));
                target = dstFile();
            } else if (option == TidyCfg::ExistsReplace) {
                replace = true;
            } else {
                message = QStringLiteral("复制源文件失败");
                return -1;
            }
        }
        if (!copied) {
            if (!copier.copyTo(folder, cancel)) {
                message = QStringLiteral("复制源文件失败");
                return -1;
            }
            // The birth time cannot be set; the modified time can.
            timesSet = copier.setModified(newModTime);
            // The source goes only when every byte arrived, and only once the copy is on the disk.
            if (!copier.verify(!cfg.KeepSrcFile) || (!cfg.KeepSrcFile && !copier.syncData())) {
                copier.discard();
                message = QStringLiteral("复制源文件失败");
                return -1;
            }
            copied = true;
        }
        if (replace) {
            // The existing file goes to the trash rather than being deleted; Stranded means it got
            // there but cannot be restored, so its place is given.
            const TrashResult trashed = moveToTrash(target);
            if (trashed.outcome == TrashResult::Stranded) {
                message = QStringLiteral("原有的文件已移进回收站，但其他程序同时删去了回收站中还原它所需的信息，"
                                         "无法从回收站还原，它现在在：%1")
                              .arg(QDir::toNativeSeparators(trashed.where));
                return -1;
            }
            if (trashed.outcome != TrashResult::Trashed) {
                message = QStringLiteral("移动文件到回收站失败");
                return -1;
            }
        }
        const FileCopier::Publish result = copier.publish(target);
        if (result == FileCopier::PublishFailed) {
            message = QStringLiteral("复制源文件失败");
            return -1;
        }
        // TargetExists: something took the name meanwhile; decide again.
        published = result == FileCopier::Published;
    }
    if (!published) {
        message = QStringLiteral("复制源文件失败");
        return -1;
    }
    // Recorded so that a later file sharing this set renames rather than replaces this copy.
    if (written)
        written->insert(copier.copyId());
    message = QStringLiteral("复制源文件成功");
    // The copy is already published here, yet an unset modified time still fails the file, and the
    // source stays because removal below is not reached.
    if (!timesSet) {
        message = QStringLiteral("设置文件创建和修改时间失败");
        return -1;
    }
    if (!cfg.KeepSrcFile) {
        // Another program saved the source after it was copied: the source keeps that save.
        FileCopier::beforeSourceRemoval(srcFile());
        if (!copier.sourceUnchanged(srcFile())) {
            message = QStringLiteral("源文件在复制后被修改，未删除");
            return -1;
        }
        // A failed syncFolder keeps the source just as a failed removal does, with the same
        // message.
        if (!copier.syncFolder() || !QFile::remove(srcFile())) {
            message = QStringLiteral("删除源文件失败");
            return -1;
        }
        message = QStringLiteral("删除源文件成功");
    }
    return 0;
}

QString FileTreeInfo::takeTimeStr() const
{
    return timeText(takeTime);
}

QString FileTreeInfo::srcModTimeStr() const
{
    return timeText(srcModTime);
}

QString FileTreeInfo::srcCreateTimeStr() const
{
    return timeText(srcCreateTime);
}

QString FileTreeInfo::newModTimeStr() const
{
    return timeText(newModTime);
}

QString FileTreeInfo::newCreateTimeStr() const
{
    return timeText(newCreateTime);
}

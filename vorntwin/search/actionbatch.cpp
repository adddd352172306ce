/*
 * Carries out one action on a batch of files and returns one Result per file, in file order. run
 * walks the files once; a file outside any set goes straight to handle, while the first file met
 * of a set triggers the whole set together. A set goes ahead only if the action is a copy, if
 * bareAllowed lets it, or if it still keeps a copy. handle checks each file against its search
 * stamp, performs the move, copy, trash or unlink, and sorts the result into an Outcome.
 */
#include "search/actionbatch.h"

#include "sys/filecopier.h"
#include "sys/fileutil.h"
#include "sys/platform.h"

#include <QFile>

#include <cerrno>

#include <unistd.h>

QVector<ActionBatch::Result> ActionBatch::run(int code, const QVector<bool>& bareAllowed) const
{
    // File indexes grouped by set, so a whole set can be handled at the moment its first member is
    // reached.
    QVector<QVector<int>> bySet(sets.size());
    for (int i = 0; i < files.size(); ++i) {
        if (files[i].set >= 0)
            bySet[files[i].set] << i;
    }
    QVector<Result> outcomes(files.size());
    QVector<bool> setDone(sets.size(), false);
    for (int i = 0; i < files.size(); ++i) {
        const int set = files[i].set;
        if (set < 0) {
            outcomes[i] = handle(code, files[i]);
            continue;
        }
        // Later members of a set already have their outcomes from the set's first member.
        if (setDone[set])
            continue;
        setDone[set] = true;
        // A copy kept may have changed while the sets before this one were handled.
        const bool keeps = code == 2 || bareAllowed.value(set) || sets[set].keepsCopy();
        for (int j : qAsConst(bySet[set]))
            outcomes[j] = keeps ? handle(code, files[j]) : Result { CopyChanged, QString() };
    }
    return outcomes;
}

ActionBatch::Result ActionBatch::handle(int code, const File& file) const
{
    // Only what the search saw is moved or removed: a file written since may hold the only copy of something new.
    if (code != 2 && FileStamp::of(file.source) != file.stamp)
        return { isFileGone(file.source, GoneProof::View) ? Gone : Changed, QString() };
    QString why;
    FileCopier::Publish published = FileCopier::PublishFailed;
    bool done = false;
    switch (code) {
    case 1:
        published = FileCopier::moveFile(file.source, file.target, &why);
        break;
    case 2:
        published = FileCopier::copyFile(file.source, file.target, false, &why);
        break;
    case 3: {
        const TrashResult trashed = moveToTrash(file.source);
        if (trashed.outcome == TrashResult::Stranded)
            return { Stranded, trashed.where };
        done = trashed.outcome == TrashResult::Trashed;
        why = trashed.why;
        break;
    }
    case 4:
        done = ::unlink(QFile::encodeName(file.source).constData()) == 0;
        if (!done)
            why = platform::errorText(errno);
        break;
    default:
        break;
    }
    // For a move or copy, success comes only from the FileCopier result, and a name clash gets its
    // own note.
    if (code == 1 || code == 2) {
        done = published == FileCopier::Published;
        if (published == FileCopier::TargetExists)
            why = QStringLiteral("目标目录中已有同名文件");
    }
    if (done)
        return { Done, QString() };
    // Another program may have taken it away after the check.
    if (isFileGone(file.source, GoneProof::View))
        return { Gone, QString() };
    if (!why.isEmpty())
        qWarning("%s: %s", qUtf8Printable(file.source), qUtf8Printable(why));
    return { Failed, why };
}

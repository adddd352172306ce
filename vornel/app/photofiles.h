#pragma once

#include "grid/iteminfo.h"
#include "grid/rowmove.h"

#include <QObject>
#include <QPair>
#include <QStringList>
#include <QVector>

class QWidget;

// Trashes and renames photo files for the grid and the viewer's strip alike, and tells both windows what changed on
// disk, so that a row whose file left (trashed, or gone by other hands) leaves both windows at once and a renamed
// file is shown by its new name in both. It knows every photo item alive, whoever holds it (a view, a panel, a
// write still queued), and a rename re-points them all. One instance per process, on the GUI thread.
class PhotoFiles : public QObject {
    Q_OBJECT
public:
    static PhotoFiles* instance();

    // What became of files sent to the trash.
    struct Trashed {
        QStringList went; // in the trash now
        QStringList gone; // already not there
        QStringList failed; // still in place
        // Moved into the trash, but another program took the information that gives them back in that instant and
        // their names meanwhile: each file with where it lies now.
        QVector<QPair<QString, QString>> stranded;
    };

    // Moves the files to the trash; the ones trashed, already gone or left in the trash without their information
    // are announced as removed. When some could not be moved, were gone already or lie in the trash without their
    // information, a box over parent names them (the last with where they are). Returns the files announced.
    QStringList trash(QWidget* parent, const QStringList& paths);
    // Moves the files to the trash without a word.
    Trashed trashQuietly(const QStringList& paths);
    // The words naming the files that stayed and those that were already gone; empty when all went.
    static QString trashProblems(const Trashed& result);

    // Every ItemInfo registers itself when made and leaves first thing when destroyed (any thread).
    static void itemMade(ItemInfo* item);
    static void itemGone(ItemInfo* item);
    // Whether the item's file is gone on evidence strong enough to drop its edits (any thread): looked at under the
    // name it has now, with no rename under way meanwhile (renamed on disk, its items not yet re-pointed).
    static bool isItemGone(const ItemInfo& item);

    // Where renames stand (any thread): begun and ended so far.
    struct RenameMark {
        quint64 begun = 0;
        quint64 ended = 0;
    };
    static RenameMark renameMark();
    // A rename was under way at the mark, or began since: what was looked at meanwhile may have moved.
    static bool renameOverlapped(const RenameMark& mark);
    // Waits (never on the GUI thread) until no rename is under way, at most ms; false when one still is.
    static bool waitForRenames(int ms);

    // A rename of a photo or folder on disk and the re-pointing of its items, as one step for isItemGone and for a
    // write into a photo that failed meanwhile.
    class RenameScope {
    public:
        RenameScope();
        ~RenameScope();
        RenameScope(const RenameScope&) = delete;
        RenameScope& operator=(const RenameScope&) = delete;
    };

    // Renames the item's file within its folder, re-points every other item of the file and announces it; returns the
    // words refusing the name or telling why the rename failed, empty when the file was renamed (or the name is its
    // own). A file surely gone is announced as removed.
    QString rename(const ItemInfoPtr& info, const QString& name);

    // A folder was renamed (in the folder tree): its rows follow on the store queue, after the edits queued before,
    // every item of a file inside, at any depth, takes the new path at once, and both windows are told.
    void followFolder(const QString& oldPath, const QString& newPath, RowMove::Done done);

    // Looks on the global pool for the files that are surely gone (isFileGone), and announces those as removed;
    // the files of a volume that is away, or of a folder that does not answer, stay.
    void sweep(const QStringList& paths);

signals:
    void filesRemoved(const QStringList& paths);
    // The item's file was renamed: it now stands for the file under its new name.
    void fileRenamed(const QString& oldPath, const ItemInfoPtr& info);
    void folderRenamed(const QString& oldPath, const QString& newPath);

private:
    PhotoFiles() = default;
    // Every item alive names the file under newPath from now on, where it named oldPath or a path inside it.
    static void repoint(const QString& oldPath, const QString& newPath);
};

/*
 * A folder-only tree over FileTreeModel, with a context menu that refreshes, cuts, copies,
 * trashes, renames or bookmarks the folder under the cursor. Each change of the current folder is
 * written to AppCfg's lastPath and announced through selectPathChanged. selectPath keeps the
 * chosen folder in view with a short single-shot timer. Row inserts, layout changes and directory
 * loads restart that timer until the folder's parent has been listed. Renames are edited in place
 * through the model's setData. A refusal comes back as renameFailed, and a success as fileRenamed,
 * which moves lastPath, hands the folder to PhotoFiles and later emits folderMoved.
 */
#include "panels/filetreeview.h"

#include "app/appcfg.h"
#include "app/photofiles.h"
#include "db/sqlitedbpool.h"
#include "db/tagdb.h"
#include "dialogs/askbox.h"
#include "panels/filetreemodel.h"
#include "records/bookmarktb.h"
#include "sys/fileutil.h"
#include "sys/platform.h"
#include "widgets/menuutil.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTimer>

FileTreeView::FileTreeView(QWidget* parent)
    : QTreeView(parent)
{
    header()->hide();
    setDragEnabled(true);
    // Editing never starts from a click or a key; only onRename opens an editor, through edit().
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_model = new FileTreeModel(this);
    m_model->setRootPath(QString());
    // Only directories and drives are listed, so files never appear as rows. FileTreeModel's
    // background probe reuses this filter, so a folder shows an expander only when it holds a
    // subfolder.
    m_model->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDot | QDir::NoDotDot);
    setModel(m_model);

    m_menu = new QMenu(this);
    m_atRefresh = addMenuAction(m_menu, QStringLiteral("刷新(&E)"));
    m_menu->addSeparator();
    m_atCut = addMenuAction(m_menu, QStringLiteral("剪切(&T)"));
    m_atCopy = addMenuAction(m_menu, QStringLiteral("复制(&C)"));
    m_atDelete = addMenuAction(m_menu, QStringLiteral("删除(&D)"));
    m_atRename = addMenuAction(m_menu, QStringLiteral("改名(&M)"));
    m_menu->addSeparator();
    m_atAddFav = addMenuAction(m_menu, QStringLiteral("添加到收藏夹"));
    connect(m_atRefresh, &QAction::triggered, this, &FileTreeView::onRefresh);
    connect(m_atCut, &QAction::triggered, this, &FileTreeView::onCut);
    connect(m_atCopy, &QAction::triggered, this, &FileTreeView::onCopy);
    connect(m_atDelete, &QAction::triggered, this, &FileTreeView::onDelete);
    connect(m_atRename, &QAction::triggered, this, &FileTreeView::onRename);
    connect(m_atAddFav, &QAction::triggered, this, &FileTreeView::onAddFav);

    connect(this, &QTreeView::expanded, this, &FileTreeView::slot_expanded);
    connect(this, &QTreeView::collapsed, this, &FileTreeView::slot_collapsed);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &FileTreeView::slot_current_changed);
    connect(m_model, &FileTreeModel::renameFailed, this, &FileTreeView::onRenameFailed);
    connect(m_model, &QFileSystemModel::fileRenamed, this, &FileTreeView::onFileRenamed);
    connect(m_model, &QFileSystemModel::directoryLoaded, this, &FileTreeView::onDirectoryLoaded);
    // Restarting a pending single-shot timer pushes its timeout back, so a burst of inserted rows
    // ends in one scroll.
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setSingleShot(true);
    m_scrollTimer->setInterval(30);
    connect(m_scrollTimer, &QTimer::timeout, this, &FileTreeView::onScrollTimer);
    // Rows listed or sorted above the chosen folder push it down.
    auto rescroll = [this] {
        if (m_scrollTarget.isValid())
            m_scrollTimer->start();
    };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, rescroll);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, rescroll);
}

FileTreeView::~FileTreeView() = default;

void FileTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    // The index is stored before exec blocks, because the action slots read it through menuPath
    // while the menu is open.
    prepareMenu(indexAt(event->pos()));
    m_menu->exec(event->globalPos());
    QTreeView::contextMenuEvent(event);
}

void FileTreeView::prepareMenu(const QModelIndex& index)
{
    // A click on empty space stores an invalid index. Only Refresh stays enabled then, and it does
    // nothing, because menuPath is empty.
    m_menuIndex = index;
    const bool onFolder = index.isValid();
    for (QAction* action : { m_atCut, m_atCopy, m_atDelete, m_atRename, m_atAddFav })
        action->setEnabled(onFolder);
}

QString FileTreeView::menuPath() const
{
    return m_menuIndex.isValid() ? m_model->filePath(m_menuIndex) : QString();
}

bool FileTreeView::selectPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    // "LastPath" may name a file (the viewer keeps one there): the tree shows its folder.
    const QFileInfo info(path);
    // For example, an existing file "/p/a.jpg" gives "/p" and a folder gives itself. A path that
    // does not exist gives an empty string, so the call returns false.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.exists() ? info.absolutePath() : QString();
    if (folder.isEmpty())
        return false;
    const QModelIndex index = m_model->index(QDir::cleanPath(folder));
    if (!index.isValid())
        return false;
    // Making the index current runs slot_current_changed, which records lastPath and emits
    // selectPathChanged unless signals are blocked.
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::EnsureVisible);
    // A persistent index follows the row as siblings are inserted or sorted above it. Clearing
    // m_targetListed keeps the rescrolls going until the parent's directoryLoaded arrives.
    m_scrollTarget = index;
    m_targetListed = false;
    m_scrollTimer->start();
    return true;
}

// The chosen folder is kept in view until the folder holding it has been listed.
void FileTreeView::onDirectoryLoaded(const QString& path)
{
    resizeColumnToContents(0);
    if (!m_scrollTarget.isValid())
        return;
    // For example, with the target "/p/2020", only directoryLoaded("/p") marks it listed. Loads of
    // other folders still cause a rescroll.
    if (QFileInfo(m_model->filePath(m_scrollTarget)).path() == path)
        m_targetListed = true;
    m_scrollTimer->start();
}

void FileTreeView::onScrollTimer()
{
    if (!m_scrollTarget.isValid())
        return;
    scrollTo(m_scrollTarget, QAbstractItemView::EnsureVisible);
    // The target is dropped only on the scroll that follows its parent's listing, which ends the
    // keeping in view.
    if (m_targetListed)
        m_scrollTarget = QPersistentModelIndex();
}

bool FileTreeView::selectPathSilently(const QString& path)
{
    // Only the view's own signals are silenced. The selection model's currentChanged still reaches
    // slot_current_changed, so lastPath is updated while selectPathChanged is not emitted. The
    // previous blocked state is restored, so nested calls keep working.
    const bool wasBlocked = blockSignals(true);
    const bool done = selectPath(path);
    blockSignals(wasBlocked);
    return done;
}

void FileTreeView::slot_expanded(QModelIndex index)
{
    resizeColumnToContents(index.column());
}

void FileTreeView::slot_collapsed(QModelIndex index)
{
    resizeColumnToContents(index.column());
}

void FileTreeView::slot_current_changed(QModelIndex current, QModelIndex previous)
{
    if (!current.isValid())
        return;
    const QString path = m_model->filePath(current);
    AppCfg::instance()->lastPath = path;
    emit selectPathChanged(path, previous.isValid() ? m_model->filePath(previous) : QString());
}

void FileTreeView::onRefresh()
{
    const QString path = menuPath();
    if (path.isEmpty())
        return;
    // refreshFolder forgets the cached child answers for the folder, its parent and everything
    // below, then relists and re-announces those two rows.
    m_model->refreshFolder(path);
    // A folder removed outside the program goes from the tree; there is nothing left to list.
    if (!QFileInfo(path).isDir())
        return;
    AppCfg::instance()->lastPath = path;
    // The empty previous path reports the folder as newly chosen, so listeners reload it even when
    // it was already current.
    emit selectPathChanged(path, QString());
}

void FileTreeView::onCut()
{
    const QString path = menuPath();
    if (!path.isEmpty())
        copyToClipboard(path, false);
}

void FileTreeView::onCopy()
{
    const QString path = menuPath();
    if (!path.isEmpty())
        copyToClipboard(path, true);
}

void FileTreeView::onDelete()
{
    const QString path = menuPath();
    if (path.isEmpty())
        return;
    const QString shown = QDir::toNativeSeparators(path);
    if (!AskBox::yes(this, QStringLiteral("即将把文件夹“%1”及其中的全部内容移到回收站。\n你确定要删除吗？").arg(shown)))
        return;
    const TrashResult trashed = moveToTrash(path);
    // Only these two outcomes show a message; any other outcome passes silently.
    if (trashed.outcome == TrashResult::NotTrashed)
        AskBox::info(this, QStringLiteral("文件夹“%1”没能移到回收站（%2）。").arg(shown, trashed.why));
    else if (trashed.outcome == TrashResult::Stranded)
        AskBox::info(this,
            QStringLiteral("文件夹“%1”已移进回收站，但其他程序同时删去了回收站中还原它所需的信息，无法从回收站还原。"
                           "它现在在：\n%2")
                .arg(shown, QDir::toNativeSeparators(trashed.where)));
}

void FileTreeView::onRename()
{
    if (!m_menuIndex.isValid())
        return;
    const QModelIndex index = m_menuIndex;
    // Rows the model will not edit get a message instead of an editor.
    if (!(m_model->flags(index) & Qt::ItemIsEditable)) {
        AskBox::info(
            this, QStringLiteral("文件夹“%1”不能改名。").arg(QDir::toNativeSeparators(m_model->filePath(index))));
        return;
    }
    scrollTo(index);
    // The edit is committed through FileTreeModel::setData. A refused name comes back as
    // renameFailed, and a done one as fileRenamed.
    edit(index);
}

void FileTreeView::onRenameFailed(const QString& path, const QString& newName)
{
    // The reason is worked out again from the same folder and name that setData checked. Every
    // refusal other than a name that is too long gets the general text.
    const QString why = platform::nameTooLong(QFileInfo(path).path(), newName)
        ? QStringLiteral("名称太长，文件系统不接受。")
        : QStringLiteral("名称不能为空、不能含有“/”，也不能与已有的名称相同。");
    AskBox::info(
        this, QStringLiteral("文件夹“%1”没能改名为“%2”。\n%3").arg(QDir::toNativeSeparators(path), newName, why));
}

// The rows of everything inside follow the folder (tags, thumbnails, favourites), and so do the items of both
// windows: the grid keeps its cells, and edits still waiting for the database land under the new path.
void FileTreeView::onFileRenamed(const QString& folder, const QString& oldName, const QString& newName)
{
    const QString oldPath = pathJoin(folder, oldName);
    const QString newPath = pathJoin(folder, newName);
    // A lastPath inside the renamed folder is moved onto the new path, so it still names the same
    // place.
    AppCfg::instance()->lastPath = rebasePath(AppCfg::instance()->lastPath, oldPath, newPath);
    // The guarded pointer and the queued call through qApp let the callback run after the view is
    // gone. folderMoved is then emitted from the application object's thread, and only while the
    // view still exists. The bool result is ignored, so the signal follows every completion.
    QPointer<FileTreeView> self(this);
    PhotoFiles::instance()->followFolder(oldPath, newPath, [self, oldPath, newPath](bool) {
        QMetaObject::invokeMethod(
            qApp,
            [self, oldPath, newPath] {
                if (self)
                    emit self->folderMoved(oldPath, newPath);
            },
            Qt::QueuedConnection);
    });
}

void FileTreeView::onAddFav()
{
    const QString path = menuPath();
    if (path.isEmpty())
        return;
    // The value stays -1 when no database handle is available. Only a positive id asks before
    // adding again.
    qint64 found = -1;
    {
        // The block ends the database handle's life before the question box opens.
        PooledDb<TagDb> db(tagDbPool);
        if (db)
            found = BookMarkTb(db.get()).findBookmarkByFile(path, -1);
    }
    if (found > 0 && !AskBox::yes(this, QStringLiteral("文件夹已经添加收藏夹中了。\n你确定要再次添加吗？")))
        return;
    emit bookmarkAdded(path, 1);
}

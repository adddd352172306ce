/*
 * Shows a tree of bookmark folders and bookmarks from the tag database, and lets the user add,
 * edit, delete, move by drag, locate and open them. A refresh loads the whole tree on a pool
 * thread into a fresh root record, and when that job finishes the view rebuilds its rows from it,
 * handing each record to the row made for it. While a menu, dialog or drag is open, ModalScope
 * marks the view modal, and a finished load waits until the last of these closes so that rows held
 * by the open code are not cleared under it. Edits write the database first and change rows only
 * once the write succeeds; a load not yet shown is then started again, since it may have read the
 * database before the edit.
 */
#include "panels/bookmarkview.h"

#include "db/sqlitedbpool.h"
#include "db/tagdb.h"
#include "dialogs/askbox.h"
#include "dialogs/bookmarkmoddlg.h"
#include "dialogs/bookpathadddlg.h"
#include "dialogs/bookpathmoddlg.h"
#include "panels/bookmarkitem.h"
#include "records/bookmarkinfo.h"
#include "records/bookmarktb.h"
#include "records/bookpathtb.h"
#include "sys/fileutil.h"
#include "task/pooljob.h"
#include "widgets/menuutil.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QThreadPool>
#include <QTimer>

// Kept outside the anonymous namespace, as Q_INIT_RESOURCE is used at global scope; it registers
// the resource before the ":/pic/..." path is read.
static QPixmap favouriteIcon(const QString& path)
{
    Q_INIT_RESOURCE(favourites);
    return QPixmap(path);
}

namespace {

// Unchecked cast: rows of this tree are created only by addPathItem and addMarkItem, so every item
// is a BookmarkItem, and null stays null.
BookmarkItem* asBookmark(QTreeWidgetItem* item)
{
    return static_cast<BookmarkItem*>(item);
}

// Sibling order of a load: rank, then name without regard to case.
bool before(const BookmarkItem* a, const BookmarkItem* b)
{
    // Rank decides first, so rank 1 precedes rank 2 whatever the names; with equal ranks "apple"
    // precedes "Banana".
    if (a->rank() != b->rank())
        return a->rank() < b->rank();
    return a->name().compare(b->name(), Qt::CaseInsensitive) < 0;
}

// Why a target that is not there cannot be reached: gone, on evidence strong enough to delete by, or else out of
// reach (a volume not mounted, a network folder not connected), which says nothing about whether it still exists.
QString missingText(const QString& what, const QString& file, const QString& after = QString())
{
    const QString shown = QDir::toNativeSeparators(file);
    // Any answer short of Gone, including an undecided one, takes the out-of-reach wording.
    if (pathPresence(file, GoneProof::Delete) != PathPresence::Gone)
        return QStringLiteral("%1现在无法访问%2（所在的磁盘可能未挂载，或网络文件夹未连接）：\n%3")
            .arg(what, after, shown);
    // The text is what, the state, then after, and the native-separator path on a line of its own.
    return QStringLiteral("%1已经不存在%2：\n%3").arg(what, after, shown);
}

} // namespace

// Counts nested modal sections; while the count is above zero, slot_info_loaded only records that
// a build is owed.
BookmarkView::ModalScope::ModalScope(BookmarkView* view)
    : m_view(view)
{
    ++m_view->m_modal;
}

BookmarkView::ModalScope::~ModalScope()
{
    // When the outermost scope ends with a build owed, the build is queued with a zero timer
    // rather than run here, so the caller can still use its rows after the scope (slot_atMod
    // reseats its item) before clear() deletes them.
    if (--m_view->m_modal == 0 && m_view->m_rebuildPending)
        QTimer::singleShot(0, m_view, &BookmarkView::slot_info_loaded);
}

BookmarkView::BookmarkView(QWidget* parent)
    : QTreeWidget(parent)
    , pathIcon(favouriteIcon(QStringLiteral(":/pic/path.png")))
    , favPathIcon(favouriteIcon(QStringLiteral(":/pic/favpath.png")))
    , favFileIcon(favouriteIcon(QStringLiteral(":/pic/favfile.png")))
{
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Only drags within this view are allowed; the drag, its checks and the move itself are
    // handled by the overrides below.
    setDragDropMode(QAbstractItemView::InternalMove);
    setAutoScroll(true);
    setIconSize(QSize(24, 24));

    menu = new QMenu(this);
    atRefresh = addMenuAction(menu, QStringLiteral("刷新(&E)"), QStringLiteral("刷新(&E)"));
    menu->addSeparator();
    atAddFavPath = addMenuAction(menu, QStringLiteral("添加分类"), QStringLiteral("添加收藏分类目录"));
    atDel = addMenuAction(menu, QStringLiteral("删除收藏"), QStringLiteral("删除收藏的项以及子项"));
    atMod = addMenuAction(menu, QStringLiteral("修改收藏"), QStringLiteral("修改收藏的项"));
    atFileLocation = addMenuAction(menu, QStringLiteral("定位目录"), QStringLiteral("定位目录"));
    connect(atRefresh, &QAction::triggered, this, &BookmarkView::slot_atRefresh);
    connect(atAddFavPath, &QAction::triggered, this, &BookmarkView::slot_atAddFavPath);
    connect(atDel, &QAction::triggered, this, &BookmarkView::slot_atDel);
    connect(atMod, &QAction::triggered, this, &BookmarkView::slot_atMod);
    connect(atFileLocation, &QAction::triggered, this, &BookmarkView::slot_atFileLocation);

    // Each finished load job lands in slot_info_loaded, which decides whether it is still the
    // newest.
    connect(&loadWatcher, &QFutureWatcher<int>::finished, this, &BookmarkView::slot_info_loaded);
    connect(this, &QTreeWidget::itemClicked, this, &BookmarkView::slot_item_clicked);
}

// The load job holds its own root and no part of the view, so it is only cancelled, not waited for.
BookmarkView::~BookmarkView()
{
    // Makes any later finished-notice return at once in slot_info_loaded.
    stopLoading = true;
    loadWatcher.cancel();
}

// ---- load ----

void BookmarkView::slot_atRefresh()
{
    // The replaced job keeps its own root through its capture, so cancelling it is enough.
    loadWatcher.cancel();
    auto root = std::make_shared<BookPathInfo>();
    m_loadRoot = root;
    // A new generation marks the tree as out of date until this load is built.
    ++m_loadGen;
    loadWatcher.setFuture(runJob(QThreadPool::globalInstance(), [root]() -> int {
        // Without a pooled connection the root stays empty, and the build then leaves an empty
        // tree.
        PooledDb<TagDb> db(tagDbPool);
        if (db)
            BookPathTb(db.get()).loadChildren(root.get(), true);
        return 0;
    }));
}

void BookmarkView::slot_info_loaded()
{
    // Only the newest load is shown, once; the notice of a replaced or dropped load is ignored.
    if (stopLoading || m_builtGen == m_loadGen)
        return;
    const QFuture<int> future = loadWatcher.future();
    // A cancelled or unfinished future, or a root already taken, builds nothing.
    if (!future.isFinished() || future.isCanceled() || !m_loadRoot)
        return;
    if (m_modal > 0) {
        m_rebuildPending = true;
        return;
    }
    m_rebuildPending = false;
    // Marking the generation built before building makes a second notice, from the watcher or the
    // ModalScope timer, return early.
    m_builtGen = m_loadGen;
    // The load root is destroyed when this method returns; build has already taken every child
    // record out of it.
    const std::shared_ptr<BookPathInfo> root = std::move(m_loadRoot);
    build(root.get());
}

void BookmarkView::build(BookPathInfo* root)
{
    // clear() deletes every row, so pointers into the old rows are dropped first.
    curItem = nullptr;
    m_dragItem = nullptr;
    clear();
    for (BookPathInfo* path : root->getChildrenPath()) {
        // Top-level records are re-parented to rootPath, which lives as long as the view, because
        // the load root does not.
        path->setParent(&rootPath);
        addPathItem(nullptr, path);
    }
    for (BookMarkInfo* mark : root->getChildrenMark()) {
        mark->setParent(&rootPath);
        addMarkItem(nullptr, mark);
    }
    // Emptied as in addPathItem, so the records now held by rows are no longer listed under the
    // dying root.
    root->getChildrenPath().clear();
    root->getChildrenMark().clear();
}

// Builds the row and, recursively, rows for all subfolders and then bookmarks, appending each in
// the order the loader listed them.
BookmarkItem* BookmarkView::addPathItem(QTreeWidgetItem* parent, BookPathInfo* info)
{
    auto* item = new BookmarkItem(info);
    item->setIcon(0, pathIcon);
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    for (BookPathInfo* child : info->getChildrenPath())
        addPathItem(item, child);
    for (BookMarkInfo* mark : info->getChildrenMark())
        addMarkItem(item, mark);
    // The rows own the records now.
    info->getChildrenPath().clear();
    info->getChildrenMark().clear();
    return item;
}

BookmarkItem* BookmarkView::addMarkItem(QTreeWidgetItem* parent, BookMarkInfo* info)
{
    auto* item = new BookmarkItem(info);
    // A bookmark of any other type gets no icon.
    if (info->getBookMarkType() == BookMarkInfo::BookMarkPath)
        item->setIcon(0, favPathIcon);
    else if (info->getBookMarkType() == BookMarkInfo::BookMarkFile)
        item->setIcon(0, favFileIcon);
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    return item;
}

// Inserts before the first sibling the item sorts ahead of, so equals go after existing ones. With
// sibling ranks 1, 1, 3 and an item of rank 2 the loop stops at row 2.
void BookmarkView::placeItem(QTreeWidgetItem* parent, BookmarkItem* item)
{
    QTreeWidgetItem* holder = parent ? parent : invisibleRootItem();
    int row = 0;
    while (row < holder->childCount() && !before(item, asBookmark(holder->child(row))))
        ++row;
    holder->insertChild(row, item);
    // Opens the parent so the placed row is visible.
    if (parent)
        parent->setExpanded(true);
}

void BookmarkView::reseatItem(QTreeWidgetItem* parent, BookmarkItem* item)
{
    // A row taken out of the tree forgets which of its folders were open.
    QList<QTreeWidgetItem*> expanded;
    // Walks the item and all its descendants, depth first, to note the open folders before the
    // move loses them.
    QList<QTreeWidgetItem*> pending { item };
    while (!pending.isEmpty()) {
        QTreeWidgetItem* row = pending.takeLast();
        if (row->isExpanded())
            expanded << row;
        for (int i = 0; i < row->childCount(); ++i)
            pending << row->child(i);
    }
    // A newly made row is already top-level here, so it too is taken out before being placed.
    takeItem(item);
    placeItem(parent, item);
    for (QTreeWidgetItem* row : qAsConst(expanded))
        row->setExpanded(true);
}

void BookmarkView::takeItem(BookmarkItem* item)
{
    // A top-level row has no parent(), so its holder is the invisible root.
    QTreeWidgetItem* holder = item->parent() ? item->parent() : invisibleRootItem();
    holder->takeChild(holder->indexOfChild(item));
}

void BookmarkView::reloadIfLoading()
{
    // Generations differ while a load is running or its build is deferred; that load may hold data
    // older than the edit just made.
    if (m_builtGen != m_loadGen)
        slot_atRefresh();
}

// Walks up to the nearest folder row; a bookmark row yields its folder, while a top-level bookmark
// or null yields nullptr, which folderOf maps to rootPath.
BookmarkItem* BookmarkView::folderItemOf(QTreeWidgetItem* item) const
{
    for (; item; item = item->parent()) {
        if (asBookmark(item)->pathInfo)
            return asBookmark(item);
    }
    return nullptr;
}

BookPathInfo* BookmarkView::folderOf(BookmarkItem* folderItem)
{
    return folderItem ? folderItem->pathInfo : &rootPath;
}

// ---- menu ----

void BookmarkView::contextMenuEvent(QContextMenuEvent* event)
{
    // itemAt is null over empty space, which disables delete, modify and locate.
    prepareMenu(itemAt(event->pos()));
    {
        // exec runs a nested event loop; the scope keeps a finished load from clearing the rows
        // curItem points at while the menu is open.
        ModalScope scope(this);
        menu->exec(event->globalPos());
    }
    QTreeWidget::contextMenuEvent(event);
}

void BookmarkView::prepareMenu(QTreeWidgetItem* item)
{
    // curItem outlives the menu; the action slots read it after exec returns.
    curItem = asBookmark(item);
    atDel->setEnabled(curItem);
    atMod->setEnabled(curItem);
    // Locating applies only to bookmark rows, not to folder rows.
    atFileLocation->setEnabled(curItem && curItem->markInfo);
}

void BookmarkView::onAddBookmark(QString strUrl, int iType)
{
    // The target folder follows the view's current item, not the menu's curItem.
    BookmarkItem* folderItem = folderItemOf(currentItem());
    BookMarkInfo* mark = nullptr;
    {
        // The block returns the pooled connection before any message box opens.
        PooledDb<TagDb> db(tagDbPool);
        if (db)
            mark = BookMarkTb(db.get()).addBookmark(folderOf(folderItem), BookMarkInfo::BookMarkType(iType), strUrl);
    }
    // Only what was stored is shown.
    if (!mark) {
        AskBox::info(
            this, QStringLiteral("“%1”没能添加到收藏夹。\n请稍后再试。").arg(QDir::toNativeSeparators(strUrl)));
        return;
    }
    // Made top-level first, then moved into sorted place under its folder.
    BookmarkItem* item = addMarkItem(nullptr, mark);
    reseatItem(folderItem, item);
    reloadIfLoading();
}

void BookmarkView::onAddBookmark(QString strUrl)
{
    onAddBookmark(strUrl, 0);
}

void BookmarkView::slot_atAddFavPath()
{
    BookmarkItem* folderItem = folderItemOf(curItem);
    BookPathInfo* added = nullptr;
    {
        ModalScope scope(this);
        BookpathAddDlg dlg(this);
        dlg.setParentPath(folderOf(folderItem));
        // Only an accepted dialog hands back a record; otherwise added stays null and nothing
        // changes.
        if (dlg.exec() == QDialog::Accepted)
            added = dlg.takeNewPath();
    }
    if (!added)
        return;
    BookmarkItem* item = addPathItem(nullptr, added);
    reseatItem(folderItem, item);
    reloadIfLoading();
}

void BookmarkView::slot_atDel()
{
    if (!curItem) {
        AskBox::info(this, QStringLiteral("请先选择一个要删除的项。\n请重新选择后继续。"));
        return;
    }
    bool confirmed = false;
    {
        ModalScope scope(this);
        confirmed = AskBox::yes(this, QStringLiteral("即将删除选择的项，删除后无法恢复。\n你确定要删除吗？"));
    }
    // curItem is checked again after the confirmation before any row is touched.
    if (!confirmed || !curItem)
        return;
    const bool done = deleteItem(curItem);
    // Reloads even after a partial failure, since rows already removed from the database are gone.
    reloadIfLoading();
    if (!done)
        AskBox::info(this, QStringLiteral("有收藏的项没能删除。\n请稍后再试。"));
}

bool BookmarkView::deleteItem(BookmarkItem* item)
{
    // Children go first, always child(0), since each success deletes that row; the first failure
    // stops the walk, leaving the rest in the tree and the database.
    while (item->childCount() > 0) {
        if (!deleteItem(asBookmark(item->child(0))))
            return false;
    }
    bool done = false;
    {
        PooledDb<TagDb> db(tagDbPool);
        if (db)
            done = item->pathInfo ? BookPathTb(db.get()).delBookpath(item->pathInfo)
                                  : BookMarkTb(db.get()).delBookmark(item->markInfo);
    }
    if (!done)
        return false;
    // Pointers to the row are cleared before it is deleted.
    if (item == curItem)
        curItem = nullptr;
    if (item == m_dragItem)
        m_dragItem = nullptr;
    delete item;
    return true;
}

void BookmarkView::slot_atMod()
{
    if (!curItem) {
        AskBox::info(this, QStringLiteral("请先选择一个要修改的项。\n请重新选择后继续。"));
        return;
    }
    // The row is kept in a local so later steps do not depend on curItem.
    BookmarkItem* item = curItem;
    bool accepted = false;
    {
        ModalScope scope(this);
        if (item->pathInfo) {
            BookpathModDlg dlg(this);
            dlg.setBookPathInfo(item->pathInfo);
            accepted = dlg.exec() == QDialog::Accepted;
        } else {
            BookmarkModDlg dlg(this);
            dlg.setBookMarkInfo(item->markInfo);
            accepted = dlg.exec() == QDialog::Accepted;
        }
    }
    if (!accepted)
        return;
    // Refreshes the row's text from the record the dialog changed.
    item->updateText();
    // Taking the row out may move the selection away, so current is restored afterwards.
    const bool wasCurrent = currentItem() == item;
    QTreeWidgetItem* parent = item->parent();
    // A new name or rank can change the row's sorted place among its siblings.
    reseatItem(parent, item);
    if (wasCurrent)
        setCurrentItem(item);
    reloadIfLoading();
}

void BookmarkView::slot_atFileLocation()
{
    if (!curItem) {
        AskBox::info(this, QStringLiteral("请先选择一个收藏的项。\n请重新选择后继续。"));
        return;
    }
    if (curItem->pathInfo) {
        AskBox::info(this, QStringLiteral("分类目录在磁盘中没有对应的实体项，不能定位。\n请重新选择后继续。"));
        return;
    }
    const BookMarkInfo* mark = curItem->markInfo;
    // Bookmarks of other types are ignored without a message.
    if (!mark
        || (mark->getBookMarkType() != BookMarkInfo::BookMarkPath
            && mark->getBookMarkType() != BookMarkInfo::BookMarkFile))
        return;
    // Checked first so a missing target gets an explanation instead of a locate call.
    if (!QFileInfo::exists(mark->getFile())) {
        AskBox::info(
            this, missingText(QStringLiteral("收藏的项在磁盘中"), mark->getFile(), QStringLiteral("，不能定位")));
        return;
    }
    explorerFilePos(mark->getFile());
}

// ---- opening ----

void BookmarkView::slot_current_item_changed(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    Q_UNUSED(previous);
    openItem(current);
}

void BookmarkView::slot_item_clicked(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column);
    openItem(item);
}

void BookmarkView::openItem(QTreeWidgetItem* item)
{
    // Folder rows hold no bookmark record and open nothing.
    const BookMarkInfo* mark = item ? asBookmark(item)->markInfo : nullptr;
    if (!mark)
        return;
    const QString file = mark->getFile();
    const QFileInfo target(file);
    if (mark->getBookMarkType() == BookMarkInfo::BookMarkPath) {
        // A folder bookmark whose path is now a file counts as missing, and likewise the other way
        // round below.
        if (target.isDir())
            emit selectPathChanged(file);
        else
            AskBox::info(this, missingText(QStringLiteral("收藏的文件夹"), file));
    } else if (mark->getBookMarkType() == BookMarkInfo::BookMarkFile) {
        if (target.isFile())
            emit selectFileChanged(file);
        else
            AskBox::info(this, missingText(QStringLiteral("收藏的文件"), file));
    }
}

// ---- moving ----

bool BookmarkView::canDrop(BookmarkItem* item, QTreeWidgetItem* target) const
{
    if (!item)
        return false;
    // Empty space means the top level, allowed only for a row not already there.
    if (!target)
        return item->parent() != nullptr;
    // The target must be a folder row other than the item and its current parent, since a drop on
    // the parent would change nothing.
    if (!asBookmark(target)->pathInfo || target == item || target == item->parent())
        return false;
    // Refuses a drop inside the item's own subtree. With folder A holding B, dragging A onto B
    // finds A above B, which would make a cycle.
    for (QTreeWidgetItem* above = target->parent(); above; above = above->parent()) {
        if (above == item)
            return false;
    }
    return true;
}

bool BookmarkView::moveItem(BookmarkItem* item, QTreeWidgetItem* target)
{
    if (!canDrop(item, target))
        return false;
    auto* folderItem = asBookmark(target);
    // A null target gives a null folder row, so the move goes to rootPath.
    BookPathInfo* folder = folderOf(folderItem);
    bool done = false;
    {
        PooledDb<TagDb> db(tagDbPool);
        // The database is written first; the record and row change only after the write succeeds,
        // so memory and storage agree.
        if (db)
            done = item->markInfo ? BookMarkTb(db.get()).modBookParent(item->markInfo, folder)
                                  : BookPathTb(db.get()).modBookParent(item->pathInfo, folder);
    }
    if (!done) {
        AskBox::info(this, QStringLiteral("“%1”没能移动。\n请稍后再试。").arg(item->name()));
        return false;
    }
    if (item->markInfo) {
        item->markInfo->setParent(folder);
        item->markInfo->setParentId(folder->getRowId());
    } else {
        item->pathInfo->setParent(folder);
        item->pathInfo->setParentId(folder->getRowId());
    }
    reseatItem(folderItem, item);
    setCurrentItem(item);
    scrollToItem(item);
    reloadIfLoading();
    return true;
}

// The drag is made here rather than by the base class, which would remove the dragged row once more after a
// move that dropEvent has already made.
void BookmarkView::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    // The current row is dragged and also becomes curItem.
    m_dragItem = asBookmark(currentItem());
    curItem = m_dragItem;
    if (!m_dragItem)
        return;
    // Without mime data no drag starts.
    QMimeData* data = model()->mimeData({ indexFromItem(m_dragItem) });
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(m_dragItem->icon(0).pixmap(iconSize()));
    {
        // The drop, and with it moveItem, runs inside exec; the scope keeps a finished load from
        // deleting the dragged row meanwhile.
        ModalScope scope(this);
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    }
    // Enter, move and drop accept only while this is set and the source is this view, so drags
    // from elsewhere are refused.
    m_dragItem = nullptr;
}

void BookmarkView::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_dragItem && event->source() == this)
        QTreeWidget::dragEnterEvent(event);
    else
        event->ignore();
}

void BookmarkView::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_dragItem && event->source() == this && canDrop(m_dragItem, itemAt(event->pos())))
        QTreeWidget::dragMoveEvent(event);
    else
        event->ignore();
}

// The move is made here, not by the base class: the entry goes into the category under the cursor (the
// stored parent), never beside it.
void BookmarkView::dropEvent(QDropEvent* event)
{
    if (m_dragItem && event->source() == this && moveItem(m_dragItem, itemAt(event->pos()))) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
    // The base handler is not called, so the view ends auto-scroll and the drag state itself and
    // repaints to clear the drop indicator.
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    viewport()->update();
}

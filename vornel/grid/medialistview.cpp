/*
 * Shows the photos of one folder, or one file, as a grid of cells, keeps it in step with file
 * changes, and sends edits made in the grid to the photos. A folder is listed on the global thread
 * pool and handed back in batches through queued signals tagged with a listing number, so batches
 * from an older listing are dropped. Each row is a MediaItem wrapped around a shared ItemInfo.
 * Clicks are matched against the configured cell layout to open inline editors or menus, whose
 * edits pass through editableItem and then editTail. Edits from the tag panel go to every selected
 * photo through SelectionEdits, with file writes grouped into TagFileWriter batches that this view
 * reports on. PhotoFiles signals remove, re-point or re-list rows, and dropRows must stop the
 * listing before the model is cleared.
 */
#include "grid/medialistview.h"

#include "app/appcfg.h"
#include "app/photofiles.h"
#include "app/windows.h"
#include "db/sqlitedbpool.h"
#include "db/tagdb.h"
#include "dialogs/askbox.h"
#include "grid/colormenuwdg.h"
#include "grid/gridhost.h"
#include "grid/itemstorequeue.h"
#include "grid/mediadelegate.h"
#include "grid/mediaitem.h"
#include "grid/mediamodel.h"
#include "grid/tagfilewriter.h"
#include "records/bookmarktb.h"
#include "records/histaglist.h"
#include "records/tagutil.h"
#include "sys/fileutil.h"
#include "tagwidgets/xtaglabel.h"
#include "task/pooljob.h"
#include "widgets/menuutil.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QWidgetAction>

#include <algorithm>

namespace {

// The listing hands its files over in batches of at most this many.
constexpr int kBatchFiles = 512;

// Gives the folder of a file as an absolute, cleaned path. For example, "/p/x/../y/img.jpg" gives
// "/p/x/../y" from absolutePath, which cleanPath turns into "/p/y". Folders are compared in this
// form.
QString absoluteFolderOf(const QString& filePath)
{
    return QDir::cleanPath(QFileInfo(filePath).absolutePath());
}

} // namespace

MediaListView::MediaListView(QWidget* parent)
    : QListView(parent)
{
    // Registers ItemInfoPtr by name so that signals carrying it can be queued between threads.
    qRegisterMetaType<ItemInfoPtr>("ItemInfoPtr");
    // The model and the delegate are linked to each other and to this view before setModel and
    // setItemDelegate attach them below.
    m_model = new MediaModel(this);
    m_delegate = new MediaDelegate(this);
    m_model->setView(this);
    m_model->setDelegate(m_delegate);
    m_delegate->setModel(m_model);
    m_delegate->setView(this);
    m_edits = new SelectionEdits(this);

    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTextElideMode(Qt::ElideNone);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setViewMode(QListView::IconMode);
    // Every cell is the same size, so the view can lay out rows without asking each item for its
    // size.
    setUniformItemSizes(true);
    setFlow(QListView::LeftToRight);
    setSelectionRectVisible(true);
    setSpacing(AppCfg::instance()->item.itemSpace);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setModel(m_model);
    setItemDelegate(m_delegate);

    // Both editors are children of the viewport, so the layout rectangles, moved to a cell's
    // visualRect, place them in the right spot. They stay hidden until placeEditor shows one.
    m_nameEditor = new QLineEdit(viewport());
    m_nameEditor->hide();
    m_tagEditor = new QLineEdit(viewport());
    m_tagEditor->hide();
    connect(m_nameEditor, &QLineEdit::returnPressed, this, &MediaListView::slot_fileNameEditFinished);
    connect(m_tagEditor, &QLineEdit::returnPressed, this, &MediaListView::slot_textTagEditFinished);

    buildMenus();

    connect(this, &QAbstractItemView::doubleClicked, this, &MediaListView::slot_double_clicked);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &MediaListView::slot_current_changed);
    // The listing job emits from a pool thread. A queued connection runs these slots on this
    // view's thread, in the order the signals were emitted.
    connect(this, &MediaListView::listedFiles, this, &MediaListView::onListedFiles, Qt::QueuedConnection);
    connect(this, &MediaListView::listedEnd, this, &MediaListView::onListedEnd, Qt::QueuedConnection);
    // Only batches this view opened are reported; onFileBatchDone checks the batch id against
    // m_fileBatches.
    connect(TagFileWriter::instance(), &TagFileWriter::batchDone, this, &MediaListView::onFileBatchDone);
    connect(PhotoFiles::instance(), &PhotoFiles::filesRemoved, this, &MediaListView::onFilesRemoved);
    connect(PhotoFiles::instance(), &PhotoFiles::fileRenamed, this, &MediaListView::onFileRenamed);
    connect(PhotoFiles::instance(), &PhotoFiles::folderRenamed, this, &MediaListView::onFolderRenamed);
}

MediaListView::~MediaListView()
{
    // Edits of the selection still under way reach their photos; nothing is shown any more.
    m_closing = true;
    // Waits for the selection edits still running, so their completion callbacks see m_closing
    // set. dropRows then stops the listing job before the members it uses are destroyed.
    m_edits->finish();
    dropRows();
}

void MediaListView::buildMenus()
{
    m_contextMenu = new QMenu(this);
    m_atRefresh = addMenuAction(m_contextMenu, QStringLiteral("刷新(&E)"));
    m_contextMenu->addSeparator();
    m_atCut = addMenuAction(m_contextMenu, QStringLiteral("剪切(&T)"));
    m_atCopy = addMenuAction(m_contextMenu, QStringLiteral("复制(&C)"));
    m_atDelete = addMenuAction(m_contextMenu, QStringLiteral("删除(&D)"));
    m_atRename = addMenuAction(m_contextMenu, QStringLiteral("改名(&M)"));
    m_contextMenu->addSeparator();
    m_atAddFav = addMenuAction(m_contextMenu, QStringLiteral("添加到收藏夹"));
    connect(m_atRefresh, &QAction::triggered, this, &MediaListView::onRefresh);
    connect(m_atCut, &QAction::triggered, this, &MediaListView::onCut);
    connect(m_atCopy, &QAction::triggered, this, &MediaListView::onCopy);
    connect(m_atDelete, &QAction::triggered, this, &MediaListView::onDelete);
    connect(m_atRename, &QAction::triggered, this, &MediaListView::onRename);
    connect(m_atAddFav, &QAction::triggered, this, &MediaListView::slot_atAddFav);

    m_colorMenu = new QMenu(this);
    m_colorWdg = new ColorMenuWdg(m_colorMenu);
    auto* colorAction = new QWidgetAction(m_colorMenu);
    colorAction->setDefaultWidget(m_colorWdg);
    m_colorMenu->addAction(colorAction);
    connect(m_colorWdg, &ColorMenuWdg::sign_color_selected, this, &MediaListView::slot_color_selected);

    m_starMenu = new QMenu(this);
    // Slots 0 to 4 set 1 to 5 stars, and slot 5 sets 0 stars, which clears them. Their order
    // matches the labels built in the loop below.
    void (MediaListView::*starSlots[6])()
        = { &MediaListView::slot_atStar1, &MediaListView::slot_atStar2, &MediaListView::slot_atStar3,
              &MediaListView::slot_atStar4, &MediaListView::slot_atStar5, &MediaListView::slot_atStar0 };
    for (int i = 0; i < 6; ++i) {
        const QString text = i < 5 ? QStringLiteral("%1 星").arg(i + 1) : QStringLiteral("清除");
        connect(addMenuAction(m_starMenu, text), &QAction::triggered, this, starSlots[i]);
    }

    m_tagMenu = new QMenu(this);
    // Fills the tag menu from the tag history on first build. The same call rebuilds the menu
    // later.
    onRefreshHisTextTag();
}

// ---- listing ----

void MediaListView::listFolder(const QString& path, const QString& curFile)
{
    // clear() resets m_currentPath through dropRows, so the new path must be set after it.
    clear();
    m_currentPath = path;
    // An empty path would list the process's working folder.
    if (path.isEmpty())
        return;
    // Stays false until onListedEnd runs for this listing. onFolderRenamed reads it to decide
    // whether to list again.
    m_listEnded = false;
    // Taken after clear() has raised the counter, so only signals carrying this number are
    // accepted.
    const quint64 listing = m_listing;
    // The flag is shared with the job. dropRows sets it, and the job checks it between batches and
    // passes it to the file scan.
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_listStop = stop;
    // The folder goes to the job by value: the next listing may change currentPath meanwhile.
    m_listFuture = runJob(QThreadPool::globalInstance(), [this, folder = path, curFile, listing, stop] {
        // By name, as the viewer's strip lists the folder.
        const QStringList files = listImagesByName(folder, stop.get());
        // For example, 1200 files go out as batches of 512, 512 and 176, starting at i = 0, 512
        // and 1024. A set flag stops further batches.
        for (int i = 0; i < files.size() && !*stop; i += kBatchFiles) {
            const QStringList batch = files.mid(i, kBatchFiles);
            for (const QString& file : batch)
                emit findFile(file);
            emit listedFiles(listing, batch, QPrivateSignal());
        }
        // A stopped listing sends no end signal, so a listing that was replaced never selects a
        // file.
        if (*stop)
            return;
        emit findFileEnd(curFile);
        emit listedEnd(listing, curFile, QPrivateSignal());
    });
}

void MediaListView::onListedFiles(quint64 listing, const QStringList& paths)
{
    // Batches from a listing that was dropped or replaced are still in the queue and are ignored
    // here.
    if (listing != m_listing)
        return;
    // The rows are appended in one call, so the model inserts each batch at once rather than row
    // by row.
    QList<QStandardItem*> rows;
    rows.reserve(paths.size());
    for (const QString& path : paths) {
        ItemInfoPtr info(new ItemInfo());
        info->setFile(path);
        rows.append(newRow(info));
    }
    m_model->invisibleRootItem()->appendRows(rows);
}

void MediaListView::onListedEnd(quint64 listing, const QString& curFile)
{
    if (listing != m_listing)
        return;
    m_listEnded = true;
    onFindFileEnd(curFile);
}

MediaItem* MediaListView::newRow(const ItemInfoPtr& info)
{
    auto* item = new MediaItem();
    item->setInfo(info);
    item->setMediaModel(m_model);
    item->setView(this);
    item->setDelegate(m_delegate);
    // While a filter is set, a row whose tags or thumbnail are not loaded yet is recorded.
    // onChangedItemData judges it once it has loaded.
    if (m_filterOn && info && !isLoaded(*info))
        m_filterPending.insert(info.data());
    return item;
}

void MediaListView::onFindFile(QString strFilePath)
{
    // Adds a single row directly on this thread; onLoadFile uses it to show one file.
    ItemInfoPtr info(new ItemInfo());
    info->setFile(strFilePath);
    m_model->appendRow(newRow(info));
}

void MediaListView::onFindFileEnd(QString strCurFilePath)
{
    // Calls load on every row's info once the listing is complete, then selects the wanted row.
    const int n = m_model->rowCount();
    for (int row = 0; row < n; ++row) {
        MediaItem* item = itemAt(m_model->index(row, 0));
        if (item && item->getInfo())
            item->getInfo()->load();
    }
    // A named file that is not among the rows leaves nothing selected. When no file is named, the
    // first row becomes current.
    if (!strCurFilePath.isEmpty()) {
        const int row = rowOfFile(strCurFilePath);
        if (row >= 0)
            selectRow(row);
    } else if (n > 0) {
        setCurrentIndex(m_model->index(0, 0));
    }
}

void MediaListView::clear()
{
    // Drops the rows first, then tells listeners that both the items and the current item are
    // gone.
    dropRows();
    emit itemCleared();
    emit currentCleared();
}

void MediaListView::dropRows()
{
    // Order matters: the flag stops the job between batches, and the wait makes sure the job no
    // longer touches this view before anything is reset.
    if (m_listStop)
        *m_listStop = true;
    m_listFuture.cancel();
    m_listFuture.waitForFinished();
    m_listStop.reset();
    // Leftovers of the stopped listing still queued for this thread are ignored from now on.
    ++m_listing;
    m_listEnded = true;
    // Editors and persistent indexes are reset before the model is cleared, so nothing still
    // points at a removed row.
    hideEditors();
    m_contextIndex = QPersistentModelIndex();
    m_hoverIndex = QPersistentModelIndex();
    m_pressIndex = QPersistentModelIndex();
    m_nameIndex = QPersistentModelIndex();
    m_hoverCode = -1;
    m_pressCode = -1;
    m_currentPath.clear();
    // New rows start unfiltered.
    m_filterOn = false;
    m_filterPending.clear();
    m_awaitingTags.clear();
    // The model is cleared last, after every index into it has been released.
    m_model->clear();
}

bool MediaListView::isCurrentPath(const QString& filePath) const
{
    // Paths are case-sensitive here: compared exactly.
    return !m_currentPath.isEmpty() && absoluteFolderOf(filePath) == QDir::cleanPath(m_currentPath);
}

// Returns 1 when the file lies in another folder, which is then listed with the file selected when
// listing ends. Returns -1 when the file's row is not here, and 0 when the row was selected now.
int MediaListView::selectFile(const QString& filePath)
{
    const QFileInfo fi(filePath);
    const QString folder = absoluteFolderOf(filePath);
    if (folder != QDir::cleanPath(m_currentPath)) {
        listFolder(folder, fi.absoluteFilePath());
        return 1;
    }
    const int row = rowOfFile(filePath);
    if (row < 0)
        return -1;
    selectRow(row);
    return 0;
}

int MediaListView::loadItems(QLinkedList<ItemInfoPtr>& items, const QString& curFile)
{
    // The rows wrap the other window's ItemInfo objects, so both views share them. Null entries
    // are skipped.
    clear();
    QList<QStandardItem*> rows;
    for (const ItemInfoPtr& info : items) {
        if (info)
            rows.append(newRow(info));
    }
    m_model->invisibleRootItem()->appendRows(rows);
    // Set after clear(), which empties it. The folder is taken from the current file.
    m_currentPath = absoluteFolderOf(curFile);
    // Items the other window never loaded fill in here; loaded ones ignore this.
    for (const ItemInfoPtr& info : items) {
        if (info)
            info->load();
    }
    // Returns -1 when curFile has no row, leaving nothing selected, and 0 once the row is
    // selected.
    const int row = rowOfFile(curFile);
    if (row < 0)
        return -1;
    selectRow(row);
    return 0;
}

// Scans the rows in order and returns the first whose absolute path equals the wanted one, or -1
// when there is none. An empty path returns -1 at once.
int MediaListView::rowOfFile(const QString& filePath) const
{
    if (filePath.isEmpty())
        return -1;
    // The wanted path is made absolute and cleaned, so a relative or "..", containing argument
    // still matches a row's absolute path.
    const QString wanted = QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
    const int n = m_model->rowCount();
    for (int row = 0; row < n; ++row) {
        MediaItem* item = itemAt(m_model->index(row, 0));
        if (item && item->getInfo() && item->getInfo()->fileInfo.absoluteFilePath() == wanted)
            return row;
    }
    return -1;
}

void MediaListView::selectRow(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    setCurrentIndex(index);
    // The row is centred so the selected cell is visible even after a long listing.
    scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void MediaListView::onLoadPath(QString strPath)
{
    listFolder(strPath, QString());
}

void MediaListView::onLoadFile(QString strFilePath)
{
    // m_currentPath holds the file itself rather than a folder here. onRefresh tells the two apart
    // with isDir.
    clear();
    m_currentPath = strFilePath;
    onFindFile(strFilePath);
    onFindFileEnd(strFilePath);
}

void MediaListView::onRefresh()
{
    // The current file is read before listFolder clears the model, so the refreshed listing
    // selects it again.
    const QString cur = m_model->filePath(currentIndex());
    const QString path = m_currentPath;
    if (path.isEmpty())
        return;
    if (QFileInfo(path).isDir())
        listFolder(path, cur);
    else
        onLoadFile(path);
}

// ---- rows and selection ----

MediaItem* MediaListView::itemAt(const QModelIndex& index) const
{
    return m_model->itemFromIndex(index);
}

// Keeps only column-0 indexes of rows the filter shows. Cut, copy and delete act on these alone,
// unlike fanOut.
QModelIndexList MediaListView::visibleSelection() const
{
    QModelIndexList out;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected) {
        if (index.isValid() && index.column() == 0 && !isRowHidden(index.row()))
            out.append(index);
    }
    return out;
}

QStringList MediaListView::selectedPaths() const
{
    QStringList paths;
    for (const QModelIndex& index : visibleSelection()) {
        MediaItem* item = itemAt(index);
        if (item && item->getInfo())
            paths.append(item->getInfo()->fileInfo.absoluteFilePath());
    }
    return paths;
}

QString MediaListView::unreadableText(const QStringList& names)
{
    // Names the file when there is one. With more, it gives only their count.
    return names.size() == 1 ? QStringLiteral("“%1”无法作为图片读取，不能加标签，未作修改。").arg(names.first())
                             : QStringLiteral("%1 个文件无法作为图片读取，不能加标签，未作修改。").arg(names.size());
}

// Returns null and says why in the status line when the cell cannot be edited. The checks run in a
// fixed order: hidden or invalid cell, tags still loading, file gone, file unreadable.
ItemInfoPtr MediaListView::editableItem(const QModelIndex& index)
{
    // A cell edit comes after the selection's edits still under way.
    m_edits->finish();
    if (!index.isValid() || isRowHidden(index.row()))
        return ItemInfoPtr();
    MediaItem* item = itemAt(index);
    if (!item || !item->getInfo())
        return ItemInfoPtr();
    // A tagReady of 1 marks tags as loaded; isLoaded uses the same value.
    if (item->getInfo()->tagReady != 1) {
        showStatus(QStringLiteral("“%1”的标签仍在读取，未作修改。").arg(item->getInfo()->fileName()));
        return ItemInfoPtr();
    }
    if (!item->getInfo()->fileExists()) {
        showStatus(QStringLiteral("“%1”已不存在，未作修改。").arg(item->getInfo()->fileName()));
        return ItemInfoPtr();
    }
    if (item->getInfo()->isUnreadable()) {
        showStatus(unreadableText({ item->getInfo()->fileName() }));
        return ItemInfoPtr();
    }
    return item->getInfo();
}

void MediaListView::slot_current_changed(QModelIndex current, QModelIndex)
{
    MediaItem* item = itemAt(current);
    // Only the newly current item can be waiting for its tags, so any earlier wait is dropped
    // first.
    m_awaitingTags.clear();
    if (item && item->getInfo()) {
        // A panel shown this item before its tags arrived: they are announced again when they do.
        if (item->getInfo()->tagReady != 1)
            m_awaitingTags = item->getInfo();
        emit selectItemChanged(item->getInfo());
    } else {
        emit currentCleared();
    }
}

void MediaListView::slot_double_clicked(QModelIndex index)
{
    showInViewer(index, false);
}

// ---- filter ----

bool MediaListView::isLoaded(const ItemInfo& info)
{
    // A row counts as loaded only when both its tags and its thumbnail are ready.
    return info.tagReady == 1 && info.thumbReady == 1;
}

bool MediaListView::rowMatches(int row) const
{
    MediaItem* item = itemAt(m_model->index(row, 0));
    // A row with no item or info counts as matching, so the filter never hides it.
    if (!item || !item->getInfo())
        return true;
    return item->getInfo()->match(m_filterStars, m_filterColors, m_filterKeys);
}

void MediaListView::onFilterItem(QList<int> star, QList<QRgb> color, QStringList keys)
{
    m_filterOn = true;
    m_filterStars = star;
    m_filterColors = color;
    m_filterKeys = keys;
    m_filterPending.clear();
    // This view's signals are blocked while every row's hidden state changes. The layout is then
    // redone once.
    const bool blocked = blockSignals(true);
    const int n = m_model->rowCount();
    for (int row = 0; row < n; ++row) {
        MediaItem* item = itemAt(m_model->index(row, 0));
        // Rows not loaded yet are recorded here and judged again by onChangedItemData once they
        // have loaded.
        if (item && item->getInfo() && !isLoaded(*item->getInfo()))
            m_filterPending.insert(item->getInfo().data());
        setRowHidden(row, !rowMatches(row));
    }
    blockSignals(blocked);
    doItemsLayout();
    viewport()->update();
}

void MediaListView::onShowAllItem()
{
    // Clearing m_filterOn stops newRow and onChangedItemData from recording or judging rows.
    m_filterOn = false;
    m_filterStars.clear();
    m_filterColors.clear();
    m_filterKeys.clear();
    m_filterPending.clear();
    const bool blocked = blockSignals(true);
    const int n = m_model->rowCount();
    for (int row = 0; row < n; ++row)
        setRowHidden(row, false);
    blockSignals(blocked);
    doItemsLayout();
    viewport()->update();
}

void MediaListView::onChangedItemData(MediaItem* item, int iType)
{
    // Items from another model, such as the viewer's, are ignored.
    if (!item || item->mediaModel() != m_model)
        return;
    const QModelIndex index = item->index();
    if (!index.isValid())
        return;
    // A row that was still loading when the filter was set is judged once it has loaded; edits never hide rows.
    const ItemInfoPtr& info = item->getInfo();
    // remove returns true only the first time, so each pending row is judged once, when it has
    // loaded. Rows already judged keep their state through later edits.
    if (m_filterOn && info && isLoaded(*info) && m_filterPending.remove(info.data())) {
        const bool hide = !rowMatches(index.row());
        if (hide != isRowHidden(index.row()))
            setRowHidden(index.row(), hide);
    }
    // The current item's tags have now arrived, so the panels are told again, with the loaded
    // tags.
    if (info && m_awaitingTags == info && info->tagReady == 1) {
        m_awaitingTags.clear();
        if (index == currentIndex())
            emit selectItemChanged(info);
    }
    // Tags taken over from another program: the panels show them.
    if (iType == 3 && info && index == currentIndex())
        emit itemDataChanged(info);
    update(index);
}

void MediaListView::onChangedItemData(MediaItem* item)
{
    // Passes type 0, which is never the "taken over" case.
    onChangedItemData(item, 0);
}

void MediaListView::onResizeItem()
{
    // Cells are rescaled before the spacing and layout are redone from the configuration.
    m_model->rescaleAll();
    setSpacing(AppCfg::instance()->item.itemSpace);
    doItemsLayout();
    viewport()->update();
}

// ---- clipboard, delete, rename ----

void MediaListView::onCut()
{
    const QStringList paths = selectedPaths();
    if (!paths.isEmpty())
        copyToClipboard(paths, false);
}

void MediaListView::onCopy()
{
    const QStringList paths = selectedPaths();
    if (!paths.isEmpty())
        copyToClipboard(paths, true);
}

void MediaListView::onDelete()
{
    hideEditors();
    const QStringList paths = selectedPaths();
    // The cells leave when the files are announced as removed (onFilesRemoved), here and in the viewer alike; a
    // file that could not be trashed keeps its cell and is named.
    if (!paths.isEmpty())
        PhotoFiles::instance()->trash(this, paths);
}

void MediaListView::onFilesRemoved(const QStringList& paths)
{
    // For example, with rows 0 to 5, row 3 current and rows 1 and 3 removed: row 1 lowers place
    // from 3 to 2, and row 3 marks the current row as gone.
    const QSet<QString> gone(paths.begin(), paths.end());
    const int shown = currentIndex().isValid() ? currentIndex().row() : -1;
    int place = shown; // where the current cell is, as cells before it go
    bool currentGone = false;
    QList<QPersistentModelIndex> rows;
    const int n = m_model->rowCount();
    for (int row = 0; row < n; ++row) {
        MediaItem* item = itemAt(m_model->index(row, 0));
        if (!item || !item->getInfo() || !gone.contains(item->getInfo()->fileInfo.absoluteFilePath()))
            continue;
        rows.append(QPersistentModelIndex(m_model->index(row, 0)));
        if (row < shown)
            --place;
        else if (row == shown)
            currentGone = true;
    }
    if (rows.isEmpty())
        return;
    hideEditors();
    // Persistent indexes follow the rows that remain, so removing one row never shifts the next
    // index out of place.
    for (const QPersistentModelIndex& index : qAsConst(rows)) {
        // The item leaves the pending set before its row, and its info, are removed.
        if (MediaItem* item = itemAt(index))
            m_filterPending.remove(item->getInfo().data());
        m_model->removeRow(QModelIndex(index));
    }
    // The cell after the shown one takes its place (the one before when it was last, rows the filter hides
    // skipped), selected: it is the one the panels show and edit.
    if (currentGone) {
        // Continuing the example, 4 rows are left. The forward search starts at min(2, 3) = 2, the
        // old row 4. If every later row is hidden, the backward search starts at row 1.
        const int left = m_model->rowCount();
        int next = -1;
        for (int row = std::min(place, left - 1); row >= 0 && row < left && next < 0; ++row) {
            if (!isRowHidden(row))
                next = row;
        }
        for (int row = std::min(place, left) - 1; row >= 0 && next < 0; --row) {
            if (!isRowHidden(row))
                next = row;
        }
        if (next >= 0)
            selectionModel()->setCurrentIndex(m_model->index(next, 0), QItemSelectionModel::ClearAndSelect);
    }
    // After removal there is no current row, so the panels are cleared. A current row with nothing
    // selected gets selected, so edits reach it.
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        emit currentCleared();
    else if (!selectionModel()->hasSelection())
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
}

void MediaListView::onFileRenamed(const QString& oldPath, const ItemInfoPtr& info)
{
    // Compared before the loop, as the renamed ItemInfo already carries the new path.
    if (m_currentPath == oldPath)
        m_currentPath = info->fileInfo.absoluteFilePath(); // a single file shown
    // Only the first row that holds the same ItemInfo, or has the same new path, is updated. The
    // function returns there.
    const int n = m_model->rowCount();
    for (int row = 0; row < n; ++row) {
        const QModelIndex index = m_model->index(row, 0);
        MediaItem* item = itemAt(index);
        if (!item || !item->getInfo())
            continue;
        if (item->getInfo() != info) {
            if (item->getInfo()->filePath() != info->filePath())
                continue;
            // The grid's own item of the file, re-pointed with the rest: the renamed one takes its place.
            QLinkedList<ItemInfoPtr> stale { item->getInfo() };
            m_filterPending.remove(stale.first().data());
            item->setInfo(info);
            // The replaced info is handed to the model's releaseItems after the row has taken the
            // renamed one.
            m_model->releaseItems(std::move(stale));
        }
        update(index);
        // The panels show the file by its new name.
        if (index == currentIndex())
            slot_current_changed(index, index);
        return;
    }
}

void MediaListView::onFolderRenamed(const QString& oldPath, const QString& newPath)
{
    // When rebasing leaves the shown path as it is, the renamed folder does not concern this view.
    const QString shown = rebasePath(m_currentPath, oldPath, newPath);
    if (shown == m_currentPath)
        return;
    // The current file is rebased too, so the new listing can select it under its new name.
    const QString current = rebasePath(m_model->filePath(currentIndex()), oldPath, newPath);
    if (!m_listEnded) {
        // Still listing under the old name: listed again under the new one.
        listFolder(shown, current);
        return;
    }
    // The items have taken the new path already (PhotoFiles).
    m_currentPath = shown;
    // The panels name the current file by its new path.
    if (currentIndex().isValid())
        slot_current_changed(currentIndex(), currentIndex());
}

void MediaListView::sweepRows()
{
    // Collects the absolute path of every row, shown or hidden, and hands the whole list to
    // PhotoFiles::sweep.
    QLinkedList<ItemInfoPtr> items;
    m_model->items(items);
    QStringList paths;
    for (const ItemInfoPtr& info : qAsConst(items)) {
        if (info)
            paths.append(info->fileInfo.absoluteFilePath());
    }
    PhotoFiles::instance()->sweep(paths);
}

void MediaListView::onRename()
{
    hideEditors();
    const QModelIndex index = currentIndex();
    // Renaming needs a current cell that is shown, selected and has info. Otherwise nothing
    // happens.
    if (!index.isValid() || isRowHidden(index.row()) || !selectionModel()->isSelected(index) || !itemAt(index)
        || !itemAt(index)->getInfo())
        return;
    scrollTo(index);
    CfgItem cfg = AppCfg::instance()->item;
    const QRect cell = visualRect(index);
    // Moves the configured cell layout to this cell's place in the viewport, so rcFileName lands
    // over the drawn name.
    cfg.translate(cell.left(), cell.top());
    // Remembers the cell, so slot_fileNameEditFinished renames this one even if the current cell
    // changes meanwhile.
    m_nameIndex = index;
    placeEditor(m_nameEditor, index, cfg.rcFileName);
}

void MediaListView::slot_fileNameEditFinished()
{
    m_nameEditor->hide();
    // The index is read and cleared first, so a second returnPressed finds no cell and does
    // nothing.
    const QModelIndex index = m_nameIndex;
    m_nameIndex = QPersistentModelIndex();
    if (!index.isValid() || isRowHidden(index.row()))
        return;
    MediaItem* item = itemAt(index);
    if (!item || !item->getInfo())
        return;
    // The name as it was: nothing to rename (simplifying it could still change it).
    if (m_nameEditor->text() == item->getInfo()->fileName())
        return;
    // The cell and the panels follow the new name when it is announced (onFileRenamed); a refusal is said.
    const ItemInfoPtr info = item->getInfo();
    // A non-empty result is the message explaining the refusal, shown in a box.
    const QString refused = PhotoFiles::instance()->rename(info, m_nameEditor->text().simplified());
    if (!refused.isEmpty())
        AskBox::info(this, refused);
}

// ---- editors and menus ----

void MediaListView::hideEditors()
{
    if (m_nameEditor)
        m_nameEditor->hide();
    if (m_tagEditor)
        m_tagEditor->hide();
}

void MediaListView::placeEditor(QLineEdit* editor, const QModelIndex& index, const QRect& partRect)
{
    MediaItem* item = itemAt(index);
    if (!item || !item->getInfo())
        return;
    // The editor covers the part's rectangle plus one pixel to the right and below.
    editor->setGeometry(partRect.adjusted(0, 0, 1, 1));
    if (editor == m_nameEditor) {
        const QString name = item->getInfo()->fileName();
        editor->setText(name);
        // Selects the name up to its first dot, so "photo.raw.jpg" selects "photo". A name without
        // a dot is selected whole.
        const int dot = name.indexOf(QLatin1Char('.'));
        editor->setSelection(0, dot < 0 ? name.size() : dot);
    } else {
        editor->setText(item->getInfo()->tagText());
        // Puts the cursor at the end of the tag text without selecting it.
        editor->end(false);
    }
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
}

void MediaListView::popupAt(QMenu* menu, const QRect& partRect)
{
    // Opens the menu just below the part's bottom-left corner, 2 pixels right and 4 down, in
    // screen coordinates.
    const QPoint pos = viewport()->mapToGlobal(partRect.bottomLeft()) + QPoint(2, 4);
    menu->popup(pos);
}

// Returns the part code of the configured layout under pos, or PartNone off any cell. Both out
// values are cleared first, so callers always get something defined.
int MediaListView::hitTest(const QPoint& pos, QModelIndex* indexOut, QRect* rectOut) const
{
    const QModelIndex index = indexAt(pos);
    if (indexOut)
        *indexOut = index;
    if (rectOut)
        *rectOut = QRect();
    if (!index.isValid())
        return PartNone;
    CfgItem cfg = AppCfg::instance()->item;
    const QRect cell = visualRect(index);
    cfg.translate(cell.left(), cell.top());
    QRect rect;
    const int code = cfg.hitTest(pos, rect);
    if (rectOut)
        *rectOut = rect;
    return code;
}

void MediaListView::setHover(const QModelIndex& index, int code)
{
    // An unchanged hover causes no repaint. Otherwise the old cell's hoverPart is cleared and the
    // new one set, and both cells are repainted.
    if (index == m_hoverIndex && code == m_hoverCode)
        return;
    if (MediaItem* old = itemAt(m_hoverIndex)) {
        if (old->getInfo())
            old->getInfo()->hoverPart = PartNone;
        update(m_hoverIndex);
    }
    if (MediaItem* item = itemAt(index)) {
        if (item->getInfo())
            item->getInfo()->hoverPart = code;
        update(index);
    }
    m_hoverIndex = index;
    m_hoverCode = code;
}

void MediaListView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    QModelIndex index;
    const int code = hitTest(event->pos(), &index);
    setHover(index, code);
}

void MediaListView::leaveEvent(QEvent* event)
{
    QListView::leaveEvent(event);
    setHover(QModelIndex(), PartNone);
}

void MediaListView::mousePressEvent(QMouseEvent* event)
{
    // The base handler runs first, so the pressed cell is already current and selected when an
    // editor or menu opens for it.
    QListView::mousePressEvent(event);
    hideEditors();
    QModelIndex index;
    QRect rect;
    const int code = hitTest(event->pos(), &index, &rect);
    // Stored for every press, including right clicks and presses on no part. The menu and editor
    // slots read these later, and skip their edit when the code is 0 or less.
    m_pressIndex = index;
    m_pressCode = code;
    if (!index.isValid() || code <= 0 || event->button() != Qt::LeftButton)
        return;
    switch (code) {
    case PartFileName:
        m_nameIndex = index;
        placeEditor(m_nameEditor, index, rect);
        break;
    case PartColor1:
    case PartColor1 + 1:
    case PartColor1 + 2:
    case PartColor4:
        popupAt(m_colorMenu, rect);
        break;
    case PartTagRow:
        placeEditor(m_tagEditor, index, rect);
        break;
    case PartTagButton:
        // An empty tag history opens no menu.
        if (!m_tagMenu->isEmpty())
            popupAt(m_tagMenu, rect);
        break;
    case PartStarButton:
        popupAt(m_starMenu, rect);
        break;
    default:
        break;
    }
}

void MediaListView::contextMenuEvent(QContextMenuEvent* event)
{
    // A cell gets this view's own menu. Empty space gets the host's view menu when there is one.
    // slot_atAddFav reads m_contextIndex.
    const QModelIndex index = indexAt(event->pos());
    m_contextIndex = index;
    if (index.isValid()) {
        m_atAddFav->setEnabled(true);
        m_contextMenu->popup(event->globalPos());
    } else if (m_host) {
        if (QMenu* menu = m_host->viewMenu())
            menu->popup(event->globalPos());
    }
}

void MediaListView::onRefreshHisTextTag()
{
    m_tagMenu->clear();
    const QStringList& tags = HisTagList::m_hisTags;
    // At most the first 20 history tags are offered. Each action carries its tag as data for
    // slot_addTextTag.
    const int n = qMin(20, tags.size());
    for (int i = 0; i < n; ++i) {
        QAction* action = m_tagMenu->addAction(tags[i]);
        action->setData(tags[i]);
        connect(action, &QAction::triggered, this, &MediaListView::slot_addTextTag);
    }
}

// ---- cell edits ----

void MediaListView::editTail(const ItemInfoPtr& info, const QModelIndex& index)
{
    // The tag file write is queued first. The panels are then told, and the cell is repainted.
    saveToFiles({ info });
    emit info->tagLoaded();
    emit itemDataChanged(info);
    update(index);
}

void MediaListView::saveToFiles(const QList<ItemInfoPtr>& items)
{
    // Writes into the photos only when tagSaveToFile is above 0. The batch id is kept so that only
    // this view reports it.
    if (AppCfg::instance()->tag.tagSaveToFile > 0 && !items.isEmpty())
        m_fileBatches.insert(TagFileWriter::instance()->write(items));
}

void MediaListView::onFileBatchDone(
    int batch, int written, int unchanged, int failed, int failedUnstored, const QString& firstFailure)
{
    // Batches opened elsewhere are ignored. Removing the id also means each batch is reported only
    // once.
    if (!m_fileBatches.remove(batch))
        return;
    // Written and unchanged files both count as successes. For example, 3 written, 1 unchanged and
    // 2 failed reports 4 and 2, followed by the first failure. With one success and no failure,
    // nothing is shown.
    if (failed > 0)
        showStatus(
            QStringLiteral("标签写入文件：%1 个成功，%2 个失败（%3）。%4%5")
                .arg(written + unchanged)
                .arg(failed)
                .arg(failedUnstored > 0 || ItemStoreQueue::waiting() > 0 ? QStringLiteral("数据库也尚未保存，正在重试")
                                                                         : QStringLiteral("标签仍保存在数据库中"),
                    failed > 1 ? QStringLiteral("如") : QString(), firstFailure));
    else if (written + unchanged > 1)
        showStatus(QStringLiteral("标签已写入 %1 个文件。").arg(written + unchanged));
}

void MediaListView::onItemNotStored(MediaItem* item)
{
    // Only items of this view's model are reported. The last fault recorded by the queue is named,
    // or a generic text when none is recorded.
    if (item && item->mediaModel() == m_model && item->getInfo())
        showStatus(
            QStringLiteral("“%1”的标签未能保存到数据库（%2）。")
                .arg(item->getInfo()->fileName(),
                    ItemStoreQueue::fault() == SqliteDb::Fault::None ? QStringLiteral("数据库写入失败")
                                                                     : SqliteDb::faultText(ItemStoreQueue::fault())));
}

void MediaListView::showStatus(const QString& text)
{
    // Without a host, status texts are dropped.
    if (m_host)
        m_host->showStatus(text);
}

void MediaListView::slot_textTagEditFinished()
{
    m_tagEditor->hide();
    // A press that hit no part leaves nothing to edit. The edit goes to the pressed cell, not the
    // current one.
    if (m_pressCode <= 0)
        return;
    const ItemInfoPtr info = editableItem(m_pressIndex);
    if (!info)
        return;
    info->setTextTags(StrToStringList(m_tagEditor->text()));
    editTail(info, m_pressIndex);
}

void MediaListView::slot_color_selected(XTagLabel* ctl)
{
    m_colorMenu->close();
    if (!ctl || m_pressCode <= 0)
        return;
    // colorSlotOfPart gives the colour slot of the pressed part. A negative value means the press
    // was not on a colour and nothing changes.
    const int slot = colorSlotOfPart(m_pressCode);
    const ItemInfoPtr info = editableItem(m_pressIndex);
    if (!info || slot < 0)
        return;
    // A label carrying a colour sets that slot; any other label clears it.
    if (ctl->isRgb())
        info->updateRgb(slot, ctl->getRgb());
    else
        info->deleteRgb(slot);
    editTail(info, m_pressIndex);
}

void MediaListView::slot_addTextTag()
{
    // The sender is one of the history actions, and its data is the tag to add.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action || m_pressCode <= 0)
        return;
    const ItemInfoPtr info = editableItem(m_pressIndex);
    if (!info)
        return;
    info->addTextTag(action->data().toString());
    editTail(info, m_pressIndex);
}

void MediaListView::slot_atStar(int iStar)
{
    // Values 1 to 5 set stars and 0 clears them, as wired in buildMenus.
    if (m_pressCode <= 0)
        return;
    const ItemInfoPtr info = editableItem(m_pressIndex);
    if (!info)
        return;
    info->setStar(iStar);
    editTail(info, m_pressIndex);
}

void MediaListView::slot_atStar1()
{
    slot_atStar(1);
}

void MediaListView::slot_atStar2()
{
    slot_atStar(2);
}

void MediaListView::slot_atStar3()
{
    slot_atStar(3);
}

void MediaListView::slot_atStar4()
{
    slot_atStar(4);
}

void MediaListView::slot_atStar5()
{
    slot_atStar(5);
}

void MediaListView::slot_atStar0()
{
    slot_atStar(0);
}

void MediaListView::slot_atAddFav()
{
    // Acts on the cell the context menu opened on, not the current one. A click on empty space
    // gives an empty path and nothing happens.
    const QString path = m_model->filePath(m_contextIndex);
    if (path.isEmpty())
        return;
    // Looked up off this thread: another program may hold the database.
    const QString file = QFileInfo(path).absoluteFilePath();
    // The result comes back through QPointer, so a view destroyed in the meantime is skipped.
    const QPointer<MediaListView> self(this);
    runJob(QThreadPool::globalInstance(), [self, path, file] {
        qint64 found = -1;
        {
            // The pooled connection is released at the end of this block, before the result is
            // posted. Without a database, found stays -1 and the file counts as not yet
            // bookmarked.
            PooledDb<TagDb> db(tagDbPool);
            if (db)
                found = BookMarkTb(db.get()).findBookmarkByFile(file, -1);
        }
        // Posted to the application object, so confirmAddFav runs on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, found] {
                if (self)
                    self->confirmAddFav(path, found);
            },
            Qt::QueuedConnection);
    });
}

void MediaListView::confirmAddFav(const QString& path, qint64 found)
{
    // A positive id means the file is already bookmarked, so the user is asked first, with "yes"
    // as the default button.
    if (found > 0) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("确认"),
            QStringLiteral("文件已经添加收藏夹中了。\n你确定要再次添加吗？"), QMessageBox::NoButton, this);
        QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.exec();
        if (box.clickedButton() != yes)
            return;
    }
    emit bookmarkAdded(path, 2);
}

// ---- fan-out of the tag panel's edits ----

void MediaListView::fanOut(SelectionEdits::Edit edit)
{
    // Every selected photo, also those the filter hides: the edit is for what the user selected.
    QList<ItemInfoPtr> items;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected) {
        MediaItem* item = index.column() == 0 ? itemAt(index) : nullptr;
        if (item && item->getInfo())
            items.append(item->getInfo());
    }
    TagFileWriter* writer = TagFileWriter::instance();
    // Batch 0 means nothing is written into the photos. Otherwise one batch covers the whole
    // fan-out, and its id is kept for reporting.
    const int batch = AppCfg::instance()->tag.tagSaveToFile > 0 ? writer->openBatch() : 0;
    if (batch > 0)
        m_fileBatches.insert(batch);
    // Each slice of edited photos is added to the batch as SelectionEdits works through it.
    const auto toFiles = [writer, batch](const QList<ItemInfoPtr>& slice) {
        if (batch > 0)
            writer->add(batch, slice);
    };
    // The batch is closed even while the view is closing, so its writes finish. Only the reporting
    // to the user is skipped.
    m_edits->run(items, std::move(edit), toFiles, [this, writer, batch](const SelectionEdits::Outcome& outcome) {
        if (batch > 0)
            writer->closeBatch(batch);
        if (m_closing)
            return;
        // The tag panel shows the current photo: when the edit did not reach it, it shows what it holds again.
        MediaItem* current = itemAt(currentIndex());
        if (current && current->getInfo() && !outcome.edited.contains(current->getInfo()))
            emit itemDataChanged(current->getInfo());
        // Only one message is shown, chosen in this order: photos gone, then unreadable ones, then
        // those whose tags are still loading.
        if (!outcome.gone.isEmpty())
            showStatus(outcome.gone.size() == 1
                    ? QStringLiteral("“%1”已不存在，未作修改。").arg(outcome.gone.first())
                    : QStringLiteral("%1 张照片已不存在，未作修改。").arg(outcome.gone.size()));
        else if (!outcome.unreadable.isEmpty())
            showStatus(unreadableText(outcome.unreadable));
        else if (outcome.loading > 0)
            showStatus(QStringLiteral("%1 张照片的标签仍在读取，未作修改。").arg(outcome.loading));
    });
}

void MediaListView::onSaveStar(int iStar)
{
    fanOut([iStar](ItemInfo& info) { return info.setStar(iStar); });
}

void MediaListView::onSaveRgbs(QList<QRgb> rgbs)
{
    fanOut([rgbs](ItemInfo& info) { return info.setRgbs(rgbs); });
}

void MediaListView::onSaveTextTags(QStringList tags)
{
    fanOut([tags](ItemInfo& info) { return info.setTextTags(tags); });
}

void MediaListView::onSaveTags(int iStar, QList<QRgb> rgbs, QStringList tags)
{
    // With &&, a setter that returns false skips the setters after it for that photo.
    fanOut([iStar, rgbs, tags](
               ItemInfo& info) { return info.setStar(iStar) && info.setRgbs(rgbs) && info.setTextTags(tags); });
}

// ---- hand-over to the viewer ----

void MediaListView::showInViewer(QModelIndex index, bool hideMgr)
{
    // Falls back to the current cell, then to the first row. With no rows, or no host, nothing
    // happens.
    if (!index.isValid())
        index = currentIndex();
    if (!index.isValid())
        index = m_model->index(0, 0);
    if (!index.isValid() || !m_host)
        return;
    QWidget* manager = m_host->managerWidget();
    GridViewer* viewer = m_host->viewer();
    if (!manager || !viewer || !viewer->viewerWidget())
        return;
    if (hideMgr)
        manager->hide();
    bringForward(viewer->viewerWidget());
    const QString path = m_model->filePath(index);
    // When the viewer already shows this folder, the file is only selected there. Otherwise the
    // viewer takes over all of this grid's items, shared, with the file current.
    if (viewer->isCurrentPath(path)) {
        viewer->selectFile(path);
    } else {
        QLinkedList<ItemInfoPtr> items;
        m_model->items(items);
        viewer->loadItems(items, path);
    }
}

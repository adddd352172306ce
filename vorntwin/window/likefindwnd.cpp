/*
 * Runs the duplicate-finder window. settingsToUi and uiToSettings copy the search conditions
 * between the form and the shared config, which is saved to kCfgFile. A search runs in the tree
 * widget, which reports progress and its end, and the group chosen there is shown in the list
 * widget. Move, copy, trash and delete build an ActionBatch from the tree rows, run it on a pool
 * thread while a local event loop keeps the window painting, then remove rows whose files left
 * their place and sum up the outcomes in one message. The list can also be exported to a text
 * file.
 */
#include "window/likefindwnd.h"

#include "search/actionbatch.h"
#include "search/findfileinfo.h"
#include "search/imageinfo.h"
#include "search/likefindcfg.h"
#include "sys/fileutil.h"
#include "task/pooljob.h"
#include "widgets/aboutmedlg.h"
#include "window/filemenu.h"
#include "window/imagelistwidget.h"
#include "window/imagetreewidget.h"

#include "ui_likefindwnd.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QMenu>
#include <QMessageBox>
#include <QMovie>
#include <QSettings>
#include <QSplitter>
#include <QTreeWidgetItemIterator>

namespace {

// A QPointer, so it turns null once the window, deleted on close, is gone; instance() then builds
// a new one.
QPointer<LikeFindWnd> g_wnd;

const char* const kCfgFile = "vorntwin.cfg";

LikeFindCfg* cfg()
{
    return LikeFindCfg::instance(0);
}

} // namespace

QPointer<LikeFindWnd> LikeFindWnd::instance()
{
    if (g_wnd)
        return g_wnd;
    // The form is filled from the config before the pointer is published, so current() never
    // returns a half-set window.
    auto* wnd = new LikeFindWnd();
    wnd->restoreGeometry(QSettings().value("LikeFindWnd/Geometry").toByteArray());
    wnd->settingsToUi();
    g_wnd = wnd;
    wnd->setAttribute(Qt::WA_DeleteOnClose);
    wnd->loadLess();
    return g_wnd;
}

QPointer<LikeFindWnd> LikeFindWnd::current()
{
    return g_wnd;
}

LikeFindWnd::LikeFindWnd()
    : LessWidget(nullptr, Qt::WindowFlags())
    , ui(std::make_unique<Ui::LikeFindWnd>())
{
    // Must come before the movie at 329 loads its animation from the resources.
    Q_INIT_RESOURCE(vorntwin);
    ui->setupUi(this);
    // The cell rectangles exist from the start, whatever size the form begins with.
    cfg()->updateRects();

    // The tree of groups goes on the left and the list of one group's pictures on the right, each
    // taking half the width.
    m_splitter = new QSplitter(ui->wgResult);
    m_splitter->setChildrenCollapsible(false);
    ui->layResult->addWidget(m_splitter);
    m_dupImage = new ImageTreeWidget(m_splitter);
    m_dupImage->setObjectName("dupImage");
    m_viewImage = new ImageListWidget(m_splitter);
    m_viewImage->setObjectName("viewImage");
    m_splitter->addWidget(m_dupImage);
    m_splitter->addWidget(m_viewImage);
    m_splitter->setStretchFactor(0, 50);
    m_splitter->setStretchFactor(1, 50);

    buildMenus();
    connect(ui->btMinimize, &QToolButton::clicked, this, &LikeFindWnd::onMinimize);
    connect(ui->btMaximize, &QToolButton::clicked, this, &LikeFindWnd::onMaximize);
    connect(ui->btClose, &QToolButton::clicked, this, &LikeFindWnd::onClose);

    m_movie = new QMovie(QStringLiteral(":/pic/load.gif"), QByteArray(), this);
    m_movie->setScaledSize(QSize(16, 16));
    ui->lbGif->setMovie(m_movie);
    // The animation runs only while a search or a file action is in progress.
    m_movie->stop();

    connect(m_dupImage, &ImageTreeWidget::findStepInfo, this, &LikeFindWnd::onFindStepInfo);
    connect(m_dupImage, &ImageTreeWidget::findEnd, this, &LikeFindWnd::onFindEnd);
    // The tree drives the list, and a trash request from either view goes through trashFiles.
    connect(m_dupImage, &ImageTreeWidget::currentGroupChanged, m_viewImage, &ImageListWidget::onLoadFiles);
    connect(m_dupImage, &ImageTreeWidget::selectChanged, m_viewImage, &ImageListWidget::onSelectItem);
    connect(m_dupImage, &ImageTreeWidget::trashRequested, this, &LikeFindWnd::trashFiles);
    connect(m_viewImage, &ImageListWidget::trashRequested, this, &LikeFindWnd::trashFiles);
}

LikeFindWnd::~LikeFindWnd()
{
    // The job uses the tree, its nodes and the find store: it ends before any of them goes.
    m_dupImage->cancelFind();
}

void LikeFindWnd::buildMenus()
{
    m_mainMenu = new QMenu(this);
    m_viewMenu = m_mainMenu->addMenu(tr("视图"));
    m_settingAction = m_viewMenu->addAction(tr("查找条件"), this, &LikeFindWnd::onHideSetting);
    m_listAction = m_viewMenu->addAction(tr("照片列表"), this, &LikeFindWnd::onHideList);
    m_viewAction = m_viewMenu->addAction(tr("照片预览"), this, &LikeFindWnd::onHideView);
    // All three parts of the window start out shown, so their menu entries start out checked.
    for (QAction* a : { m_settingAction, m_listAction, m_viewAction }) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    m_helpMenu = m_mainMenu->addMenu(tr("帮助"));
    m_aboutAction = m_helpMenu->addAction(tr("关于"), this, &LikeFindWnd::onShowAboutDlg);
    m_exitAction = m_mainMenu->addAction(tr("退出"), this, &LikeFindWnd::onClose);
    ui->btMainMenu->setMenu(m_mainMenu);

    auto* select = new QMenu(this);
    select->addAction(tr("选择最新创建"), this, &LikeFindWnd::onSelNewCreateFile);
    select->addAction(tr("选择最旧创建"), this, &LikeFindWnd::onSelOldCreateFile);
    select->addAction(tr("选择最新修改"), this, &LikeFindWnd::onSelNewWriteFile);
    select->addAction(tr("选择最旧修改"), this, &LikeFindWnd::onSelOldWriteFile);
    select->addAction(tr("选择全部"), this, &LikeFindWnd::onSelAllFile);
    select->addAction(tr("取消全部"), this, &LikeFindWnd::onSelNoneFile);
    ui->btSelect->setMenu(select);

    auto* deal = new QMenu(this);
    deal->addAction(tr("移动到目录"), this, &LikeFindWnd::onMoveSelToPath);
    deal->addAction(tr("复制到目录"), this, &LikeFindWnd::onCopySelToPath);
    deal->addAction(tr("删除到回收站"), this, &LikeFindWnd::onMoveSelToRecycle);
    deal->addAction(tr("直接删除"), this, &LikeFindWnd::onDelSelFile);
    ui->btDeal->setMenu(deal);

    auto* exporting = new QMenu(this);
    exporting->addAction(tr("导出选中"), this, &LikeFindWnd::onExportChecked);
    exporting->addAction(tr("导出未选"), this, &LikeFindWnd::onExportUnchecked);
    exporting->addAction(tr("导出全部"), this, &LikeFindWnd::onExportAll);
    ui->btExport->setMenu(exporting);
}

void LikeFindWnd::information(const QString& text)
{
    QMessageBox::information(this, tr("提示"), text, tr("确定"));
}

bool LikeFindWnd::question(const QString& text)
{
    // True only when the first button is chosen.
    return QMessageBox::question(this, tr("确认"), text, tr("是"), tr("否")) == 0;
}

bool LikeFindWnd::hitCaption(const QPoint& pos)
{
    return LessFrame::onTitleBar(this, ui->titleBar, pos, { ui->lbTitle });
}

// Rows are appended to lwPaths without clearing it first, so this runs only once, from instance().
void LikeFindWnd::settingsToUi()
{
    const FindSettings& f = cfg()->find;
    ui->cbFileSizeIsSame->setChecked(f.FileSizeIsSame);
    ui->cbFileTypeIsSame->setChecked(f.FileTypeIsSame);
    ui->cbFileNameIsSame->setChecked(f.FileNameIsSame);
    ui->cbCreationTimeIsSame->setChecked(f.CreationTimeIsSame);
    ui->cbLastWriteTimeIsSame->setChecked(f.LastWriteTimeIsSame);
    ui->cbFullContentIsSame->setChecked(f.FullContentIsSame);
    ui->cbFindSimilarImage->setChecked(f.FindSimilarImage);
    ui->cbNoDiff->setChecked(f.FindNoDiff);
    ui->cbLittleDiff->setChecked(f.FindLittleDiff);
    ui->sbLittleDiff->setValue(f.LittleDiff);
    ui->cbMediumDiff->setChecked(f.FindMediumDiff);
    ui->sbMediumDiff->setValue(f.MediumDiff);
    ui->sbPreviewImageSize->setValue(cfg()->layout.ItemWidth);
    const QStringList paths = f.FindPath;
    for (const QString& path : paths)
        ui->lwPaths->addItem(path);
    // The enable rules, whether or not a value changed above.
    on_cbFullContentIsSame_stateChanged(ui->cbFullContentIsSame->checkState());
    on_cbFindSimilarImage_stateChanged(ui->cbFindSimilarImage->checkState());
}

// Reads every condition from the form into the config, sets the preview cell to a square of the
// spin box size, and writes kCfgFile.
void LikeFindWnd::uiToSettings()
{
    LikeFindCfg* c = cfg();
    FindSettings& f = c->find;
    f.FileTypeIsSame = ui->cbFileTypeIsSame->isChecked();
    f.FileNameIsSame = ui->cbFileNameIsSame->isChecked();
    f.FileSizeIsSame = ui->cbFileSizeIsSame->isChecked();
    f.CreationTimeIsSame = ui->cbCreationTimeIsSame->isChecked();
    f.LastWriteTimeIsSame = ui->cbLastWriteTimeIsSame->isChecked();
    f.FullContentIsSame = ui->cbFullContentIsSame->isChecked();
    f.FindSimilarImage = ui->cbFindSimilarImage->isChecked();
    f.FindNoDiff = ui->cbNoDiff->isChecked();
    f.FindLittleDiff = ui->cbLittleDiff->isChecked();
    f.FindMediumDiff = ui->cbMediumDiff->isChecked();
    f.LittleDiff = ui->sbLittleDiff->value();
    f.MediumDiff = ui->sbMediumDiff->value();
    c->layout.ItemWidth = ui->sbPreviewImageSize->value();
    c->updateRects();
    c->layout.ItemHeight = ui->sbPreviewImageSize->value();
    c->updateRects();
    f.FindPath.clear();
    for (int i = 0; i < ui->lwPaths->count(); ++i)
        f.FindPath << ui->lwPaths->item(i)->text();
    // Saved at each search start and at each close.
    c->save(kCfgFile);
}

// Returns false and tells the user when the folder is empty or already listed, and true once it is
// added.
bool LikeFindWnd::addFindPath(const QString& folder)
{
    if (folder.isEmpty()) {
        information(tr("请选择一个要添加的目录"));
        return false;
    }
    // Folder names compare exactly: "/Photos" and "/photos" are two folders here.
    if (!ui->lwPaths->findItems(folder, Qt::MatchFixedString | Qt::MatchCaseSensitive).isEmpty()) {
        information(tr("请不要重复添加目录"));
        return false;
    }
    ui->lwPaths->addItem(folder);
    return true;
}

void LikeFindWnd::on_btAddPath_clicked()
{
    const QString folder
        = QFileDialog::getExistingDirectory(this, tr("请选择要查找的目录"), cfg()->LastPath, QFileDialog::ShowDirsOnly);
    // A cancelled dialog leaves the folder empty; that value is stored as LastPath and then
    // rejected by addFindPath with its message.
    cfg()->LastPath = QDir::toNativeSeparators(folder);
    addFindPath(cfg()->LastPath);
}

void LikeFindWnd::on_btDelPath_clicked()
{
    if (ui->lwPaths->count() == 0) {
        information(tr("列表中没有目录"));
        return;
    }
    const QList<QListWidgetItem*> rows = ui->lwPaths->selectedItems();
    if (rows.isEmpty()) {
        information(tr("请选择要删除的目录"));
        return;
    }
    // Deleting a QListWidgetItem also takes it out of its list.
    qDeleteAll(rows);
}

void LikeFindWnd::on_btStartFind_clicked()
{
    // Runs first, so the checks below use what the form shows, and the config is saved even when a
    // check then refuses.
    uiToSettings();
    const FindSettings& f = cfg()->find;
    if (f.FindPath.isEmpty()) {
        information(tr("请先添加要查找的目录"));
        return;
    }
    if (!f.FileTypeIsSame && !f.FileNameIsSame && !f.FileSizeIsSame && !f.CreationTimeIsSame && !f.LastWriteTimeIsSame
        && !f.FullContentIsSame && !f.FindSimilarImage) {
        information(tr("请至少选择一个比较的条件"));
        return;
    }
    if (f.FindSimilarImage && !f.FindNoDiff && !f.FindLittleDiff && !f.FindMediumDiff) {
        information(tr("请至少选择一个相似照片的判断的条件"));
        return;
    }
    ui->btStartFind->setEnabled(false);
    ui->lbStatus->setText(tr("启动..."));
    m_movie->start();
    // The list is emptied of the last search's pictures before the new search begins.
    m_viewImage->onLoadFiles(QStringList());
    m_dupImage->startFind();
}

// A full-content match implies equal size, so the size box is forced on and locked while it is
// checked.
void LikeFindWnd::on_cbFullContentIsSame_stateChanged(int state)
{
    if (state == Qt::Checked) {
        ui->cbFileSizeIsSame->setChecked(true);
        ui->cbFileSizeIsSame->setEnabled(false);
    } else {
        ui->cbFileSizeIsSame->setEnabled(true);
    }
}

// Each level spin box is usable only when similar-image search and that level's own box are both
// on; the two handlers below keep the same rule.
void LikeFindWnd::on_cbFindSimilarImage_stateChanged(int state)
{
    const bool on = state == Qt::Checked;
    ui->cbNoDiff->setEnabled(on);
    ui->cbLittleDiff->setEnabled(on);
    ui->cbMediumDiff->setEnabled(on);
    ui->sbLittleDiff->setEnabled(on && ui->cbLittleDiff->isChecked());
    ui->sbMediumDiff->setEnabled(on && ui->cbMediumDiff->isChecked());
}

void LikeFindWnd::on_cbLittleDiff_stateChanged(int state)
{
    ui->sbLittleDiff->setEnabled(state == Qt::Checked && ui->cbFindSimilarImage->isChecked());
}

void LikeFindWnd::on_cbMediumDiff_stateChanged(int state)
{
    ui->sbMediumDiff->setEnabled(state == Qt::Checked && ui->cbFindSimilarImage->isChecked());
}

// The cell is square, the same as in uiToSettings. Only a list that already exists is rescaled and
// laid out again.
void LikeFindWnd::on_sbPreviewImageSize_valueChanged(int val)
{
    LikeFindCfg* c = cfg();
    c->layout.ItemWidth = val;
    c->updateRects();
    c->layout.ItemHeight = val;
    c->updateRects();
    if (m_viewImage) {
        m_viewImage->rescaleItems();
        m_viewImage->doItemsLayout();
    }
}

void LikeFindWnd::onFindStepInfo(QString strInfo)
{
    ui->lbStatus->setText(strInfo);
}

void LikeFindWnd::onFindEnd()
{
    ui->btStartFind->setEnabled(true);
    m_movie->stop();
}

// In each group, one file stays unchecked and every other file is checked. The times are compared
// as text: with newest true the smallest text stays, with false the largest. Example, newest true,
// texts a, c, b: a is kept, c and b are checked, a is unchecked. On a tie with newest true, the
// later file is the one kept.
void LikeFindWnd::selectByTime(bool newest, const QString& key)
{
    for (QTreeWidgetItem* group : m_dupImage->fileGroupItems()) {
        QTreeWidgetItem* keep = nullptr;
        QString best;
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* child = group->child(i);
            const ImageInfo* node = ImageTreeWidget::nodeOf(child);
            if (!node || !node->isFile())
                continue;
            const QString t = node->row->fieldText(key);
            if (best.isEmpty()) {
                keep = child;
                best = t;
                continue;
            }
            if (newest == (best < t)) {
                child->setCheckState(0, Qt::Checked);
            } else {
                keep->setCheckState(0, Qt::Checked);
                keep = child;
                best = t;
            }
        }
        if (keep)
            keep->setCheckState(0, Qt::Unchecked);
    }
}

void LikeFindWnd::onSelNewCreateFile()
{
    selectByTime(true, QStringLiteral("CreationTime"));
}

void LikeFindWnd::onSelOldCreateFile()
{
    selectByTime(false, QStringLiteral("CreationTime"));
}

void LikeFindWnd::onSelNewWriteFile()
{
    selectByTime(true, QStringLiteral("LastWriteTime"));
}

void LikeFindWnd::onSelOldWriteFile()
{
    selectByTime(false, QStringLiteral("LastWriteTime"));
}

// Sets every tree item, group rows included, which processRows later drops because they have no
// file path.
void LikeFindWnd::onSelAllFile()
{
    for (QTreeWidgetItemIterator it(m_dupImage); *it; ++it)
        (*it)->setCheckState(0, Qt::Checked);
}

void LikeFindWnd::onSelNoneFile()
{
    for (QTreeWidgetItemIterator it(m_dupImage); *it; ++it)
        (*it)->setCheckState(0, Qt::Unchecked);
}

// Codes 1 to 4 are ActionBatch's move, copy, trash and delete; a cancelled dialog does nothing.
void LikeFindWnd::onMoveSelToPath()
{
    const QString folder
        = QFileDialog::getExistingDirectory(this, tr("请选择文件移动的目标目录"), QString(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        processChecked(1, folder);
}

void LikeFindWnd::onCopySelToPath()
{
    const QString folder
        = QFileDialog::getExistingDirectory(this, tr("请选择文件复制的目标目录"), QString(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        processChecked(2, folder);
}

// Trash and delete always ask first; a move asks only when whole groups would go.
void LikeFindWnd::onMoveSelToRecycle()
{
    if (question(tr("你确认要选中的文件删除到回收站吗？")))
        processChecked(3, QString());
}

void LikeFindWnd::onDelSelFile()
{
    if (question(tr("你确认要直接删除选中的文件吗？文件删除后无法找回。")))
        processChecked(4, QString());
}

namespace {

// Runs the loop until the job is done, so the window keeps painting meanwhile.
template <class T> T waitFor(const QFuture<T>& job)
{
    // The watcher is attached before the job is set, and a job already done returns at once
    // without entering the loop.
    QFutureWatcher<T> watcher;
    QEventLoop wait;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &wait, &QEventLoop::quit);
    watcher.setFuture(job);
    if (!job.isFinished())
        wait.exec();
    return job.result();
}

} // namespace

// Takes every checked row, group rows too; processRows keeps only rows with a file path.
int LikeFindWnd::processChecked(int code, const QString& folder)
{
    QList<QTreeWidgetItem*> rows;
    for (QTreeWidgetItemIterator it(m_dupImage, QTreeWidgetItemIterator::Checked); *it; ++it)
        rows << *it;
    return processRows(code, folder, rows);
}

void LikeFindWnd::trashFiles(const QStringList& files)
{
    // A request that comes while an action runs, through the event loop waitFor runs, is dropped.
    if (!m_handlingFiles)
        processRows(3, QString(), m_dupImage->fileRowsOf(files));
}

void LikeFindWnd::setBusy(bool busy)
{
    // The whole window refuses input while the animation shows that work is going on.
    setEnabled(!busy);
    if (busy)
        m_movie->start();
    else
        m_movie->stop();
}

// Returns -1 when the user refuses, 0 when there is nothing to do or another action is running,
// and otherwise the count of rows left unhandled.
int LikeFindWnd::processRows(int code, const QString& folder, const QList<QTreeWidgetItem*>& given)
{
    QList<QTreeWidgetItem*> rows;
    for (QTreeWidgetItem* row : given) {
        if (!ImageTreeWidget::filePathOf(row).isEmpty())
            rows << row;
    }
    // The flag also keeps closeEvent and trashFiles out while the local event loop of waitFor
    // runs.
    if (rows.isEmpty() || m_handlingFiles)
        return 0;
    // Thousands of photos take a while: the window keeps painting, and takes no input until they are done.
    m_handlingFiles = true;
    // Built on the GUI thread from the tree, before any waiting begins; the job then works only on
    // its own copy.
    const ActionBatch batch = m_dupImage->actionBatch(rows, QDir::fromNativeSeparators(folder));
    // Taking every copy of a photo away, or every copy that still is what the search found, is never done without
    // asking.
    QVector<bool> bare;
    // A copy skips the question and passes an empty bare, which run does not need for code 2.
    if (code != 2) {
        setBusy(true);
        // The sets are copied into the job; bare gets one entry per set, and the entries that are
        // true are counted below.
        bare = waitFor(runJob(nullptr, [sets = batch.sets] { return CopySet::bareSets(sets); }));
        setBusy(false);
        const QString text = code == 1
            ? tr("选中的文件包含了 %1 组照片的全部副本，移动后查找的目录中将不再保留任何一份。\n你确认要继续吗？")
            : tr("选中的文件包含了 %1 组照片的全部副本，删除后这些照片将不再保留任何一份。\n你确认要继续吗？");
        const int bareCount = int(bare.count(true));
        if (bareCount > 0 && !confirmNoCopyKept(this, text.arg(bareCount))) {
            // Nothing has been touched, so giving up only clears the flag.
            m_handlingFiles = false;
            return -1;
        }
    }
    setBusy(true);
    const QVector<ActionBatch::Result> outcomes
        = waitFor(runJob(nullptr, [batch, code, bare] { return batch.run(code, bare); }));
    setBusy(false);
    // Cleared before the summary dialog below, so the next request can go ahead.
    m_handlingFiles = false;

    // One counter per Outcome, indexed by its value from Done to Stranded.
    int counts[6] = { 0, 0, 0, 0, 0, 0 };
    QStringList reasons, stranded;
    for (int i = 0; i < rows.size(); ++i) {
        // value gives a default Result, Failed with no note, for an index past the end of
        // outcomes.
        const ActionBatch::Result result = outcomes.value(i);
        ++counts[result.outcome];
        if (result.outcome == ActionBatch::Failed && !result.note.isEmpty() && !reasons.contains(result.note))
            reasons << result.note;
        if (result.outcome == ActionBatch::Stranded)
            stranded << QDir::toNativeSeparators(result.note);
        // A row goes once its file has left its place; a copied file is still there, so its row
        // stays.
        if ((result.outcome == ActionBatch::Done && code != 2) || result.outcome == ActionBatch::Gone
            || result.outcome == ActionBatch::Stranded)
            removeRow(rows[i]);
    }
    m_dupImage->updateGroupCheckStates();
    // The shown group is reloaded only when some row was removed.
    if ((code != 2 && counts[ActionBatch::Done] > 0) || counts[ActionBatch::Gone] > 0
        || counts[ActionBatch::Stranded] > 0)
        m_dupImage->reloadCurrentGroup();
    QStringList texts;
    if (counts[ActionBatch::Failed] > 0) {
        // Indexed by code, clamped to 0..4; entry 0 is empty.
        static const char* const verbs[] = { "", "移动", "复制", "删除到回收站", "删除" };
        // The reasons the files gave; for a move or a copy without one, what usually stands in its way.
        if (reasons.isEmpty() && (code == 1 || code == 2))
            reasons << tr("目标目录中已有同名文件、磁盘已满或文件无法访问");
        // Reasons A and B give "（A；B）"; with none the text has no bracket.
        const QString why = reasons.isEmpty() ? QString() : tr("（%1）").arg(reasons.join(tr("；")));
        texts << tr("有 %1 个文件%2失败%3，它们仍留在列表中。")
                     .arg(counts[ActionBatch::Failed])
                     .arg(tr(verbs[qBound(0, code, 4)]), why);
    }
    if (counts[ActionBatch::Changed] > 0)
        texts << tr("有 %1 个文件在查找后已改变，未处理，它们仍留在列表中。").arg(counts[ActionBatch::Changed]);
    if (counts[ActionBatch::CopyChanged] > 0)
        texts << tr("有 %1 个文件要保留的副本在查找后已改变，未处理，它们仍留在列表中。")
                     .arg(counts[ActionBatch::CopyChanged]);
    if (counts[ActionBatch::Gone] > 0)
        texts << tr("有 %1 个文件已不在原处（已被删除或移走），已从列表中去掉。").arg(counts[ActionBatch::Gone]);
    if (counts[ActionBatch::Stranded] > 0)
        texts << tr("有 %1 个文件已移进回收站，但其他程序同时删去了回收站中还原它们所需的信息，无法从回收站还原，"
                    "已从列表中去掉。它们现在在：\n%2")
                     .arg(counts[ActionBatch::Stranded])
                     .arg(stranded.join(QLatin1Char('\n')));
    if (!texts.isEmpty())
        information(texts.join(QLatin1Char('\n')));
    // Example: 10 rows, 6 done, 1 gone, 0 stranded gives 3. Done copies count as handled here even
    // though their rows stay.
    return rows.size() - counts[ActionBatch::Done] - counts[ActionBatch::Gone] - counts[ActionBatch::Stranded];
}

void LikeFindWnd::removeRow(QTreeWidgetItem* row)
{
    m_dupImage->removeRow(row);
}

void LikeFindWnd::onExportChecked()
{
    exportList(2);
}

// 0 matches Qt::Unchecked, 2 matches Qt::Checked, and -1 in exportList means every row.
void LikeFindWnd::onExportUnchecked()
{
    exportList(0);
}

void LikeFindWnd::onExportAll()
{
    exportList(-1);
}

void LikeFindWnd::exportList(int mode)
{
    const QString fileName = QFileDialog::getSaveFileName(
        nullptr, tr("请选择保存的文件"), QString(), tr("文本文件(*.txt);;所有文件(*.*)"));
    if (fileName.isEmpty())
        return;
    writeList(fileName, mode);
}

bool LikeFindWnd::writeList(const QString& fileName, int mode)
{
    QFile file(fileName);
    // Creates the file or empties it; if it cannot be opened, false comes back without any
    // message.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    QString text;
    const QTreeWidgetItem* header = m_dupImage->headerItem();
    // A header line, then one CRLF-started line for each tree item, group rows included, with a
    // tab after every cell.
    for (int c = 0; c < m_dupImage->columnCount(); ++c)
        text += header->text(c) + "\t";
    for (QTreeWidgetItemIterator it(m_dupImage); *it; ++it) {
        const QTreeWidgetItem* row = *it;
        if (mode != -1 && row->checkState(0) != mode)
            continue;
        text += "\r\n";
        for (int c = 0; c < m_dupImage->columnCount(); ++c)
            text += row->text(c) + "\t";
    }
    const QByteArray bytes = text.toUtf8();
    const qint64 written = file.write(bytes);
    file.close();
    // A short write or a device error after close counts as failure.
    if (written < bytes.size() || file.error() != QFileDevice::NoError) {
        information(tr("导出到文件失败，数据没保存完整！"));
        return false;
    }
    return true;
}

void LikeFindWnd::toggleView(QWidget* widget, QAction* action)
{
    widget->setHidden(!widget->isHidden());
    // The menu check follows the widget, so it stays correct whatever state the widget had.
    action->setChecked(!widget->isHidden());
}

void LikeFindWnd::onHideSetting()
{
    toggleView(ui->wgCentral, m_settingAction);
}

void LikeFindWnd::onHideList()
{
    toggleView(m_dupImage, m_listAction);
}

void LikeFindWnd::onHideView()
{
    toggleView(m_viewImage, m_viewAction);
}

void LikeFindWnd::onShowAboutDlg()
{
    // Modal, with no parent window.
    AboutMeDlg dlg(nullptr);
    dlg.exec();
}

void LikeFindWnd::closeEvent(QCloseEvent* event)
{
    // The result of a running file action has yet to come back through the waitFor loop, so
    // closing is refused until then.
    if (m_handlingFiles) {
        event->ignore();
        return;
    }
    QSettings().setValue("LikeFindWnd/Geometry", saveGeometry());
    uiToSettings();
    // A search still running stops here, and its job ends before the window and the store go.
    m_dupImage->cancelFind();
    QWidget::closeEvent(event);
}

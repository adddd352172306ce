/*
 * Helpers that add menu entries and submenus with a status tip set, so the status bar describes
 * every entry.
 */
#include "widgets/menuutil.h"

#include <QAction>
#include <QMenu>

QAction* addMenuAction(QMenu* menu, const QString& text, const QString& tip)
{
    QAction* action = menu->addAction(text);
    action->setStatusTip(tip.isEmpty() ? text : tip);
    return action;
}

QMenu* addSubMenu(QMenu* menu, const QString& title)
{
    QMenu* sub = menu->addMenu(title);
    sub->menuAction()->setStatusTip(title);
    return sub;
}

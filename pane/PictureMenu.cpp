// SPDX-License-Identifier: GPL-2.0-or-later
#include "pane/PictureMenu.h"

#include "platform/ui/Keys.h"

#include <QAction>

namespace {

QAction *entry(QMenu *menu, const char *name, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

PictureMenu::PictureMenu(QWidget *parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("pictureMenu"));
    m_fullScreen = entry(this, "fullScreen", QStringLiteral("Full screen"));
    m_fullScreen->setCheckable(true);
    m_fullScreen->setShortcut(ui::keys::kFullScreen);
    m_wall = entry(this, "wallView", QStringLiteral("Wall view"));
    m_wall->setCheckable(true);
    m_wall->setShortcut(ui::keys::kWall);
    m_save = entry(this, "saveSnapshot", QStringLiteral("Save snapshot"));
    m_save->setShortcut(ui::keys::kSnapshot);
    m_copy = entry(this, "copySnapshot", QStringLiteral("Copy snapshot"));
    m_closeUp = entry(this, "closeUpAddress", QStringLiteral("Close-up address..."));
    addSeparator();
    m_details = entry(this, "details", QString());
    m_details->setEnabled(false);
    // The shortcuts are the windows' own; here they are only named.
    for (QAction *action : actions())
        action->setShortcutContext(Qt::WidgetShortcut);

    connect(m_fullScreen, &QAction::triggered, this, &PictureMenu::fullScreenWanted);
    connect(m_wall, &QAction::triggered, this, &PictureMenu::wallWanted);
    connect(m_save, &QAction::triggered, this, &PictureMenu::saveWanted);
    connect(m_copy, &QAction::triggered, this, &PictureMenu::copyWanted);
    connect(m_closeUp, &QAction::triggered, this, &PictureMenu::closeUpAddressWanted);
}

void PictureMenu::popup(const State &state, const QPoint &globalPos)
{
    m_fullScreen->setChecked(state.fullScreen);
    m_fullScreen->setEnabled(state.picture || state.fullScreen);
    m_wall->setChecked(state.onWall);
    m_save->setEnabled(state.picture);
    m_copy->setEnabled(state.picture);
    m_closeUp->setEnabled(state.channel);
    m_details->setText(state.details);
    QMenu::popup(globalPos);
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "pane/PictureMenu.h"

#include "platform/ui/Keys.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QTextLayout>
#include <QWidgetAction>

namespace {

// The text in at most `lines` lines of `width` pixels, broken between words
// where it can be (an address has none), the last line cut.
QString fitLines(const QString &text, const QFont &font, int width, int lines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList fitted;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (fitted.size() == lines - 1) {
            fitted << QFontMetrics(font).elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        fitted << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return fitted.join(u'\n');
}

QAction *entry(QMenu *menu, const char *name, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

// The width of the column in which a menu names its entries' keys: every
// entry, the failure's words among them, is that much wider.
int keyColumn(const QMenu &menu)
{
    int widest = 0;
    for (const QAction *action : menu.actions()) {
        if (!action->shortcut().isEmpty())
            widest = qMax(widest,
                          menu.fontMetrics().horizontalAdvance(action->shortcut().toString(QKeySequence::NativeText)));
    }
    return widest;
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
    m_saveClip = entry(this, "saveClip", QStringLiteral("Save the last 30 s"));
    m_saveClip->setShortcut(ui::keys::kSaveClip);
    m_record = entry(this, "record", QStringLiteral("Record"));
    m_record->setCheckable(true);
    m_record->setShortcut(ui::keys::kRecord);
    m_closeUp = entry(this, "closeUpAddress", QStringLiteral("Close-up address..."));
    // How readily the channel's picture counts as moving.
    m_motion = addMenu(QStringLiteral("Motion"));
    m_motion->setObjectName(QStringLiteral("motionMenu"));
    m_motion->menuAction()->setObjectName(QStringLiteral("motion"));
    m_levels = new QActionGroup(m_motion);
    for (const auto &[level, caption] :
         {std::pair{stream::MotionLevel::Off, "Off"}, std::pair{stream::MotionLevel::Low, "Low"},
          std::pair{stream::MotionLevel::Normal, "Normal"}, std::pair{stream::MotionLevel::High, "High"}}) {
        QAction *choice = m_motion->addAction(QLatin1String(caption));
        choice->setObjectName(QStringLiteral("motion") + choice->text());
        choice->setCheckable(true);
        choice->setData(int(level));
        m_levels->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, level = level] { emit motionLevelWanted(level); });
    }
    // A desktop notification when motion starts while nobody looks.
    m_motion->addSeparator();
    m_notify = entry(m_motion, "notifyMotion", QStringLiteral("Tell me about motion"));
    m_notify->setCheckable(true);
    addSeparator();
    m_details = entry(this, "details", QString());
    m_details->setEnabled(false);
    m_whyText = new QLabel(this);
    m_whyText->setObjectName(QStringLiteral("why"));
    m_whyText->setEnabled(false);
    // The words and the key column beside them fit in the reason's width.
    m_whyWidth = kReasonWidth - keyColumn(*this);
    m_whyText->setMaximumWidth(m_whyWidth);
    m_why = new QWidgetAction(this);
    m_why->setObjectName(QStringLiteral("whyDetail"));
    m_why->setDefaultWidget(m_whyText);
    m_why->setEnabled(false);
    addAction(m_why);
    setToolTipsVisible(true);
    // The shortcuts are the windows' own; here they are only named.
    for (QAction *action : actions())
        action->setShortcutContext(Qt::WidgetShortcut);

    connect(m_fullScreen, &QAction::triggered, this, &PictureMenu::fullScreenWanted);
    connect(m_wall, &QAction::triggered, this, &PictureMenu::wallWanted);
    connect(m_save, &QAction::triggered, this, &PictureMenu::saveWanted);
    connect(m_copy, &QAction::triggered, this, &PictureMenu::copyWanted);
    connect(m_saveClip, &QAction::triggered, this, &PictureMenu::saveClipWanted);
    connect(m_record, &QAction::triggered, this, &PictureMenu::recordWanted);
    connect(m_closeUp, &QAction::triggered, this, &PictureMenu::closeUpAddressWanted);
    connect(m_notify, &QAction::triggered, this, &PictureMenu::motionNotifyWanted);
}

void PictureMenu::popup(const State &state, const QPoint &globalPos)
{
    m_fullScreen->setChecked(state.fullScreen);
    m_fullScreen->setEnabled(state.picture || state.fullScreen);
    m_wall->setChecked(state.onWall);
    m_save->setEnabled(state.picture);
    m_copy->setEnabled(state.picture);
    m_saveClip->setEnabled(state.picture);
    m_record->setChecked(state.recording);
    // A recording is stopped even while its stream reconnects.
    m_record->setEnabled(state.picture || state.recording);
    m_closeUp->setEnabled(state.channel);
    m_motion->menuAction()->setEnabled(state.channel);
    for (QAction *choice : m_levels->actions())
        choice->setChecked(choice->data().toInt() == int(state.motion.level));
    m_notify->setChecked(state.motion.notify);
    m_details->setToolTip(QString());
    m_why->setVisible(false);
    if (!state.details.isEmpty())
        m_details->setText(state.details);
    else if (state.failure.message.isEmpty() && state.failure.reason.shortText.isEmpty())
        m_details->setText(QStringLiteral("No stream details"));
    else
        showWhy(state.failure);
    QMenu::popup(globalPos);
}

// The short reason as the entry, the library's words under it as far as
// they fit, and all of it in the tooltip.
void PictureMenu::showWhy(const stream::Failure &failure)
{
    const stream::FailureReason &reason = failure.reason;
    m_details->setText(reason.shortText.isEmpty() ? QStringLiteral("Not playing") : reason.shortText);
    m_details->setToolTip(failure.message);
    const QString words = reason.shortText.isEmpty() ? failure.message : reason.detail;
    if (words.isEmpty() || words.compare(reason.shortText, Qt::CaseInsensitive) == 0)
        return;
    // Lined up with the entries' text.
    const int indent = fontMetrics().height() + 8;
    m_whyText->setContentsMargins(indent, 0, 8, 2);
    const QString fitted = fitLines(words, m_whyText->font(), m_whyWidth - indent - 8, kReasonLines);
    m_whyText->setText(fitted);
    m_whyText->setToolTip(failure.message);
    m_why->setText(fitted);
    m_why->setVisible(true);
}

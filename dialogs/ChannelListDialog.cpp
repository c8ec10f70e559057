// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/ChannelListDialog.h"

#include "dialogs/ChannelDialog.h"
#include "platform/text/Text.h"
#include "platform/ui/Connect.h"

#include <memory>

namespace {

// Sorts whole lines in place. Kept to this exact scheme: equal lines (same
// text but for case) end up in the order it gives them, and users see that.
void quickSort(QStringList &s, int left, int right)
{
    int i;
    do {
        i = left;
        int j = right;
        int pivot = (left + right) / 2; // follows its line when exchanged
        do {
            while (text::compareText(s.at(i), s.at(pivot)) < 0)
                ++i;
            while (text::compareText(s.at(j), s.at(pivot)) > 0)
                --j;
            if (i <= j) {
                s.swapItemsAt(i, j);
                if (pivot == i)
                    pivot = j;
                else if (pivot == j)
                    pivot = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (left < j)
            quickSort(s, left, j);
        left = i;
    } while (i < right);
}

} // namespace

ChannelListDialog::ChannelListDialog(QWidget *parent)
    : ui::Dialog(parent, QStringLiteral("channelListDialog"), QStringLiteral("Settings"), 286, 195)
{
    auto *label = new ui::Label(this, QStringLiteral("channelsLabel"), QStringLiteral("Channels:"));
    label->move(8, 8);
    label->adjustSize();

    m_list = new ui::ListBox(this, QStringLiteral("list"));
    m_list->setGeometry(8, 24, 209, 113);
    m_list->setItemHeight(13);
    ui::connect(m_list, &ui::ListBox::chosen, this, &ChannelListDialog::showUrl);

    const auto button = [this](const char *name, const char *caption, int x, int y,
                               void (ChannelListDialog::*click)()) {
        auto *b = new ui::FlatButton(this, QString::fromLatin1(name), QString::fromLatin1(caption));
        b->setGeometry(x, y, 57, 22);
        ui::connect(b, &ui::FlatButton::activated, this, click);
        return b;
    };
    button("add", "Add", 221, 24, &ChannelListDialog::addChannel);
    button("edit", "Edit", 221, 48, &ChannelListDialog::editChannel);
    button("remove", "Remove", 221, 72, &ChannelListDialog::removeChannel);
    button("sort", "Sort", 221, 112, &ChannelListDialog::sortChannels);

    m_url = new ui::Label(this, QStringLiteral("url"), QStringLiteral("http://"));
    m_url->move(8, 144);
    m_url->adjustSize();
    // As wide as the dialog allows; a longer URL is cut at the edge.
    m_url->resize(width() - 16, m_url->height());

    // Wider than the others, for its longer caption.
    QPushButton *find = button("findCameras", "Find cameras...", 8, 168, &ChannelListDialog::findCameras);
    find->resize(qMax(find->width(), find->fontMetrics().horizontalAdvance(find->text()) + 16), find->height());
    button("cancel", "Cancel", 157, 168, &QDialog::reject);
    button("ok", "OK", 224, 168, &QDialog::accept);

    m_list->setFocus();
}

void ChannelListDialog::setChannels(const ChannelList &channels)
{
    m_channels = channels;
    showChannels();
}

void ChannelListDialog::showChannels()
{
    m_list->clearItems();
    for (const Channel &channel : m_channels.channels())
        m_list->addItem(channel.name);
    // An empty list selects nothing and leaves the URL line as it is.
    if (m_list->count() > 0) {
        m_list->setItemIndex(0);
        showUrl();
    }
}

QString ChannelListDialog::selectedName() const
{
    const int i = m_list->itemIndex();
    if (i < 0)
        ChannelList::throwIndexError(i);
    return m_list->itemText(i);
}

// Found by the name shown, like everywhere else: the first of that name.
void ChannelListDialog::showUrl()
{
    if (m_list->itemIndex() < 0) {
        m_url->setText(QString());
        return;
    }
    m_url->setText(text::maskPassword(m_channels.urlOf(selectedName())));
}

void ChannelListDialog::addChannel()
{
    auto dlg = std::make_unique<ChannelDialog>(this);
    if (dlg->exec() != QDialog::Accepted)
        return;
    // The row shows the name as typed until the rows are made afresh.
    m_list->addItem(dlg->name());
    m_channels.add(Channel::typed(dlg->name(), dlg->url()));
    m_list->setItemIndex(m_list->count() - 1);
    showUrl();
}

void ChannelListDialog::findCameras()
{
    auto dlg = std::make_unique<FindCamerasDialog>(this, m_probeTarget, m_channels);
    if (dlg->exec() != QDialog::Accepted)
        return;
    const onvif::CameraChannel camera = dlg->channel();
    m_list->addItem(camera.name);
    m_channels.addWithAddresses(Channel::typed(camera.name, camera.grid), camera.closeUp, camera.device);
    m_list->setItemIndex(m_list->count() - 1);
    showUrl();
}

void ChannelListDialog::editChannel()
{
    auto dlg = std::make_unique<ChannelDialog>(this);
    const QString name = selectedName();
    dlg->setName(name);
    // Shown with its password masked; left masked, it is kept.
    dlg->setUrl(m_channels.urlOf(name));
    if (dlg->exec() != QDialog::Accepted)
        return;
    const int i = m_list->itemIndex();
    m_list->setItemText(i, dlg->name());
    m_channels.replace(i, Channel::typed(dlg->name(), dlg->url()));
    showUrl();
}

void ChannelListDialog::removeChannel()
{
    const int i = m_list->itemIndex();
    m_channels.remove(i);
    m_list->deleteItem(i);
    m_list->setItemIndex(i < m_list->count() ? i : i - 1);
    showUrl();
}

void ChannelListDialog::sortChannels()
{
    QStringList lines = m_channels.lines();
    if (lines.size() > 1)
        quickSort(lines, 0, int(lines.size()) - 1);
    m_channels = ChannelList::fromLines(lines).withExtrasOf(m_channels);
    showChannels();
}

#include "dialogs/ChannelListDialog.h"

#include "dialogs/ChannelDialog.h"
#include "platform/text/Text.h"
#include "platform/ui/Connect.h"

#include <memory>

namespace {

// Sorts whole lines in place. Kept to this exact scheme: equal lines (same
// text but for case) end up in the order it gives them, and users see that.
void quickSort(QStringList &s, int L, int R)
{
    int I;
    do {
        I = L;
        int J = R;
        int P = (L + R) / 2;
        do {
            while (text::compareText(s.at(I), s.at(P)) < 0)
                ++I;
            while (text::compareText(s.at(J), s.at(P)) > 0)
                --J;
            if (I <= J) {
                s.swapItemsAt(I, J);
                if (P == I)
                    P = J;
                else if (P == J)
                    P = I;
                ++I;
                --J;
            }
        } while (I <= J);
        if (L < J)
            quickSort(s, L, J);
        L = I;
    } while (I < R);
}

} // namespace

ChannelListDialog::ChannelListDialog(QWidget *parent)
    : ui::Dialog(parent, QStringLiteral("SettingsDlg"), QStringLiteral("Settings"), 286, 195)
{
    Label2 = new ui::Label(this, QStringLiteral("Label2"), QStringLiteral("Channels:"));
    Label2->move(8, 8);
    Label2->adjustSize();

    lbStreams = new ui::ListBox(this, QStringLiteral("lbStreams"));
    lbStreams->setGeometry(8, 24, 209, 113);
    lbStreams->setItemHeight(13);
    ui::connect(lbStreams, &ui::ListBox::chosen, this, &ChannelListDialog::lbStreamsClick);

    const auto button = [this](const char *name, const char *caption, int x, int y, void (ChannelListDialog::*click)()) {
        auto *b = new ui::FlatButton(this, QString::fromLatin1(name), QString::fromLatin1(caption));
        b->setGeometry(x, y, 57, 22);
        ui::connect(b, &ui::FlatButton::activated, this, click);
        return b;
    };
    CmdAdd = button("CmdAdd", "Add", 221, 24, &ChannelListDialog::CmdAddClick);
    CmdEdit = button("CmdEdit", "Edit", 221, 48, &ChannelListDialog::CmdEditClick);
    CmdRemove = button("CmdRemove", "Remove", 221, 72, &ChannelListDialog::CmdRemoveClick);
    CmdSort = button("CmdSort", "Sort", 221, 112, &ChannelListDialog::CmdSortClick);

    LbURL = new ui::Label(this, QStringLiteral("LbURL"), QStringLiteral("http://"));
    LbURL->move(8, 144);
    LbURL->adjustSize();
    // As wide as the dialog allows; a longer URL is cut at the edge.
    LbURL->resize(width() - 16, LbURL->height());

    CmdCancel = button("CmdCancel", "Cancel", 157, 168, &ChannelListDialog::CmdCancelClick);
    CmdOK = button("CmdOK", "OK", 224, 168, &ChannelListDialog::CmdOKClick);

    lbStreams->setFocus();
}

void ChannelListDialog::SetChannels(const ChannelList &channels)
{
    FChannels = channels;
    fillFromLines();
}

void ChannelListDialog::fillFromLines()
{
    lbStreams->clearItems();
    for (const QString &line : FChannels.lines())
        lbStreams->addItem(ChannelList::nameOf(line));
    // An empty list selects nothing and leaves the URL line as it is.
    if (lbStreams->count() > 0) {
        lbStreams->setItemIndex(0);
        lbStreamsClick();
    }
}

QString ChannelListDialog::selectedText() const
{
    const int i = lbStreams->itemIndex();
    if (i < 0)
        ChannelList::throwIndexError(i);
    return lbStreams->itemText(i);
}

void ChannelListDialog::lbStreamsClick()
{
    if (lbStreams->itemIndex() < 0) {
        LbURL->setText(QString());
        return;
    }
    LbURL->setText(text::maskPassword(FChannels.urlOf(selectedText())));
}

void ChannelListDialog::CmdAddClick()
{
    auto dlg = std::make_unique<ChannelDialog>(this);
    if (dlg->exec() != QDialog::Accepted)
        return;
    lbStreams->addItem(dlg->ChannelName());
    FChannels.add(ChannelList::join(dlg->ChannelName(), dlg->ChannelURL()));
    lbStreams->setItemIndex(lbStreams->count() - 1);
    lbStreamsClick();
}

void ChannelListDialog::CmdEditClick()
{
    auto dlg = std::make_unique<ChannelDialog>(this);
    const QString name = selectedText();
    dlg->SetChannelName(name);
    // Found by name like everywhere else; shown whole, to be edited.
    dlg->SetChannelURL(FChannels.urlOf(name));
    if (dlg->exec() != QDialog::Accepted)
        return;
    const int i = lbStreams->itemIndex();
    lbStreams->setItemText(i, dlg->ChannelName());
    FChannels.replace(i, ChannelList::join(dlg->ChannelName(), dlg->ChannelURL()));
    lbStreamsClick();
}

void ChannelListDialog::CmdRemoveClick()
{
    const int i = lbStreams->itemIndex();
    FChannels.remove(i);
    lbStreams->deleteItem(i);
    lbStreams->setItemIndex(i < lbStreams->count() ? i : i - 1);
    lbStreamsClick();
}

void ChannelListDialog::CmdSortClick()
{
    QStringList lines = FChannels.lines();
    if (lines.size() > 1)
        quickSort(lines, 0, int(lines.size()) - 1);
    FChannels = ChannelList(std::move(lines));
    fillFromLines();
}

void ChannelListDialog::CmdOKClick()
{
    done(Accepted);
}

void ChannelListDialog::CmdCancelClick()
{
    done(Rejected);
}

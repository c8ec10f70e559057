#pragma once

#include "stream/ChannelList.h"
#include "platform/ui/Controls.h"

// Edits the channel list: add, edit, remove and sort channels. Works on its
// own copy (FChannels), which the caller takes over after OK.
class ChannelListDialog final : public ui::Dialog {
    Q_OBJECT
public:
    explicit ChannelListDialog(QWidget *parent = nullptr);

    // Takes a copy of the list and shows it, the first channel selected.
    void SetChannels(const ChannelList &channels);

    void lbStreamsClick();
    void CmdAddClick();
    void CmdEditClick();
    void CmdRemoveClick();
    void CmdSortClick();
    void CmdOKClick();
    void CmdCancelClick();

    // The working copy: one line per item of lbStreams, in the same order.
    ChannelList FChannels;

    ui::Label *Label2;
    ui::ListBox *lbStreams;
    ui::FlatButton *CmdAdd;
    ui::FlatButton *CmdEdit;
    ui::FlatButton *CmdRemove;
    ui::FlatButton *CmdSort;
    ui::Label *LbURL;
    ui::FlatButton *CmdCancel;
    ui::FlatButton *CmdOK;

private:
    // Rebuilds lbStreams from the lines; selects the first one, if any, and
    // shows its URL.
    void fillFromLines();
    QString selectedText() const;
};

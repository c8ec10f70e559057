// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "dialogs/FindCamerasDialog.h"
#include "platform/ui/Controls.h"
#include "stream/ChannelList.h"

#include <optional>

// Edits the channel list: add, edit, remove and sort channels, and add one
// from a camera found on the network. Works on its own copy, which the
// caller takes over after OK.
class ChannelListDialog final : public ui::Dialog {
    Q_OBJECT
public:
    explicit ChannelListDialog(QWidget *parent = nullptr);

    // Takes a copy of the list and shows it, the first channel selected.
    void setChannels(const ChannelList &channels);
    // The edited list: one channel per row shown, in the same order.
    const ChannelList &channels() const { return m_channels; }
    // Where "Find cameras..." sends its probes; for tests and benchmarks
    // only, which reach a camera on 127.0.0.1.
    void setProbeTarget(const ProbeTarget &target) { m_probeTarget = target; }

private:
    void showUrl();
    void addChannel();
    void editChannel();
    void removeChannel();
    void sortChannels();
    void findCameras();
    // Rebuilds the rows from the list; selects the first one, if any, and
    // shows its URL.
    void showChannels();
    QString selectedName() const;

    ChannelList m_channels;
    std::optional<ProbeTarget> m_probeTarget;
    ui::ListBox *m_list;
    ui::Label *m_url;
};

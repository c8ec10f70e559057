// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

// FFmpeg's DASH reader, refused a fragment of a live stream (not made yet:
// 404), asks for the manifest and the fragment again at once, and again,
// as fast as the server answers: hundreds of requests a second at the live
// edge until the fragment is there, and a line in the log for each. None
// of its options, nor HTTP's, reaches that loop, and libmpv's readahead
// takes every live player to the edge. It logs each refusal just before it
// asks again, on the thread that asks: there the next try waits.
namespace media {

// On the thread that logged `text` (a whole line, the component's name
// first) from FFmpeg's `context`, once the line is handed out: after a DASH
// reader's refused fragment, returns after half a second, or as soon as
// libmpv cancels the open (a stop, another load); after any other line at
// once.
void paceRetry(void *context, const QString &text);

} // namespace media

// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/media/RequestQueue.h"

namespace media {

// Keeps one request in flight and the others in a first-in, first-out line. An answer frees the
// slot but sends nothing, so the caller has to follow answered with sendNext, and call it again
// after a refusal, or the line stands still.
int RequestQueue::push(Request request)
{
    if (!idle()) {
        m_waiting.push_back(std::move(request));
        return 0;
    }
    return send(request);
}

int RequestQueue::send(Request &request)
{
    const uint64_t id = newId();
    const int rc = request.send(id);
    // A refused request leaves the slot free, as no answer will be matched to it.
    if (rc < 0)
        return rc;
    m_inFlight = id;
    // The call is done with; what the answer is for is kept.
    m_inFlightRequest = {{}, request.reply, request.tag};
    return rc;
}

std::optional<RequestQueue::Request> RequestQueue::answered(uint64_t id)
{
    // 0 marks the free slot, so it must not match as an id.
    if (id == 0 || id != m_inFlight)
        return std::nullopt;
    m_inFlight = 0;
    return std::exchange(m_inFlightRequest, Request());
}

std::optional<std::pair<RequestQueue::Request, int>> RequestQueue::sendNext()
{
    while (!m_waiting.empty() && m_inFlight == 0) {
        Request request = std::move(m_waiting.front());
        m_waiting.pop_front();
        const int rc = send(request);
        if (rc < 0)
            return std::make_pair(Request{{}, request.reply, request.tag}, rc);
    }
    return std::nullopt;
}

} // namespace media

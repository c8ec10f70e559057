// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace media {

// Requests to libmpv (commands and property changes), one at a time: each
// goes out once the one before has been answered, since libmpv may reorder
// requests that are under way together. Knows nothing of libmpv: a request
// is the call that sends it with the id it is given, and libmpv's answers
// are handed in by id.
class RequestQueue final {
public:
    // What the answer to a request is wanted for.
    enum class Reply { None, Load, Snapshot };
    struct Request {
        // Sends with this id; libmpv's answer (negative: refused).
        std::function<int(uint64_t id)> send;
        Reply reply = Reply::None;
        quint64 tag = 0; // Load: the open; Snapshot: the snapshot's tag
    };

    // Sends at once when nothing is under way or waiting, and returns what
    // libmpv answered; else queues it behind the others and returns 0.
    int push(Request request);
    // An answer came for `id`: the request it answers, if it is the one
    // under way (the next may go out now).
    std::optional<Request> answered(uint64_t id);
    // Sends what waits, in order, until one is under way. A request that
    // libmpv refuses comes back with its answer, for the caller to tell;
    // nothing when one is under way or none waits.
    std::optional<std::pair<Request, int>> sendNext();

    // No request is under way or waiting.
    bool idle() const { return m_inFlight == 0 && m_waiting.empty(); }
    // A new id, for this queue's requests and for anything else sent to
    // the same core (its ids must not meet).
    uint64_t newId() { return ++m_lastId; }

private:
    int send(Request &request);

    uint64_t m_lastId = 0;
    std::deque<Request> m_waiting;
    uint64_t m_inFlight = 0; // the id of the request awaiting its answer
    Request m_inFlightRequest;
};

} // namespace media

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace support {

// What a run inside a network namespace of its own came to.
struct NamespaceRun {
    bool made = false;    // false: no namespace could be made here; output says why
    bool skipped = false; // the test function skipped inside it
    int exitCode = -1;
    QString output; // stdout and stderr together
};

// Whether this process runs inside a namespace made by tests/support/in-netns.sh
// and has no network interface but loopback.
bool inNetNamespace();

// Runs a program inside a fresh network namespace (loopback only, multicast
// routed to it: see in-netns.sh), waiting for it to end.
NamespaceRun runInNetNamespace(const QString &program, const QStringList &args, int timeoutMs = 120000);

// Runs one function of this test executable again inside a fresh network
// namespace.
NamespaceRun runSelfInNetNamespace(const QString &testFunction, int timeoutMs = 120000);

// For a test function that multicasts. Inside a namespace: true, the caller
// goes on with its case. Outside: runs the current case (function and data
// row) again inside a fresh one, passes, fails or skips as that run did, and
// returns false; the inner run's output, which this reports, names the line
// where a failure or skip came. So such a test starts with:
//     if (!support::carryOnInNetNamespace())
//         return;
bool carryOnInNetNamespace();

} // namespace support

// SPDX-License-Identifier: GPL-2.0-or-later
#include "NetNamespace.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace support {

namespace {

// Reruns a test case in a network namespace of its own and brings the verdict back to the outer
// test. Outside, carryOnInNetNamespace() starts this same executable through the shell script and
// turns its exit code and output into a pass, failure or skip. The inner process reaches the same
// call, finds itself inside and goes on with the case.
constexpr int kCannotMake = 77; // in-netns.sh's "skip"

} // namespace

bool inNetNamespace()
{
    if (qgetenv("QUADVIEW_NETNS") != "1")
        return false;
    // The variable alone is not trusted: a probe sent from a process that has
    // a real network card would leave the machine.
    QFile devices(QStringLiteral("/proc/self/net/dev"));
    if (!devices.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = devices.readAll().split('\n');
    // The first two lines are column headings. Each line after them starts with a padded interface
    // name and a colon, so "    lo: 0" gives "lo".
    for (const QByteArray &line : lines.mid(2)) {
        const QByteArray name = line.left(line.indexOf(':')).trimmed();
        if (!name.isEmpty() && name != "lo")
            return false;
    }
    return true;
}

NamespaceRun runInNetNamespace(const QString &program, const QStringList &args, int timeoutMs)
{
    NamespaceRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral(QUADVIEW_IN_NETNS_SCRIPT), program} + args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(10000);
        // A run that timed out counts as made, so the caller reports a failure and not a skip;
        // exitCode stays -1.
        run.made = true;
        run.output = QStringLiteral("did not end in time: ") + QString::fromUtf8(process.readAll());
        return run;
    }
    run.output = QString::fromUtf8(process.readAll());
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // The program may itself end with 77, so that code means "no namespace" only together with the
    // script's own prefix in the output.
    run.made = run.exitCode != kCannotMake || !run.output.contains(QLatin1String("in-netns.sh:"));
    return run;
}

NamespaceRun runSelfInNetNamespace(const QString &testFunction, int timeoutMs)
{
    NamespaceRun run = runInNetNamespace(QCoreApplication::applicationFilePath(),
                                         {testFunction, QStringLiteral("-o"), QStringLiteral("-,txt")}, timeoutMs);
    // A skipped Qt test function does not make the exit code nonzero, so the skip has to be read
    // from the text log.
    run.skipped = run.made && run.output.contains(QLatin1String("SKIP   :"));
    return run;
}

bool carryOnInNetNamespace()
{
    if (inNetNamespace())
        return true;
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    const QString function = QString::fromUtf8(QTest::currentTestFunction());
    const NamespaceRun run = runSelfInNetNamespace(tag.isEmpty() ? function : function + ':' + tag);
    if (!run.made) {
        const QByteArray why = "no network namespace for this case: " + run.output.toUtf8();
        // QSKIP and QVERIFY return without a value, which a bool function cannot do, so the
        // functions behind them are called directly.
        QTest::qSkip(why.constData(), __FILE__, __LINE__);
    } else if (run.skipped) {
        const QByteArray why = "skipped inside its network namespace:\n" + run.output.toUtf8();
        QTest::qSkip(why.constData(), __FILE__, __LINE__);
    } else {
        const QByteArray output = run.output.toUtf8();
        QTest::qVerify(run.exitCode == 0, "run.exitCode == 0", output.constData(), __FILE__, __LINE__);
    }
    return false;
}

} // namespace support

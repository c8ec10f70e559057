// SPDX-License-Identifier: GPL-2.0-or-later
// The reason mapping fed with what libmpv and FFmpeg really said about
// failed opens on 127.0.0.1 (failures.txt, made by capture-failures.sh).
#include "platform/text/Text.h"
#include "stream/FailureReason.h"
#include "stream/MediaAddress.h"

#include <QFile>
#include <QMap>
#include <QTest>

using stream::FailureReport;
using stream::RetryClass;

Q_DECLARE_METATYPE(stream::RetryClass)
Q_DECLARE_METATYPE(stream::FailureCause)

namespace {

struct Case {
    QString url;
    FailureReport report;
};

QMap<QString, Case> readCases(QString *why)
{
    QMap<QString, Case> cases;
    QFile file(QStringLiteral(FAILURES_FILE));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *why = file.errorString();
        return {};
    }
    Case *current = nullptr;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList f = line.split(u'\t');
        if (f.at(0) == u"case") {
            current = &cases[f.value(1)];
        } else if (!current || f.size() < 2) {
            *why = QStringLiteral("stray line: ") + line;
            return {};
        } else if (f.at(0) == u"url") {
            // Told of the address as the player tells it (OpenTracker).
            current->url = f.at(1);
            const stream::ResolvedAddress address = stream::resolveAddress(current->url);
            current->report.address = address.target;
            current->report.scheme = address.scheme;
            current->report.hasLogin = text::userInfoOf(address.target).found();
            current->report.rtsp = address.rtsp;
        } else if (f.at(0) == u"ended") {
            // No end in time: the player gives up such an open. An end of
            // file is in here only as libmpv ends a stream its demuxer gave
            // up on, which the player tells as a failure.
            if (f.at(1) == u"none")
                current->report.cause = stream::FailureCause::NoAnswer;
        } else if (f.at(0) == u"timeout") {
            current->report.networkTimeoutMs = f.at(1).toLongLong() * 1000;
        } else if (f.at(0) == u"elapsed") {
            current->report.elapsedMs = f.at(1).toLongLong();
        } else if (f.at(0) == u"end") {
            current->report.endError = f.at(1);
        } else if (f.at(0) == u"log" && f.size() >= 4) {
            current->report.log.append({f.at(1), stream::levelNamed(f.at(2).toStdString()), f.mid(3).join(u'\t')});
        } else {
            *why = QStringLiteral("unknown line: ") + line;
            return {};
        }
    }
    return cases;
}

} // namespace

class TestFailureReason final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void capturedFailures_data();
    void capturedFailures();
    void playersOwnWords_data();
    void playersOwnWords();
    void messageHidesPassword_data();
    void messageHidesPassword();

private:
    QMap<QString, Case> m_cases;
};

void TestFailureReason::initTestCase()
{
    QString why;
    m_cases = readCases(&why);
    QVERIFY2(!m_cases.isEmpty(), qPrintable(why));
}

void TestFailureReason::capturedFailures_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<RetryClass>("retry");
    const auto row = [](const char *name, const char *reason, RetryClass retry = RetryClass::Ordinary) {
        QTest::newRow(name) << QString::fromUtf8(reason) << retry;
    };
    row("http-404", "Not found (404)");
    row("http-500", "HTTP error 500");
    row("http-503", "HTTP error 503");
    row("http-403", "Forbidden (403)", RetryClass::Auth);
    row("http-401-basic", "Wrong password", RetryClass::Auth);
    row("http-401-digest", "Wrong password", RetryClass::Auth);
    row("rtsp-401-basic", "Wrong password", RetryClass::Auth);
    row("rtsp-401-digest", "Wrong password", RetryClass::Auth);
    // The same answer to an address that gives no login.
    row("http-401-no-login", "Needs a password", RetryClass::Auth);
    row("rtsp-401-no-login", "Needs a password", RetryClass::Auth);
    row("rtsp-no-path", "No such stream");
    row("http-refused", "Refused");
    row("rtsp-refused", "Refused");
    // As the player opens it: the engine ends it "unrecognized file format".
    row("rtsp-refused-auto", "Refused");
    row("http-no-answer", "No answer");
    row("rtsp-no-answer", "No answer");
    // A quick failure while connecting, with no word from FFmpeg.
    row("http-closed", "Connection closed");
    row("rtsp-closed", "Connection closed");
    row("http-unknown-host", "Unknown host");
    row("rtsp-unknown-host", "Unknown host");
    row("https-to-http", "TLS failed");
    row("codec-sonic", "Can't play SONIC");
    row("rtsp-unknown-payload", "Can't play this format");
    row("rtsp-data-only", "Can't play this format");
    row("scheme-unknown", "Address not supported");
    // Nothing to classify: the library's own words, not a guess.
    row("login-page", "Unrecognized file format");
    // An SRT caller hears the same from a port whose sender has gone as
    // from one where none ever was.
    row("scheme-srt", "Connection lost");
    row("srt-sender-gone", "Connection lost");
    // Opened, and nothing came in the network timeout.
    row("udp-no-data", "No data");
    row("srt-no-data", "No data");
    row("rtp-no-data", "No data");
    // FFmpeg's trace lines of the Location headers are all there is.
    row("http-redirect-loop", "Too many redirects");
    row("http-redirect-to-file", "Redirect refused");
    // libmpv ends it as if it had played out: the player tells a failure.
    row("mjpeg-broken-boundary", "Broken stream");
    // Forced to multicast ("#transport=multicast").
    row("rtsp-multicast-port-taken", "Multicast port in use");
}

void TestFailureReason::capturedFailures()
{
    QFETCH(QString, reason);
    QFETCH(RetryClass, retry);
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    QVERIFY2(m_cases.contains(name), "no such case in the fixture");
    const Case c = m_cases.value(name);

    const stream::FailureReason got = stream::classifyFailure(c.report);
    QCOMPARE(got.shortText, reason);
    QCOMPARE(got.retry, retry);
    QVERIFY(!got.detail.isEmpty());
    QVERIFY2(stream::failureMessage(got).startsWith(reason), qPrintable(stream::failureMessage(got)));
}

// Failures the player names itself: an address turned away before libmpv
// sees it, and a playing stream its watchdog gave up on (the decoder's
// grumbles of that stream are no reason).
void TestFailureReason::playersOwnWords_data()
{
    QTest::addColumn<stream::FailureCause>("cause");
    QTest::addColumn<QString>("endError");
    QTest::addColumn<QList<stream::LogLine>>("log");
    QTest::addColumn<QString>("reason");

    const stream::ResolvedAddress resolved = stream::resolveAddress(QStringLiteral("ftp://127.0.0.1/cam"));
    QVERIFY(resolved.target.isEmpty());
    QTest::newRow("refused scheme") << stream::FailureCause::Unsupported << resolved.error << QList<stream::LogLine>{}
                                    << "Address not supported";
    QTest::newRow("no address") << stream::FailureCause::NoStream << stream::resolveAddress(QString()).error
                                << QList<stream::LogLine>{} << "No stream to open";
    QTest::newRow("stalled") << stream::FailureCause::Stalled << "The stream stopped sending"
                             << QList<stream::LogLine>{{"ffmpeg/video", stream::LogLevel::Error,
                                                        "h264: error while decoding MB 3 4"}}
                             << "Stream stopped";
}

void TestFailureReason::playersOwnWords()
{
    QFETCH(stream::FailureCause, cause);
    QFETCH(QString, endError);
    QFETCH(QList<stream::LogLine>, log);
    QFETCH(QString, reason);
    FailureReport report;
    report.cause = cause;
    report.endError = endError;
    report.log = log;
    const stream::FailureReason got = stream::classifyFailure(report);
    QCOMPARE(got.shortText, reason);
    QCOMPARE(got.retry, RetryClass::Ordinary);
    QCOMPARE(stream::failureMessage(got), endError == reason ? reason : reason + ": " + endError);
}

// The detail is libmpv's or FFmpeg's line, which names the address as it was
// opened; with a password in it, as a camera's address has one.
void TestFailureReason::messageHidesPassword_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("connection closed") << QStringLiteral("http-closed");
    QTest::newRow("no answer") << QStringLiteral("http-no-answer");
    QTest::newRow("connection lost") << QStringLiteral("scheme-srt");
}

void TestFailureReason::messageHidesPassword()
{
    QFETCH(QString, name);
    Case c = m_cases.value(name);
    const QString password = QStringLiteral("s3cret");
    bool named = false;
    for (stream::LogLine &line : c.report.log) {
        line.text.replace(QStringLiteral("://127.0.0.1"), QStringLiteral("://admin:s3cret@127.0.0.1"));
        named = named || line.text.contains(password);
    }
    QVERIFY2(named, "the case names no address");

    const QString message = stream::failureMessage(stream::classifyFailure(c.report));
    QVERIFY2(message.contains(QStringLiteral("admin@127.0.0.1")), qPrintable(message));
    QVERIFY2(!message.contains(password), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestFailureReason)
#include "tst_failurereason.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/registry/FileRegistryStore.h"
#include "platform/text/Log.h"
#include "tests/support/Clips.h"
#include "tests/support/Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StoredValues.h"

#include <QtTest>

#include <thread>

class TestSupport : public QObject {
    Q_OBJECT
private slots:
    void makeClip();
    void makeClipSaysWhy();
    void logCaptureFromAnyThread();
    void storedText();
};

void TestSupport::makeClip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    QString why;
    QVERIFY2(
        support::makeClip(
            path, {"-f", "lavfi", "-i", "testsrc=s=64x48:r=5:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p"}, &why),
        qPrintable(why));
    // An MP4 file begins with its file type box.
    QCOMPARE(support::readFile(path).mid(4, 4), QByteArray("ftyp"));
}

void TestSupport::makeClipSaysWhy()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    QString why;
    QVERIFY(!support::makeClip(path, {"-f", "lavfi", "-i", "nosuchsource"}, &why));
    QVERIFY2(why.startsWith(path + ": ") && why.size() > path.size() + 2, qPrintable(why));
    QVERIFY(!QFileInfo::exists(path));
}

void TestSupport::logCaptureFromAnyThread()
{
    {
        support::LogCapture log;
        qCDebug(lcStore) << "from the test";
        std::thread([] { qCDebug(lcPane) << "from a thread"; }).join();
        QCOMPARE(log.lines(), QStringList({"quadview.store: from the test", "quadview.pane: from a thread"}));
        QCOMPARE(log.matching("quadview.pane", {"from", "thread"}), QStringList{"quadview.pane: from a thread"});
        QVERIFY(log.matching("quadview.store", {"thread"}).isEmpty());
    }
    // Switched off again afterwards.
    QVERIFY(!lcStore().isDebugEnabled() || qEnvironmentVariableIsSet("QT_LOGGING_RULES"));
}

void TestSupport::storedText()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("user.reg");
    QVERIFY(support::writeFile(file,
                               "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_CURRENT_USER\\Software\\Quadview\\Config]\n"
                               "\"Zoom\"=\"150\"\n\"Raw\"=hex:41,00,42\n\"Bare\"=hex(1):43,00\n"));
    QCOMPARE(support::storedText(file, "Software\\Quadview\\Config", "Zoom"), QString("150"));
    QCOMPARE(support::storedText(file, "Software\\Quadview\\Config", "Raw"), QString("A"));
    QCOMPARE(support::storedText(file, "Software\\Quadview\\Config", "Bare"), QString("C")); // no zero byte
    QCOMPARE(support::storedText(file, "Software\\Quadview\\Config", "Missing"), QString("<none>"));
    QCOMPARE(support::storedText(file, "Software\\Quadview\\Cam1", "On"), QString("<none>"));
    QCOMPARE(support::sz("ä"), QByteArray("\xc3\xa4\0", 3));
}

QTEST_GUILESS_MAIN(TestSupport)
#include "tst_support.moc"

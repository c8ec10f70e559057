#include "platform/media/MpvPlayer.h"
#include "platform/media/MpvView.h"
#include "tests/support/MpvInspector.h"

#include "TestHttpServer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Real playback is slow to start on a busy machine: wait long, assert order.
constexpr int kLong = 30000;

bool nearColour(QRgb pixel, QColor want)
{
    return qAbs(qRed(pixel) - want.red()) < 60 && qAbs(qGreen(pixel) - want.green()) < 60
           && qAbs(qBlue(pixel) - want.blue()) < 60;
}

QString colourOf(QRgb pixel)
{
    return QColor(pixel).name();
}

// The clip's picture: red on the left half, blue on the right.
void checkHalves(const QImage &image, const QRect &area)
{
    const QPoint left(area.left() + area.width() / 4, area.center().y());
    const QPoint right(area.left() + area.width() * 3 / 4, area.center().y());
    QVERIFY2(nearColour(image.pixel(left), Qt::red), qPrintable(colourOf(image.pixel(left))));
    QVERIFY2(nearColour(image.pixel(right), Qt::blue), qPrintable(colourOf(image.pixel(right))));
}

} // namespace

class TestCloseUp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void snapshotAtTheStreamsOwnSize();
    void snapshotWithoutAStreamSaysWhy();
    void detailsFollowTheStream();

private:
    QString clip(const QString &name) const { return m_dir.filePath(name); }
    void makeClip(const QString &name, const QStringList &args);

    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpServer> m_server;
};

void TestCloseUp::makeClip(const QString &name, const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args + QStringList{clip(name)});
    QVERIFY2(ffmpeg.waitForFinished(120000), qPrintable(name));
    QVERIFY2(ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0,
             qPrintable(name + ": " + ffmpeg.readAllStandardError()));
}

void TestCloseUp::initTestCase()
{
    inspect::useCNumericLocale();
    QVERIFY(m_dir.isValid());
    const QStringList h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "10"};
    // 1280 x 720, red | blue, with sound; long enough not to end while a
    // test looks at it.
    makeClip("halves.ts", QStringList{"-f", "lavfi", "-i", "sine=f=440:r=22050", "-filter_complex",
                                      "color=c=red:s=640x720:r=5[l];color=c=blue:s=640x720:r=5[r];[l][r]hstack[v]",
                                      "-map", "[v]", "-map", "0:a", "-t", "60"}
                              + h264 + QStringList{"-c:a", "aac", "-b:a", "32k"});
    m_server = std::make_unique<TestHttpServer>(m_dir.path());
    QVERIFY(m_server->listen());
}

void TestCloseUp::snapshotAtTheStreamsOwnSize()
{
    MpvPlayer player;
    player.resize(160, 112);
    player.show();
    QVERIFY(!player.hasPicture());
    player.open(m_server->url("/files/halves.ts"));
    QTRY_VERIFY_WITH_TIMEOUT(player.hasPicture(), kLong);

    QSignalSpy answers(&player, &MediaPlayer::OnSnapshot);
    const quint64 first = player.takeSnapshot();
    const quint64 second = player.takeSnapshot();
    QVERIFY(second != first);
    QVERIFY(answers.isEmpty()); // never from inside the request
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, kLong);
    for (int i = 0; i < 2; ++i) {
        const QList<QVariant> answer = answers.at(i);
        QCOMPARE(answer.at(0).value<MediaPlayer *>(), static_cast<MediaPlayer *>(&player));
        QCOMPARE(answer.at(1).toULongLong(), i == 0 ? first : second);
        const QImage image = answer.at(2).value<QImage>();
        QCOMPARE(answer.at(3).toString(), QString());
        QCOMPARE(image.size(), QSize(1280, 720));
        checkHalves(image, image.rect());
        QCOMPARE(qAlpha(image.pixel(0, 0)), 255);
    }
    // The pane's own picture stayed at its size.
    QCOMPARE(static_cast<MpvView *>(player.picture())->frame().size(), QSize(160, 112));
}

void TestCloseUp::snapshotWithoutAStreamSaysWhy()
{
    MpvPlayer player;
    QSignalSpy answers(&player, &MediaPlayer::OnSnapshot);
    const quint64 request = player.takeSnapshot();
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kLong);
    QCOMPARE(answers.at(0).at(1).toULongLong(), request);
    QVERIFY(answers.at(0).at(2).value<QImage>().isNull());
    QVERIFY(!answers.at(0).at(3).toString().isEmpty());
}

void TestCloseUp::detailsFollowTheStream()
{
    MpvPlayer player;
    player.resize(160, 112);
    player.show();
    QCOMPARE(player.streamDetails(), QString());
    player.open("http://user:secret@127.0.0.1:" + QString::number(m_server->port()) + "/files/halves.ts");
    const QRegularExpression expected("^1280 x 720, H\\.264, 5 fps(, \\d+ k?bit/s)?, AAC audio$");
    QTRY_VERIFY_WITH_TIMEOUT(expected.match(player.streamDetails()).hasMatch(), kLong);
    QCOMPARE(player.picture()->toolTip(), player.streamDetails());
    QVERIFY(!player.streamDetails().contains("secret"));

    player.stop();
    QTRY_COMPARE_WITH_TIMEOUT(player.streamDetails(), QString(), kLong);
    QCOMPARE(player.picture()->toolTip(), QString());
    QVERIFY(!player.hasPicture());
}

QTEST_MAIN(TestCloseUp)
#include "tst_closeup.moc"

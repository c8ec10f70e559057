// SPDX-License-Identifier: GPL-2.0-or-later
// One stream looked at up close, on a real libmpv: snapshots at the
// stream's own size, its details, the pane's picture full screen, and a
// channel's close-up address taking over there from its first frame.
#include "pane/CloseUp.h"
#include "pane/MpvPlayer.h"
#include "pane/Pane.h"
#include "platform/media/MpvView.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/FullScreen.h"
#include "tests/support/Child.h"
#include "tests/support/MpvInspector.h"

#include "LiveRelay.h"
#include "TestHttpServer.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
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

// The rows and columns of the image that are not black.
QRect pictureArea(const QImage &image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) + qGreen(p) + qBlue(p) > 90)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// What a sample of the shown picture was.
QString colourName(QRgb pixel)
{
    if (nearColour(pixel, Qt::red))
        return QStringLiteral("red");
    if (nearColour(pixel, Qt::blue))
        return QStringLiteral("blue");
    return colourOf(pixel);
}

int requestsFor(const TestHttpServer &server, const QString &path)
{
    return int(server.requests.count(path));
}

} // namespace

class TestStreamCloseUp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void snapshotAtTheStreamsOwnSize();
    void snapshotWithoutAStreamSaysWhy();
    void detailsFollowTheStream();
    void fullScreenShowsTheSameStream_data();
    void fullScreenShowsTheSameStream();
    void fullScreenFollowsReopens();
    void snapshotsOfThePane();
    void snapshotIntoAFolderThatCannotBeMade();
    void closeUpTakesOverAtItsFirstFrame();
    void failingCloseUpLeavesTheGridShown();

private:
    QString clip(const QString &name) const { return m_dir.filePath(name); }
    void makeClip(const QString &name, const QStringList &args);
    // closeUp: the channel's close-up address, if any.
    std::unique_ptr<Pane> startPane(const QString &name, const QString &path, const QString &closeUp = QString());
    MpvView *view(const Pane &pane) const { return static_cast<MpvView *>(pane.player()->picture()); }
    // Where a pane's picture lives.
    static QWidget *home(const Pane &pane) { return support::child<QWidget>(&pane, "picture"); }
    QString pictures() const { return m_dir.filePath("home/Pictures/Quadview"); }

    MpvPlayerFactory m_factory;
    QStringList m_errors;
    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpServer> m_server;
};

void TestStreamCloseUp::makeClip(const QString &name, const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args + QStringList{clip(name)});
    QVERIFY2(ffmpeg.waitForFinished(120000), qPrintable(name));
    QVERIFY2(ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0,
             qPrintable(name + ": " + ffmpeg.readAllStandardError()));
}

void TestStreamCloseUp::initTestCase()
{
    inspect::useCNumericLocale();
    QVERIFY(m_dir.isValid());
    // Snapshots go to $HOME/Pictures/Quadview.
    qputenv("HOME", QFile::encodeName(m_dir.filePath("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("home/config")));
    ui::setErrorSink([this](const QString &m) { m_errors << m; });
    const QStringList h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "10"};
    // 1280 x 720, red | blue, with sound; long enough not to end while a
    // test looks at it.
    makeClip("halves.ts", QStringList{"-f", "lavfi", "-i", "sine=f=440:r=22050", "-filter_complex",
                                      "color=c=red:s=640x720:r=5[l];color=c=blue:s=640x720:r=5[r];[l][r]hstack[v]",
                                      "-map", "[v]", "-map", "0:a", "-t", "60"}
                              + h264 + QStringList{"-c:a", "aac", "-b:a", "32k"});
    // Ends soon, so that the pane opens it again.
    makeClip("short.ts", QStringList{"-f", "lavfi", "-i", "testsrc=s=320x180:r=10", "-t", "2"} + h264);
    // The grid's small stream of a channel whose close-up is blue.
    makeClip("red.ts", QStringList{"-f", "lavfi", "-i", "color=c=red:s=320x180:r=10", "-t", "120"} + h264);
    m_server = std::make_unique<TestHttpServer>(m_dir.path());
    QVERIFY(m_server->listen());
}

// A pane on its own, switched on and showing its first picture.
std::unique_ptr<Pane> TestStreamCloseUp::startPane(const QString &name, const QString &path, const QString &closeUp)
{
    auto pane = std::make_unique<Pane>(nullptr, name, m_factory, true);
    ChannelList channels = ChannelList::fromLines(QStringList{"Garden=" + m_server->url(path)});
    channels.setCloseUp("Garden", closeUp);
    pane->setChannels(channels);
    pane->setChannel("Garden");
    pane->show();
    pane->setOn(true);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(pane->player()->hasPicture(), kLong); }();
    return pane;
}

void TestStreamCloseUp::snapshotAtTheStreamsOwnSize()
{
    MpvPlayer player;
    player.picture()->resize(160, 112);
    player.picture()->show();
    QVERIFY(!player.hasPicture());
    player.open(m_server->url("/files/halves.ts"));
    QTRY_VERIFY_WITH_TIMEOUT(player.hasPicture(), kLong);

    QSignalSpy answers(&player, &MediaPlayer::snapshotTaken);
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

void TestStreamCloseUp::snapshotWithoutAStreamSaysWhy()
{
    MpvPlayer player;
    QSignalSpy answers(&player, &MediaPlayer::snapshotTaken);
    const quint64 request = player.takeSnapshot();
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kLong);
    QCOMPARE(answers.at(0).at(1).toULongLong(), request);
    QVERIFY(answers.at(0).at(2).value<QImage>().isNull());
    QVERIFY(!answers.at(0).at(3).toString().isEmpty());
}

void TestStreamCloseUp::detailsFollowTheStream()
{
    MpvPlayer player;
    player.picture()->resize(160, 112);
    player.picture()->show();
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

void TestStreamCloseUp::fullScreenShowsTheSameStream_data()
{
    QTest::addColumn<QString>("leave");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("double-click") << "double-click";
}

// Double-click: the pane's own picture, at the screen's size and the
// stream's aspect; nothing opened again; the other pane plays on.
void TestStreamCloseUp::fullScreenShowsTheSameStream()
{
    QFETCH(QString, leave);
    m_errors.clear();
    const std::unique_ptr<Pane> other = startPane("pane2", "/files/short.ts");
    const std::unique_ptr<Pane> pane = startPane("pane1", "/files/halves.ts");
    MediaPlayer *player = pane->player();
    MpvView *picture = view(*pane);
    const QSize paneSize = home(*pane)->size();
    QTRY_COMPARE_WITH_TIMEOUT(picture->frame().size(), paneSize, kLong);
    const int opens = requestsFor(*m_server, "/files/halves.ts");

    QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(pane->isFullScreenOpen());
    auto *full = pane->findChild<ui::FullScreenWindow *>();
    QVERIFY(full);
    QCOMPARE(picture->window(), static_cast<QWidget *>(full));
    const QSize screen = pane->screen()->geometry().size();
    QCOMPARE(full->size(), screen);
    // Drawn at the screen's size, not the pane's picture blown up.
    QTRY_COMPARE_WITH_TIMEOUT(picture->frame().size(), screen, kLong);
    const qint64 frames = picture->framesRendered();
    QTRY_VERIFY_WITH_TIMEOUT(picture->framesRendered() > frames + 2, kLong);
    const QImage shot = picture->grab().toImage();
    QCOMPARE(shot.size(), screen);
    const QRect area = pictureArea(shot);
    const double aspect = double(area.width()) / area.height();
    QVERIFY2(qAbs(aspect - 16.0 / 9.0) < 0.03,
             qPrintable(QStringLiteral("%1 x %2").arg(area.width()).arg(area.height())));
    QVERIFY(area.width() == screen.width() || area.height() == screen.height());
    QCOMPARE(area.center().x(), shot.rect().center().x());
    checkHalves(shot, area);
    // The other pane plays on.
    const qint64 otherFrames = view(*other)->framesRendered();
    QTRY_VERIFY_WITH_TIMEOUT(view(*other)->framesRendered() > otherFrames + 2, kLong);

    if (leave == "Escape")
        QTest::keyClick(full, Qt::Key_Escape);
    else
        QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(!pane->isFullScreenOpen());
    QCOMPARE(picture->parentWidget(), home(*pane));
    QCOMPARE(picture->geometry(), home(*pane)->rect());
    QTRY_COMPARE_WITH_TIMEOUT(picture->frame().size(), paneSize, kLong);
    const qint64 back = picture->framesRendered();
    QTRY_VERIFY_WITH_TIMEOUT(picture->framesRendered() > back + 2, kLong);
    checkHalves(picture->grab().toImage(), QRect(QPoint(0, 0), paneSize));
    // The same player all along, and the stream was not opened again.
    QCOMPARE(pane->player(), player);
    QCOMPARE(requestsFor(*m_server, "/files/halves.ts"), opens);
    QCOMPARE(player->playState(), stream::PlayState::Playing);
    QVERIFY(m_errors.isEmpty());
}

// The stream ends while full screen: the pane opens it again and the
// big view shows it on.
void TestStreamCloseUp::fullScreenFollowsReopens()
{
    m_errors.clear();
    const std::unique_ptr<Pane> pane = startPane("pane1", "/files/short.ts");
    const int opens = requestsFor(*m_server, "/files/short.ts");
    QSignalSpy ends(pane->player(), &MediaPlayer::ended);
    QSignalSpy starts(pane->player(), &MediaPlayer::playbackStarted);
    pane->openFullScreen();
    QVERIFY(pane->isFullScreenOpen());
    QTRY_VERIFY_WITH_TIMEOUT(ends.size() >= 1, kLong);
    QTRY_VERIFY_WITH_TIMEOUT(requestsFor(*m_server, "/files/short.ts") > opens, kLong);
    QTRY_VERIFY_WITH_TIMEOUT(starts.size() >= 1, kLong);
    QVERIFY(pane->isFullScreenOpen());
    const QSize screen = pane->screen()->geometry().size();
    QCOMPARE(view(*pane)->frame().size(), screen);
    const qint64 frames = view(*pane)->framesRendered();
    QTRY_VERIFY_WITH_TIMEOUT(view(*pane)->framesRendered() > frames + 2, kLong);

    // Switched off: the big view goes, the picture is back in the pane.
    pane->setOn(false);
    QVERIFY(!pane->isFullScreenOpen());
    QCOMPARE(view(*pane)->parentWidget(), home(*pane));
    QVERIFY(m_errors.isEmpty());
}

// A 1280 x 720 stream in a small pane: the file and the clipboard get
// 1280 x 720 pictures with the stream's colours.
void TestStreamCloseUp::snapshotsOfThePane()
{
    m_errors.clear();
    QDir(pictures()).removeRecursively();
    QGuiApplication::clipboard()->clear();
    const std::unique_ptr<Pane> pane = startPane("pane1", "/files/halves.ts");
    QSignalSpy saved(pane.get(), &Pane::snapshotSaved);
    pane->saveSnapshot();
    pane->copySnapshot();
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, kLong);
    const QString path = saved.at(0).at(0).toString();
    QVERIFY2(QRegularExpression("^Garden \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.png$")
                 .match(QFileInfo(path).fileName())
                 .hasMatch(),
             qPrintable(path));
    QCOMPARE(QFileInfo(path).path(), pictures());
    QCOMPARE(QDir(pictures()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    const QImage file(path, "png");
    QCOMPARE(file.size(), QSize(1280, 720));
    checkHalves(file, file.rect());
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->image().isNull(), kLong);
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(1280, 720));
    checkHalves(copied, copied.rect());
    QVERIFY(m_errors.isEmpty());
}

// A file where the Quadview folder goes stops everyone, root too: the
// error box says why and nothing is left behind.
void TestStreamCloseUp::snapshotIntoAFolderThatCannotBeMade()
{
    m_errors.clear();
    QDir(pictures()).removeRecursively();
    QVERIFY(QDir().mkpath(QFileInfo(pictures()).path()));
    QFile blocker(pictures());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QStringList before = QDir(QFileInfo(pictures()).path()).entryList(QDir::AllEntries | QDir::Hidden);

    const std::unique_ptr<Pane> pane = startPane("pane1", "/files/halves.ts");
    QSignalSpy saved(pane.get(), &Pane::snapshotSaved);
    pane->saveSnapshot();
    QTRY_COMPARE_WITH_TIMEOUT(m_errors.size(), 1, kLong);
    QCOMPARE(m_errors.first(), "Cannot save the snapshot: " + pictures() + " is not a folder");
    QVERIFY(saved.isEmpty());
    QCOMPARE(QDir(QFileInfo(pictures()).path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    QVERIFY(QFileInfo(pictures()).isFile());
    QCOMPARE(QFileInfo(pictures()).size(), qint64(0));
    QFile::remove(pictures());
}

namespace {

// A camera's sharp stream: ffmpeg sending blue 1280 x 720 in real time
// through a relay on 127.0.0.1.
void startBlueSource(QProcess &ffmpeg, LiveRelay &relay)
{
    relay.follow(ffmpeg);
    ffmpeg.start("ffmpeg", liveSourceArgs("color=c=blue:s=1280x720:r=10", 10));
    QVERIFY(ffmpeg.waitForStarted());
}

// What the full-screen window shows in its middle, sampled at every frame
// either stream draws (or skips while hidden).
struct ShownRecord {
    QStringList seen;
    int sharpStartedAt = -1; // samples taken when the sharp stream started

    void follow(QWidget *window, MpvView *grid, MediaPlayer *sharp)
    {
        const auto sample = [this, window] {
            const QImage shot = window->grab().toImage();
            seen << colourName(shot.pixel(shot.rect().center()));
        };
        QObject::connect(grid, &MpvView::frameShown, window, sample);
        QObject::connect(static_cast<MpvView *>(sharp->picture()), &MpvView::frameShown, window, sample);
        QObject::connect(sharp, &MediaPlayer::playbackStarted, window, [this] { sharpStartedAt = int(seen.size()); });
    }
    int count(const QString &colour, int from = 0) const { return int(seen.mid(from).count(colour)); }
};

} // namespace

// The grid's red stream is shown full screen until the sharp blue stream
// has drawn its first frame, then the blue one: never anything else in
// between. The grid's stream plays on unseen and is not opened again; a
// snapshot is of the stream shown; leaving closes the sharp stream.
void TestStreamCloseUp::closeUpTakesOverAtItsFirstFrame()
{
    m_errors.clear();
    QDir(pictures()).removeRecursively();
    LiveRelay relay(10);
    QVERIFY(relay.listen());
    const std::unique_ptr<Pane> pane = startPane("pane1", "/files/red.ts", relay.url());
    MediaPlayer *grid = pane->player();
    MpvView *gridView = view(*pane);
    const int opens = requestsFor(*m_server, "/files/red.ts");

    QTest::mouseDClick(gridView, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(pane->isFullScreenOpen());
    auto *full = pane->findChild<ui::FullScreenWindow *>();
    QVERIFY(full);
    QVERIFY(pane->closeUp());
    // Made once the grid's picture was painted full screen.
    QTRY_VERIFY_WITH_TIMEOUT(pane->closeUp()->player(), kLong);
    const QPointer<MediaPlayer> sharp = pane->closeUp()->player();
    QVERIFY(sharp && sharp != grid);
    QCOMPARE(sharp->picture()->window(), static_cast<QWidget *>(full));
    ShownRecord shown;
    shown.follow(full, gridView, sharp);

    // The sharp stream's camera has sent nothing yet: the grid's stream is
    // what is shown, drawn full size.
    QTRY_VERIFY2_WITH_TIMEOUT(shown.count("red") >= 5, qPrintable(shown.seen.join(' ')), kLong);
    QCOMPARE(shown.sharpStartedAt, -1);
    QVERIFY(!pane->closeUp()->isShown());
    QCOMPARE(gridView->frame().size(), full->size());

    QProcess ffmpeg;
    startBlueSource(ffmpeg, relay);
    const auto stopSource = qScopeGuard([&] {
        ffmpeg.kill();
        ffmpeg.waitForFinished();
    });
    QTRY_VERIFY2_WITH_TIMEOUT(shown.sharpStartedAt >= 0, qPrintable(shown.seen.join(' ')), kLong);
    QTRY_VERIFY2_WITH_TIMEOUT(shown.count("blue", shown.sharpStartedAt) >= 5, qPrintable(shown.seen.join(' ')), kLong);
    QVERIFY(pane->closeUp()->isShown());
    // Red up to the sharp stream's first frame, blue from then on, nothing
    // else ever.
    const int firstBlue = int(shown.seen.indexOf("blue"));
    QVERIFY2(firstBlue >= shown.sharpStartedAt, qPrintable(shown.seen.join(' ')));
    QCOMPARE(shown.count("red"), firstBlue);
    QCOMPARE(shown.count("blue"), int(shown.seen.size()) - firstBlue);
    QVERIFY(firstBlue > 5);

    // The grid's stream plays on, unseen, the same open.
    QVERIFY(!gridView->isVisible());
    const qint64 gridFrames = gridView->framesRendered();
    QTRY_VERIFY_WITH_TIMEOUT(gridView->framesRendered() > gridFrames + 2, kLong);
    QCOMPARE(grid->playState(), stream::PlayState::Playing);

    // A snapshot is of the sharp stream, at its own size.
    QSignalSpy saved(pane.get(), &Pane::snapshotSaved);
    pane->saveSnapshot();
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, kLong);
    const QImage file(saved.at(0).at(0).toString(), "png");
    QCOMPARE(file.size(), QSize(1280, 720));
    QCOMPARE(colourName(file.pixel(file.rect().center())), QString("blue"));

    // Leaving closes the sharp stream; the grid's is back in the pane.
    QTest::keyClick(full, Qt::Key_Escape);
    QVERIFY(!pane->isFullScreenOpen());
    QVERIFY(!pane->closeUp());
    QTRY_VERIFY_WITH_TIMEOUT(sharp.isNull(), kLong);
    QCOMPARE(gridView->parentWidget(), home(*pane));
    QVERIFY(gridView->isVisible());
    const qint64 back = gridView->framesRendered();
    QTRY_VERIFY_WITH_TIMEOUT(gridView->framesRendered() > back + 2, kLong);
    QCOMPARE(colourName(gridView->grab().toImage().pixel(gridView->rect().center())), QString("red"));
    QCOMPARE(pane->player(), grid);
    QCOMPARE(requestsFor(*m_server, "/files/red.ts"), opens);
    QCOMPARE(relay.clients(), 1);
    QVERIFY(m_errors.isEmpty());
}

// A close-up address that cannot be opened: the grid's stream stays
// shown and its status line says why, until the view is left.
void TestStreamCloseUp::failingCloseUpLeavesTheGridShown()
{
    m_errors.clear();
    const std::unique_ptr<Pane> pane = startPane("pane1", "/files/red.ts", m_server->url("/files/missing.ts"));
    MediaPlayer *grid = pane->player();
    MpvView *gridView = view(*pane);
    const int opens = requestsFor(*m_server, "/files/red.ts");
    pane->openFullScreen();
    auto *full = pane->findChild<ui::FullScreenWindow *>();
    QVERIFY(full && pane->closeUp());
    QTRY_VERIFY_WITH_TIMEOUT(pane->closeUp()->player(), kLong);
    const QPointer<MediaPlayer> sharp = pane->closeUp()->player();
    ShownRecord shown;
    shown.follow(full, gridView, sharp);

    // The sharp player may fail before anyone could listen: the grid's
    // status line tells why.
    QTRY_COMPARE_WITH_TIMEOUT(pane->status().text(), QString("Close-up: Not found (404)"), kLong);
    QCOMPARE(gridView->statusText(), pane->status().text());
    const int before = int(shown.seen.size());
    QTRY_VERIFY_WITH_TIMEOUT(shown.count("red", before) >= 3, kLong);
    QCOMPARE(shown.count("red"), int(shown.seen.size()));
    QVERIFY(!pane->closeUp()->isShown());
    QVERIFY(gridView->isVisible());
    QCOMPARE(gridView->parentWidget(), static_cast<QWidget *>(full));
    QCOMPARE(grid->playState(), stream::PlayState::Playing);

    pane->closeFullScreen();
    QTRY_VERIFY_WITH_TIMEOUT(sharp.isNull(), kLong);
    QCOMPARE(pane->status().text(), QString());
    QCOMPARE(gridView->statusText(), QString());
    QCOMPARE(requestsFor(*m_server, "/files/red.ts"), opens);
    QVERIFY(m_errors.isEmpty());
}

QTEST_MAIN(TestStreamCloseUp)
#include "tst_streamcloseup.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
#include "pane/MpvPlayer.h"
#include "pane/Pane.h"
#include "pane/WallWindow.h"
#include "platform/media/MpvView.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/FullScreen.h"
#include "tests/support/Child.h"
#include "tests/support/Clips.h"
#include "tests/support/FakePlayer.h"
#include "tests/support/MpvInspector.h"

#include "TestHttpServer.h"

#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// Real playback is slow to start on a busy machine: wait long, assert order.
constexpr int kLong = 30000;

QString colourAt(const QImage &image, double x, double y)
{
    const QRgb p =
        image.pixel(qMin(image.width() - 1, int(x * image.width())), qMin(image.height() - 1, int(y * image.height())));
    auto is = [p](int r, int g, int b) {
        return qAbs(qRed(p) - r) < 60 && qAbs(qGreen(p) - g) < 60 && qAbs(qBlue(p) - b) < 60;
    };
    if (is(255, 0, 0))
        return "red";
    if (is(0, 128, 0))
        return "green";
    if (is(0, 0, 255))
        return "blue";
    if (is(255, 255, 255))
        return "white";
    if (is(0, 0, 0))
        return "black";
    return QColor(p).name();
}

// The colours at points of a picture, "x,y" in parts of its size.
QStringList coloursAt(const QImage &image, const QList<QPointF> &points)
{
    QStringList out;
    for (const QPointF &p : points)
        out << colourAt(image, p.x(), p.y());
    return out;
}

void turnWheel(QWidget *widget, const QPoint &at, int notches)
{
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &wheel);
}

} // namespace

class TestWall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void wallAndZoomOnARealStream();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpServer> m_server;
    MpvPlayerFactory m_players;
    FakePlayerFactory m_fakes;
    QStringList m_errors;
};

void TestWall::initTestCase()
{
    inspect::useCNumericLocale();
    QVERIFY(m_dir.isValid());
    ui::setErrorSink([this](const QString &m) { m_errors << m; });
    // 1280 x 720 in four quarters: red, green / blue, white.
    QString why;
    const QString quarters = QStringLiteral(
        "color=c=red:s=640x360:r=5[a];color=c=green:s=640x360:r=5[b];"
        "color=c=blue:s=640x360:r=5[c];color=c=white:s=640x360:r=5[d];"
        "[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack[v]");
    QVERIFY2(support::makeClip(m_dir.filePath("quarters.ts"),
                               {"-filter_complex", quarters, "-map", "[v]", "-t", "120", "-c:v", "libx264", "-preset",
                                "ultrafast", "-pix_fmt", "yuv420p", "-g", "10"},
                               &why),
             qPrintable(why));
    m_server = std::make_unique<TestHttpServer>(m_dir.path());
    QVERIFY(m_server->listen());
}

// One real pane and three with fake players: the wall shows the real pane's
// own picture drawn at its place's size, a double-click gives it the
// screen, and the picture zooms there and on the wall; nothing is opened
// again, and everything goes back, unzoomed.
void TestWall::wallAndZoomOnARealStream()
{
    QWidget window;
    window.resize(640, 200);
    QList<Pane *> panes;
    panes << new Pane(&window, "pane1", m_players, true);
    for (int i = 2; i <= 4; ++i)
        panes << new Pane(&window, QStringLiteral("pane%1").arg(i), m_fakes, true);
    for (int i = 0; i < 4; ++i)
        panes[i]->move(i * 160, 0);
    Pane *pane = panes[0];
    pane->setChannels(ChannelList::fromLines(QStringList{"Garden=" + m_server->url("/files/quarters.ts")}));
    pane->setChannel("Garden");
    window.show();
    pane->setOn(true);
    QTRY_VERIFY_WITH_TIMEOUT(pane->player()->hasPicture(), kLong);
    auto *picture = static_cast<MpvView *>(pane->player()->picture());
    const QSize paneSize = support::child<QWidget>(pane, "picture")->size();
    const int opens = int(m_server->requests.count("/files/quarters.ts"));

    auto *wall = new WallWindow(panes, true, &window);
    wall->showOn(window.screen());
    QWidget *cell = wall->cell(0);
    QCOMPARE(picture->parentWidget(), cell);
    QTRY_COMPARE_WITH_TIMEOUT(picture->frame().size(), cell->size(), kLong);
    qint64 frames = picture->framesRendered();
    QTRY_VERIFY_WITH_TIMEOUT(picture->framesRendered() > frames + 2, kLong);
    // The whole picture, its aspect kept, in the middle of its place.
    const QList<QPointF> quarters{{0.3, 0.4}, {0.7, 0.4}, {0.3, 0.6}, {0.7, 0.6}};
    QCOMPARE(coloursAt(picture->grab().toImage(), quarters), (QStringList{"red", "green", "blue", "white"}));
    QCOMPARE(colourAt(picture->grab().toImage(), 0.5, 0.02), QString("black"));

    // Zoomed on the wall around the bottom right corner: white only.
    turnWheel(picture, QPoint(cell->width() - 1, cell->height() - 1), 4);
    QVERIFY(picture->zoom().isZoomed());
    QTRY_COMPARE_WITH_TIMEOUT(coloursAt(picture->grab().toImage(), {{0.05, 0.05}, {0.5, 0.5}, {0.95, 0.95}}),
                              (QStringList{"white", "white", "white"}), kLong);

    // Double-click: the screen, unzoomed, drawn at the screen's size.
    QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(pane->isFullScreenOpen());
    auto *full = pane->findChild<ui::FullScreenWindow *>();
    QVERIFY(full);
    QCOMPARE(picture->window(), static_cast<QWidget *>(full));
    QVERIFY(!picture->zoom().isZoomed());
    const QSize screen = full->size();
    QTRY_COMPARE_WITH_TIMEOUT(picture->frame().size(), screen, kLong);

    // Four notches (4 x) at the top left: the red quarter only, drawn from
    // the stream's own pixels (at its size) rather than the screen's.
    turnWheel(picture, QPoint(0, 0), 4);
    QCOMPARE(picture->zoom().step(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(picture->frame().size(), QSize(1280, 720), kLong);
    QCOMPARE(coloursAt(picture->grab().toImage(), {{0.02, 0.02}, {0.5, 0.5}, {0.98, 0.98}}),
             (QStringList{"red", "red", "red"}));
    // + and - around the middle; 0 back to the whole picture, at the
    // screen's size again.
    QTest::keyClick(picture, Qt::Key_Plus);
    QCOMPARE(picture->zoom().step(), 5);
    QTest::keyClick(picture, Qt::Key_Minus);
    QTest::keyClick(picture, Qt::Key_Minus);
    QCOMPARE(picture->zoom().step(), 3);
    QTest::keyClick(picture, Qt::Key_0);
    QVERIFY(!picture->zoom().isZoomed());
    QTRY_COMPARE_WITH_TIMEOUT(picture->frame().size(), screen, kLong);
    QCOMPARE(coloursAt(picture->grab().toImage(), quarters), (QStringList{"red", "green", "blue", "white"}));
    // A middle click too.
    turnWheel(picture, QPoint(screen.width() / 2, screen.height() / 2), 2);
    QVERIFY(picture->zoom().isZoomed());
    QTest::mouseClick(picture, Qt::MiddleButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(!picture->zoom().isZoomed());

    // Escape: back on the wall, zoom forgotten.
    turnWheel(picture, QPoint(0, 0), 2);
    QTest::keyClick(full, Qt::Key_Escape);
    QVERIFY(!pane->isFullScreenOpen());
    QCOMPARE(picture->parentWidget(), cell);
    QVERIFY(!picture->zoom().isZoomed());
    QTRY_COMPARE_WITH_TIMEOUT(picture->frame().size(), cell->size(), kLong);

    // Leaving the wall: the pane's own small picture again, playing on.
    turnWheel(picture, QPoint(0, 0), 2);
    wall->leave();
    QCOMPARE(picture->parentWidget(), support::child<QWidget>(pane, "picture"));
    QVERIFY(!picture->zoom().isZoomed());
    QTRY_COMPARE_WITH_TIMEOUT(picture->frame().size(), paneSize, kLong);
    frames = picture->framesRendered();
    QTRY_VERIFY_WITH_TIMEOUT(picture->framesRendered() > frames + 2, kLong);
    // Not lent, the wheel does not zoom.
    turnWheel(picture, QPoint(0, 0), 2);
    QVERIFY(!picture->zoom().isZoomed());
    QCOMPARE(int(m_server->requests.count("/files/quarters.ts")), opens);
    QCOMPARE(pane->player()->playState(), stream::PlayState::Playing);
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    pane->shutDown();
}

QTEST_MAIN(TestWall)
#include "tst_wall.moc"

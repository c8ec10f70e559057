// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/media/PictureZoom.h"

#include <QtTest>

using Steps = QStringList;

class TestZoom : public QObject {
    Q_OBJECT
private slots:
    void shownPart_data();
    void shownPart();
};

// Each step: "wheel N at X,Y" (N notches, up positive), "centre N" (+ and
// -), "pan DX,DY" (a drag), "reset" (0 or a middle click), "view WxH" (the
// view resized).
void TestZoom::shownPart_data()
{
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<double>("factor");
    // In fractions of the picture, measured from its top left corner, so 0,0 1 x 1 is the whole
    // picture whatever its size.
    QTest::addColumn<QRectF>("shown");

    const QSizeF wide(1280, 720);  // fills the 1600 x 900 view
    const QSizeF narrow(640, 480); // 1200 x 900 in it, bars left and right
    QTest::newRow("not zoomed") << wide << Steps{} << 1.0 << QRectF(0, 0, 1, 1);
    QTest::newRow("two notches in the middle")
        << wide << Steps{"wheel 2 at 800,450"} << 2.0 << QRectF(0.25, 0.25, 0.5, 0.5);
    QTest::newRow("two notches at the top left corner")
        << wide << Steps{"wheel 2 at 0,0"} << 2.0 << QRectF(0, 0, 0.5, 0.5);
    // At 2 x the picture is 3200 x 1800, and the point a quarter in lies at 800,450 of it. To stay
    // at 400,225 of the view, 400 pixels must be hidden on the left: 400 / 3200 = 0.125.
    QTest::newRow("two notches at a quarter: that point stays put")
        << wide << Steps{"wheel 2 at 400,225"} << 2.0 << QRectF(0.125, 0.125, 0.5, 0.5);
    QTest::newRow("at the bottom right corner, one notch at a time")
        << wide << Steps{"wheel 1 at 1600,900", "wheel 1 at 1600,900", "wheel 1 at 1600,900"} << 2 * M_SQRT2
        << QRectF(1 - M_SQRT1_2 / 2, 1 - M_SQRT1_2 / 2, M_SQRT1_2 / 2, M_SQRT1_2 / 2);
    // Six notches already reach 8 x, and the other three are lost. An eighth is in view, starting
    // at (1 - 0.125) / 2 = 0.4375.
    QTest::newRow("no further than 8 x") << wide << Steps{"wheel 9 at 800,450"} << 8.0
                                         << QRectF(0.4375, 0.4375, 0.125, 0.125);
    QTest::newRow("not below 1 x") << wide << Steps{"wheel -3 at 100,100"} << 1.0 << QRectF(0, 0, 1, 1);
    QTest::newRow("in at one corner, out at the other")
        << wide << Steps{"wheel 2 at 0,0", "wheel -2 at 1600,900"} << 1.0 << QRectF(0, 0, 1, 1);
    QTest::newRow("out by one step from a corner keeps the corner")
        << wide << Steps{"wheel 4 at 0,0", "wheel -2 at 0,0"} << 2.0 << QRectF(0, 0, 0.5, 0.5);
    QTest::newRow("+ and - zoom around the middle")
        << wide << Steps{"centre 1", "centre 1", "centre 1", "centre -1"} << 2.0 << QRectF(0.25, 0.25, 0.5, 0.5);
    // Zoomed in the middle, 800 of the 3200 pixels are hidden on the left. The drag brings 400 of
    // them in, which leaves 400 / 3200 = 0.125.
    QTest::newRow("dragged to the right: the left part")
        << wide << Steps{"wheel 2 at 800,450", "pan 400,0"} << 2.0 << QRectF(0.125, 0.25, 0.5, 0.5);
    QTest::newRow("dragged too far: stops at the picture's edge")
        << wide << Steps{"wheel 2 at 800,450", "pan 5000,-5000"} << 2.0 << QRectF(0, 0.5, 0.5, 0.5);
    QTest::newRow("dragged while not zoomed: nothing moves")
        << wide << Steps{"pan 300,200"} << 1.0 << QRectF(0, 0, 1, 1);
    QTest::newRow("reset") << wide << Steps{"wheel 3 at 0,0", "reset"} << 1.0 << QRectF(0, 0, 1, 1);
    QTest::newRow("view made smaller: the same part")
        << wide << Steps{"wheel 2 at 0,0", "view 800x450"} << 2.0 << QRectF(0, 0, 0.5, 0.5);
    // The pointer is on the bar, 200 pixels left of the picture. Keeping that point still at 2 x
    // would leave a gap of 400, so the edge is pulled to the view's instead, and 1600 of the 2400
    // pixels show.
    QTest::newRow("narrow picture, at a bar: the edge comes in")
        << narrow << Steps{"wheel 2 at 0,450"} << 2.0 << QRectF(0, 0.25, 1600.0 / 2400, 0.5);
    QTest::newRow("narrow picture, one step at the corner: its edge at the view's")
        << narrow << Steps{"wheel 1 at 0,0"} << M_SQRT2 << QRectF(0, 0, 1600 / (1200 * M_SQRT2), M_SQRT1_2);
    // 400 of the 2400 pixels are hidden on the left before the drag and 600 after it, so the part
    // starts at 0.25.
    QTest::newRow("narrow picture, dragged: it moves across too")
        << narrow << Steps{"wheel 2 at 800,450", "pan -200,0"} << 2.0
        << QRectF((400 + 200) / 2400.0, 0.25, 1600.0 / 2400, 0.5);
}

void TestZoom::shownPart()
{
    QFETCH(QSizeF, picture);
    QFETCH(Steps, steps);
    QFETCH(double, factor);
    QFETCH(QRectF, shown);

    PictureZoom zoom;
    zoom.setView(QSizeF(1600, 900));
    zoom.setPicture(picture);
    // The numbers land in order in groups 2 to 4: "wheel 2 at 800,450" gives 2, 800 and 450, and
    // "view 800x450" gives 800 and 450. A group that is absent converts to 0, as with "reset".
    const QRegularExpression step(R"(^(wheel|centre|pan|reset|view) ?(-?\d+)?(?:[ ,x](?:at )?(-?\d+))?(?:,(-?\d+))?$)");
    for (const QString &s : steps) {
        const QRegularExpressionMatch m = step.match(s);
        QVERIFY2(m.hasMatch(), qPrintable(s));
        const QString what = m.captured(1);
        const int a = m.captured(2).toInt();
        const int b = m.captured(3).toInt();
        const int c = m.captured(4).toInt();
        if (what == "wheel")
            zoom.zoomAt(QPointF(b, c), a);
        else if (what == "centre")
            zoom.zoomCentre(a);
        else if (what == "pan")
            zoom.panBy(QPointF(a, b));
        else if (what == "reset")
            zoom.reset();
        else
            zoom.setView(QSizeF(a, b));
    }

    QVERIFY2(qAbs(zoom.factor() - factor) < 1e-9, qPrintable(QString::number(zoom.factor())));
    QCOMPARE(zoom.isZoomed(), factor > 1);
    const QRectF got = zoom.shownPart();
    const auto near = [](double x, double y) { return qAbs(x - y) < 1e-6; };
    QVERIFY2(
        near(got.left(), shown.left()) && near(got.top(), shown.top()) && near(got.width(), shown.width())
            && near(got.height(), shown.height()),
        qPrintable(
            QStringLiteral("shown %1,%2 %3 x %4").arg(got.left()).arg(got.top()).arg(got.width()).arg(got.height())));
    // The picture always covers the view where it is large enough.
    const QRectF at = zoom.pictureRect();
    // A picture narrower than the view has bars at its sides and cannot cover it, so each
    // direction is checked only where the picture is large enough.
    if (at.width() >= zoom.view().width() - 1e-6)
        QVERIFY(at.left() <= 1e-6 && at.right() >= zoom.view().width() - 1e-6);
    if (at.height() >= zoom.view().height() - 1e-6)
        QVERIFY(at.top() <= 1e-6 && at.bottom() >= zoom.view().height() - 1e-6);
}

// Only sizes and points are involved, so the test needs no display.
QTEST_GUILESS_MAIN(TestZoom)
#include "tst_zoom.moc"

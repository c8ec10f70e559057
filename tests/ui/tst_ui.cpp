// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/text/AppError.h"
#include "platform/ui/Controls.h"
#include "platform/ui/CursorHider.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/Look.h"
#include "platform/ui/Signals.h"
#include "tests/support/BoxLine.h"

#include <QMenu>
#include <QMessageBox>
#include <QtTest>

#include <memory>

#include <csignal>

class TestUi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fullStop_data();
    void fullStop();
    void guardShowsErrorAndGoesOn();
    void connectRunsHandlersInTheGuard();
    void connectionDiesWithItsReceiver();
    void checkBoxRunsOnEveryChange();
    void radioButtonRules();
    void radioButtonTabOnlyWhenChecked();
    void buttonAndLabelClicks();
    void comboRunsOnlyForTheUser();
    void comboItemHeight_data();
    void comboItemHeight();
    void comboNamesTooLongAreCut();
    void disabledTextIsGrey();
    void listBoxRunsOnlyForTheUser();
    void listBoxKeepsItsSelection_data();
    void listBoxKeepsItsSelection();
    void listBoxItemHeight();
    void boxesShowTheirLine_data();
    void boxesShowTheirLine();
    void qtWindowsAreDark_data();
    void qtWindowsAreDark();
    void postedRequestsKeepOrder();
    void dialogIgnoresEnterAndEscape();
    void terminationSignals_data();
    void terminationSignals();
    void pointerHidesWhileItRests_data();
    void pointerHidesWhileItRests();

private:
    QStringList m_errors;
};

void TestUi::initTestCase()
{
    // The look the program sets as it starts.
    ui::applyDarkLook();
}

void TestUi::init()
{
    m_errors.clear();
    ui::setErrorSink([this](const QString &m) { m_errors << m; });
}

void TestUi::cleanup()
{
    ui::setErrorSink({});
}

void TestUi::fullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Failed to create key Cam1"
                            << "Failed to create key Cam1.";
    QTest::newRow("digit") << "Code 5"
                           << "Code 5.";
    QTest::newRow("quote") << "Invalid data type for 'Audio'"
                           << "Invalid data type for 'Audio'";
    QTest::newRow("parenthesis") << "List index out of bounds (-1)"
                                 << "List index out of bounds (-1)";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("slash") << "Unable to write to /a/b/"
                           << "Unable to write to /a/b/.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestUi::fullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ui::withFullStop(message), shown);
}

void TestUi::guardShowsErrorAndGoesOn()
{
    int after = 0;
    QVERIFY(!ui::guarded([] { throw AppError("Boom"); }));
    QVERIFY(ui::guarded([&] { ++after; }));
    QCOMPARE(m_errors, QStringList{"Boom"});
    QCOMPARE(after, 1);
}

namespace {

// Handlers as the windows have them: member functions, connected with
// ui::connect. They note their runs in a list that outlives them.
class Handlers : public QObject {
public:
    explicit Handlers(QStringList &seen) : seen(seen) {}
    QStringList &seen;
    void fail()
    {
        seen << "fail";
        throw AppError("handler failed");
    }
    void note() { seen << "note"; }
};

} // namespace

// An error ends only the handler that raised it and goes to the error box;
// the next handler and the sender go on.
void TestUi::connectRunsHandlersInTheGuard()
{
    QWidget w;
    ui::CheckBox box(&w, "mute", "Mute");
    QStringList seen;
    Handlers h(seen);
    ui::connect(&box, &ui::CheckBox::checkedChanged, &h, &Handlers::fail);
    ui::connect(&box, &ui::CheckBox::checkedChanged, &h, &Handlers::note);
    box.setChecked(true);
    QCOMPARE(seen, QStringList({"fail", "note"}));
    QCOMPARE(m_errors, QStringList{"handler failed"});
    QVERIFY(box.isChecked());
    box.setChecked(false);
    QCOMPARE(seen, QStringList({"fail", "note", "fail", "note"}));
    QCOMPARE(m_errors, QStringList({"handler failed", "handler failed"}));
}

void TestUi::connectionDiesWithItsReceiver()
{
    QWidget w;
    ui::FlatButton button(&w, "ok", "OK");
    QStringList seen;
    {
        Handlers h(seen);
        ui::connect(&button, &ui::FlatButton::activated, &h, &Handlers::note);
        button.click();
        QCOMPARE(seen, QStringList{"note"});
    }
    QSignalSpy clicks(&button, &ui::FlatButton::activated);
    button.click(); // the receiver is gone: the signal reaches nobody
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(seen, QStringList{"note"});
    QVERIFY(m_errors.isEmpty());
}

void TestUi::checkBoxRunsOnEveryChange()
{
    QWidget w;
    ui::CheckBox box(&w, "mute", "Mute");
    box.setGeometry(0, 0, 90, 17);
    QSignalSpy clicks(&box, &ui::CheckBox::checkedChanged);
    box.setChecked(false); // no change
    QCOMPARE(clicks.count(), 0);
    box.setChecked(true);
    QCOMPARE(clicks.count(), 1);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, 8));
    QCOMPARE(clicks.count(), 2);
    QVERIFY(!box.isChecked());
}

void TestUi::radioButtonRules()
{
    QWidget w;
    w.resize(200, 100);
    ui::RadioButton rb(&w, "audio", "Audio");
    rb.setGeometry(0, 0, 80, 20);
    w.show();
    QSignalSpy clicks(&rb, &ui::RadioButton::selected);

    rb.setChecked(true);
    QCOMPARE(clicks.count(), 1);
    rb.setChecked(true);
    QCOMPARE(clicks.count(), 1);
    // A click on a checked button runs nothing and leaves it checked.
    QTest::mouseClick(&rb, Qt::LeftButton, {}, QPoint(8, 10));
    QCOMPARE(clicks.count(), 1);
    QVERIFY(rb.isChecked());
    // Clearing from code runs nothing; a click on a clear one checks it.
    rb.setChecked(false);
    QCOMPARE(clicks.count(), 1);
    QTest::mouseClick(&rb, Qt::LeftButton, {}, QPoint(8, 10));
    QCOMPARE(clicks.count(), 2);
    QVERIFY(rb.isChecked());
}

void TestUi::radioButtonTabOnlyWhenChecked()
{
    QWidget w;
    ui::CheckBox before(&w, "before", "x");
    ui::RadioButton rb(&w, "rb", "Audio");
    ui::CheckBox after(&w, "after", "y");
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    before.setFocus();
    QTest::keyClick(&before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &after);
    rb.setChecked(true);
    before.setFocus();
    QTest::keyClick(&before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &rb);
}

// A button emits on every click; a label when the left button is let go over it.
void TestUi::buttonAndLabelClicks()
{
    QWidget w;
    w.resize(200, 100);
    ui::FlatButton button(&w, "add", "Add");
    button.setGeometry(0, 0, 57, 22);
    ui::Label label(&w, "home", "home: somewhere");
    label.setGeometry(0, 40, 150, 13);
    w.show();
    QSignalSpy buttonClicks(&button, &ui::FlatButton::activated);
    QSignalSpy labelClicks(&label, &ui::Label::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(buttonClicks.count(), 1);
    QTest::mouseClick(&label, Qt::RightButton);
    QCOMPARE(labelClicks.count(), 0);
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(500, 5)); // let go elsewhere
    QCOMPARE(labelClicks.count(), 0);
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(labelClicks.count(), 1);
    QCOMPARE(buttonClicks.count(), 1);
}

void TestUi::comboRunsOnlyForTheUser()
{
    QWidget w;
    ui::ComboBox combo(&w, "zoom");
    combo.addItems({"75%", "100%", "150%"});
    combo.setItemIndex(-1);
    QSignalSpy changes(&combo, &ui::ComboBox::chosen);
    combo.setItemIndex(1);
    combo.clear();
    combo.addItems({"75%", "100%", "150%"});
    QCOMPARE(changes.count(), 0);
    QCOMPARE(combo.text(), QString()); // nothing chosen after a refill
    combo.setItemIndex(0);
    QTest::keyClick(&combo, Qt::Key_Down);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(combo.text(), QString("100%"));
}

void TestUi::comboItemHeight_data()
{
    QTest::addColumn<int>("height");
    QTest::newRow("13") << 13;
    QTest::newRow("24") << 24;
}

// The rows of the open drop-down list are as high as asked, and choosing
// one there is still the user's choice.
void TestUi::comboItemHeight()
{
    QFETCH(int, height);
    QWidget w;
    w.resize(200, 200);
    ui::ComboBox combo(&w, "channel");
    combo.setGeometry(0, 0, 161, 21);
    combo.addItems({"Door", "Yard", "Garage"});
    QCOMPARE(combo.itemHeight(), 0);
    combo.setItemHeight(height);
    QCOMPARE(combo.itemHeight(), height);
    QSignalSpy changes(&combo, &ui::ComboBox::chosen);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    combo.showPopup();
    QAbstractItemView *view = combo.view();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 10000);
    for (int row = 0; row < combo.count(); ++row)
        QCOMPARE(view->visualRect(combo.model()->index(row, 0)).height(), height);
    QCOMPARE(view->sizeHintForRow(0), height);
    QCOMPARE(changes.count(), 0);

    const QRect garage = view->visualRect(combo.model()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, garage.center());
    QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 10000);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(combo.text(), QString("Garage"));
}

// A drop-down narrower than its chosen name ends it in "...", says it whole
// in its tooltip and shows every name whole when open.
void TestUi::comboNamesTooLongAreCut()
{
    ui::ComboBox box(nullptr, "box");
    box.addItem("Demo 2 - Colour bars");
    box.addItem("Yard");
    box.setItemIndex(0);
    box.resize(200, 21);
    QCOMPARE(box.shownText(), QString("Demo 2 - Colour bars"));
    box.resize(90, 21);
    const QString cut = box.shownText();
    QVERIFY2(cut.endsWith(QChar(0x2026)) && cut.size() > 3, qPrintable(cut));
    QVERIFY(QString("Demo 2 - Colour bars").startsWith(cut.chopped(1)));
    box.setItemIndex(1);
    QCOMPARE(box.shownText(), QString("Yard"));
    box.show();
    box.showPopup();
    QTRY_VERIFY(box.view()->isVisible());
    QVERIFY2(box.view()->width() > box.fontMetrics().horizontalAdvance("Demo 2 - Colour bars"),
             qPrintable(QString::number(box.view()->width())));
    box.hidePopup();
}

// What cannot be used reads grey on black: the "Always on top" box where
// the desktop decides.
void TestUi::disabledTextIsGrey()
{
    ui::CheckBox check(nullptr, "check", "Always on top");
    ui::Label label(nullptr, "label", "Zoom");
    for (QWidget *w : QList<QWidget *>{&check, &label}) {
        const QColor on = w->palette().color(QPalette::Active, QPalette::WindowText);
        const QColor off = w->palette().color(QPalette::Disabled, QPalette::WindowText);
        QCOMPARE(on, QColor(Qt::white));
        QVERIFY2(off.lightness() > 100 && off.lightness() < 200, qPrintable(off.name()));
    }
}

void TestUi::listBoxRunsOnlyForTheUser()
{
    QWidget w;
    ui::ListBox list(&w, "list");
    QSignalSpy clicks(&list, &ui::ListBox::chosen);
    list.addItem("a");
    list.addItem("b");
    list.addItem("c");
    list.setItemIndex(0);
    list.deleteItem(2);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(list.itemIndex(), 0);
    QTest::keyClick(list.viewport(), Qt::Key_Down);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(list.itemIndex(), 1);
    list.setItemIndex(-1);
    QCOMPARE(list.itemIndex(), -1);
    list.clearItems();
    QCOMPARE(clicks.count(), 1);
}

void TestUi::listBoxKeepsItsSelection_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("selected"); // after the action
    QTest::newRow("Ctrl+click on the selected row") << "ctrl-click 1" << 1;
    QTest::newRow("Ctrl+Space on the selected row") << "ctrl-space" << 1;
    QTest::newRow("press below the rows") << "press below" << 1;
    QTest::newRow("drag below the rows") << "drag below" << 1;
    QTest::newRow("Ctrl+click on another row") << "ctrl-click 2" << 2;
}

// While it holds items, the user can move the selection but not take it away.
void TestUi::listBoxKeepsItsSelection()
{
    QFETCH(QString, action);
    QFETCH(int, selected);
    QWidget w;
    w.resize(240, 160);
    ui::ListBox list(&w, "list");
    list.setGeometry(8, 24, 209, 113);
    list.setItemHeight(13);
    for (const char *name : {"Door", "Yard", "Garage"})
        list.addItem(name);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    list.setFocus();
    QSignalSpy clicks(&list, &ui::ListBox::chosen);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
    QCOMPARE(list.itemIndex(), 1);
    QCOMPARE(clicks.count(), 1);

    const QPoint below(20, list.visualItemRect(list.item(2)).bottom() + 30);
    QVERIFY(below.y() < list.viewport()->height());
    QVERIFY(!list.indexAt(below).isValid());
    if (action == "ctrl-click 1" || action == "ctrl-click 2") {
        const int row = action.back().digitValue();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list.visualItemRect(list.item(row)).center());
    } else if (action == "ctrl-space") {
        QTest::keyClick(&list, Qt::Key_Space, Qt::ControlModifier);
    } else if (action == "press below") {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, below);
    } else {
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
        QTest::mouseMove(list.viewport(), below);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, below);
    }
    QCOMPARE(list.itemIndex(), selected);
    QCOMPARE(list.selectedItems().size(), 1);
    // Only a change of the selection is the user's choice.
    QCOMPARE(clicks.count(), selected == 1 ? 1 : 2);
}

void TestUi::listBoxItemHeight()
{
    QWidget w;
    ui::ListBox list(&w, "list");
    list.setGeometry(8, 24, 209, 113);
    for (const char *name : {"Door", "Yard"})
        list.addItem(name);
    QCOMPARE(list.itemHeight(), 0);
    list.setItemHeight(13);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(list.itemHeight(), 13);
    QCOMPARE(list.visualItemRect(list.item(0)).height(), 13);
    QCOMPARE(list.visualItemRect(list.item(1)).top(), list.visualItemRect(list.item(0)).top() + 13);
    list.setItemHeight(20);
    QCOMPARE(list.visualItemRect(list.item(1)).height(), 20);
}

class Recorder : public QObject {
public:
    explicit Recorder(QStringList &seen) : seen(seen) {}
    QStringList &seen;
    bool event(QEvent *e) override
    {
        if (e->type() == ui::RequestEvent::type()) {
            seen << objectName();
            return true;
        }
        return QObject::event(e);
    }
};

void TestUi::boxesShowTheirLine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("edit box") << "edit";
    QTest::newRow("empty list box") << "list";
    QTest::newRow("drop-down list") << "drop-down";
}

// On black, a box has a line round it that stands out from its black
// inside, and another one while it has the focus; its text stays white on
// black.
void TestUi::boxesShowTheirLine()
{
    QFETCH(QString, kind);
    QWidget w;
    ui::paintBlack(&w);
    w.resize(300, 200);
    ui::Edit other(&w, "other");
    other.setGeometry(8, 160, 273, 21);
    std::unique_ptr<QWidget> box;
    if (kind == "edit") {
        box = std::make_unique<ui::Edit>(&w, "name");
        box->setGeometry(8, 21, 273, 21);
    } else if (kind == "list") {
        box = std::make_unique<ui::ListBox>(&w, "list");
        box->setGeometry(8, 24, 209, 113);
    } else {
        auto combo = std::make_unique<ui::ComboBox>(&w, "zoom");
        combo->addItems({"75%", "100%", "150%"});
        combo->setGeometry(6, 62, 89, 21);
        box = std::move(combo);
    }
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    other.setFocus();
    QTRY_VERIFY(other.hasFocus());
    const support::BoxLine away = support::boxLine(box.get());
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    const support::BoxLine focused = support::boxLine(box.get());

    QVERIFY(support::lightness(away.inside) < 32);
    QCOMPARE(focused.inside, away.inside);
    for (int side = 0; side < 4; ++side) {
        const QByteArray where = QByteArray("side ") + QByteArray::number(side);
        QVERIFY2(support::lightness(away.sides[side]) - support::lightness(away.inside) >= 64, where);
        QVERIFY2(support::lightness(focused.sides[side]) - support::lightness(focused.inside) >= 64, where);
        QVERIFY2(support::colourDistance(focused.sides[side], away.sides[side]) >= 64, where);
    }
    QCOMPARE(box->palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(box->palette().color(QPalette::Text), QColor(Qt::white));
}

void TestUi::qtWindowsAreDark_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("menu") << "menu";
    QTest::newRow("message box") << "box";
}

// What Qt makes itself wears the look too: dark, light text, a readable
// grey for what is disabled, and a menu with a line round it and round the
// box of an entry that can be ticked.
void TestUi::qtWindowsAreDark()
{
    QFETCH(QString, kind);
    QMenu menu;
    QAction *wall = menu.addAction("Wall view");
    wall->setCheckable(true);
    QAction *save = menu.addAction("Save snapshot");
    menu.addAction("Copy snapshot")->setEnabled(false);
    QMessageBox box(QMessageBox::Critical, "Quadview", "Unable to write to /a/b/.", QMessageBox::Ok);
    QWidget *window = kind == "menu" ? static_cast<QWidget *>(&menu) : &box;
    const QPalette palette = window->palette();
    const int dark = support::lightness(palette.color(QPalette::Window).rgb());
    QVERIFY(dark < 32);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QVERIFY(support::lightness(palette.color(role).rgb()) > 200);
        const int disabled = support::lightness(palette.color(QPalette::Disabled, role).rgb());
        QVERIFY(disabled > 96 && disabled < 200);
    }
    if (kind == "menu") {
        menu.popup(QPoint(20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        for (QRgb side : support::boxLine(&menu).sides)
            QVERIFY(support::lightness(side) - dark >= 64);
        // The box stands left of where the entries' text starts.
        const QImage shot = menu.grab().toImage();
        const auto leftmostLit = [&](QAction *entry) {
            // Clear of the menu's own line, which the first entry touches.
            const QRect r = menu.actionGeometry(entry).adjusted(0, 2, 0, -2);
            for (int x = 2; x < shot.width() - 2; ++x) {
                for (int y = r.top(); y <= r.bottom(); ++y) {
                    if (support::lightness(shot.pixel(x, y)) - dark >= 64)
                        return x;
                }
            }
            return shot.width();
        };
        QVERIFY(leftmostLit(save) < shot.width() / 2);
        QVERIFY(leftmostLit(wall) < leftmostLit(save) - 8);
    }
}

void TestUi::postedRequestsKeepOrder()
{
    QStringList order;
    Recorder a(order), b(order);
    a.setObjectName("a");
    b.setObjectName("b");
    ui::postRequest(&a);
    ui::postRequest(&b);
    ui::postRequest(&a);
    QVERIFY(order.isEmpty()); // nothing runs before the event loop does
    QCoreApplication::processEvents();
    QCOMPARE(order, QStringList({"a", "b", "a"}));
}

void TestUi::dialogIgnoresEnterAndEscape()
{
    ui::Dialog dlg(nullptr, "dialog", "Caption", 200, 100);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Return);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.size(), QSize(200, 100));
    dlg.close(); // the title bar's close box
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

void TestUi::terminationSignals_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("early"); // caught before the catcher is made
    QTest::newRow("SIGTERM") << SIGTERM << false;
    QTest::newRow("SIGINT") << SIGINT << false;
    QTest::newRow("SIGHUP") << SIGHUP << false;
    QTest::newRow("SIGTERM, early") << SIGTERM << true;
    QTest::newRow("SIGHUP, early") << SIGHUP << true;
}

// The signal arrives in the event loop, not in the signal handler; one
// caught before the catcher exists is kept until it does. The default action
// is back afterwards.
void TestUi::terminationSignals()
{
    QFETCH(int, signal);
    QFETCH(bool, early);
    if (early) {
        ui::TerminationSignals::catchEarly();
        QVERIFY(!ui::TerminationSignals::arrived());
        QVERIFY(::raise(signal) == 0);
        QVERIFY(ui::TerminationSignals::arrived());
    }
    {
        ui::TerminationSignals termination;
        QSignalSpy received(&termination, &ui::TerminationSignals::received);
        if (!early) {
            QVERIFY(!ui::TerminationSignals::arrived());
            QVERIFY(::raise(signal) == 0);
            QVERIFY(ui::TerminationSignals::arrived());
        }
        QCOMPARE(received.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 10000);
    }
    QVERIFY(!ui::TerminationSignals::arrived());
    struct sigaction now = {};
    QVERIFY(::sigaction(signal, nullptr, &now) == 0);
    QVERIFY(now.sa_handler == SIG_DFL);
}

void TestUi::pointerHidesWhileItRests_data()
{
    QTest::addColumn<QString>("wake"); // what shows the pointer again
    QTest::newRow("move over a picture") << "move";
    QTest::newRow("press") << "press";
    QTest::newRow("wheel") << "wheel";
}

// Over a window of pictures the pointer hides once it rests, comes back at
// once when used, hides again, and the window going gives it back.
void TestUi::pointerHidesWhileItRests()
{
    QFETCH(QString, wake);
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window->setGeometry(0, 0, 400, 300);
    auto *picture = new QWidget(window.get());
    picture->setGeometry(0, 0, 400, 300);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCursor::setPos(window->screen(), QPoint(200, 150));
    auto blank = [] {
        const QCursor *c = QGuiApplication::overrideCursor();
        return c && c->shape() == Qt::BlankCursor;
    };

    auto *hider = new ui::CursorHider(window.get(), 50);
    QTRY_VERIFY_WITH_TIMEOUT(hider->isHidden(), 10000);
    QVERIFY(blank());

    const QPointF at(10, 10);
    if (wake == "move") {
        QMouseEvent move(QEvent::MouseMove, at, picture->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(picture, &move);
    } else if (wake == "press") {
        QTest::mousePress(picture, Qt::LeftButton, Qt::NoModifier, at.toPoint());
        QTest::mouseRelease(picture, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    } else {
        QWheelEvent wheel(at, picture->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(picture, &wheel);
    }
    QVERIFY(!hider->isHidden());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    QTRY_VERIFY_WITH_TIMEOUT(hider->isHidden(), 10000);
    QVERIFY(blank());
    window.reset();
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

QTEST_MAIN(TestUi)
#include "tst_ui.moc"

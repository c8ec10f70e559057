// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/MainWindow.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/ChannelDialog.h"
#include "dialogs/ChannelListDialog.h"
#include "dialogs/CloseUpDialog.h"
#include "dialogs/FindCamerasDialog.h"
#include "pane/WallWindow.h"
#include "platform/registry/FileRegistryStore.h"
#include "platform/text/AppError.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/FullScreen.h"
#include "platform/ui/Look.h"
#include "tests/support/Child.h"
#include "tests/support/FakePlayer.h"
#include "tests/support/Files.h"
#include "tests/support/MemoryRegistryStore.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/OnvifCamera.h"
#include "tests/support/StoredValues.h"

#include <QAction>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QtTest>

using Places = QList<QPoint>;
using support::child;

namespace {

const QString kConfig = QStringLiteral("Software\\Quadview\\Config");

QStringList muteCalls(const FakePlayer *p)
{
    return p->calls.filter(QRegularExpression("^Mute="));
}

// Heard or not, as the player was told last ('-' never told).
QChar lastMute(const FakePlayer *p)
{
    const QStringList calls = muteCalls(p);
    if (calls.isEmpty())
        return u'-';
    return calls.constLast() == "Mute=true" ? u'1' : u'0';
}

// Chooses an entry of the pane's picture menu, as a click would.
void chooseInMenu(Pane *pane, const char *entry)
{
    pane->showPictureMenu(pane->mapToGlobal(QPoint(20, 40)));
    QMenu *menu = nullptr;
    for (QMenu *m : pane->findChildren<QMenu *>("pictureMenu")) {
        if (m->isVisible())
            menu = m;
    }
    QVERIFY(menu);
    QAction *action = menu->findChild<QAction *>(entry);
    QVERIFY2(action && action->isEnabled(), entry);
    menu->close();
    action->trigger();
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstRun();
    void controlsInThePanel();
    void dropDownsOpenBlack_data();
    void dropDownsOpenBlack();
    void channelRowsAre13High();
    void layout_data();
    void layout();
    void audioAtStartUp_data();
    void audioAtStartUp();
    void muteAndAudioClicks();
    void alignment_data();
    void alignment();
    void unknownZoom();
    void channelNoLongerListed();
    void restoresAndSavesEverything();
    void unreadableValueKeepsStartingUp();
    void closeShutsDownEveryPaneEvenWhenOneFails();
    void exitSavesWhatItCan();
    void positionOffScreen_data();
    void positionOffScreen();
    void movedAsideSettingsReported();
    void alwaysOnTop();
    void desktopThatPlacesWindowsItself();
    void playerThatCannotBeMade();
    void settingsCancelChangesNothing_data();
    void settingsCancelChangesNothing();
    void settingsOkReachesFileAndPanes();
    void settingsSaveFailureKeepsStateWhole();
    void closeUpSectionFollowsTheEditor_data();
    void closeUpSectionFollowsTheEditor();
    void cameraFoundIsSaved();
    void channelsAnotherWriterAddedStay_data();
    void channelsAnotherWriterAddedStay();
    void closeUpAddressFromThePictureMenu_data();
    void closeUpAddressFromThePictureMenu();
    void closeUpAddressSaveFailureSaysSo();
    void motionFromThePictureMenu_data();
    void motionFromThePictureMenu();
    void aboutBoxOpensAndCloses();
    void keysActOnTheClickedPane_data();
    void keysActOnTheClickedPane();
    void noControlWantsTheKeys();
    void wallLendsThePictures_data();
    void wallLendsThePictures();
    void fullScreenFromTheWall();
    void soundFollowsTheFullScreenPane_data();
    void soundFollowsTheFullScreenPane();
    void startsFullScreenWithoutAPicture();

private:
    // Clicks "Settings...", does `act` in the editor, then clicks OK or Cancel.
    void inSettings(const std::function<void(ChannelListDialog *)> &act, bool ok);
    // Chooses "Close-up address..." in the pane's picture menu; in the
    // dialog, notes what the box shows and types `typed` into it, then OK.
    void inCloseUpDialog(Pane *pane, const QString &typed, QString *shown);
    MainWindow *start(RegistryStore &store);
    // Started on m_store, shown and the active window (keys reach it).
    MainWindow *startActive();
    void set(const QString &key, const QString &name, const QString &value);
    FakePlayer *player(int n) const { return m_factory->players.at(m_factory->players.size() - 5 + n); }
    // Where the n-th pane's picture lives.
    QWidget *home(int n) const { return support::child<QWidget>(m_main->pane(n - 1), "picture"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FileRegistryStore> m_store;
    std::unique_ptr<FakePlayerFactory> m_factory;
    std::unique_ptr<MainWindow> m_main;
    QStringList m_errors;
};

void TestMainWindow::initTestCase()
{
    // The look the program sets as it starts.
    ui::applyDarkLook();
}

void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<FileRegistryStore>(m_dir->filePath("quadview/user.reg"));
    m_factory = std::make_unique<FakePlayerFactory>();
    m_errors.clear();
    ui::setErrorSink([this](const QString &m) { m_errors << m; });
    QVERIFY(support::writeFile(
        m_dir->filePath("quadview.ini"),
        "[CHANNELS]\nDoor=rtsp://door/live\nYard=http://yard/cam\nGarage=file:///media/garage.mp4\n"));
}

void TestMainWindow::cleanup()
{
    m_main.reset();
    ui::setErrorSink({});
}

MainWindow *TestMainWindow::start(RegistryStore &store)
{
    m_main = std::make_unique<MainWindow>(store, m_dir->filePath("quadview.ini"), *m_factory);
    return m_main.get();
}

MainWindow *TestMainWindow::startActive()
{
    MainWindow *w = start(*m_store);
    w->show();
    w->activateWindow();
    [&] { QVERIFY(QTest::qWaitForWindowActive(w)); }();
    return w;
}

void TestMainWindow::set(const QString &key, const QString &name, const QString &value)
{
    const QString path = "Software\\Quadview\\" + key;
    QVERIFY(m_store->createKey(path));
    QVERIFY(m_store->setString(path, name, value));
}

void TestMainWindow::firstRun()
{
    MainWindow *w = start(*m_store);
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(w->pos(), QPoint(0, 0));
    QCOMPARE(w->size(), QSize(740, 181));
    QCOMPARE(child<ui::ComboBox>(w, "zoom")->text(), QString("100%"));
    QVERIFY(!child<ui::CheckBox>(w, "align")->isChecked());
    QVERIFY(!child<ui::CheckBox>(w, "mute")->isChecked());
    QVERIFY(!child<ui::CheckBox>(w, "onTop")->isChecked());
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(w->pane(n - 1)->isHeard(), n == 1);
        QVERIFY(!w->pane(n - 1)->isOn());
        QCOMPARE(w->pane(n - 1)->channel(), QString());
        QCOMPARE(child<ui::ComboBox>(w->pane(n - 1), "channel")->count(), 3);
        // Only the first pane's player starts heard; nobody is told anything.
        QCOMPARE(player(n)->initialMute, n == 1 ? 0 : 1);
        QVERIFY(muteCalls(player(n)).isEmpty());
    }
    QCoreApplication::processEvents();
    QVERIFY(player(1)->calls.filter("open:").isEmpty());
    QCOMPARE(w->windowTitle(), QString("Quadview"));

    m_main.reset();
    QCOMPARE(support::storedText(*m_store, kConfig, "Zoom"), QString("100"));
    QCOMPARE(support::storedText(*m_store, kConfig, "Audio"), QString("1"));
    QCOMPARE(support::storedText(*m_store, kConfig, "Align"), QString("0"));
    QCOMPARE(support::storedText(*m_store, "Software\\Quadview\\Cam4", "On"), QString("0"));
}

// Every control sits in the panel, none over another; the zoom list comes
// before the grid box in the tab order; the window keeps its size and
// cannot be maximized.
void TestMainWindow::controlsInThePanel()
{
    MainWindow *w = start(*m_store);
    auto *panel = child<ui::Panel>(w, "panel");
    const QList<QWidget *> controls = {child<QWidget>(w, "mute"),     child<QWidget>(w, "onTop"),
                                       child<QWidget>(w, "align"),    child<QWidget>(w, "zoom"),
                                       child<QWidget>(w, "settings"), child<QWidget>(w, "about")};
    for (const QWidget *c : controls) {
        const QByteArray name = c->objectName().toUtf8();
        QVERIFY2(c->parentWidget() == panel, name);
        QVERIFY2(panel->rect().contains(c->geometry()), name);
        for (const QWidget *other : controls)
            QVERIFY2(other == c || !c->geometry().intersects(other->geometry()),
                     name + " / " + other->objectName().toUtf8());
    }
    QCOMPARE(child<ui::ComboBox>(w, "zoom")->nextInFocusChain(),
             static_cast<QWidget *>(child<ui::CheckBox>(w, "align")));
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(w->minimumSize(), w->maximumSize());
}

void TestMainWindow::dropDownsOpenBlack_data()
{
    QTest::addColumn<QString>("list");
    QTest::newRow("zoom") << "zoom";
    QTest::newRow("channel") << "channel";
}

// The zoom list and a pane's channel list open black with white text.
void TestMainWindow::dropDownsOpenBlack()
{
    QFETCH(QString, list);
    MainWindow *w = start(*m_store);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto *combo = list == "zoom" ? child<ui::ComboBox>(w, "zoom") : child<ui::ComboBox>(w->pane(0), "channel");
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 10000);
    QCOMPARE(view->palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(view->palette().color(QPalette::Text), QColor(Qt::white));
    // As drawn: the first row is mostly black, with white text on it.
    const QRect row = view->visualRect(combo->model()->index(0, 0));
    const QImage image = view->viewport()->grab(row).toImage();
    qint64 sum = 0;
    int lightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            sum += qGray(image.pixel(x, y));
            lightest = qMax(lightest, qGray(image.pixel(x, y)));
        }
    }
    const qint64 mean = sum / (qint64(image.width()) * image.height());
    QVERIFY2(mean < 64, qPrintable(QString::number(mean)));
    QVERIFY2(lightest > 200, qPrintable(QString::number(lightest)));
    combo->hidePopup();
    QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 10000);
}

// Each pane's channel drop-down opens with rows 13 pixels high.
void TestMainWindow::channelRowsAre13High()
{
    MainWindow *w = start(*m_store);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    for (int n = 1; n <= 4; ++n) {
        ui::ComboBox *streams = child<ui::ComboBox>(w->pane(n - 1), "channel");
        QCOMPARE(streams->count(), 3);
        streams->showPopup();
        QAbstractItemView *view = streams->view();
        QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 10000);
        for (int row = 0; row < streams->count(); ++row)
            QCOMPARE(view->visualRect(streams->model()->index(row, 0)).height(), 13);
        streams->hidePopup();
        QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 10000);
    }
    QCOMPARE(w->pane(0)->channel(), QString()); // opening chose nothing
}

void TestMainWindow::layout_data()
{
    QTest::addColumn<int>("zoomItem");
    QTest::addColumn<bool>("grid");
    QTest::addColumn<QSize>("pane");
    QTest::addColumn<Places>("places");
    QTest::addColumn<QSize>("client");
    QTest::newRow("75 row") << 0 << false << QSize(120, 153) << Places{{100, 0}, {220, 0}, {340, 0}, {460, 0}}
                            << QSize(580, 153);
    QTest::newRow("75 grid") << 0 << true << QSize(120, 153) << Places{{100, 0}, {220, 0}, {100, 153}, {220, 153}}
                             << QSize(340, 306);
    QTest::newRow("100 row") << 1 << false << QSize(160, 181) << Places{{100, 0}, {260, 0}, {420, 0}, {580, 0}}
                             << QSize(740, 181);
    QTest::newRow("100 grid") << 1 << true << QSize(160, 181) << Places{{100, 0}, {260, 0}, {100, 181}, {260, 181}}
                              << QSize(420, 362);
    QTest::newRow("150 row") << 2 << false << QSize(240, 237) << Places{{100, 0}, {340, 0}, {580, 0}, {820, 0}}
                             << QSize(1060, 237);
    QTest::newRow("150 grid") << 2 << true << QSize(240, 237) << Places{{100, 0}, {340, 0}, {100, 237}, {340, 237}}
                              << QSize(580, 474);
    QTest::newRow("200 row") << 3 << false << QSize(320, 293) << Places{{100, 0}, {420, 0}, {740, 0}, {1060, 0}}
                             << QSize(1380, 293);
    QTest::newRow("200 grid") << 3 << true << QSize(320, 293) << Places{{100, 0}, {420, 0}, {100, 293}, {420, 293}}
                              << QSize(740, 586);
}

void TestMainWindow::layout()
{
    QFETCH(int, zoomItem);
    QFETCH(bool, grid);
    QFETCH(QSize, pane);
    QFETCH(Places, places);
    QFETCH(QSize, client);
    MainWindow *w = start(*m_store);
    // As the user does it: the zoom list, then the grid box.
    child<ui::ComboBox>(w, "zoom")->setItemIndex(zoomItem);
    emit child<ui::ComboBox>(w, "zoom")->activated(zoomItem);
    child<ui::CheckBox>(w, "align")->setChecked(grid);
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(w->pane(n - 1)->size(), pane);
        QCOMPARE(w->pane(n - 1)->pos(), places.at(n - 1));
    }
    QCOMPARE(w->size(), client);
    QCOMPARE(w->clientSize(), client);
    QCOMPARE(child<ui::Panel>(w, "panel")->height(), client.height());
}

void TestMainWindow::audioAtStartUp_data()
{
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("mute");
    QTest::addColumn<QString>("muted"); // the last mute state told to panes 1 to 4; "-" for none
    QTest::newRow("audio 3") << "3"
                             << "0"
                             << "1101";
    QTest::newRow("audio 1: nothing told") << "1"
                                           << "0"
                                           << "----";
    QTest::newRow("mute on") << "2"
                             << "1"
                             << "1111";
    QTest::newRow("audio out of range: pane 1") << "7"
                                                << "0"
                                                << "----";
}

void TestMainWindow::audioAtStartUp()
{
    QFETCH(QString, audio);
    QFETCH(QString, mute);
    QFETCH(QString, muted);
    set("Config", "Audio", audio);
    set("Config", "Mute", mute);
    MainWindow *w = start(*m_store);
    QVERIFY(m_errors.isEmpty());
    for (int n = 1; n <= 4; ++n) {
        const QStringList calls = muteCalls(player(n));
        const QChar want = muted.at(n - 1);
        if (want == u'-')
            QVERIFY2(calls.isEmpty(), qPrintable(calls.join(',')));
        else
            QCOMPARE(calls.value(calls.size() - 1), want == u'1' ? QString("Mute=true") : QString("Mute=false"));
    }
    const int heard = audio.toInt() >= 1 && audio.toInt() <= 4 ? audio.toInt() : 1;
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(w->pane(n - 1)->isHeard(), n == heard);
}

void TestMainWindow::muteAndAudioClicks()
{
    MainWindow *w = start(*m_store);
    w->show();
    auto clearCalls = [&] {
        for (int n = 1; n <= 4; ++n)
            player(n)->calls.clear();
    };
    QTest::mouseClick(child<ui::CheckBox>(w, "mute"), Qt::LeftButton, {}, QPoint(6, 8));
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(muteCalls(player(n)), QStringList{"Mute=true"});
    clearCalls();
    QTest::mouseClick(child<ui::CheckBox>(w, "mute"), Qt::LeftButton, {}, QPoint(6, 8));
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(muteCalls(player(n)), QStringList{n == 1 ? "Mute=false" : "Mute=true"});

    // The checked Audio button: nothing changes.
    clearCalls();
    QTest::mouseClick(child<QRadioButton>(w->pane(0), "audio"), Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(w->pane(0)->isHeard());
    for (int n = 1; n <= 4; ++n)
        QVERIFY(muteCalls(player(n)).isEmpty());

    // Another pane's: it alone is heard.
    QTest::mouseClick(child<QRadioButton>(w->pane(3), "audio"), Qt::LeftButton, {}, QPoint(6, 8));
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(w->pane(n - 1)->isHeard(), n == 4);
        QCOMPARE(muteCalls(player(n)), QStringList{n == 4 ? "Mute=false" : "Mute=true"});
    }
    m_main.reset();
    QCOMPARE(support::storedText(*m_store, kConfig, "Audio"), QString("4"));
}

void TestMainWindow::alignment_data()
{
    QTest::addColumn<QString>("align");
    QTest::addColumn<bool>("grid");
    QTest::newRow("2") << "2" << false;
    QTest::newRow("256") << "256" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("257") << "257" << true;
}

void TestMainWindow::alignment()
{
    QFETCH(QString, align);
    QFETCH(bool, grid);
    set("Config", "Align", align);
    MainWindow *w = start(*m_store);
    QCOMPARE(child<ui::CheckBox>(w, "align")->isChecked(), grid);
    QCOMPARE(w->size(), grid ? QSize(420, 362) : QSize(740, 181));
    m_main.reset();
    QCOMPARE(support::storedText(*m_store, kConfig, "Align"), grid ? QString("1") : QString("0"));
}

void TestMainWindow::unknownZoom()
{
    set("Config", "Zoom", "120");
    MainWindow *w = start(*m_store);
    QCOMPARE(child<ui::ComboBox>(w, "zoom")->itemIndex(), -1);
    QCOMPARE(w->zoom(), 100);
    QCOMPARE(w->pane(0)->size(), QSize(160, 181));
    m_main.reset();
    QCOMPARE(support::storedText(*m_store, kConfig, "Zoom"), QString("100"));
}

void TestMainWindow::channelNoLongerListed()
{
    set("Cam2", "On", "1");
    set("Cam2", "Channel", "Basement");
    MainWindow *w = start(*m_store);
    QVERIFY(w->pane(1)->isOn());
    QCOMPARE(w->pane(1)->channel(), QString());
    QCoreApplication::processEvents();
    QCOMPARE(player(2)->calls.filter("open:"), QStringList{"open:"});
}

void TestMainWindow::restoresAndSavesEverything()
{
    set("Config", "Zoom", "150");
    set("Config", "Align", "1");
    set("Config", "Left", "40");
    set("Config", "Top", "30");
    set("Cam3", "On", "1");
    set("Cam3", "Channel", "yard");
    set("Cam1", "Channel", "GARAGE");
    MainWindow *w = start(*m_store);
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(child<ui::ComboBox>(w, "zoom")->text(), QString("150%"));
    QCOMPARE(w->size(), QSize(580, 474));
    QCOMPARE(w->pos(), QPoint(40, 30));
    QCOMPARE(w->pane(2)->channel(), QString("Yard"));
    QCOMPARE(w->pane(0)->channel(), QString("Garage"));
    QVERIFY(!w->pane(0)->isOn());
    QCoreApplication::processEvents();
    QCOMPARE(player(3)->calls.filter("open:"), QStringList{"open:http://yard/cam"});

    w->pane(2)->setOn(false);
    w->move(60, 70);
    m_main.reset();
    QCOMPARE(support::storedText(*m_store, kConfig, "Left"), QString("60"));
    QCOMPARE(support::storedText(*m_store, kConfig, "Top"), QString("70"));
    QCOMPARE(support::storedText(*m_store, "Software\\Quadview\\Cam3", "On"), QString("0"));
    QCOMPARE(support::storedText(*m_store, "Software\\Quadview\\Cam3", "Channel"), QString("Yard"));
    QCOMPARE(support::storedText(*m_store, "Software\\Quadview\\Cam1", "Channel"), QString("Garage"));
    QCOMPARE(support::storedText(*m_store, kConfig, "Zoom"), QString("150"));
}

void TestMainWindow::unreadableValueKeepsStartingUp()
{
    // Audio stored with a numeric type, everything after it readable.
    QVERIFY(m_store->createKey(kConfig));
    QVERIFY(m_store->setValue(kConfig, "Audio", reg::REG_DWORD, QByteArray("\3\0\0\0", 4)));
    set("Config", "Zoom", "200");
    set("Config", "Mute", "1");
    set("Cam4", "On", "1");
    MainWindow *w = start(*m_store);
    QCOMPARE(m_errors, QStringList{"Invalid data type for 'Audio'"});
    QVERIFY(w->pane(0)->isHeard());
    QVERIFY(child<ui::CheckBox>(w, "mute")->isChecked());
    QCOMPARE(child<ui::ComboBox>(w, "zoom")->text(), QString("200%"));
    QVERIFY(w->pane(3)->isOn());
    QCOMPARE(w->pos(), QPoint(0, 0));
    m_main.reset();
    // Saved as text from then on: the next start reads it without error.
    QCOMPARE(support::storedText(*m_store, kConfig, "Audio"), QString("1"));
    QCOMPARE(support::storedText(*m_store, kConfig, "Zoom"), QString("200"));
}

void TestMainWindow::closeShutsDownEveryPaneEvenWhenOneFails()
{
    set("Cam1", "On", "1");
    MainWindow *w = start(*m_store);
    w->show();
    QCoreApplication::processEvents();
    player(2)->failing = true;
    for (int n = 1; n <= 4; ++n)
        player(n)->calls.clear();
    QVERIFY(w->close());
    QVERIFY(!w->isVisible());
    QCOMPARE(m_errors, QStringList{"Interface not supported"});
    for (int n = 1; n <= 4; ++n) {
        if (n != 2)
            QVERIFY2(player(n)->calls.contains("cancel"), qPrintable(QString::number(n)));
    }
    // No event comes from a shut down pane: no start request is posted and
    // no restart waits.
    player(1)->raiseEnded();
    QCoreApplication::sendPostedEvents();
    QVERIFY2(player(1)->calls.filter(QRegularExpression("^(open:|status:Reconnecting)")).isEmpty(),
             qPrintable(player(1)->calls.join(',')));
    m_main.reset();
    QCOMPARE(support::storedText(*m_store, "Software\\Quadview\\Cam1", "On"), QString("1"));
}

void TestMainWindow::exitSavesWhatItCan()
{
    MemoryRegistryStore store;
    QVERIFY(store.createKey("Software\\Quadview\\Cam2"));
    store.denyKey("Software\\Quadview\\Cam2");
    MainWindow *w = start(store);
    w->pane(2)->setChannel("Door");
    m_main.reset();
    QCOMPARE(m_errors, QStringList{"Failed to create key Cam2"});
    QCOMPARE(support::storedText(store, "Software\\Quadview\\Cam3", "Channel"), QString("Door"));
    QCOMPARE(support::storedText(store, kConfig, "Zoom"), QString("100"));
    QCOMPARE(support::storedText(store, "Software\\Quadview\\Cam4", "On"), QString("0"));
}

void TestMainWindow::positionOffScreen_data()
{
    QTest::addColumn<QPoint>("storedAt");
    QTest::addColumn<bool>("kept");
    QTest::newRow("on screen") << QPoint(30, 20) << true;
    QTest::newRow("far right") << QPoint(20000, 50) << false;
    QTest::newRow("above") << QPoint(10, -5000) << false;
    QTest::newRow("left of every screen") << QPoint(-3000, 10) << false;
    QTest::newRow("below") << QPoint(10, 5000) << false;
    QTest::newRow("below right") << QPoint(20000, 20000) << false;
}

void TestMainWindow::positionOffScreen()
{
    QFETCH(QPoint, storedAt);
    QFETCH(bool, kept);
    set("Config", "Left", QString::number(storedAt.x()));
    set("Config", "Top", QString::number(storedAt.y()));
    MainWindow *w = start(*m_store);
    if (kept) {
        QCOMPARE(w->pos(), storedAt);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->pos(), storedAt);
        return;
    }
    const QScreen *screen = QGuiApplication::screenAt(w->pos());
    QVERIFY2(screen, "top-left corner on no screen");
    const QRect g = screen->availableGeometry();
    QVERIFY(g.contains(w->pos()));
    QVERIFY(w->frameGeometry().width() <= g.width() && w->frameGeometry().height() <= g.height());
    // As much of the window on it as fits: all of it, here.
    QVERIFY(g.contains(w->frameGeometry()));

    // Shown, the window has its frame (title bar and borders); that lies on
    // the screen too.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY_WITH_TIMEOUT(w->frameGeometry().size() != w->size(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(g.contains(w->frameGeometry()), 10000);
    // Each edge the stored corner was beyond is met exactly.
    if (storedAt.x() > g.right())
        QCOMPARE(w->frameGeometry().right(), g.right());
    if (storedAt.y() > g.bottom())
        QCOMPARE(w->frameGeometry().bottom(), g.bottom());
    if (storedAt.x() < g.left())
        QCOMPARE(w->frameGeometry().left(), g.left());
    if (storedAt.y() < g.top())
        QCOMPARE(w->frameGeometry().top(), g.top());
    // Moved by the user from then on, it stays where it is put.
    const QPoint aside = g.bottomRight() - QPoint(10, 10);
    w->move(aside);
    QTRY_COMPARE_WITH_TIMEOUT(w->pos(), aside, 10000);
    m_main.reset();
    QCOMPARE(support::storedText(*m_store, kConfig, "Left"), QString::number(aside.x()));
    QCOMPARE(support::storedText(*m_store, kConfig, "Top"), QString::number(aside.y()));
}

void TestMainWindow::movedAsideSettingsReported()
{
    const QString reg = m_dir->filePath("quadview/user.reg");
    m_store.reset();
    QVERIFY(QDir().mkpath(m_dir->filePath("quadview")));
    QVERIFY(support::writeFile(reg, QByteArray("\x01\x02garbage\xff", 11)));
    m_store = std::make_unique<FileRegistryStore>(reg);
    start(*m_store);
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(m_errors.first().contains(reg));
    QVERIFY(m_errors.first().contains(reg + ".corrupt-"));
    m_main.reset();
    QCOMPARE(m_errors.size(), 1);
}

void TestMainWindow::alwaysOnTop()
{
    set("Config", "AlwaysOnTop", "1");
    MainWindow *w = start(*m_store);
    QVERIFY(child<ui::CheckBox>(w, "onTop")->isChecked());
    QVERIFY(w->isOnTop()); // before it is first shown
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QRect before = w->geometry();
    QTest::mouseClick(child<ui::CheckBox>(w, "onTop"), Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(!w->isOnTop());
    QVERIFY(w->isVisible());
    QCOMPARE(w->geometry(), before);
    m_main.reset();
    QCOMPARE(support::storedText(*m_store, kConfig, "AlwaysOnTop"), QString("0"));
}

void TestMainWindow::desktopThatPlacesWindowsItself()
{
    // A Wayland compositor: "Always on top" can do nothing there, and the
    // position the window gets is the compositor's, not the user's.
    set("Config", "AlwaysOnTop", "1");
    set("Config", "Left", "300");
    set("Config", "Top", "200");
    m_main = std::make_unique<MainWindow>(*m_store, m_dir->filePath("quadview.ini"), *m_factory,
                                          MainWindow::TimerFactory(), MainWindow::Desktop{false});
    MainWindow *w = m_main.get();
    auto *onTop = child<ui::CheckBox>(w, "onTop");
    QVERIFY(!onTop->isEnabled());
    QVERIFY(!onTop->isChecked());
    QVERIFY(!w->isOnTop());
    QCOMPARE(onTop->toolTip(), QString("This desktop decides which window stays on top"));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->move(-3, -30); // where such a desktop put it
    child<ui::CheckBox>(w, "mute")->setChecked(true);
    m_main.reset();
    // Kept for the next X session; the rest saved as always.
    QCOMPARE(support::storedText(*m_store, kConfig, "AlwaysOnTop"), QString("1"));
    QCOMPARE(support::storedText(*m_store, kConfig, "Left"), QString("300"));
    QCOMPARE(support::storedText(*m_store, kConfig, "Top"), QString("200"));
    QCOMPARE(support::storedText(*m_store, kConfig, "Mute"), QString("1"));
    QVERIFY(m_errors.isEmpty());
}

void TestMainWindow::playerThatCannotBeMade()
{
    m_factory->failAt(3, "Cannot create the media player");
    try {
        start(*m_store);
        QFAIL("no error");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("Cannot create the media player"));
    }
    QVERIFY(!QFile::exists(m_dir->filePath("quadview/user.reg")));
    const QString report = ui::applicationErrorText(AppError("Cannot create the media player"), "quadview");
    QVERIFY(report.startsWith("Exception Exception in module quadview at "));
    QVERIFY(report.endsWith(".\nCannot create the media player."));
}

void TestMainWindow::inSettings(const std::function<void(ChannelListDialog *)> &act, bool ok)
{
    bool acted = false;
    QTimer::singleShot(0, this, [&] {
        auto *dlg = qobject_cast<ChannelListDialog *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        QCOMPARE(m_main->findChild<ChannelListDialog *>(), dlg);
        act(dlg);
        acted = true;
        QTest::mouseClick(dlg->findChild<ui::FlatButton *>(ok ? "ok" : "cancel"), Qt::LeftButton);
    });
    QTest::mouseClick(child<ui::FlatButton>(m_main.get(), "settings"), Qt::LeftButton);
    QVERIFY(acted);
    QVERIFY(!m_main->findChild<ChannelListDialog *>()); // freed
}

void TestMainWindow::settingsCancelChangesNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("add") << "add";
    QTest::newRow("edit") << "edit";
    QTest::newRow("remove") << "remove";
    QTest::newRow("sort") << "sort";
}

void TestMainWindow::settingsCancelChangesNothing()
{
    QFETCH(QString, action);
    MainWindow *w = start(*m_store);
    w->pane(1)->setChannel("Yard");
    const QByteArray fileBefore = support::readFile(m_dir->filePath("quadview.ini"));
    const ChannelList before = w->channels();
    inSettings(
        [&](ChannelListDialog *dlg) {
            auto answerChannel = [&] {
                QTimer::singleShot(0, this, [] {
                    auto *ch = qobject_cast<ChannelDialog *>(QApplication::activeModalWidget());
                    QVERIFY(ch);
                    ch->findChild<QLineEdit *>("name")->setText("New");
                    ch->findChild<QLineEdit *>("url")->setText("http://new");
                    QTest::mouseClick(ch->findChild<ui::FlatButton *>("ok"), Qt::LeftButton);
                });
            };
            if (action == "add") {
                answerChannel();
                QTest::mouseClick(dlg->findChild<ui::FlatButton *>("add"), Qt::LeftButton);
            } else if (action == "edit") {
                answerChannel();
                QTest::mouseClick(dlg->findChild<ui::FlatButton *>("edit"), Qt::LeftButton);
            } else if (action == "remove") {
                QTest::mouseClick(dlg->findChild<ui::FlatButton *>("remove"), Qt::LeftButton);
            } else {
                QTest::mouseClick(dlg->findChild<ui::FlatButton *>("sort"), Qt::LeftButton);
            }
            QVERIFY(!(dlg->channels() == before));
        },
        false);
    QCOMPARE(w->channels(), before);
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(w->pane(n - 1)->channels(), before);
    QCOMPARE(w->pane(1)->channel(), QString("Yard"));
    QCOMPARE(support::readFile(m_dir->filePath("quadview.ini")), fileBefore);
}

void TestMainWindow::settingsOkReachesFileAndPanes()
{
    set("Cam2", "On", "1");
    set("Cam2", "Channel", "Yard");
    set("Cam3", "Channel", "door");
    MainWindow *w = start(*m_store);
    QCoreApplication::processEvents();
    for (int n = 1; n <= 4; ++n)
        player(n)->calls.clear();
    inSettings(
        [&](ChannelListDialog *dlg) {
            dlg->findChild<ui::ListBox *>("list")->setItemIndex(1); // Yard
            QTest::mouseClick(dlg->findChild<ui::FlatButton *>("remove"), Qt::LeftButton);
            QTest::mouseClick(dlg->findChild<ui::FlatButton *>("sort"), Qt::LeftButton);
        },
        true);
    const QStringList expected{"Door=rtsp://door/live", "Garage=file:///media/garage.mp4"};
    QCOMPARE(w->channels().lines(), expected);
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(w->pane(n - 1)->channels().lines(), expected);
    // The pane whose channel went keeps playing, with nothing chosen.
    QCOMPARE(w->pane(1)->channel(), QString());
    QVERIFY(w->pane(1)->isOn());
    QCOMPARE(w->pane(2)->channel(), QString("Door"));
    QCoreApplication::processEvents();
    for (int n = 1; n <= 4; ++n)
        QVERIFY2(player(n)->calls.filter(QRegularExpression("^(open|stop|cancel)")).isEmpty(),
                 qPrintable(player(n)->calls.join(',')));
    ChannelList reloaded;
    Settings(*m_store, m_dir->filePath("quadview.ini")).loadChannels(reloaded);
    QCOMPARE(reloaded.lines(), expected);
}

void TestMainWindow::settingsSaveFailureKeepsStateWhole()
{
    MainWindow *w = start(*m_store);
    // The channel file can no longer be written: a folder stands in its place.
    const QString ini = m_dir->filePath("quadview.ini");
    QVERIFY(QFile::remove(ini));
    QVERIFY(QDir().mkdir(ini));
    inSettings(
        [&](ChannelListDialog *dlg) { QTest::mouseClick(dlg->findChild<ui::FlatButton *>("remove"), Qt::LeftButton); },
        true);
    QCOMPARE(m_errors, QStringList{"Unable to write to " + ini});
    const QStringList expected{"Yard=http://yard/cam", "Garage=file:///media/garage.mp4"};
    QCOMPARE(w->channels().lines(), expected);
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(w->pane(n - 1)->channels().lines(), expected);
    QVERIFY(QFileInfo(ini).isDir());
}

namespace {

const QByteArray kWithCloseUps =
    "[CHANNELS]\n"
    "Yard=http://yard/low\n"
    "Door=rtsp://admin:pw@door/sub\n"
    "Garage=file:///media/garage.mp4\n"
    "\n"
    "[CLOSE-UP]\n"
    "Door=rtsp://admin:pw@door/main\n"
    "Yard=http://yard/high\n"
    "\n"
    "[MOTION]\n"
    "Door=high,notify\n"
    "Garage=low\n"
    "\n"
    "[ONVIF]\n"
    "Yard=http://yard:8080/onvif/device_service\n"
    "Door=http://admin:pw@door/onvif/device_service\n"
    "\n"
    "[OTHER]\n"
    "keep=this\n";

// The camera addresses of that file.
const QStringList kOnvifs = {"Yard=http://yard:8080/onvif/device_service",
                             "Door=http://admin:pw@door/onvif/device_service"};

// The motion settings of that file.
const QStringList kMotions{"Door=high,notify", "Garage=low"};

// The file with these bodies of [CHANNELS], [CLOSE-UP], [MOTION] and [ONVIF]
// (none: no such section), [OTHER] as it was.
QByteArray fileWith(const QStringList &channels, const QStringList &closeUps, const QStringList &onvifs,
                    const QStringList &motions = kMotions)
{
    QByteArray out = "[CHANNELS]\n" + channels.join('\n').toUtf8() + "\n\n";
    if (!closeUps.isEmpty())
        out += "[CLOSE-UP]\n" + closeUps.join('\n').toUtf8() + "\n\n";
    if (!motions.isEmpty())
        out += "[MOTION]\n" + motions.join('\n').toUtf8() + "\n\n";
    if (!onvifs.isEmpty())
        out += "[ONVIF]\n" + onvifs.join('\n').toUtf8() + "\n\n";
    return out + "[OTHER]\nkeep=this\n";
}

} // namespace

void TestMainWindow::closeUpSectionFollowsTheEditor_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("file");
    const QString yard = "Yard=http://yard/low";
    const QString door = "Door=rtsp://admin:pw@door/sub";
    const QString garage = "Garage=file:///media/garage.mp4";
    const QString yardHigh = "Yard=http://yard/high";
    const QString doorMain = "Door=rtsp://admin:pw@door/main";
    const QString yardOnvif = kOnvifs.at(0);
    const QString doorOnvif = kOnvifs.at(1);
    QTest::newRow("add") << "add"
                         << fileWith({yard, door, garage, "Gate=http://gate/low"}, {yardHigh, doorMain}, kOnvifs);
    QTest::newRow("rename") << "rename"
                            << fileWith({yard, "Front=rtsp://admin:pw@door/sub", garage},
                                        {yardHigh, "Front=rtsp://admin:pw@door/main"},
                                        {yardOnvif, "Front=http://admin:pw@door/onvif/device_service"},
                                        {"Front=high,notify", "Garage=low"});
    QTest::newRow("rename, letter case only")
        << "recase"
        << fileWith({yard, "DOOR=rtsp://admin:pw@door/sub", garage}, {yardHigh, "DOOR=rtsp://admin:pw@door/main"},
                    {yardOnvif, "DOOR=http://admin:pw@door/onvif/device_service"}, {"DOOR=high,notify", "Garage=low"});
    QTest::newRow("remove") << "remove" << fileWith({yard, garage}, {yardHigh}, {yardOnvif}, {"Garage=low"});
    QTest::newRow("remove both") << "remove both" << fileWith({garage}, {}, {}, {"Garage=low"});
    QTest::newRow("remove one without") << "remove garage"
                                        << fileWith({yard, door}, {yardHigh, doorMain}, kOnvifs, {"Door=high,notify"});
    QTest::newRow("sort") << "sort" << fileWith({door, garage, yard}, {doorMain, yardHigh}, {doorOnvif, yardOnvif});
}

// What the file holds after OK in the editor: each close-up address, motion
// setting (told on the desktop or not) and camera address goes with its
// channel, written in the channel's order; a section after them stays.
void TestMainWindow::closeUpSectionFollowsTheEditor()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, file);
    const QString ini = m_dir->filePath("quadview.ini");
    QVERIFY(support::writeFile(ini, kWithCloseUps));
    MainWindow *w = start(*m_store);
    QCOMPARE(w->channels().closeUpOf("door"), QString("rtsp://admin:pw@door/main"));
    QCOMPARE(w->channels().onvifOf("door"), QString("http://admin:pw@door/onvif/device_service"));
    inSettings(
        [&](ChannelListDialog *dlg) {
            auto *rows = dlg->findChild<ui::ListBox *>("list");
            const auto button = [&](const char *name) {
                QTest::mouseClick(dlg->findChild<ui::FlatButton *>(name), Qt::LeftButton);
            };
            const auto answer = [&](const QString &name, const QString &url) {
                QTimer::singleShot(0, this, [name, url] {
                    auto *ch = qobject_cast<ChannelDialog *>(QApplication::activeModalWidget());
                    QVERIFY(ch);
                    if (!name.isEmpty())
                        ch->findChild<QLineEdit *>("name")->setText(name);
                    if (!url.isEmpty())
                        ch->findChild<QLineEdit *>("url")->setText(url);
                    QTest::mouseClick(ch->findChild<ui::FlatButton *>("ok"), Qt::LeftButton);
                });
            };
            if (action == "add") {
                answer("Gate", "http://gate/low");
                button("add");
            } else if (action == "rename" || action == "recase") {
                rows->setItemIndex(1);
                answer(action == "rename" ? "Front" : "DOOR", QString());
                button("edit");
            } else if (action == "remove") {
                rows->setItemIndex(1);
                button("remove");
            } else if (action == "remove both") {
                rows->setItemIndex(1);
                button("remove");
                rows->setItemIndex(0);
                button("remove");
            } else if (action == "remove garage") {
                rows->setItemIndex(2);
                button("remove");
            } else {
                button("sort");
            }
        },
        true);
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(support::readFile(ini), file);
    // The window and its panes hold what was saved.
    ChannelList reloaded;
    Settings(*m_store, ini).loadChannels(reloaded);
    QCOMPARE(w->channels(), reloaded);
    for (int n = 0; n < 4; ++n)
        QCOMPARE(w->pane(n)->channels(), reloaded);
}

namespace {

// Each pane's chooser, item by item.
QStringList chooserItems(const Pane *pane)
{
    const auto *chooser = child<ui::ComboBox>(pane, "channel");
    QStringList out;
    for (int i = 0; i < chooser->count(); ++i)
        out << chooser->itemText(i);
    return out;
}

} // namespace

void TestMainWindow::channelsAnotherWriterAddedStay_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("whileEditing");
    QTest::addColumn<bool>("byMenu"); // the save: a Motion entry of the picture menu, not the editor
    QTest::newRow("file replaced") << false << false << false;
    QTest::newRow("file written in place") << true << false << false;
    QTest::newRow("file replaced while the editor is open") << false << true << false;
    // Saved before the window has heard of the change.
    QTest::newRow("file replaced just before a motion level is set") << false << true << true;
}

// Another writer (a --add-camera run, another profile's window, a text
// editor) adds a camera to the channel file: the window's choosers offer
// it, no pane's stream is touched, and the window's next save, which
// renames another channel (or sets a channel's motion level), keeps it
// with its own settings.
void TestMainWindow::channelsAnotherWriterAddedStay()
{
    QFETCH(bool, inPlace);
    QFETCH(bool, whileEditing);
    QFETCH(bool, byMenu);
    const QString ini = m_dir->filePath("quadview.ini");
    set("Cam2", "On", "1");
    set("Cam2", "Channel", "Yard");
    set("Cam3", "Channel", "Door");
    MainWindow *w = start(*m_store);
    QCoreApplication::processEvents();
    for (int n = 1; n <= 4; ++n)
        player(n)->calls.clear();
    const auto addCamera = [&] {
        if (inPlace) {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::Append));
            // After the last line of [CHANNELS], as a text editor would.
            QVERIFY(file.write("Cam=rtsp://cam/sub\n\n[CLOSE-UP]\nCam=rtsp://cam/main\n\n[ONVIF]\n"
                               "Cam=http://cam/onvif/device_service\n")
                    > 0);
            return;
        }
        ChannelList file;
        settings::loadChannelFile(ini, file);
        file.addWithAddresses(Channel::typed("Cam", "rtsp://cam/sub"), "rtsp://cam/main",
                              "http://cam/onvif/device_service");
        settings::saveChannelFile(ini, file);
    };
    const QStringList withCam{"Door", "Yard", "Garage", "Cam"};
    if (!whileEditing) {
        addCamera();
        for (int n = 0; n < 4; ++n)
            QTRY_COMPARE(chooserItems(w->pane(n)), withCam);
        QCOMPARE(w->channels().closeUpOf("Cam"), QString("rtsp://cam/main"));
        // Each pane kept its channel and its stream.
        QCOMPARE(w->pane(1)->channel(), QString("Yard"));
        QVERIFY(w->pane(1)->isOn());
        QCOMPARE(w->pane(2)->channel(), QString("Door"));
        QCoreApplication::processEvents();
        for (int n = 1; n <= 4; ++n)
            QVERIFY2(player(n)->calls.filter(QRegularExpression("^(open|stop|cancel)")).isEmpty(),
                     qPrintable(player(n)->calls.join(',')));
    }
    if (byMenu) {
        addCamera();
        chooseInMenu(w->pane(1), "motionHigh");
        QVERIFY(m_errors.isEmpty());
        ChannelList reloaded;
        settings::loadChannelFile(ini, reloaded);
        QCOMPARE(reloaded.lines(), (QStringList{"Door=rtsp://door/live", "Yard=http://yard/cam",
                                                "Garage=file:///media/garage.mp4", "Cam=rtsp://cam/sub"}));
        QCOMPARE(reloaded.motionOf("Yard").level, stream::MotionLevel::High);
        QCOMPARE(reloaded.closeUpOf("Cam"), QString("rtsp://cam/main"));
        QCOMPARE(reloaded.onvifOf("Cam"), QString("http://cam/onvif/device_service"));
        QCOMPARE(w->channels(), reloaded);
        return;
    }
    inSettings(
        [&](ChannelListDialog *dlg) {
            if (whileEditing)
                addCamera();
            dlg->findChild<ui::ListBox *>("list")->setItemIndex(2); // Garage
            QTimer::singleShot(0, this, [] {
                auto *ch = qobject_cast<ChannelDialog *>(QApplication::activeModalWidget());
                QVERIFY(ch);
                ch->findChild<QLineEdit *>("name")->setText("Shed");
                QTest::mouseClick(ch->findChild<ui::FlatButton *>("ok"), Qt::LeftButton);
            });
            QTest::mouseClick(dlg->findChild<ui::FlatButton *>("edit"), Qt::LeftButton);
        },
        true);
    QVERIFY(m_errors.isEmpty());
    const QStringList expected{"Door=rtsp://door/live", "Yard=http://yard/cam", "Shed=file:///media/garage.mp4",
                               "Cam=rtsp://cam/sub"};
    ChannelList reloaded;
    settings::loadChannelFile(ini, reloaded);
    QCOMPARE(reloaded.lines(), expected);
    QCOMPARE(reloaded.closeUpOf("Cam"), QString("rtsp://cam/main"));
    QCOMPARE(reloaded.onvifOf("Cam"), QString("http://cam/onvif/device_service"));
    QCOMPARE(w->channels(), reloaded);
    for (int n = 0; n < 4; ++n)
        QCOMPARE(chooserItems(w->pane(n)), (QStringList{"Door", "Yard", "Shed", "Cam"}));
    QCOMPARE(w->pane(1)->channel(), QString("Yard"));
}

// A camera found by the search, read and added in the editor, is saved
// with its close-up and camera addresses at the editor's OK, and every pane
// offers it. The search goes to the discovery group, as the window's does:
// inside a network namespace of the test's own, which the camera joined.
void TestMainWindow::cameraFoundIsSaved()
{
    if (!support::carryOnInNetNamespace())
        return;
    const QString user = "admin";
    const QString password = "S3cret:p@ss w";
    support::OnvifCamera::Options options = support::OnvifCamera::Options::withLogin(
        user, password, "rtsp://127.0.0.1:8554/main", "rtsp://127.0.0.1:8554/sub");
    options.probeGroup = true;
    options.name = "Front door";
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    const QString ini = m_dir->filePath("quadview.ini");
    QVERIFY(support::writeFile(ini, "[CHANNELS]\nYard=http://yard/low\n"));
    MainWindow *w = start(*m_store);

    bool read = false;
    inSettings(
        [&](ChannelListDialog *dlg) {
            QTimer::singleShot(0, this, [&] {
                auto *find = qobject_cast<FindCamerasDialog *>(QApplication::activeModalWidget());
                const auto closing = qScopeGuard([&] {
                    if (find && find->isVisible())
                        find->reject();
                });
                QVERIFY(find);
                auto *cameras = child<ui::ListBox>(find, "cameras");
                QTRY_VERIFY_WITH_TIMEOUT(cameras->count() > 0, 30000);
                QTest::mouseClick(cameras->viewport(), Qt::LeftButton, {},
                                  cameras->visualItemRect(cameras->item(0)).center());
                QTest::keyClicks(child<QLineEdit>(find, "user"), user);
                QTest::keyClicks(child<QLineEdit>(find, "password"), password);
                QTest::mouseClick(child<ui::FlatButton>(find, "read"), Qt::LeftButton);
                QTRY_VERIFY_WITH_TIMEOUT(child<ui::FlatButton>(find, "ok")->isEnabled(), 30000);
                QTest::mouseClick(child<ui::FlatButton>(find, "ok"), Qt::LeftButton);
                read = true;
            });
            QTest::mouseClick(child<ui::FlatButton>(dlg, "findCameras"), Qt::LeftButton);
        },
        true);
    QVERIFY(read);
    QVERIFY(m_errors.isEmpty());

    const QByteArray file = support::readFile(ini);
    QVERIFY2(file.startsWith("[CHANNELS]\nYard=http://yard/low\nFront door=rtsp://admin:"), file.constData());
    QVERIFY2(file.contains("\n[CLOSE-UP]\nFront door=rtsp://admin:"), file.constData());
    QVERIFY2(file.contains("\n[ONVIF]\nFront door=http://admin:"), file.constData());
    QCOMPARE(support::fileMode(ini), 0600);
    ChannelList reloaded;
    Settings(*m_store, ini).loadChannels(reloaded);
    const auto login = [](const QString &address) {
        QUrl url(address, QUrl::StrictMode);
        const QStringList out{url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded)};
        url.setUserInfo(QString());
        return out + QStringList{url.toString()};
    };
    QCOMPARE(login(reloaded.urlOf("Front door")), QStringList({user, password, options.rtspSub}));
    QCOMPARE(login(reloaded.closeUpOf("Front door")), QStringList({user, password, options.rtspMain}));
    QCOMPARE(login(reloaded.onvifOf("Front door")), QStringList({user, password, camera.deviceUrl().toString()}));
    QCOMPARE(w->channels(), reloaded);
    for (int n = 0; n < 4; ++n) {
        QCOMPARE(w->pane(n)->channels(), reloaded);
        QVERIFY(child<ui::ComboBox>(w->pane(n), "channel")->findText("Front door") >= 0);
    }
}

void TestMainWindow::inCloseUpDialog(Pane *pane, const QString &typed, QString *shown)
{
    pane->showPictureMenu(pane->mapToGlobal(QPoint(10, 40)));
    auto *menu = pane->findChild<QMenu *>("pictureMenu");
    QVERIFY(menu);
    const auto closeMenu = qScopeGuard([menu] { menu->close(); });
    auto *entry = menu->findChild<QAction *>("closeUpAddress");
    QVERIFY(entry);
    QCOMPARE(entry->text(), QString("Close-up address..."));
    QVERIFY(entry->isEnabled());
    bool answered = false;
    QTimer::singleShot(0, this, [&] {
        auto *dlg = qobject_cast<CloseUpDialog *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        auto *box = dlg->findChild<QLineEdit *>("url");
        *shown = box->text();
        box->setText(typed);
        answered = true;
        QTest::mouseClick(dlg->findChild<ui::FlatButton *>("ok"), Qt::LeftButton);
    });
    entry->trigger();
    QVERIFY(answered);
    QVERIFY(!m_main->findChild<CloseUpDialog *>());
}

void TestMainWindow::closeUpAddressFromThePictureMenu_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("closeUps");
    QTest::newRow("changed, password left masked")
        << "Door"
        << "rtsp://admin:***@door/main2"
        << "rtsp://admin:***@door/main" << QStringList{"Yard=http://yard/high", "Door=rtsp://admin:pw@door/main2"};
    QTest::newRow("emptied") << "Door"
                             << ""
                             << "rtsp://admin:***@door/main" << QStringList{"Yard=http://yard/high"};
    QTest::newRow("new") << "Garage"
                         << "file:///media/garage-hd.mp4"
                         << ""
                         << QStringList{"Yard=http://yard/high", "Door=rtsp://admin:pw@door/main",
                                        "Garage=file:///media/garage-hd.mp4"};
}

// Saved at once: the file, the window's list and every pane's.
void TestMainWindow::closeUpAddressFromThePictureMenu()
{
    QFETCH(QString, channel);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QStringList, closeUps);
    const QString ini = m_dir->filePath("quadview.ini");
    QVERIFY(support::writeFile(ini, kWithCloseUps));
    MainWindow *w = start(*m_store);
    Pane *pane = w->pane(2);
    pane->setChannel(channel);
    QString seen;
    inCloseUpDialog(pane, typed, &seen);
    QCOMPARE(seen, shown);
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(support::readFile(ini),
             fileWith({"Yard=http://yard/low", "Door=rtsp://admin:pw@door/sub", "Garage=file:///media/garage.mp4"},
                      closeUps, kOnvifs));
    ChannelList reloaded;
    Settings(*m_store, ini).loadChannels(reloaded);
    QCOMPARE(w->channels(), reloaded);
    for (int n = 0; n < 4; ++n)
        QCOMPARE(w->pane(n)->channels(), reloaded);
    QCOMPARE(pane->channel(), channel);
}

void TestMainWindow::motionFromThePictureMenu_data()
{
    QTest::addColumn<QStringList>("choices"); // "channel entry", in a pane's picture menu
    QTest::addColumn<QStringList>("motions"); // in the channels' order
    QTest::newRow("a level") << QStringList{"Yard motionHigh"}
                             << QStringList{"Yard=high", "Door=high,notify", "Garage=low"};
    QTest::newRow("told") << QStringList{"Yard notifyMotion"}
                          << QStringList{"Yard=normal,notify", "Door=high,notify", "Garage=low"};
    QTest::newRow("told no more") << QStringList{"Door notifyMotion"} << QStringList{"Door=high", "Garage=low"};
    QTest::newRow("another level, still told")
        << QStringList{"Door motionLow"} << QStringList{"Door=low,notify", "Garage=low"};
    QTest::newRow("the default again: no line")
        << QStringList{"Door motionNormal", "Door notifyMotion"} << QStringList{"Garage=low"};
    QTest::newRow("no line left: no section")
        << QStringList{"Door notifyMotion", "Door motionNormal", "Garage motionNormal"} << QStringList{};
}

// A motion level, or being told of motion on the desktop, chosen in a
// pane's menu goes into the channel file with its channel at once, and
// every pane with that channel watches by it; the default again leaves no
// line.
void TestMainWindow::motionFromThePictureMenu()
{
    QFETCH(QStringList, choices);
    QFETCH(QStringList, motions);
    const QString ini = m_dir->filePath("quadview.ini");
    QVERIFY(support::writeFile(ini, kWithCloseUps));
    MainWindow *w = start(*m_store);
    for (const QString &choice : choices) {
        const QString channel = choice.section(' ', 0, 0);
        w->pane(1)->setChannel(channel);
        w->pane(3)->setChannel(channel);
        chooseInMenu(w->pane(1), qPrintable(choice.section(' ', 1)));
        QVERIFY2(!QTest::currentTestFailed(), qPrintable(choice));
    }
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(support::readFile(ini),
             fileWith({"Yard=http://yard/low", "Door=rtsp://admin:pw@door/sub", "Garage=file:///media/garage.mp4"},
                      {"Yard=http://yard/high", "Door=rtsp://admin:pw@door/main"}, kOnvifs, motions));
    ChannelList reloaded;
    Settings(*m_store, ini).loadChannels(reloaded);
    QCOMPARE(w->channels(), reloaded);
    for (int n : {1, 3})
        QCOMPARE(w->pane(n)->channels(), reloaded);
    QCOMPARE(player(2)->motionLevel, reloaded.motionOf(w->pane(1)->channel()).level);
}

// The channel file cannot be written: the error box says so, nothing is
// written, and the address typed is not lost: the program goes on with it.
void TestMainWindow::closeUpAddressSaveFailureSaysSo()
{
    const QString ini = m_dir->filePath("quadview.ini");
    QVERIFY(support::writeFile(ini, kWithCloseUps));
    MainWindow *w = start(*m_store);
    // A folder stands in its place: not even root can replace it.
    QVERIFY(QFile::remove(ini));
    QVERIFY(QDir().mkdir(ini));
    w->pane(0)->setChannel("Garage");
    QString seen;
    inCloseUpDialog(w->pane(0), "file:///media/garage-hd.mp4", &seen);
    QCOMPARE(m_errors, QStringList{"Unable to write to " + ini});
    QVERIFY(QFileInfo(ini).isDir());
    QCOMPARE(w->channels().closeUpOf("Garage"), QString("file:///media/garage-hd.mp4"));
    for (int n = 0; n < 4; ++n)
        QCOMPARE(w->pane(n)->channels().closeUpOf("Garage"), QString("file:///media/garage-hd.mp4"));
}

void TestMainWindow::aboutBoxOpensAndCloses()
{
    start(*m_store);
    QString caption;
    QTimer::singleShot(0, this, [&] {
        auto *about = qobject_cast<AboutDialog *>(QApplication::activeModalWidget());
        QVERIFY(about);
        caption = about->windowTitle();
        about->close();
    });
    QTest::mouseClick(child<ui::FlatButton>(m_main.get(), "about"), Qt::LeftButton);
    QCOMPARE(caption, QString("About Quadview"));
    QVERIFY(!m_main->findChild<AboutDialog *>());
}

// F11, Ctrl+S, Ctrl+Shift+S and Ctrl+R look at one pane up close, in the
// window as on the wall.
void TestMainWindow::keysActOnTheClickedPane_data()
{
    QTest::addColumn<QList<int>>("pictures"); // panes showing a picture
    QTest::addColumn<int>("clicked");         // 0: none clicked yet
    QTest::addColumn<int>("acted");           // 0: none
    QTest::addColumn<bool>("onWall");         // pressed on the wall
    QTest::newRow("none clicked: the first with a picture") << QList<int>{2, 3} << 0 << 2 << false;
    QTest::newRow("the clicked one") << QList<int>{2, 3} << 3 << 3 << false;
    QTest::newRow("clicked one without a picture: none") << QList<int>{2} << 4 << 0 << false;
    QTest::newRow("no picture anywhere") << QList<int>{} << 0 << 0 << false;
    QTest::newRow("wall: the clicked one") << QList<int>{2, 3} << 3 << 3 << true;
    QTest::newRow("wall: none clicked") << QList<int>{2, 3} << 0 << 2 << true;
    QTest::newRow("wall: no picture anywhere") << QList<int>{} << 0 << 0 << true;
}

void TestMainWindow::keysActOnTheClickedPane()
{
    QFETCH(QList<int>, pictures);
    QFETCH(int, clicked);
    QFETCH(int, acted);
    QFETCH(bool, onWall);
    MainWindow *w = startActive();
    for (int n : pictures)
        player(n)->pictureUp = true;
    if (clicked)
        emit player(clicked)->clicked(player(clicked));
    for (int n = 1; n <= 4; ++n)
        player(n)->calls.clear();
    // Focus on one of the window's controls, or the wall in front.
    auto *zoomBox = child<ui::ComboBox>(w, "zoom");
    zoomBox->setFocus();
    const QString zoom = zoomBox->text();
    QWidget *pressed = zoomBox;
    if (onWall) {
        w->showWall();
        pressed = w->findChild<WallWindow *>("Wall");
        QVERIFY(pressed);
        QTRY_VERIFY_WITH_TIMEOUT(pressed->isActiveWindow(), 10000);
    }

    QTest::keyClick(pressed, Qt::Key_S, Qt::ControlModifier);
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(player(n)->calls, n == acted ? QStringList{"snapshot"} : QStringList{});
    // Clips go to $HOME/Videos/Quadview.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_dir->path()));
    QTest::keyClick(pressed, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(pressed, Qt::Key_R, Qt::ControlModifier);
    qputenv("HOME", home);
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(player(n)->clipPaths.size(), n == acted ? 1 : 0);
        QCOMPARE(player(n)->isRecording(), n == acted);
        QCOMPARE(w->pane(n - 1)->isRecording(), n == acted);
    }
    // Ctrl+R again stops the recording.
    QTest::keyClick(pressed, Qt::Key_R, Qt::ControlModifier);
    for (int n = 1; n <= 4; ++n)
        QVERIFY(!w->pane(n - 1)->isRecording());

    QTest::keyClick(pressed, Qt::Key_F11);
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(w->pane(n - 1)->isFullScreenOpen(), n == acted);
    QCOMPARE(zoomBox->text(), zoom);
    // Still on the wall behind the full-screen pane, if any.
    QCOMPARE(w->isWallShown(), onWall);
    w->closeWall();
    QVERIFY(m_errors.isEmpty());
}

// The keys are the window's alone: none of its controls asks for them.
void TestMainWindow::noControlWantsTheKeys()
{
    MainWindow *w = startActive();
    QList<QKeySequence> keys;
    for (const QShortcut *s : w->findChildren<QShortcut *>())
        keys << s->key();
    QCOMPARE(keys.size(), 5);
    QVERIFY(keys.contains(QKeySequence(Qt::Key_F11)));
    QVERIFY(keys.contains(QKeySequence(Qt::Key_F10)));
    QVERIFY(keys.contains(QKeySequence(Qt::CTRL | Qt::Key_S)));
    QVERIFY(keys.contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    QVERIFY(keys.contains(QKeySequence(Qt::CTRL | Qt::Key_R)));
    int controls = 0;
    for (QWidget *control : w->findChildren<QWidget *>()) {
        if (control->focusPolicy() == Qt::NoFocus)
            continue;
        ++controls;
        for (const QKeySequence &key : keys) {
            QKeyEvent wants(QEvent::ShortcutOverride, key[0].key(), key[0].keyboardModifiers());
            wants.ignore();
            QCoreApplication::sendEvent(control, &wants);
            QVERIFY2(!wants.isAccepted(), qPrintable(control->objectName() + " wants " + key.toString()));
        }
    }
    QVERIFY(controls >= 16);
}

void TestMainWindow::wallLendsThePictures_data()
{
    QTest::addColumn<bool>("grid");
    QTest::addColumn<QString>("open");  // F10 or menu
    QTest::addColumn<QString>("leave"); // Escape, F10 or menu
    QTest::newRow("row, F10, Escape") << false << "F10"
                                      << "Escape";
    QTest::newRow("grid, F10, F10") << true << "F10"
                                    << "F10";
    QTest::newRow("grid, menu, menu") << true << "menu"
                                      << "menu";
}

// The wall shows the panes' own pictures, laid out as the Align box says;
// nothing is opened again, and everything goes back where it was.
void TestMainWindow::wallLendsThePictures()
{
    QFETCH(bool, grid);
    QFETCH(QString, open);
    QFETCH(QString, leave);
    set("Config", "Align", grid ? "1" : "0");
    set("Cam2", "On", "1");
    set("Cam2", "Channel", "Yard");
    MainWindow *w = startActive();
    QTRY_VERIFY_WITH_TIMEOUT(player(2)->calls.contains("open:http://yard/cam"), 10000);
    const QSize windowSize = w->size();
    QList<QWidget *> pictures;
    QList<QStringList> calls;
    for (int n = 1; n <= 4; ++n) {
        pictures << player(n)->picture();
        calls << player(n)->calls;
    }

    if (open == "F10")
        QTest::keyClick(w, Qt::Key_F10);
    else
        chooseInMenu(w->pane(1), "wallView");
    QVERIFY(w->isWallShown());
    auto *wall = w->findChild<WallWindow *>("Wall");
    QVERIFY(wall);
    QVERIFY(wall->isVisible());
    QCOMPARE(wall->geometry(), w->screen()->geometry());
    QTRY_VERIFY_WITH_TIMEOUT(wall->isActiveWindow(), 10000);
    const QSize screen = wall->size();
    for (int n = 1; n <= 4; ++n) {
        QWidget *cell = wall->cell(n - 1);
        QCOMPARE(player(n)->picture(), pictures[n - 1]);
        QCOMPARE(pictures[n - 1]->parentWidget(), cell);
        QCOMPARE(pictures[n - 1]->geometry(), cell->rect());
        QVERIFY(pictures[n - 1]->isVisible());
    }
    // Grid: two across, two down; row: four across. The places share the
    // screen with a thin line between them.
    const QRect first = wall->cell(0)->geometry();
    const QRect second = wall->cell(1)->geometry();
    const QRect third = wall->cell(2)->geometry();
    const QRect last = wall->cell(3)->geometry();
    QCOMPARE(first.topLeft(), QPoint(0, 0));
    QCOMPARE(last.bottomRight(), QPoint(screen.width() - 1, screen.height() - 1));
    QCOMPARE(second.left() - first.right() - 1, 2);
    QCOMPARE(second.top(), 0);
    if (grid) {
        QCOMPARE(third.left(), 0);
        QCOMPARE(third.top() - first.bottom() - 1, 2);
        QVERIFY(qAbs(first.width() - screen.width() / 2) <= 2);
    } else {
        QCOMPARE(third.top(), 0);
        QCOMPARE(third.left() - second.right() - 1, 2);
        QCOMPARE(first.height(), screen.height());
        QVERIFY(qAbs(first.width() - screen.width() / 4) <= 2);
    }
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(player(n)->calls, calls[n - 1]);
    // Each place names its channel over the picture, top left; a place with
    // none chosen has no caption.
    for (int n = 1; n <= 4; ++n) {
        auto *caption = qobject_cast<QLabel *>(wall->caption(n - 1));
        QVERIFY(caption);
        QCOMPARE(caption->parentWidget(), wall);
        QCOMPARE(caption->isVisible(), n == 2);
        if (n == 2) {
            QCOMPARE(caption->text(), QString("Yard"));
            QCOMPARE(caption->pos(), wall->cell(n - 1)->pos() + QPoint(8, 8));
            QVERIFY(wall->cell(n - 1)->geometry().contains(caption->geometry()));
            // Above the place and its picture (later siblings are drawn on top).
            QVERIFY(wall->children().indexOf(caption) > wall->children().indexOf(wall->cell(n - 1)));
        }
    }
    w->pane(0)->setChannel("Door");
    QVERIFY(wall->caption(0)->isVisible());
    QCOMPARE(qobject_cast<QLabel *>(wall->caption(0))->text(), QString("Door"));

    if (leave == "menu")
        chooseInMenu(w->pane(3), "wallView");
    else
        QTest::keyClick(wall, leave == "F10" ? Qt::Key_F10 : Qt::Key_Escape);
    QVERIFY(!w->isWallShown());
    QVERIFY(!wall->isVisible());
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(pictures[n - 1]->parentWidget(), home(n));
        QCOMPARE(pictures[n - 1]->geometry(), home(n)->rect());
        QVERIFY(pictures[n - 1]->isVisible());
        QCOMPARE(player(n)->calls, calls[n - 1]);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!w->findChild<WallWindow *>(), 10000);
    QCOMPARE(w->size(), windowSize);
    QVERIFY(m_errors.isEmpty());
    m_main.reset();
    QCOMPARE(support::storedText(*m_store, kConfig, "Align"), grid ? QString("1") : QString("0"));
}

// A double-click in the wall gives that pane the screen; leaving it comes
// back to the wall, and leaving the wall takes the full screen along.
void TestMainWindow::fullScreenFromTheWall()
{
    MainWindow *w = startActive();
    player(3)->pictureUp = true;
    QWidget *picture = player(3)->picture();
    QTest::keyClick(w, Qt::Key_F10);
    auto *wall = w->findChild<WallWindow *>("Wall");
    QVERIFY(wall);

    emit player(3)->doubleClicked(player(3));
    QVERIFY(w->pane(2)->isFullScreenOpen());
    auto *full = w->pane(2)->findChild<ui::FullScreenWindow *>();
    QVERIFY(full);
    QCOMPARE(picture->window(), static_cast<QWidget *>(full));
    QTRY_VERIFY_WITH_TIMEOUT(full->isActiveWindow(), 10000);
    QTest::keyClick(full, Qt::Key_Escape);
    QVERIFY(!w->pane(2)->isFullScreenOpen());
    QVERIFY(w->isWallShown());
    QCOMPARE(picture->parentWidget(), wall->cell(2));
    QCOMPARE(picture->geometry(), wall->cell(2)->rect());
    QVERIFY(picture->isVisible());

    emit player(3)->doubleClicked(player(3));
    QVERIFY(w->pane(2)->isFullScreenOpen());
    w->closeWall();
    QVERIFY(!w->pane(2)->isFullScreenOpen());
    QCOMPARE(picture->parentWidget(), home(3));
    QCOMPARE(picture->geometry(), home(3)->rect());
    QVERIFY(m_errors.isEmpty());
}

void TestMainWindow::soundFollowsTheFullScreenPane_data()
{
    QTest::addColumn<bool>("mute");
    QTest::addColumn<bool>("fromWall");
    QTest::addColumn<QString>("full"); // players told muted (1) or not (0), full screen
    QTest::newRow("from the window") << false << false << "1101";
    QTest::newRow("from the wall") << false << true << "1101";
    QTest::newRow("Mute checked") << true << false << "1111";
}

// The pane looked at full screen is heard; back, the Audio buttons hold as
// they were, and nothing else is stored.
void TestMainWindow::soundFollowsTheFullScreenPane()
{
    QFETCH(bool, mute);
    QFETCH(bool, fromWall);
    QFETCH(QString, full);
    set("Config", "Audio", "2");
    set("Config", "Mute", mute ? "1" : "0");
    MainWindow *w = startActive();
    const QString heard = mute ? "1111" : "1011";
    auto told = [&] {
        QString out;
        for (int n = 1; n <= 4; ++n)
            out += lastMute(player(n));
        return out;
    };
    QCOMPARE(told(), heard);
    player(3)->pictureUp = true;
    if (fromWall)
        w->showWall();

    emit player(3)->doubleClicked(player(3));
    QVERIFY(w->pane(2)->isFullScreenOpen());
    QCOMPARE(told(), full);
    QVERIFY(w->pane(1)->isHeard());

    emit player(3)->doubleClicked(player(3));
    QVERIFY(!w->pane(2)->isFullScreenOpen());
    QCOMPARE(told(), heard);
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(w->pane(n - 1)->isHeard(), n == 2);

    // Ended while full screen: what is stored is the Audio button's pane.
    emit player(3)->doubleClicked(player(3));
    QCOMPARE(told(), full);
    w->close();
    m_main.reset();
    QCOMPARE(support::storedText(*m_store, kConfig, "Audio"), QString("2"));
    QVERIFY(m_errors.isEmpty());
}

// Started so from the command line, a pane goes full screen before its
// stream shows anything, over the wall when both are asked for.
void TestMainWindow::startsFullScreenWithoutAPicture()
{
    MainWindow *w = startActive();
    QVERIFY(!player(2)->hasPicture());
    w->showWall();
    w->openPaneFullScreen(1);
    QVERIFY(w->pane(1)->isFullScreenOpen());
    auto *full = w->pane(1)->findChild<ui::FullScreenWindow *>();
    QVERIFY(full);
    QVERIFY(full->isVisible());
    QCOMPARE(full->geometry(), w->screen()->geometry());
    QTRY_VERIFY_WITH_TIMEOUT(full->isActiveWindow(), 10000);
    QTest::keyClick(full, Qt::Key_Escape);
    QVERIFY(!w->pane(1)->isFullScreenOpen());
    auto *wall = w->findChild<WallWindow *>("Wall");
    QVERIFY(wall);
    QCOMPARE(player(2)->picture()->parentWidget(), wall->cell(1));
    QVERIFY(m_errors.isEmpty());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

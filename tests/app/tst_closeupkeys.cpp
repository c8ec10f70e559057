/*
 * Checks that Ctrl+S takes a snapshot and F11 goes full screen on the right pane only, in a real
 * main window with fake players. For each run init() makes a new store and factory and start()
 * builds the window on them; the players record their calls and errors collect in m_errors. A
 * second test asks the focusable controls whether they would take these keys for themselves.
 */
#include "app/fMain.h"
#include "platform/registry/FileRegistryStore.h"
#include "platform/ui/ErrorBox.h"
#include "tests/support/FakePlayer.h"

#include <QShortcut>
#include <QtTest>

// F11 and Ctrl+S in the main window look at one pane up close.
class TestCloseUpKeys : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keysActOnTheClickedPane_data();
    void keysActOnTheClickedPane();
    void noControlWantsTheKeys();

private:
    TFrmMain *start();
    // The panes are the last four players made, n from 1 to 4: with four in the list, pane 1 is at
    // index 0.
    FakePlayer *player(int n) const { return m_factory->players.at(m_factory->players.size() - 5 + n); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FileRegistryStore> m_store;
    std::unique_ptr<FakePlayerFactory> m_factory;
    std::unique_ptr<TFrmMain> m_main;
    QStringList m_errors;
};

void TestCloseUpKeys::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<FileRegistryStore>(m_dir->filePath("quadview/user.reg"));
    m_factory = std::make_unique<FakePlayerFactory>();
    m_errors.clear();
    ui::setErrorSink([this](const QString &m) { m_errors << m; });
}

void TestCloseUpKeys::cleanup()
{
    // The window goes first, while its store, factory and error sink are still there.
    m_main.reset();
    ui::setErrorSink({});
}

TFrmMain *TestCloseUpKeys::start()
{
    m_main = std::make_unique<TFrmMain>(*m_store, m_dir->filePath("quadview.ini"), *m_factory);
    m_main->show();
    m_main->activateWindow();
    // QVERIFY returns without a value, hence the void lambda; a failure is recorded, but start()
    // still returns the window.
    [&] { QVERIFY(QTest::qWaitForWindowActive(m_main.get())); }();
    return m_main.get();
}

void TestCloseUpKeys::keysActOnTheClickedPane_data()
{
    QTest::addColumn<QList<int>>("pictures"); // panes showing a picture
    QTest::addColumn<int>("clicked");         // 0: none clicked yet
    QTest::addColumn<int>("acted");           // 0: none
    QTest::newRow("none clicked: the first with a picture") << QList<int>{2, 3} << 0 << 2;
    QTest::newRow("the clicked one") << QList<int>{2, 3} << 3 << 3;
    // Pane 2 has a picture, yet the keys must not fall back to it once pane 4 is clicked.
    QTest::newRow("clicked one without a picture: none") << QList<int>{2} << 4 << 0;
    QTest::newRow("no picture anywhere") << QList<int>{} << 0 << 0;
}

void TestCloseUpKeys::keysActOnTheClickedPane()
{
    QFETCH(QList<int>, pictures);
    QFETCH(int, clicked);
    QFETCH(int, acted);
    TFrmMain *w = start();
    for (int n : pictures)
        player(n)->pictureUp = true;
    if (clicked)
        emit player(clicked)->OnClick(player(clicked));
    // Calls made by the setup and the click are dropped, so only the keys count below.
    for (int n = 1; n <= 4; ++n)
        player(n)->calls.clear();
    // Focus on one of the window's controls.
    w->ComboZoom->setFocus();
    const QString zoom = w->ComboZoom->text();

    QTest::keyClick(w->ComboZoom, Qt::Key_S, Qt::ControlModifier);
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(player(n)->calls, n == acted ? QStringList{"snapshot"} : QStringList{});

    QTest::keyClick(w->ComboZoom, Qt::Key_F11);
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(w->FPlayers[n]->IsFullScreen(), n == acted);
    // The focused control must not have taken either key as input.
    QCOMPARE(w->ComboZoom->text(), zoom);
    QVERIFY(m_errors.isEmpty());
}

// The keys are the window's alone: none of its controls asks for them.
void TestCloseUpKeys::noControlWantsTheKeys()
{
    TFrmMain *w = start();
    QList<QKeySequence> keys;
    for (const QShortcut *s : w->findChildren<QShortcut *>())
        keys << s->key();
    QCOMPARE(keys.size(), 2);
    QVERIFY(keys.contains(QKeySequence(Qt::Key_F11)));
    QVERIFY(keys.contains(QKeySequence(Qt::CTRL | Qt::Key_S)));
    int controls = 0;
    for (QWidget *control : w->findChildren<QWidget *>()) {
        if (control->focusPolicy() == Qt::NoFocus)
            continue;
        ++controls;
        for (const QKeySequence &key : keys) {
            // Qt sends this to the focused widget before a shortcut fires; accepting it keeps the
            // key for the widget.
            QKeyEvent wants(QEvent::ShortcutOverride, key[0].key(), key[0].keyboardModifiers());
            // Events start out accepted, so an untouched one would look wanted.
            wants.ignore();
            QCoreApplication::sendEvent(control, &wants);
            QVERIFY2(!wants.isAccepted(), qPrintable(control->objectName() + " wants " + key.toString()));
        }
    }
    // Keeps the loop from passing because it found few or no controls to ask.
    QVERIFY(controls >= 16);
}

QTEST_MAIN(TestCloseUpKeys)
#include "tst_closeupkeys.moc"

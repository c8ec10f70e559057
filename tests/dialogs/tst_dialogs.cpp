// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/AboutDialog.h"
#include "dialogs/ChannelDialog.h"
#include "dialogs/ChannelListDialog.h"
#include "dialogs/CloseUpDialog.h"
#include "dialogs/FindCamerasDialog.h"
#include "platform/text/AppError.h"
#include "platform/text/Text.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/Look.h"
#include "tests/support/BoxLine.h"
#include "tests/support/OnvifCamera.h"

#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QUdpSocket>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

template <class T> T *child(const QWidget *parent, const char *name)
{
    T *c = parent->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("%s has no control %s", qPrintable(parent->objectName()), name);
    return c;
}

void click(const QWidget *dlg, const char *button)
{
    QTest::mouseClick(child<QAbstractButton>(dlg, button), Qt::LeftButton);
}

ui::ListBox *list(const QWidget *dlg)
{
    return child<ui::ListBox>(dlg, "list");
}

QStringList items(const QWidget *dlg)
{
    QStringList out;
    for (int i = 0; i < list(dlg)->count(); ++i)
        out << list(dlg)->item(i)->text();
    return out;
}

QString urlShown(const QWidget *dlg)
{
    return child<QLabel>(dlg, "url")->text();
}

void clickItem(const QWidget *dlg, int row, Qt::KeyboardModifiers mods = {})
{
    ui::ListBox *lb = list(dlg);
    QTest::mouseClick(lb->viewport(), Qt::LeftButton, mods, lb->visualItemRect(lb->item(row)).center());
}

QStringList names(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        out << Channel::fromLine(l).name;
    return out;
}

// Answers the next channel dialog that opens: notes what it showed, types
// over the boxes that are given and clicks OK or Cancel. Nothing is done
// (and `opened` stays false) when no channel dialog is open by then.
struct ChannelAnswer {
    bool ok = true;
    std::optional<QString> name;
    std::optional<QString> url;

    bool tried = false; // the answer has had its chance
    bool opened = false;
    QString shownName;
    QString shownUrl;
    QObject context; // cancels the answer when this goes away

    void arm()
    {
        QTimer::singleShot(0, &context, [this] {
            tried = true;
            auto *dlg = qobject_cast<ChannelDialog *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            opened = true;
            auto *editName = child<QLineEdit>(dlg, "name");
            auto *editUrl = child<QLineEdit>(dlg, "url");
            shownName = editName->text();
            shownUrl = editUrl->text();
            if (name) {
                editName->clear();
                QTest::keyClicks(editName, *name);
            }
            if (url) {
                editUrl->clear();
                QTest::keyClicks(editUrl, *url);
            }
            click(dlg, ok ? "ok" : "cancel");
        });
    }
};

void openSettings(ChannelListDialog &dlg, const QStringList &lines)
{
    dlg.setChannels(ChannelList::fromLines(lines));
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        qFatal("settings dialog not shown");
}

// Where the search of a camera dialog goes when no camera is to answer it:
// a socket of the test's own that reads nothing.
QUdpSocket *silentProbes()
{
    static QUdpSocket *socket = [] {
        auto *s = new QUdpSocket;
        if (!s->bind(QHostAddress::LocalHost, 0))
            qFatal("no UDP port on 127.0.0.1");
        return s;
    }();
    return socket;
}

ProbeTarget nobodyThere()
{
    return {QHostAddress::LocalHost, silentProbes()->localPort()};
}

// The test camera's login: with characters an address must carry encoded.
const QString kUser = QStringLiteral("admin");
const QString kPassword = QStringLiteral("S3cret:p@ss w");
// Its streams; never opened here.
const QString kMain = QStringLiteral("rtsp://127.0.0.1:8554/main");
const QString kSub = QStringLiteral("rtsp://127.0.0.1:8554/sub");
const QString kMainRow = QStringLiteral("MainStream \u00b7 H264 \u00b7 1280x720 \u00b7 25 fps");
const QString kSubRow = QStringLiteral("SubStream \u00b7 H264 \u00b7 320x180 \u00b7 15 fps");
constexpr int kCameraWait = 30000; // generous: two slow shared cores

support::OnvifCamera::Options cameraOptions()
{
    return support::OnvifCamera::Options::withLogin(kUser, kPassword, kMain, kSub);
}

// An address split into its login and the rest.
struct Login {
    QString user;
    QString password;
    QString rest;
    bool operator==(const Login &) const = default;
};

Login loginOf(const QString &address)
{
    QUrl url(address, QUrl::StrictMode);
    Login out{url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded), QString()};
    url.setUserInfo(QString());
    out.rest = url.toString();
    return out;
}

QString textOf(const QWidget *dlg, const char *label)
{
    return child<QLabel>(dlg, label)->text();
}

QStringList rowsOf(const QWidget *dlg, const char *name)
{
    QStringList out;
    auto *rows = child<ui::ListBox>(dlg, name);
    for (int i = 0; i < rows->count(); ++i)
        out << rows->itemText(i);
    return out;
}

void chooseRow(const QWidget *dlg, const char *name, int row)
{
    auto *rows = child<ui::ListBox>(dlg, name);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(row)).center());
}

void typeInto(const QWidget *dlg, const char *box, const QString &text)
{
    auto *edit = child<QLineEdit>(dlg, box);
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Logs in to the camera chosen and reads it: busy until its answer.
void readChosen(const QWidget *dlg, const QString &password)
{
    typeInto(dlg, "user", kUser);
    typeInto(dlg, "password", password);
    click(dlg, "read");
    QCOMPARE(textOf(dlg, "readStatus"), "Reading the camera...");
    QVERIFY(!child<QPushButton>(dlg, "read")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(dlg, "read")->isEnabled(), kCameraWait);
}

// Waits for the test camera to answer the search, chooses it and reads it.
void readFoundCamera(const QWidget *dlg, const support::OnvifCamera &camera, const QString &password)
{
    QTRY_VERIFY_WITH_TIMEOUT(!rowsOf(dlg, "cameras").isEmpty(), kCameraWait);
    QCOMPARE(rowsOf(dlg, "cameras").constFirst(),
             QStringLiteral("Quadview TestCam \u00b7 TestCam-1 \u00b7 127.0.0.1:%1").arg(camera.httpPort()));
    chooseRow(dlg, "cameras", 0);
    readChosen(dlg, password);
}

std::unique_ptr<QDialog> makeDialog(const QString &kind)
{
    if (kind == QLatin1String("find"))
        return std::make_unique<FindCamerasDialog>(nullptr, nobodyThere());
    if (kind == QLatin1String("channel"))
        return std::make_unique<ChannelDialog>();
    if (kind == QLatin1String("settings"))
        return std::make_unique<ChannelListDialog>();
    if (kind == QLatin1String("closeup"))
        return std::make_unique<CloseUpDialog>(QStringLiteral("Door"));
    return std::make_unique<AboutDialog>(nullptr, [](const QUrl &) {});
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void looks_data();
    void looks();
    void keysCloseNothing_data();
    void keysCloseNothing();
    void boxesCanBeSeen_data();
    void boxesCanBeSeen();

    void channelBoxes();
    void channelPasswordMasked_data();
    void channelPasswordMasked();
    void channelResult_data();
    void channelResult();
    void channelFocus();

    void opening_data();
    void opening();
    void userSelectionShowsItsUrl();
    void add_data();
    void add();
    void duplicateNames();
    void nameWithEquals();
    void remove_data();
    void remove();
    void sortExamples_data();
    void sortExamples();
    void sortRandomList_data();
    void sortRandomList();
    void sortAfterTheLastIsRemoved();
    void nothingSelected_data();
    void nothingSelected();
    void selectionStays_data();
    void selectionStays();
    void channelCancelChangesNothing_data();
    void channelCancelChangesNothing();
    void passwordMaskedAndKeptOnEdit();
    void settingsResult_data();
    void settingsResult();
    void settingsFocus();

    void aboutCloses_data();
    void aboutCloses();
    void aboutLook();

    void closeUpAddressMasked_data();
    void closeUpAddressMasked();

    void findCamerasReadsOne_data();
    void findCamerasReadsOne();
    void findCamerasSaysWhatFailed_data();
    void findCamerasSaysWhatFailed();
    void findCamerasListsEachOnce();
    void findCamerasCancelledWhileReading();
    void findCamerasWhenNobodyAnswers();
    void findCamerasByAddress_data();
    void findCamerasByAddress();
    void findCamerasAddsToTheEditor_data();
    void findCamerasAddsToTheEditor();

private:
    QStringList m_errors;
};

void TestDialogs::initTestCase()
{
    // The look the program sets as it starts.
    ui::applyDarkLook();
}

void TestDialogs::init()
{
    m_errors.clear();
    ui::setErrorSink([this](const QString &m) { m_errors << m; });
}

void TestDialogs::cleanup()
{
    ui::setErrorSink({});
}

void TestDialogs::looks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");
    QTest::newRow("channel") << "channel"
                             << "Channel" << QSize(286, 137);
    QTest::newRow("settings") << "settings"
                              << "Settings" << QSize(286, 195);
    QTest::newRow("about") << "about"
                           << "About Quadview" << QSize(340, 127);
    QTest::newRow("find cameras") << "find"
                                  << "Find cameras" << QSize(400, 330);
}

// Size, caption, black, white text, the 8-point face, and every control
// inside the dialog with its caption unclipped.
void TestDialogs::looks()
{
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    std::unique_ptr<QDialog> dlg = makeDialog(kind);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QCOMPARE(dlg->windowTitle(), caption);
    QCOMPARE(dlg->size(), size);
    QCOMPARE(dlg->palette().color(QPalette::Window), QColor(Qt::black));
    QCOMPARE(dlg->font().pixelSize(), ui::defaultFont().pixelSize());

    const QList<QWidget *> controls = dlg->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    QVERIFY(controls.size() >= 5);
    for (QWidget *w : controls) {
        const QByteArray what = w->objectName().toUtf8();
        QVERIFY2(!w->objectName().isEmpty(), "unnamed control");
        QVERIFY2(dlg->rect().contains(w->geometry()), what);
        QString text;
        if (auto *l = qobject_cast<QLabel *>(w); l && l->pixmap().isNull()) {
            text = l->text();
            QCOMPARE(l->palette().color(QPalette::WindowText), QColor(Qt::white));
        } else if (auto *b = qobject_cast<QPushButton *>(w)) {
            text = b->text();
            // "Find cameras..." alone is wider, for its caption.
            QCOMPARE(b->size(), b->objectName() == "findCameras" ? QSize(b->width(), 22) : QSize(57, 22));
            QVERIFY2(b->width() >= 57, what);
        } else if (auto *c = qobject_cast<QCheckBox *>(w)) {
            // The box and its whole caption.
            QVERIFY2(c->sizeHint().width() <= c->width() && c->sizeHint().height() <= c->height(), what);
            QCOMPARE(c->palette().color(QPalette::WindowText), QColor(Qt::white));
        }
        // No control over another; a bevel is only a line at its edge.
        for (QWidget *other : controls) {
            if (other != w && !qobject_cast<ui::Bevel *>(w) && !qobject_cast<ui::Bevel *>(other))
                QVERIFY2(!w->geometry().intersects(other->geometry()), what + " over " + other->objectName().toUtf8());
        }
        if (!text.isEmpty()) {
            const QRect need = w->fontMetrics().boundingRect(text);
            QVERIFY2(need.width() <= w->contentsRect().width(), what);
            QVERIFY2(w->fontMetrics().height() <= w->contentsRect().height(), what);
        }
    }
}

void TestDialogs::keysCloseNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("channel") << "channel";
    QTest::newRow("settings") << "settings";
    QTest::newRow("about") << "about";
    QTest::newRow("find cameras") << "find";
}

void TestDialogs::keysCloseNothing()
{
    QFETCH(QString, kind);
    std::unique_ptr<QDialog> dlg = makeDialog(kind);
    if (auto *s = qobject_cast<ChannelListDialog *>(dlg.get()))
        s->setChannels(ChannelList::fromLines({"Cam=u"}));
    dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get();
    for (auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(target, key);
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->result(), 0);
    dlg->close(); // the title bar's close box
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
}

void TestDialogs::boxesCanBeSeen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("box");
    QTest::newRow("channel name") << "channel"
                                  << "name";
    QTest::newRow("channel url") << "channel"
                                 << "url";
    QTest::newRow("empty channel list") << "settings"
                                        << "list";
    QTest::newRow("close-up address") << "closeup"
                                      << "url";
    for (const char *box : {"cameras", "address", "user", "password", "profiles"})
        QTest::newRow(qPrintable(QStringLiteral("find cameras: %1").arg(box))) << "find" << box;
}

// Every box of a dialog, empty, has a line round it that stands out from
// the black, focused or not, and the focus changes the line.
void TestDialogs::boxesCanBeSeen()
{
    QFETCH(QString, kind);
    QFETCH(QString, box);
    std::unique_ptr<QDialog> dlg = makeDialog(kind);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    auto *shown = child<QWidget>(dlg.get(), qPrintable(box));
    shown->setFocus();
    QTRY_VERIFY(shown->hasFocus());
    const support::BoxLine focused = support::boxLine(shown);
    shown->clearFocus();
    QTRY_VERIFY(!shown->hasFocus());
    const support::BoxLine away = support::boxLine(shown);

    QVERIFY(support::lightness(away.inside) < 32);
    for (int side = 0; side < 4; ++side) {
        const QByteArray where = QByteArray("side ") + QByteArray::number(side);
        QVERIFY2(support::lightness(away.sides[side]) - support::lightness(away.inside) >= 64, where);
        QVERIFY2(support::lightness(focused.sides[side]) - support::lightness(focused.inside) >= 64, where);
        QVERIFY2(support::colourDistance(focused.sides[side], away.sides[side]) >= 64, where);
    }
}

void TestDialogs::channelBoxes()
{
    ChannelDialog dlg;
    QCOMPARE(dlg.name(), QString());
    QCOMPARE(dlg.url(), QString());
    dlg.setName("Cam 1");
    dlg.setUrl("rtsp://admin:pw@127.0.0.5/live");
    QCOMPARE(child<QLineEdit>(&dlg, "name")->text(), "Cam 1");
    QCOMPARE(child<QLineEdit>(&dlg, "url")->text(), "rtsp://admin:***@127.0.0.5/live");
    QCOMPARE(dlg.url(), "rtsp://admin:pw@127.0.0.5/live");
    // Typing shows through the properties at once.
    QTest::keyClicks(child<QLineEdit>(&dlg, "name"), "x");
    QCOMPARE(dlg.name(), "Cam 1x");
    // No length limit.
    const QString longUrl = "http://h/" + QString(40000, u'a');
    dlg.setUrl(longUrl);
    QCOMPARE(dlg.url(), longUrl);
}

void TestDialogs::channelPasswordMasked_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");   // over the whole box; "=" leaves it as shown
    QTest::addColumn<bool>("typedShown"); // typed with "Show password" checked
    QTest::addColumn<QString>("whole");   // what the box shows checked
    QTest::addColumn<QString>("hidden");  // ... and unchecked again
    QTest::addColumn<QString>("url");
    const QString secret = "rtsp://admin:secret@127.0.0.5/live";
    const QString masked = "rtsp://admin:***@127.0.0.5/live";
    QTest::newRow("left as shown") << secret << masked << "=" << false << secret << masked << secret;
    QTest::newRow("path changed, password left masked")
        << secret << masked << "rtsp://admin:***@127.0.0.5/sub" << false << "rtsp://admin:secret@127.0.0.5/sub"
        << "rtsp://admin:***@127.0.0.5/sub"
        << "rtsp://admin:secret@127.0.0.5/sub";
    QTest::newRow("new password") << secret << masked << "rtsp://admin:new@127.0.0.5/live" << false
                                  << "rtsp://admin:new@127.0.0.5/live" << masked << "rtsp://admin:new@127.0.0.5/live";
    QTest::newRow("new password, typed shown")
        << secret << masked << "rtsp://admin:new@127.0.0.5/live" << true << "rtsp://admin:new@127.0.0.5/live" << masked
        << "rtsp://admin:new@127.0.0.5/live";
    QTest::newRow("password taken out") << secret << masked << "rtsp://admin@127.0.0.5/live" << false
                                        << "rtsp://admin@127.0.0.5/live"
                                        << "rtsp://admin@127.0.0.5/live"
                                        << "rtsp://admin@127.0.0.5/live";
    QTest::newRow("@ and : in the password")
        << "rtsp://admin:p@s:s@127.0.0.5/live" << masked << "=" << false << "rtsp://admin:p@s:s@127.0.0.5/live"
        << masked << "rtsp://admin:p@s:s@127.0.0.5/live";
    QTest::newRow("without password") << "http://127.0.0.1/a.ts"
                                      << "http://127.0.0.1/a.ts"
                                      << "=" << false << "http://127.0.0.1/a.ts"
                                      << "http://127.0.0.1/a.ts"
                                      << "http://127.0.0.1/a.ts";
    // Nothing to put back: the stars are what was typed.
    QTest::newRow("stars typed, none stored") << ""
                                              << ""
                                              << "rtsp://u:***@127.0.0.5/" << false << "rtsp://u:***@127.0.0.5/"
                                              << "rtsp://u:***@127.0.0.5/"
                                              << "rtsp://u:***@127.0.0.5/";
}

// The password masked in the box, put back in url() where it is left masked,
// and shown whole while "Show password" is checked.
void TestDialogs::channelPasswordMasked()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(bool, typedShown);
    QFETCH(QString, whole);
    QFETCH(QString, hidden);
    QFETCH(QString, url);
    ChannelDialog dlg;
    dlg.setUrl(stored);
    auto *box = child<QLineEdit>(&dlg, "url");
    auto *show = child<QCheckBox>(&dlg, "showPassword");
    const auto type = [&] {
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, typed);
    };
    QCOMPARE(box->text(), shown);
    QCOMPARE(dlg.url(), stored);
    if (typed != "=" && !typedShown) {
        type();
        QCOMPARE(dlg.url(), url);
    }
    QTest::mouseClick(show, Qt::LeftButton);
    QVERIFY(show->isChecked());
    QCOMPARE(box->text(), typedShown ? stored : whole);
    if (typedShown)
        type();
    QCOMPARE(box->text(), whole);
    QCOMPARE(dlg.url(), url);
    QTest::mouseClick(show, Qt::LeftButton);
    QVERIFY(!show->isChecked());
    QCOMPARE(box->text(), hidden);
    QCOMPARE(dlg.url(), url);
}

void TestDialogs::channelResult_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << "ok" << int(QDialog::Accepted);
    QTest::newRow("Cancel") << "cancel" << int(QDialog::Rejected);
}

void TestDialogs::channelResult()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    ChannelDialog dlg;
    QTimer::singleShot(0, &dlg, [&] { click(&dlg, qPrintable(button)); });
    QCOMPARE(dlg.exec(), result);
    QVERIFY(!dlg.isVisible());
}

void TestDialogs::channelFocus()
{
    ChannelDialog dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    auto *name = child<QLineEdit>(&dlg, "name");
    auto *url = child<QLineEdit>(&dlg, "url");
    QCOMPARE(QApplication::focusWidget(), name);
    QTest::keyClick(name, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), url);
    // Showing the password leaves the focus where the user types.
    QTest::mouseClick(child<QCheckBox>(&dlg, "showPassword"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), url);
    QTest::keyClick(url, Qt::Key_Tab); // neither the check box nor the buttons take the focus
    QCOMPARE(QApplication::focusWidget(), name);
}

void TestDialogs::opening_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("url");
    QTest::newRow("channels") << QStringList{"Cam1=rtsp://127.0.0.1/a", "Cam2=http://b/"} << QStringList{"Cam1", "Cam2"}
                              << 0 << "rtsp://127.0.0.1/a";
    QTest::newRow("line without =") << QStringList{"junk", "Cam=u"} << QStringList{"", "Cam"} << 0 << "";
    QTest::newRow("name starting with #") << QStringList{"#2 Garage=http://127.0.0.1/2", "Cam=u"}
                                          << QStringList{"#2 Garage", "Cam"} << 0 << "http://127.0.0.1/2";
    QTest::newRow("empty") << QStringList{} << QStringList{} << -1 << "http://";
}

void TestDialogs::opening()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, shown);
    QFETCH(int, selected);
    QFETCH(QString, url);
    ChannelListDialog dlg;
    openSettings(dlg, lines);
    QCOMPARE(dlg.channels(), ChannelList::fromLines(lines));
    QCOMPARE(items(&dlg), shown);
    QCOMPARE(list(&dlg)->itemIndex(), selected);
    QCOMPARE(urlShown(&dlg), url);
    QVERIFY(m_errors.isEmpty());
}

// A click on an item shows that item's URL; the rows are 13 pixels high.
void TestDialogs::userSelectionShowsItsUrl()
{
    ChannelListDialog dlg;
    openSettings(dlg, {"A=1", "B=2", "C=3"});
    QCOMPARE(list(&dlg)->visualItemRect(list(&dlg)->item(1)).height(), 13);
    clickItem(&dlg, 2);
    QCOMPARE(list(&dlg)->itemIndex(), 2);
    QCOMPARE(urlShown(&dlg), "3");
    QTest::keyClick(list(&dlg), Qt::Key_Up);
    QCOMPARE(list(&dlg)->itemIndex(), 1);
    QCOMPARE(urlShown(&dlg), "2");
}

void TestDialogs::add_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Cam2"
                           << "http://h/2"
                           << "Cam2=http://h/2"
                           << "http://h/2";
    QTest::newRow("untrimmed") << " Cam2 "
                               << " u "
                               << " Cam2 = u "
                               << " u ";
    QTest::newRow("blank") << ""
                           << ""
                           << "="
                           << "";
    QTest::newRow("name starting with #") << "#2 Garage"
                                          << "http://127.0.0.1/2"
                                          << "#2 Garage=http://127.0.0.1/2"
                                          << "http://127.0.0.1/2";
    QTest::newRow("password") << "Door"
                              << "rtsp://admin:pw@127.0.0.5/live"
                              << "Door=rtsp://admin:pw@127.0.0.5/live"
                              << "rtsp://admin:***@127.0.0.5/live";
}

// The typed channel goes last, as typed, and is selected.
void TestDialogs::add()
{
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, line);
    QFETCH(QString, shown);
    ChannelListDialog dlg;
    openSettings(dlg, {"Cam1=u1"});
    ChannelAnswer answer;
    answer.name = name;
    answer.url = url;
    answer.arm();
    click(&dlg, "add");
    QVERIFY(answer.opened);
    QCOMPARE(answer.shownName, QString());
    QCOMPARE(answer.shownUrl, QString());
    QCOMPARE(dlg.channels().lines(), QStringList({"Cam1=u1", line}));
    QCOMPARE(items(&dlg), QStringList({"Cam1", name}));
    QCOMPARE(list(&dlg)->itemIndex(), 1);
    QCOMPARE(urlShown(&dlg), shown);
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.findChildren<ChannelDialog *>().isEmpty()); // freed
    QVERIFY(m_errors.isEmpty());
}

// Names are looked up without regard to case: the first one wins.
void TestDialogs::duplicateNames()
{
    ChannelListDialog dlg;
    openSettings(dlg, {"Cam=u1"});
    ChannelAnswer add;
    add.name = "cam";
    add.url = "u2";
    add.arm();
    click(&dlg, "add");
    QVERIFY(add.opened);
    QCOMPARE(items(&dlg), QStringList({"Cam", "cam"}));
    QCOMPARE(urlShown(&dlg), "u1");
    clickItem(&dlg, 0);
    QCOMPARE(urlShown(&dlg), "u1");
    clickItem(&dlg, 1);
    QCOMPARE(urlShown(&dlg), "u1");

    ChannelAnswer edit; // OK as offered
    edit.arm();
    click(&dlg, "edit");
    QVERIFY(edit.opened);
    QCOMPARE(edit.shownName, "cam");
    QCOMPARE(edit.shownUrl, "u1");
    QCOMPARE(dlg.channels().lines(), QStringList({"Cam=u1", "cam=u1"}));
    QCOMPARE(list(&dlg)->itemIndex(), 1);
}

void TestDialogs::nameWithEquals()
{
    ChannelListDialog dlg;
    openSettings(dlg, {});
    ChannelAnswer add;
    add.name = "a=b";
    add.url = "u";
    add.arm();
    click(&dlg, "add");
    QCOMPARE(items(&dlg), QStringList{"a=b"});
    QCOMPARE(dlg.channels().lines(), QStringList{"a=b=u"});
    QCOMPARE(urlShown(&dlg), "");
    click(&dlg, "sort");
    QCOMPARE(items(&dlg), QStringList{"a"});
    QCOMPARE(list(&dlg)->itemIndex(), 0);
    QCOMPARE(urlShown(&dlg), "b=u");
}

void TestDialogs::remove_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("url");
    const QStringList abc{"A=1", "B=2", "C=3"};
    QTest::newRow("last") << abc << 2 << QStringList{"A=1", "B=2"} << 1 << "2";
    QTest::newRow("middle") << abc << 1 << QStringList{"A=1", "C=3"} << 1 << "3";
    QTest::newRow("first") << abc << 0 << QStringList{"B=2", "C=3"} << 0 << "2";
    QTest::newRow("only") << QStringList{"A=1"} << 0 << QStringList{} << -1 << "";
}

void TestDialogs::remove()
{
    QFETCH(QStringList, lines);
    QFETCH(int, row);
    QFETCH(QStringList, left);
    QFETCH(int, selected);
    QFETCH(QString, url);
    ChannelListDialog dlg;
    openSettings(dlg, lines);
    clickItem(&dlg, row);
    QCOMPARE(list(&dlg)->itemIndex(), row);
    click(&dlg, "remove");
    QCOMPARE(dlg.channels().lines(), left);
    QCOMPARE(items(&dlg), names(left));
    QCOMPARE(list(&dlg)->itemIndex(), selected);
    QCOMPARE(urlShown(&dlg), url);
    QVERIFY(m_errors.isEmpty());
}

void TestDialogs::sortExamples_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("sorted");
    QTest::addColumn<QString>("url");
    QTest::newRow("case") << QStringList{"b=1", "A=2", "a=0"} << QStringList{"a=0", "A=2", "b=1"} << "0";
    QTest::newRow("equal lines") << QStringList{"x=1", "X=1"} << QStringList{"X=1", "x=1"} << "1";
    QTest::newRow("one") << QStringList{"z=9"} << QStringList{"z=9"} << "9";
    // Nothing to select: the URL line keeps its caption.
    QTest::newRow("empty") << QStringList{} << QStringList{} << "http://";
}

void TestDialogs::sortExamples()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, sorted);
    QFETCH(QString, url);
    ChannelListDialog dlg;
    openSettings(dlg, lines);
    click(&dlg, "sort");
    QCOMPARE(dlg.channels().lines(), sorted);
    QCOMPARE(items(&dlg), names(sorted));
    QCOMPARE(list(&dlg)->itemIndex(), sorted.isEmpty() ? -1 : 0);
    QCOMPARE(urlShown(&dlg), url);
}

void TestDialogs::sortRandomList_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("two") << 2 << 7u;
    QTest::newRow("small") << 9 << 1u;
    QTest::newRow("large") << 300 << 42u;
    QTest::newRow("large, other seed") << 301 << 2024u;
}

// Any list comes out as a reordering of itself, in compareText order.
void TestDialogs::sortRandomList()
{
    QFETCH(int, size);
    QFETCH(quint32, seed);
    const QStringList stems{"cam", "Cam", "CAM", "door", "Door", "yard", "Äpfel", "apfel", "zoo", "", "a b"};
    QRandomGenerator rng(seed);
    QStringList lines;
    for (int i = 0; i < size; ++i) {
        QString line = stems.at(rng.bounded(int(stems.size())));
        if (rng.bounded(8) != 0)
            line += u'=' + QString::number(rng.bounded(5));
        lines << line;
    }
    ChannelListDialog dlg;
    openSettings(dlg, lines);
    click(&dlg, "sort");
    const QStringList out = dlg.channels().lines();

    QStringList a = ChannelList::fromLines(lines).lines(), b = out;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    QCOMPARE(b, a);
    for (int i = 1; i < out.size(); ++i)
        QVERIFY2(text::compareText(out.at(i - 1), out.at(i)) <= 0, qPrintable(out.at(i - 1) + " before " + out.at(i)));
    QCOMPARE(items(&dlg), names(out));
    QCOMPARE(list(&dlg)->itemIndex(), 0);
    QCOMPARE(urlShown(&dlg), dlg.channels().urlOf(Channel::fromLine(out.first()).name));
}

// Sort on an emptied list changes nothing shown.
void TestDialogs::sortAfterTheLastIsRemoved()
{
    ChannelListDialog dlg;
    openSettings(dlg, {"A=1"});
    click(&dlg, "remove");
    QCOMPARE(urlShown(&dlg), "");
    click(&dlg, "sort");
    QCOMPARE(list(&dlg)->count(), 0);
    QCOMPARE(list(&dlg)->itemIndex(), -1);
    QCOMPARE(urlShown(&dlg), "");
    QVERIFY(m_errors.isEmpty());
}

void TestDialogs::nothingSelected_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("button");
    QTest::newRow("edit, empty") << QStringList{} << "edit";
    QTest::newRow("remove, empty") << QStringList{} << "remove";
    QTest::newRow("edit, last removed") << QStringList{"A=1"} << "edit";
    QTest::newRow("remove, last removed") << QStringList{"A=1"} << "remove";
}

// The error is shown, nothing changes and the dialog stays open.
void TestDialogs::nothingSelected()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, button);
    ChannelListDialog dlg;
    openSettings(dlg, lines);
    if (!lines.isEmpty())
        click(&dlg, "remove");
    QCOMPARE(list(&dlg)->itemIndex(), -1);
    const QString urlBefore = urlShown(&dlg);

    ChannelAnswer answer;
    answer.arm();
    click(&dlg, qPrintable(button));
    QTRY_VERIFY_WITH_TIMEOUT(answer.tried, 10000);
    QVERIFY(!answer.opened);
    QCOMPARE(m_errors, QStringList{"List index out of bounds (-1)"});
    QVERIFY(dlg.channels().isEmpty());
    QCOMPARE(list(&dlg)->count(), 0);
    QCOMPARE(urlShown(&dlg), urlBefore);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.result(), 0);
    QVERIFY(dlg.findChildren<ChannelDialog *>().isEmpty());
}

void TestDialogs::selectionStays_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("button");
    for (const char *action : {"Ctrl+click", "Ctrl+Space"}) {
        QTest::addRow("%s, edit", action) << action << "edit";
        QTest::addRow("%s, remove", action) << action << "remove";
    }
}

// Ctrl on the selected channel leaves it selected: its URL stays shown and
// Edit and Remove work on it.
void TestDialogs::selectionStays()
{
    QFETCH(QString, action);
    QFETCH(QString, button);
    ChannelListDialog dlg;
    openSettings(dlg, {"A=1", "B=2", "C=3"});
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    clickItem(&dlg, 1);
    QCOMPARE(urlShown(&dlg), "2");
    if (action == "Ctrl+click")
        clickItem(&dlg, 1, Qt::ControlModifier);
    else
        QTest::keyClick(list(&dlg), Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(list(&dlg)->itemIndex(), 1);
    QCOMPARE(urlShown(&dlg), "2");

    ChannelAnswer answer;
    answer.url = "http://b/";
    answer.arm();
    click(&dlg, qPrintable(button));
    QVERIFY(m_errors.isEmpty());
    if (button == "edit") {
        QVERIFY(answer.opened);
        QCOMPARE(answer.shownName, "B");
        QCOMPARE(answer.shownUrl, "2");
        QCOMPARE(dlg.channels().lines(), QStringList({"A=1", "B=http://b/", "C=3"}));
        QCOMPARE(list(&dlg)->itemIndex(), 1);
        QCOMPARE(urlShown(&dlg), "http://b/");
    } else {
        QCOMPARE(dlg.channels().lines(), QStringList({"A=1", "C=3"}));
        QCOMPARE(list(&dlg)->itemIndex(), 1);
        QCOMPARE(urlShown(&dlg), "3");
    }
}

void TestDialogs::channelCancelChangesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("add") << "add";
    QTest::newRow("edit") << "edit";
}

void TestDialogs::channelCancelChangesNothing()
{
    QFETCH(QString, button);
    const QStringList lines{"A=1", "B=2"};
    ChannelListDialog dlg;
    openSettings(dlg, lines);
    clickItem(&dlg, 1);
    ChannelAnswer answer;
    answer.ok = false;
    answer.name = "New";
    answer.url = "http://new/";
    answer.arm();
    click(&dlg, qPrintable(button));
    QVERIFY(answer.opened);
    QCOMPARE(dlg.channels().lines(), lines);
    QCOMPARE(items(&dlg), names(lines));
    QCOMPARE(list(&dlg)->itemIndex(), 1);
    QCOMPARE(urlShown(&dlg), "2");
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.findChildren<ChannelDialog *>().isEmpty());
}

// Masked in the list and in the channel dialog; OK with the mask left in
// place keeps the password.
void TestDialogs::passwordMaskedAndKeptOnEdit()
{
    const QString secret = "rtsp://admin:secret@127.0.0.5/live";
    ChannelListDialog dlg;
    openSettings(dlg, {"Cam=http://a/", "Door=" + secret});
    clickItem(&dlg, 1);
    QCOMPARE(urlShown(&dlg), "rtsp://admin:***@127.0.0.5/live");

    ChannelAnswer edit;
    edit.name = "Gate";
    edit.arm();
    click(&dlg, "edit");
    QVERIFY(edit.opened);
    QCOMPARE(edit.shownName, "Door");
    QCOMPARE(edit.shownUrl, "rtsp://admin:***@127.0.0.5/live");
    QCOMPARE(dlg.channels().lines(), QStringList({"Cam=http://a/", "Gate=" + secret}));
    QCOMPARE(items(&dlg), QStringList({"Cam", "Gate"}));
    QCOMPARE(list(&dlg)->itemIndex(), 1);
    QCOMPARE(urlShown(&dlg), "rtsp://admin:***@127.0.0.5/live");
}

void TestDialogs::settingsResult_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << "ok" << int(QDialog::Accepted);
    QTest::newRow("Cancel") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("close box") << "" << int(QDialog::Rejected);
}

void TestDialogs::settingsResult()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    ChannelListDialog dlg;
    dlg.setChannels(ChannelList::fromLines({"A=1"}));
    QTimer::singleShot(0, &dlg, [&] {
        if (button.isEmpty())
            dlg.close();
        else
            click(&dlg, qPrintable(button));
    });
    QCOMPARE(dlg.exec(), result);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.channels().lines(), QStringList{"A=1"});
}

void TestDialogs::settingsFocus()
{
    ChannelListDialog dlg;
    openSettings(dlg, {"A=1", "B=2"});
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCOMPARE(QApplication::focusWidget(), list(&dlg));
    for (QWidget *w : dlg.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w != list(&dlg))
            QVERIFY2(w->focusPolicy() == Qt::NoFocus, qPrintable(w->objectName()));
    }
    QTest::keyClick(list(&dlg), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list(&dlg));
}

void TestDialogs::aboutCloses_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("openerFails");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("errors");
    const QString mail = QStringLiteral("mailto:") + QUADVIEW_EMAIL;
    const QString home = QStringLiteral(QUADVIEW_HOMEPAGE);
    QTest::newRow("e-mail") << "eMail" << false << QStringList{mail} << int(QDialog::Accepted) << QStringList{};
    QTest::newRow("home") << "home" << false << QStringList{home} << int(QDialog::Accepted) << QStringList{};
    QTest::newRow("e-mail, opener fails")
        << "eMail" << true << QStringList{mail} << int(QDialog::Accepted) << QStringList{"no mail program"};
    QTest::newRow("OK") << "ok" << false << QStringList{} << int(QDialog::Accepted) << QStringList{};
    QTest::newRow("close box") << "" << false << QStringList{} << int(QDialog::Rejected) << QStringList{};
}

void TestDialogs::aboutCloses()
{
    QFETCH(QString, control);
    QFETCH(bool, openerFails);
    QFETCH(QStringList, opened);
    QFETCH(int, result);
    QFETCH(QStringList, errors);
    QStringList seen;
    AboutDialog dlg(nullptr, [&](const QUrl &url) {
        seen << url.toString();
        if (openerFails)
            throw AppError("no mail program");
    });
    QTimer::singleShot(0, &dlg, [&] {
        if (control.isEmpty())
            dlg.close();
        else
            QTest::mouseClick(child<QWidget>(&dlg, qPrintable(control)), Qt::LeftButton);
    });
    QCOMPARE(dlg.exec(), result);
    QCOMPARE(seen, opened);
    QCOMPARE(m_errors, errors);
    QVERIFY(!dlg.isVisible());
}

void TestDialogs::aboutLook()
{
    AboutDialog dlg(nullptr, [](const QUrl &) {});
    auto *image = child<QLabel>(&dlg, "logo");
    const QImage logo = image->pixmap().toImage();
    QCOMPARE(logo.size(), QSize(130, 75));
    QCOMPARE(image->geometry(), QRect(8, 8, 130, 75));
    QSet<QRgb> colours;
    for (int y = 0; y < logo.height(); y += 3)
        for (int x = 0; x < logo.width(); x += 3)
            colours.insert(logo.pixel(x, y));
    QVERIFY(colours.size() > 20); // a picture, not a blank

    QCOMPARE(child<QLabel>(&dlg, "title")->text(), "Quadview");
    QCOMPARE(child<QLabel>(&dlg, "title")->font().pixelSize(), 24);
    QCOMPARE(child<QLabel>(&dlg, "version")->text(), "Version 1.0");
    QCOMPARE(child<QLabel>(&dlg, "gap")->text(), "");
    QCOMPARE(child<QLabel>(&dlg, "eMail")->text(), QStringLiteral("email: ") + QUADVIEW_EMAIL);
    QCOMPARE(child<QLabel>(&dlg, "home")->text(), QStringLiteral("home: ") + QUADVIEW_HOMEPAGE);
    for (const char *link : {"eMail", "home"}) {
        QVERIFY(child<QLabel>(&dlg, link)->font().underline());
        QCOMPARE(child<QLabel>(&dlg, link)->cursor().shape(), Qt::PointingHandCursor);
    }
    QCOMPARE(child<QWidget>(&dlg, "bevel")->geometry(), QRect(144, 8, 50, 79));
    for (QWidget *w : dlg.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        QVERIFY2(w->focusPolicy() == Qt::NoFocus, qPrintable(w->objectName()));
}

void TestDialogs::closeUpAddressMasked_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed"); // what the box holds at OK; "=" leaves it as shown
    QTest::addColumn<QString>("address");
    const QString secret = "rtsp://admin:secret@127.0.0.5/main";
    const QString masked = "rtsp://admin:***@127.0.0.5/main";
    QTest::newRow("left as shown") << secret << masked << "=" << secret;
    QTest::newRow("path changed, password left masked") << secret << masked << "rtsp://admin:***@127.0.0.5/main2"
                                                        << "rtsp://admin:secret@127.0.0.5/main2";
    QTest::newRow("new password") << secret << masked << "rtsp://admin:new@127.0.0.5/main"
                                  << "rtsp://admin:new@127.0.0.5/main";
    QTest::newRow("password taken out") << secret << masked << "rtsp://admin@127.0.0.5/main"
                                        << "rtsp://admin@127.0.0.5/main";
    QTest::newRow("emptied: no close-up") << secret << masked << ""
                                          << "";
    QTest::newRow("blanks only") << secret << masked << "  "
                                 << "";
    QTest::newRow("none yet") << ""
                              << ""
                              << " http://127.0.0.1/hd.ts "
                              << "http://127.0.0.1/hd.ts";
    QTest::newRow("without password") << "http://127.0.0.1/hd.ts"
                                      << "http://127.0.0.1/hd.ts"
                                      << "="
                                      << "http://127.0.0.1/hd.ts";
    // Nothing to put back: the stars are what was typed.
    QTest::newRow("stars typed, none stored") << ""
                                              << ""
                                              << "rtsp://u:***@127.0.0.5/"
                                              << "rtsp://u:***@127.0.0.5/";
}

void TestDialogs::closeUpAddressMasked()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, address);
    CloseUpDialog dlg("Door");
    dlg.setAddress(stored);
    auto *box = child<QLineEdit>(&dlg, "url");
    QCOMPARE(box->text(), shown);
    QVERIFY(child<QLabel>(&dlg, "urlLabel")->text().contains("Door"));
    QTimer::singleShot(0, &dlg, [&] {
        if (typed != "=") {
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Delete);
            QTest::keyClicks(box, typed);
        }
        click(&dlg, "ok");
    });
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    QCOMPARE(dlg.address(), address);
}

void TestDialogs::findCamerasReadsOne_data()
{
    QTest::addColumn<bool>("media1Only");
    QTest::addColumn<bool>("digest");
    QTest::addColumn<int>("clockOffset"); // seconds the camera's clock is off
    QTest::addColumn<bool>("oneProfile");
    QTest::addColumn<QString>("media"); // the service the profiles came from
    QTest::addColumn<QStringList>("profiles");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("closeUp");
    const QStringList both{kMainRow, kSubRow};
    const QString media2 = "/onvif/media2_service";
    QTest::newRow("Media2") << false << false << 0 << false << media2 << both << kSub << kMain;
    QTest::newRow("Media1 only") << true << false << 0 << false << "/onvif/media_service" << both << kSub << kMain;
    QTest::newRow("HTTP Digest") << false << true << 0 << false << media2 << both << kSub << kMain;
    QTest::newRow("clock three hours ahead") << false << false << 3 * 3600 << false << media2 << both << kSub << kMain;
    QTest::newRow("one profile: no close-up")
        << false << false << 0 << true << media2 << QStringList{kMainRow} << kMain << "";
}

// The search lists the camera once, as it answers; chosen and logged in
// to, it is read while the dialog goes on, and its profiles shown; OK gives
// the channel: the smallest profile's stream for the grid, the largest's
// for the close-up, the login in each address and in the camera's.
void TestDialogs::findCamerasReadsOne()
{
    QFETCH(bool, media1Only);
    QFETCH(bool, digest);
    QFETCH(int, clockOffset);
    QFETCH(bool, oneProfile);
    QFETCH(QString, media);
    QFETCH(QStringList, profiles);
    QFETCH(QString, grid);
    QFETCH(QString, closeUp);
    support::OnvifCamera::Options options = cameraOptions();
    options.media1Only = media1Only;
    options.digest = digest;
    options.clockOffsetSeconds = clockOffset;
    options.oneProfile = oneProfile;
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));

    FindCamerasDialog dlg(nullptr, ProbeTarget{QHostAddress::LocalHost, camera.probePort()},
                          ChannelList::fromLines({"Door=rtsp://door/sub"}));
    QCOMPARE(textOf(&dlg, "searchStatus"), "Searching...");
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(!child<QPushButton>(&dlg, "ok")->isEnabled());
    QCOMPARE(child<QLineEdit>(&dlg, "password")->echoMode(), QLineEdit::Password);
    readFoundCamera(&dlg, camera, kPassword);
    QCOMPARE(rowsOf(&dlg, "profiles"), profiles);
    QCOMPARE(textOf(&dlg, "readStatus"), QString());
    QCOMPARE(camera.calls("GetProfiles").constLast().service, media);
    // Named as it answered the search.
    QCOMPARE(child<QLineEdit>(&dlg, "name")->text(), "Quadview TestCam");

    typeInto(&dlg, "name", "Gate");
    click(&dlg, "ok");
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    const onvif::CameraChannel channel = dlg.channel();
    QCOMPARE(channel.name, "Gate");
    QCOMPARE(loginOf(channel.grid), (Login{kUser, kPassword, grid}));
    if (closeUp.isEmpty())
        QCOMPARE(channel.closeUp, QString());
    else
        QCOMPARE(loginOf(channel.closeUp), (Login{kUser, kPassword, closeUp}));
    QCOMPARE(loginOf(channel.device), (Login{kUser, kPassword, camera.deviceUrl().toString()}));
    QVERIFY(m_errors.isEmpty());
}

void TestDialogs::findCamerasSaysWhatFailed_data()
{
    QTest::addColumn<bool>("digest");
    QTest::addColumn<bool>("listening"); // false: nothing at the camera's address
    QTest::addColumn<bool>("notOnvif");  // every request answered with a web page
    QTest::addColumn<QString>("fault");  // GetProfiles answered with this fault
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("recovers"); // read with the right password, it works
    QTest::newRow("wrong password") << false << true << false << ""
                                    << "wrong"
                                    << "Wrong password" << true;
    QTest::newRow("wrong password, HTTP Digest") << true << true << false << ""
                                                 << "wrong"
                                                 << "Wrong password" << true;
    QTest::newRow("nothing at the address") << false << false << false << "" << kPassword << "No answer" << false;
    QTest::newRow("not an ONVIF camera") << false << true << true << "" << kPassword << "Not an ONVIF camera" << false;
    // As said, markup and all.
    QTest::newRow("the camera's own words")
        << false << true << false << "<b>Encoder</b> busy" << kPassword << "<b>Encoder</b> busy" << false;
}

// A camera that cannot be read says why in words, gives no channel, and can
// be read again.
void TestDialogs::findCamerasSaysWhatFailed()
{
    QFETCH(bool, digest);
    QFETCH(bool, listening);
    QFETCH(bool, notOnvif);
    QFETCH(QString, fault);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    QFETCH(bool, recovers);
    support::OnvifCamera::Options options = cameraOptions();
    options.digest = digest;
    options.notOnvif = notOnvif;
    if (!fault.isEmpty())
        options.faults.insert("GetProfiles", fault);
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    QString address = QStringLiteral("127.0.0.1:%1").arg(camera.httpPort());
    if (!listening)
        camera.stop(); // its port is free now: nobody answers there

    FindCamerasDialog dlg(nullptr, nobodyThere(), ChannelList());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    typeInto(&dlg, "address", address);
    click(&dlg, "useAddress");
    QCOMPARE(rowsOf(&dlg, "cameras"), QStringList{address});
    readChosen(&dlg, password);
    QCOMPARE(textOf(&dlg, "readStatus"), reason);
    // Shown as said: no markup of a camera's is obeyed.
    auto *status = child<QLabel>(&dlg, "readStatus");
    QVERIFY(status->sizeHint().width() >= status->fontMetrics().horizontalAdvance(reason));
    QVERIFY(rowsOf(&dlg, "profiles").isEmpty());
    QVERIFY(!child<QPushButton>(&dlg, "ok")->isEnabled());
    click(&dlg, "ok");
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.result(), 0);
    if (recovers) {
        readChosen(&dlg, kPassword);
        QCOMPARE(rowsOf(&dlg, "profiles"), QStringList({kMainRow, kSubRow}));
        QVERIFY(child<QPushButton>(&dlg, "ok")->isEnabled());
    }
    QVERIFY(m_errors.isEmpty());
}

// The search asks more than once; a camera that answers each time is
// listed once, and the end of the search says what to do next.
void TestDialogs::findCamerasListsEachOnce()
{
    support::OnvifCamera camera(cameraOptions());
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    FindCamerasDialog dlg(nullptr, ProbeTarget{QHostAddress::LocalHost, camera.probePort()}, ChannelList());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTRY_COMPARE_WITH_TIMEOUT(textOf(&dlg, "searchStatus"), "Choose a camera, then log in and read it.", kCameraWait);
    QCOMPARE(
        rowsOf(&dlg, "cameras"),
        QStringList{QStringLiteral("Quadview TestCam \u00b7 TestCam-1 \u00b7 127.0.0.1:%1").arg(camera.httpPort())});
    // It answered every probe.
    QVERIFY2(camera.calls("Probe").size() >= 2, qPrintable(camera.operations().join(' ')));
}

// Cancel while the camera is still being read (it never answers): the
// dialog closes at once, the call under way given up with it, and nothing
// is added.
void TestDialogs::findCamerasCancelledWhileReading()
{
    support::OnvifCamera::Options options = cameraOptions();
    options.stall = QStringList{"GetProfiles"};
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    ChannelListDialog editor;
    editor.setProbeTarget(nobodyThere());
    openSettings(editor, {"Door=rtsp://door/sub"});
    bool cancelled = false;
    QTimer::singleShot(0, &editor, [&] {
        auto *find = qobject_cast<FindCamerasDialog *>(QApplication::activeModalWidget());
        const auto closing = qScopeGuard([&] {
            if (find && find->isVisible())
                find->reject();
        });
        QVERIFY(find);
        typeInto(find, "address", QStringLiteral("127.0.0.1:%1").arg(camera.httpPort()));
        click(find, "useAddress");
        typeInto(find, "user", kUser);
        typeInto(find, "password", kPassword);
        click(find, "read");
        QTRY_VERIFY_WITH_TIMEOUT(!camera.calls("GetProfiles").isEmpty(), kCameraWait);
        QCOMPARE(textOf(find, "readStatus"), "Reading the camera...");
        click(find, "cancel");
        cancelled = true;
    });
    click(&editor, "findCameras");
    QVERIFY(cancelled);
    QVERIFY(editor.findChildren<FindCamerasDialog *>().isEmpty());
    QCOMPARE(editor.channels().lines(), QStringList{"Door=rtsp://door/sub"});
    QVERIFY(m_errors.isEmpty());
}

// Nobody answers: the dialog says so and points to the address box, where
// the focus goes.
void TestDialogs::findCamerasWhenNobodyAnswers()
{
    FindCamerasDialog dlg(nullptr, nobodyThere(), ChannelList());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCOMPARE(textOf(&dlg, "searchStatus"), "Searching...");
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(&dlg, "cameras"));
    QTRY_COMPARE_WITH_TIMEOUT(textOf(&dlg, "searchStatus"), "No camera answered. Type its address below.", kCameraWait);
    QVERIFY(rowsOf(&dlg, "cameras").isEmpty());
    // And the focus goes there.
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(&dlg, "address"));
    QVERIFY(!child<QPushButton>(&dlg, "read")->isEnabled());
}

void TestDialogs::findCamerasByAddress_data()
{
    QTest::addColumn<QString>("typed"); // %1: the camera's port, %2 its login
    QTest::addColumn<QString>("row");   // empty: none made
    QTest::addColumn<bool>("loginTaken");
    QTest::addColumn<QString>("said");
    QTest::newRow("host:port") << "127.0.0.1:%1"
                               << "127.0.0.1:%1" << false << "";
    QTest::newRow("device address") << " http://127.0.0.1:%1/onvif/device_service "
                                    << "127.0.0.1:%1" << false << "";
    QTest::newRow("device address with the login") << "http://%2@127.0.0.1:%1/onvif/device_service"
                                                   << "127.0.0.1:%1" << true << "";
    QTest::newRow("no address") << "127.0.0.1 %1"
                                << "" << false << "Type a host, host:port or the camera's device address.";
}

// A camera that ignores the search is reached by its address; a login
// typed in it goes to the login boxes, and the box shows it masked.
void TestDialogs::findCamerasByAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, row);
    QFETCH(bool, loginTaken);
    QFETCH(QString, said);
    support::OnvifCamera camera(cameraOptions());
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    const QString login = QUrl::toPercentEncoding(kUser) + ':' + QUrl::toPercentEncoding(kPassword);
    typed.replace("%1", QString::number(camera.httpPort())).replace("%2", login);

    FindCamerasDialog dlg(nullptr, nobodyThere(), ChannelList());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    typeInto(&dlg, "address", typed);
    click(&dlg, "useAddress");
    QCOMPARE(textOf(&dlg, "readStatus"), said);
    if (row.isEmpty()) {
        QVERIFY(rowsOf(&dlg, "cameras").isEmpty());
        return;
    }
    QCOMPARE(rowsOf(&dlg, "cameras"), QStringList{row.arg(camera.httpPort())});
    if (loginTaken) {
        QCOMPARE(child<QLineEdit>(&dlg, "user")->text(), kUser);
        QCOMPARE(child<QLineEdit>(&dlg, "password")->text(), kPassword);
        QVERIFY(!child<QLineEdit>(&dlg, "address")->text().contains(QUrl::toPercentEncoding(kPassword)));
    }
    // The same address again is the same camera, its password as it was.
    click(&dlg, "useAddress");
    QCOMPARE(rowsOf(&dlg, "cameras").size(), 1);
    QCOMPARE(child<QLineEdit>(&dlg, "password")->text(), loginTaken ? kPassword : QString());
    readChosen(&dlg, kPassword);
    QCOMPARE(rowsOf(&dlg, "profiles"), QStringList({kMainRow, kSubRow}));
    // Without a name from the search, named after its maker and model.
    QCOMPARE(child<QLineEdit>(&dlg, "name")->text(), "Quadview Test TestCam 1");
    click(&dlg, "ok");
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(loginOf(dlg.channel().device), (Login{kUser, kPassword, camera.deviceUrl().toString()}));
}

void TestDialogs::findCamerasAddsToTheEditor_data()
{
    QTest::addColumn<QString>("cameraName");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("added"); // the new channel's name; empty: none
    QTest::newRow("added") << "Quadview TestCam" << true << "Quadview TestCam";
    QTest::newRow("its name taken") << "DOOR" << true << "DOOR 2";
    QTest::newRow("cancelled") << "Quadview TestCam" << false << "";
}

// "Find cameras..." adds the camera read as the editor's last channel, with
// its close-up address and the camera's address, selected; the editor's OK
// then saves it as any channel typed.
void TestDialogs::findCamerasAddsToTheEditor()
{
    QFETCH(QString, cameraName);
    QFETCH(bool, ok);
    QFETCH(QString, added);
    support::OnvifCamera::Options options = cameraOptions();
    options.name = cameraName;
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));

    const QString door = "Door=rtsp://door/sub";
    ChannelListDialog dlg;
    dlg.setProbeTarget({QHostAddress::LocalHost, camera.probePort()});
    openSettings(dlg, {door});
    bool answered = false;
    QTimer::singleShot(0, &dlg, [&] {
        auto *find = qobject_cast<FindCamerasDialog *>(QApplication::activeModalWidget());
        // Whatever fails here, the dialog does not stay open.
        const auto closing = qScopeGuard([&] {
            if (find && find->isVisible())
                find->reject();
        });
        QVERIFY(find);
        QTRY_VERIFY_WITH_TIMEOUT(!rowsOf(find, "cameras").isEmpty(), kCameraWait);
        chooseRow(find, "cameras", 0);
        readChosen(find, kPassword);
        QCOMPARE(rowsOf(find, "profiles").size(), 2);
        click(find, ok ? "ok" : "cancel");
        answered = true;
    });
    click(&dlg, "findCameras");
    QVERIFY(answered);
    QVERIFY(dlg.findChildren<FindCamerasDialog *>().isEmpty()); // freed
    if (added.isEmpty()) {
        QCOMPARE(dlg.channels().lines(), QStringList{door});
        QCOMPARE(items(&dlg), QStringList{"Door"});
        return;
    }
    const ChannelList &channels = dlg.channels();
    QCOMPARE(items(&dlg), QStringList({"Door", added}));
    QCOMPARE(list(&dlg)->itemIndex(), 1);
    QCOMPARE(channels.count(), 2);
    QCOMPARE(channels.at(0).line(), door);
    QCOMPARE(channels.at(1).name, added);
    QCOMPARE(loginOf(channels.urlOf(added)), (Login{kUser, kPassword, kSub}));
    QCOMPARE(loginOf(channels.closeUpOf(added)), (Login{kUser, kPassword, kMain}));
    QCOMPARE(loginOf(channels.onvifOf(added)), (Login{kUser, kPassword, camera.deviceUrl().toString()}));
    QCOMPARE(channels.closeUpOf("Door"), QString());
    // Shown masked, as a typed one.
    QCOMPARE(urlShown(&dlg), text::maskPassword(channels.urlOf(added)));
    QVERIFY(!urlShown(&dlg).contains("S3cret"));
    QVERIFY(m_errors.isEmpty());
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"

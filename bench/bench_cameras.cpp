// SPDX-License-Identifier: GPL-2.0-or-later
// Adding an ONVIF camera on the real window and player, in process, on the
// test camera (tests/support/onvif_camera.py) and GStreamer's RTSP server.
// Run inside a network namespace of its own (bench/cameras.sh), where the
// test camera joins the discovery group, so the search is the real one.
//
//   bench_cameras RUNS [unicast]
//     each run, on one main window: "Settings...", then "Find cameras...",
//     timed to the camera listed (the search's real multicast, or with
//     "unicast" the test camera's own probe port); the camera read, then the
//     find dialog's OK timed to the new channel's first frame painted on
//     pane 1 (the editor's OK and the channel chosen in pane 1 done at once,
//     as clicks, pane 1 switched off between runs); one uncounted run first.
#include "app/MainWindow.h"
#include "bench/BenchSupport.h"
#include "dialogs/ChannelListDialog.h"
#include "dialogs/FindCamerasDialog.h"
#include "pane/MpvPlayer.h"
#include "pane/Pane.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Look.h"
#include "tests/support/MemoryRegistryStore.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/OnvifCamera.h"
#include "tests/support/RtspServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using bench::median;
using bench::waitUntil;

const QString kUser = QStringLiteral("admin");
const QString kPassword = QStringLiteral("bench-only");

template <class T> T *child(const QObject *parent, const char *name)
{
    T *c = parent->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no %s", name);
    return c;
}

void click(const QObject *parent, const char *button)
{
    child<QPushButton>(parent, button)->click();
}

// The first paint of a frame rendered since it was made.
class FirstFrame final : public QObject {
public:
    explicit FirstFrame(Pane *pane) : m_pane(pane)
    {
        if (auto *mpv = dynamic_cast<MpvPlayer *>(pane->player()))
            m_base = mpv->framesRendered();
        pane->player()->picture()->installEventFilter(this);
    }
    qint64 paintedAt = -1; // on the clock given

    const QElapsedTimer *clock = nullptr;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && paintedAt < 0) {
            auto *mpv = dynamic_cast<MpvPlayer *>(m_pane->player());
            if (mpv && mpv->framesRendered() > m_base)
                paintedAt = clock->nsecsElapsed();
        }
        return QObject::eventFilter(o, e);
    }

private:
    Pane *m_pane;
    qint64 m_base = 0;
};

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

void printAll(const char *what, const std::vector<double> &v)
{
    std::printf("%s:", what);
    for (double x : v)
        std::printf(" %.1f", x);
    std::printf("\nmedian_%s %.1f\n", what, median(v));
}

int run(int runs, bool unicast)
{
    QString why;
    support::RtspServer rtsp({});
    if (!rtsp.start(&why)) {
        std::fprintf(stderr, "RTSP server: %s\n", qPrintable(why));
        return 1;
    }
    support::OnvifCamera::Options options;
    options.user = kUser;
    options.password = kPassword;
    options.probeGroup = !unicast;
    options.rtspMain = rtsp.url();
    options.rtspSub = rtsp.url();
    support::OnvifCamera camera(options);
    if (!camera.start(&why)) {
        std::fprintf(stderr, "camera: %s\n", qPrintable(why));
        return 1;
    }
    QTemporaryDir dir;
    MemoryRegistryStore store;
    MpvPlayerFactory players;
    MainWindow window(store, dir.filePath(QStringLiteral("quadview.ini")), players);
    window.show();
    bench::settle(300);

    QElapsedTimer clock;
    clock.start();
    std::vector<double> listed, toFrame, toSaved;
    // One more run first, not counted: the first of a process is cold.
    for (int n = -1; n < runs; ++n) {
        qint64 clickedAt = -1, listedAt = -1, okAt = -1, savedAt = -1;
        QString added;
        bool read = false;
        QTimer::singleShot(0, &window, [&] {
            auto *editor = qobject_cast<ChannelListDialog *>(QApplication::activeModalWidget());
            if (!editor)
                qFatal("no editor");
            if (unicast)
                editor->setProbeTarget({QHostAddress::LocalHost, camera.probePort()});
            QTimer::singleShot(0, editor, [&] {
                auto *find = qobject_cast<FindCamerasDialog *>(QApplication::activeModalWidget());
                if (!find)
                    qFatal("no find dialog");
                auto *cameras = child<ui::ListBox>(find, "cameras");
                if (cameras->count() > 0)
                    listedAt = clock.nsecsElapsed(); // already: an upper bound
                QObject::connect(cameras->model(), &QAbstractItemModel::rowsInserted, find, [&] {
                    if (listedAt < 0)
                        listedAt = clock.nsecsElapsed();
                });
                waitUntil([&] { return listedAt >= 0; }, 10000);
                cameras->setItemIndex(0);
                emit cameras->chosen();
                child<QLineEdit>(find, "user")->setText(kUser);
                child<QLineEdit>(find, "password")->setText(kPassword);
                click(find, "read");
                read = waitUntil([&] { return child<QPushButton>(find, "ok")->isEnabled(); }, 20000);
                added = child<QLineEdit>(find, "name")->text();
                okAt = clock.nsecsElapsed();
                click(find, read ? "ok" : "cancel");
            });
            clickedAt = clock.nsecsElapsed();
            click(editor, "findCameras");
            click(editor, "ok");
        });
        click(&window, "settings");
        savedAt = clock.nsecsElapsed();
        if (listedAt < 0 || !read) {
            std::fprintf(stderr, "run %d: %s\n", n, listedAt < 0 ? "no camera listed" : "camera not read");
            return 1;
        }
        // The user picks the new channel in pane 1.
        Pane *pane = window.pane(0);
        FirstFrame frame(pane);
        frame.clock = &clock;
        auto *chooser = child<ui::ComboBox>(pane, "channel");
        chooser->setItemIndex(chooser->findText(added));
        emit chooser->chosen();
        if (!waitUntil([&] { return frame.paintedAt >= 0; }, 20000)) {
            std::fprintf(stderr, "run %d: no frame of %s\n", n, qPrintable(added));
            return 1;
        }
        if (n >= 0) {
            listed.push_back(ms(listedAt - clickedAt));
            toSaved.push_back(ms(savedAt - okAt));
            toFrame.push_back(ms(frame.paintedAt - okAt));
        }
        // Off again, so that the next channel is opened afresh.
        child<ui::CheckBox>(pane, "on")->setChecked(false);
        bench::settle(500);
    }
    std::printf("runs %d, search %s\n", runs, unicast ? "unicast to the camera's probe port" : "multicast");
    printAll("find_click_to_listed_ms", listed);
    printAll("ok_to_saved_ms", toSaved);
    printAll("ok_to_first_frame_ms", toFrame);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ui::applyDarkLook();
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_cameras RUNS [unicast]\n");
        return 2;
    }
    if (!support::inNetNamespace()) {
        std::fprintf(stderr, "bench_cameras probes the discovery group: run it through bench/cameras.sh\n");
        return 2;
    }
    return run(args.at(1).toInt(), args.value(2) == QLatin1String("unicast"));
}

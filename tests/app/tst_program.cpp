#include "platform/registry/FileRegistryStore.h"

#include <QtTest>

#include <csignal>

namespace {

QString stored(RegistryStore &store, const QString &key, const QString &name)
{
    const auto data = store.getValue("Software\\Quadview\\" + key, name);
    return data ? QString::fromUtf8(data->left(data->indexOf('\0'))) : QStringLiteral("<none>");
}

// Whether the process has its own handler for the signal yet.
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void runsAndSavesOnSigterm();
};

void TestProgram::runsAndSavesOnSigterm()
{
    QTemporaryDir dir;
    const QString exe = dir.filePath("quadview");
    QVERIFY(QFile::copy(QUADVIEW_EXE, exe));
    QVERIFY(QFile::setPermissions(exe, QFile::permissions(QUADVIEW_EXE)));

    const QString clip = dir.filePath("clip.mp4");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=160x120:r=10:d=1", "-c:v",
                            "libx264", "-pix_fmt", "yuv420p", clip});
    QVERIFY(ffmpeg.waitForFinished(60000));
    QCOMPARE(ffmpeg.exitCode(), 0);

    QFile ini(dir.filePath("quadview.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[CHANNELS]\nClip=" + clip.toUtf8() + "\nOther=http://127.0.0.1:9/none\n");
    ini.close();

    const QString reg = dir.filePath("config/quadview/user.reg");
    {
        FileRegistryStore store(reg);
        for (auto [key, name, value] : {std::tuple{"Cam1", "On", "1"}, {"Cam1", "Channel", "clip"},
                                        {"Config", "Left", "10"}, {"Config", "Top", "20"},
                                        {"Config", "Zoom", "150"}}) {
            const QString path = QStringLiteral("Software\\Quadview\\") + key;
            QVERIFY(store.createKey(path));
            QVERIFY(store.setString(path, name, value));
        }
    }

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(exe, {});
    QVERIFY(app.waitForStarted());
    // Running: its window is up once it handles SIGTERM itself.
    QTRY_VERIFY_WITH_TIMEOUT(catches(app.processId(), SIGTERM), 60000);
    // Let the pane play and reopen its one-second clip a few times.
    QTest::qWait(2500);
    QCOMPARE(app.state(), QProcess::Running);

    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(60000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);

    FileRegistryStore store(reg);
    QCOMPARE(stored(store, "Cam1", "On"), QString("1"));
    QCOMPARE(stored(store, "Cam1", "Channel"), QString("Clip"));
    QCOMPARE(stored(store, "Cam2", "On"), QString("0"));
    QCOMPARE(stored(store, "Config", "Zoom"), QString("150"));
    QCOMPARE(stored(store, "Config", "Left"), QString("10"));
    QCOMPARE(stored(store, "Config", "Top"), QString("20"));
    QCOMPARE(stored(store, "Config", "Audio"), QString("1"));
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"

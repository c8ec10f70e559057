// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/text/AppError.h"
#include "platform/ui/Snapshot.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDateTime kWhen(QDate(2026, 12, 15), QTime(10, 42, 7));

// A small picture with a distinct colour in each quarter.
QImage quarters()
{
    QImage image(64, 36, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool right = x >= 32;
            const bool bottom = y >= 18;
            image.setPixel(x, y, right ? (bottom ? 0xff0000ffu : 0xff00ff00u) : (bottom ? 0xffffffffu : 0xffff0000u));
        }
    }
    return image;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QString saveError(const QImage &image, const QString &folder)
{
    try {
        ui::saveSnapshot(image, folder, QStringLiteral("Garden"), kWhen);
    } catch (const AppError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestSnapshot : public QObject {
    Q_OBJECT
private slots:
    void fileName_data();
    void fileName();
    void savesPngMakingTheFolder();
    void takenNameGetsANumber();
    void folderThatCannotBeMade_data();
    void folderThatCannotBeMade();
    void folderIsInThePicturesFolder();
    void clipFilesAreNamedAlike();
    void writerWorksInTheBackground();
    void copyPutsTheImageOnTheClipboard();
};

void TestSnapshot::fileName_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("name");

    QTest::newRow("channel and local time") << "Garden" << kWhen << "Garden 2026-12-15 10-42-07.png";
    QTest::newRow("24-hour clock, leading zeros")
        << "Door" << QDateTime(QDate(2027, 1, 2), QTime(23, 4, 5)) << "Door 2027-01-02 23-04-05.png";
    QTest::newRow("every character a name cannot hold")
        << "a/b\\c:d*e?f\"g<h>i|j" << kWhen << "a_b_c_d_e_f_g_h_i_j 2026-12-15 10-42-07.png";
    QTest::newRow("control characters") << QString("Cam\t1\n\x7f") + QChar(0x85) << kWhen
                                        << "Cam_1___ 2026-12-15 10-42-07.png";
    QTest::newRow("blanks, dots and other scripts kept")
        << QString::fromUtf8(".. Сад 🌳 (east) #2") << kWhen
        << QString::fromUtf8(".. Сад 🌳 (east) #2 2026-12-15 10-42-07.png");
    QTest::newRow("a password in an address-like name left out")
        << "rtsp://admin:s3cret@cam/live" << kWhen << "rtsp___admin@cam_live 2026-12-15 10-42-07.png";
    QTest::newRow("no name") << "" << kWhen << "Snapshot 2026-12-15 10-42-07.png";
    QTest::newRow("blanks only") << "   " << kWhen << "Snapshot 2026-12-15 10-42-07.png";
    QTest::newRow("long name cut at whole characters")
        << QString("a") + QString::fromUtf8("🌳").repeated(120) << kWhen
        << QString("a") + QString::fromUtf8("🌳").repeated(49) + " 2026-12-15 10-42-07.png";
}

void TestSnapshot::fileName()
{
    QFETCH(QString, channel);
    QFETCH(QDateTime, when);
    QFETCH(QString, name);
    const QString got = ui::snapshotFileName(channel, when);
    QCOMPARE(got, name);
    QVERIFY(got.toUtf8().size() + int(strlen(" (999)")) <= 255);
}

void TestSnapshot::savesPngMakingTheFolder()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Pictures/Quadview");
    const QImage image = quarters();
    const QString path = ui::saveSnapshot(image, folder, "Garden", kWhen);
    QCOMPARE(path, folder + "/Garden 2026-12-15 10-42-07.png");
    QCOMPARE(entries(folder), QStringList{"Garden 2026-12-15 10-42-07.png"});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(8).startsWith("\x89PNG"));
    const QImage back(path);
    QCOMPARE(back.size(), image.size());
    QCOMPARE(back.convertToFormat(QImage::Format_RGB32), image);
}

void TestSnapshot::takenNameGetsANumber()
{
    QTemporaryDir dir;
    const QImage first = quarters();
    const QImage second = first.mirrored(true, false);
    const QString a = ui::saveSnapshot(first, dir.path(), "Garden", kWhen);
    const QString b = ui::saveSnapshot(second, dir.path(), "Garden", kWhen);
    const QString c = ui::saveSnapshot(second, dir.path(), "Garden", kWhen);
    QCOMPARE(entries(dir.path()),
             QStringList({"Garden 2026-12-15 10-42-07 (2).png", "Garden 2026-12-15 10-42-07 (3).png",
                          "Garden 2026-12-15 10-42-07.png"}));
    QCOMPARE(QFileInfo(b).fileName(), QString("Garden 2026-12-15 10-42-07 (2).png"));
    QCOMPARE(QFileInfo(c).fileName(), QString("Garden 2026-12-15 10-42-07 (3).png"));
    QCOMPARE(QImage(a).convertToFormat(QImage::Format_RGB32), first);
    QCOMPARE(QImage(b).convertToFormat(QImage::Format_RGB32), second);
}

void TestSnapshot::folderThatCannotBeMade_data()
{
    // A file where a folder must be stops root as well as anyone.
    QTest::addColumn<QString>("file");   // made as a regular file
    QTest::addColumn<QString>("folder"); // where the snapshot goes
    QTest::addColumn<QString>("why");
    QTest::newRow("file in place of the folder") << "Pictures/Quadview"
                                                 << "Pictures/Quadview"
                                                 << "Pictures/Quadview is not a folder";
    QTest::newRow("file in place of a folder above it") << "Pictures"
                                                        << "Pictures/Quadview"
                                                        << "Pictures is not a folder";
}

void TestSnapshot::folderThatCannotBeMade()
{
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(file)).path()));
    QFile blocker(dir.filePath(file));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();
    const QStringList before = entries(QFileInfo(dir.filePath(file)).path());

    const QString message = saveError(quarters(), dir.filePath(folder));
    QCOMPARE(message, "Cannot save the snapshot: " + dir.filePath(why));
    QCOMPARE(entries(QFileInfo(dir.filePath(file)).path()), before);
    QVERIFY(blocker.open(QIODevice::ReadOnly));
    QCOMPARE(blocker.readAll(), QByteArray("not a folder"));
}

void TestSnapshot::folderIsInThePicturesFolder()
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    QCOMPARE(ui::snapshotFolder(), home.filePath("Pictures/Quadview"));
    // The user's own pictures folder, as the desktop names it.
    QVERIFY(QDir(home.path()).mkpath("config"));
    QFile dirs(home.filePath("config/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    dirs.close();
    QCOMPARE(ui::snapshotFolder(), home.filePath("Bilder/Quadview"));
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

// Clips are named as snapshots are, in the videos folder; each new one
// takes a name of its own at once, before anything is written into it.
void TestSnapshot::clipFilesAreNamedAlike()
{
    QCOMPARE(ui::clipFileName("Yard/East", kWhen), QString("Yard_East 2026-12-15 10-42-07.mkv"));
    QCOMPARE(ui::clipFileName("http://u:pw@cam", kWhen), QString("http___u@cam 2026-12-15 10-42-07.mkv"));
    QCOMPARE(ui::clipFileName("", kWhen), QString("Clip 2026-12-15 10-42-07.mkv"));

    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    QCOMPARE(ui::clipFolder(), home.filePath("Videos/Quadview"));
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);

    const QString folder = home.filePath("Videos/Quadview");
    const QString first = ui::newClipFile(folder, "Garden", kWhen);
    const QString second = ui::newClipFile(folder, "Garden", kWhen);
    QCOMPARE(first, folder + "/Garden 2026-12-15 10-42-07.mkv");
    QCOMPARE(second, folder + "/Garden 2026-12-15 10-42-07 (2).mkv");
    QVERIFY(QFileInfo(first).isFile());
    QVERIFY(QFileInfo(second).isFile());

    QFile blocker(home.filePath("blocked"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString message;
    try {
        ui::newClipFile(home.filePath("blocked/Quadview"), "Garden", kWhen);
    } catch (const AppError &e) {
        message = e.message();
    }
    QCOMPARE(message, "Cannot save the clip: " + home.filePath("blocked") + " is not a folder");
}

// One file at a time: two snapshots of one second get two names.
void TestSnapshot::writerWorksInTheBackground()
{
    QTemporaryDir dir;
    QObject owner;
    const QImage image = quarters();
    auto *first = ui::SnapshotWriter::start(image, dir.path(), "Garden", kWhen, &owner);
    auto *second = ui::SnapshotWriter::start(image.mirrored(), dir.path(), "Garden", kWhen, &owner);
    auto *failing =
        ui::SnapshotWriter::start(image, dir.filePath("Garden 2026-12-15 10-42-07.png/x"), "Garden", kWhen, &owner);
    QSignalSpy a(first, &ui::SnapshotWriter::written);
    QSignalSpy b(second, &ui::SnapshotWriter::written);
    QSignalSpy c(failing, &ui::SnapshotWriter::written);
    QTRY_VERIFY(a.size() == 1 && b.size() == 1 && c.size() == 1);
    QCOMPARE(a.at(0), QVariantList({dir.filePath("Garden 2026-12-15 10-42-07.png"), QString()}));
    QCOMPARE(b.at(0), QVariantList({dir.filePath("Garden 2026-12-15 10-42-07 (2).png"), QString()}));
    QCOMPARE(c.at(0).at(0).toString(), QString());
    QCOMPARE(c.at(0).at(1).toString(),
             "Cannot save the snapshot: " + dir.filePath("Garden 2026-12-15 10-42-07.png") + " is not a folder");
    QCOMPARE(QImage(a.at(0).at(0).toString()).convertToFormat(QImage::Format_RGB32), image);
    QCOMPARE(QImage(b.at(0).at(0).toString()).convertToFormat(QImage::Format_RGB32), image.mirrored());
    // Each goes once it has told.
    QTRY_VERIFY(owner.findChildren<ui::SnapshotWriter *>().isEmpty());
}

void TestSnapshot::copyPutsTheImageOnTheClipboard()
{
    const QImage image = quarters();
    ui::copyImage(image);
    QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), image);
}

QTEST_MAIN(TestSnapshot)
#include "tst_snapshot.moc"

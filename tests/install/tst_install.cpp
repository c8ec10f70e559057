// SPDX-License-Identifier: GPL-2.0-or-later
// The installed program: `cmake --install` into a temporary prefix, then the
// desktop entry, icons, AppStream metadata and manual page are checked (with
// their validators where installed), the copyright file and changelog, and
// the command line of the installed executable. Then the Debian package made
// from the same build, and lintian's verdict on it.
#include "tests/support/Signals.h"
#include <QImageReader>
#include <QXmlStreamReader>
#include <QtTest>

#include <csignal>

namespace {

// The build supplies this id. It is the base name of the desktop entry, the metadata and the
// icons, and also the value of the entry's Icon key and of the metadata's id, so a change of id
// has to reach them together.
const QString kId = QStringLiteral(QUADVIEW_APP_ID);

// The defaults describe a failure: a program that did not start or finish keeps exitCode -1 and
// CrashExit, so a check for exit code 0 fails without a separate flag, and err then holds the
// reason.
struct Run {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// Runs a program to its end and blocks meanwhile. Nothing is asserted here, so a caller can print
// out and err in its own failure message. The environment given replaces the inherited one, which
// is why callers start from a copy of the system's.
Run run(const QString &program, const QStringList &args,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    // A start that fails and a run longer than two minutes (120000 ms) end up here alike. On
    // return the QProcess is destroyed, which kills a child still running.
    if (!p.waitForStarted() || !p.waitForFinished(120000)) {
        r.err = QStringLiteral("did not run: ") + p.errorString();
        return r;
    }
    r.exitCode = p.exitCode();
    // Kept beside the exit code because that code means nothing after a crash.
    r.status = p.exitStatus();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// The desktop entry's keys of its [Desktop Entry] group.
QMap<QString, QString> desktopEntry(const QString &path)
{
    // A file that cannot be opened gives an empty map, so the callers' comparisons fail on empty
    // values.
    QMap<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inGroup = false;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        // A line opening with a bracket switches the flag, so keys of any later group are left
        // out. The value is cut at the first equals sign alone: "Exec=a --b=c" gives the key
        // "Exec" and the value "a --b=c". Of a repeated key the last one stays.
        if (line.startsWith(u'['))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.contains(u'='))
            keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return keys;
}

// Dot files and special entries such as sockets count as content, so a stray hidden folder is
// noticed. A folder that does not exist is reported as empty too.
bool isEmptyFolder(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

} // namespace

// Qt Test runs initTestCase first and then the other slots in the order declared here, with a slot
// ending in _data supplying the rows of its namesake. The installation and the package are made
// once and shared, so a test must not change them for those after it.
class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void icons_data();
    void icons();
    void desktopEntry();
    void desktopEntryValidates();
    void metadata();
    void metadataValidates();
    void manualPage();
    void copyright();
    void changelog();
    void debianPackage();
    void lintian();
    void commandLine_data();
    void commandLine();
    void qtOptionsStillWork();

private:
    // Resolves a name against the temporary prefix, so the tests look at the installed copy and
    // not at the build tree or a system-wide installation.
    QString path(const QString &relative) const { return m_prefix.filePath(relative); }
    QString exe() const { return path("bin/quadview"); }

    QTemporaryDir m_prefix;
    QTemporaryDir m_packageDir;
    QString m_deb; // empty where the package cannot be made here
};

// A failed check here makes Qt Test skip the whole run. A missing dpkg-shlibdeps is no failure:
// the early return leaves m_deb empty, which the two package tests take as their sign to skip,
// while the tests of the installed files still run.
void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    // The prefix given here overrides the one the build was configured with, so nothing is written
    // to the system's folders.
    const Run r = run(QStringLiteral(CMAKE_COMMAND_PATH),
                      {"--install", QStringLiteral(QUADVIEW_BUILD_DIR), "--prefix", m_prefix.path()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));

    // cpack's dependency list comes from dpkg-shlibdeps.
    if (QStandardPaths::findExecutable("dpkg-shlibdeps").isEmpty())
        return;
    QVERIFY(m_packageDir.isValid());
    const QString config = QStringLiteral(QUADVIEW_BUILD_DIR "/CPackConfig.cmake");
    // The -B folder keeps the package out of the build tree and guarantees that no older package
    // is lying beside it.
    const Run made =
        run(QStringLiteral(CPACK_COMMAND_PATH), {"-G", "DEB", "--config", config, "-B", m_packageDir.path()});
    QVERIFY2(made.exitCode == 0, qPrintable(made.out + made.err));
    const QStringList debs = QDir(m_packageDir.path()).entryList({"*.deb"}, QDir::Files);
    // Exactly one package is expected. A mismatch returns from this function, so first() below is
    // not reached with an empty list.
    QCOMPARE(debs.size(), 1);
    m_deb = m_packageDir.filePath(debs.first());
}

void TestInstall::installedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("executable") << "bin/quadview";
    QTest::newRow("desktop entry") << "share/applications/" + kId + ".desktop";
    QTest::newRow("metadata") << "share/metainfo/" + kId + ".metainfo.xml";
    QTest::newRow("manual page") << "share/man/man1/quadview.1.gz";
    QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/" + kId + ".svg";
    QTest::newRow("copyright") << "share/doc/quadview/copyright";
    QTest::newRow("changelog") << "share/doc/quadview/changelog.gz";
}

void TestInstall::installedFiles()
{
    QFETCH(QString, file);
    const QFileInfo info(path(file));
    QVERIFY2(info.isFile(), qPrintable(file));
    QVERIFY(info.size() > 0);
    // The row's own path decides what is expected: "bin/quadview" must be executable, while a file
    // under "share/" must not be.
    QCOMPARE(info.isExecutable(), file.startsWith("bin/"));
}

void TestInstall::icons_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("48") << 48;
    QTest::newRow("128") << 128;
    QTest::newRow("256") << 256;
}

void TestInstall::icons()
{
    QFETCH(int, size);
    // The first arg() fills both places marked %1, so size 48 gives the folder "48x48"; the second
    // puts the id in the file name.
    QImageReader png(path(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kId)));
    // A missing or unreadable file has an empty format and fails here, before its size is asked
    // for.
    QCOMPARE(png.format(), QByteArray("png"));
    QCOMPARE(png.size(), QSize(size, size));
}

void TestInstall::desktopEntry()
{
    // The leading colons are needed: inside this slot the plain name would find the slot itself,
    // not the function that reads the file.
    const auto keys = ::desktopEntry(path("share/applications/" + kId + ".desktop"));
    QCOMPARE(keys.value("Type"), QString("Application"));
    QCOMPARE(keys.value("Name"), QString("Quadview"));
    QVERIFY(!keys.value("Comment").isEmpty());
    // Compared as one string, so the order of the categories and the closing semicolon count as
    // well.
    QCOMPARE(keys.value("Categories"), QString("AudioVideo;Video;Player;"));
    // Exec names the installed program, Icon the installed icon.
    const QString program = keys.value("Exec").section(u' ', 0, 0);
    // Just the first word of Exec is the program: "quadview %U" would give "quadview", looked up
    // under the prefix's bin folder.
    QVERIFY(QFileInfo(path("bin/" + program)).isExecutable());
    QCOMPARE(keys.value("Icon"), kId);
}

void TestInstall::desktopEntryValidates()
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (desktop-file-utils)");
    const Run r = run(validator, {path("share/applications/" + kId + ".desktop")});
    // Silence is required besides exit code 0, because the validator can print warnings and still
    // succeed.
    QVERIFY2(r.exitCode == 0 && r.out.isEmpty() && r.err.isEmpty(), qPrintable(r.out + r.err));
}

void TestInstall::metadata()
{
    QFile file(path("share/metainfo/" + kId + ".metainfo.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // Elements are found by name at any depth, and a later one replaces an earlier one. A second
    // "name" element, such as a translation or one nested in another element, would therefore
    // change what is compared below.
    QMap<QString, QString> found;
    QStringList releases;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Copied into a string because xml.name() is a view into the reader, and readElementText()
        // moves the reader on.
        const QString name = xml.name().toString();
        if (name == "release")
            releases << xml.attributes().value("version").toString();
        else if (name == "id" || name == "launchable" || name == "caption" || name == "name")
            found.insert(name, xml.readElementText());
    }
    // The loop also ends when the XML is malformed, since atEnd() is true after an error. This
    // check tells that apart from a real end.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(found.value("id"), kId);
    QCOMPARE(found.value("name"), QString("Quadview"));
    QCOMPARE(found.value("launchable"), kId + ".desktop");
    QVERIFY(!found.value("caption").trimmed().isEmpty());
    // The list must hold this one version and nothing else: adding a second release entry to the
    // metadata makes the comparison fail.
    QCOMPARE(releases, QStringList{QUADVIEW_VERSION});
}

void TestInstall::metadataValidates()
{
    const QString validator = QStandardPaths::findExecutable("appstreamcli");
    if (validator.isEmpty())
        QSKIP("appstreamcli is not installed (appstream)");
    // With --no-net the result does not depend on a network or on whether remote addresses answer.
    const Run r = run(validator, {"validate", "--no-net", path("share/metainfo/" + kId + ".metainfo.xml")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
}

void TestInstall::manualPage()
{
    const QString man = QStandardPaths::findExecutable("man");
    if (man.isEmpty())
        QSKIP("man is not installed (man-db)");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A wide page keeps the phrases looked for below from being broken across lines. The pager is
    // replaced so that nothing waits for a key, and the fixed locale keeps the headings
    // untranslated.
    env.insert("MANWIDTH", "200");
    env.insert("MANPAGER", "cat");
    env.insert("LC_ALL", "C.UTF-8");
    // --warnings has groff report every problem it meets in the page.
    const Run r = run(man, {"--warnings", "-l", path("share/man/man1/quadview.1.gz")}, env);
    // Warnings go to standard error and need not change the exit code, so both are checked.
    QVERIFY2(r.exitCode == 0 && r.err.isEmpty(), qPrintable(r.err));
    QVERIFY(r.out.contains("quadview - watch up to four network media streams at once"));
    // The line breaks on both sides demand a heading alone on its line at the left margin; the
    // same word within a sentence does not count.
    for (const char *section : {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS"})
        QVERIFY2(r.out.contains(QString("\n") + section + "\n"), section);
    // Where things are kept, what it reads from the environment.
    for (const char *text : {"$XDG_CONFIG_HOME/quadview/user.reg", "$XDG_CONFIG_HOME/quadview/quadview.ini",
                             "XDG_CONFIG_HOME", "DISPLAY", "QT_QPA_PLATFORM", "QT_LOGGING_RULES", "quadview.media",
                             "quadview.pane", "quadview.store", "QUADVIEW_CORE_DUMPS"})
        QVERIFY2(r.out.contains(text), text);
}

void TestInstall::copyright()
{
    // Debian's machine-readable format, with the licence's text left to the
    // copy every Debian system has.
    QFile file(path("share/doc/quadview/copyright"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // The format line has to come first. The lines checked after it may stand anywhere, but must
    // match whole, including the leading space of the last one.
    QCOMPARE(lines.value(0), QString("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));
    for (const char *line : {"Upstream-Name: Quadview", "Files: *", "Copyright: 2026-2027 The Quadview developers",
                             "License: GPL-2.0-or-later"})
        QVERIFY2(lines.contains(line), line);
    QVERIFY(lines.contains(" License version 2 can be found in \"/usr/share/common-licenses/GPL-2\"."));
}

void TestInstall::changelog()
{
    // Debian's own parser reads it, and its top entry is this build's version.
    const QString parser = QStandardPaths::findExecutable("dpkg-parsechangelog");
    if (parser.isEmpty())
        QSKIP("dpkg-parsechangelog is not installed (dpkg-dev)");
    // The -S option prints the Version field alone, without the rest of the entry.
    const Run r = run(parser, {"-l", path("share/doc/quadview/changelog.gz"), "-S", "Version"});
    QVERIFY2(r.exitCode == 0 && r.err.isEmpty(), qPrintable(r.err));
    // The comparison is exact and includes the final line break, so a Debian revision such as "-1"
    // after the version would fail.
    QCOMPARE(r.out, QStringLiteral(QUADVIEW_VERSION "\n"));
}

void TestInstall::debianPackage()
{
    if (m_deb.isEmpty())
        QSKIP("dpkg-shlibdeps is not installed (dpkg-dev)");
    // Without Qt's Wayland plugin a desktop with no X server cannot show it.
    const Run fields = run("dpkg-deb", {"--field", m_deb, "Recommends"});
    QVERIFY2(fields.exitCode == 0, qPrintable(fields.err));
    // Splitting first makes this a match on a whole entry: "a, qt6-wayland" passes, but
    // "qt6-wayland (>= 6)" would not, as the version is part of its entry.
    QVERIFY2(fields.out.trimmed().split(", ").contains("qt6-wayland"), qPrintable(fields.out));
    const Run listing = run("dpkg-deb", {"--contents", m_deb});
    QVERIFY2(listing.exitCode == 0, qPrintable(listing.err));
    // The space before and the line break after pin down the complete path, so
    // "./usr/bin/quadview-x" would not pass for "./usr/bin/quadview".
    for (const char *file :
         {"./usr/bin/quadview", "./usr/share/doc/quadview/copyright", "./usr/share/doc/quadview/changelog.gz"})
        QVERIFY2(listing.out.contains(QStringLiteral(" %1\n").arg(file)), file);
}

void TestInstall::lintian()
{
    if (m_deb.isEmpty())
        QSKIP("dpkg-shlibdeps is not installed (dpkg-dev)");
    const QString lintian = QStandardPaths::findExecutable("lintian");
    if (lintian.isEmpty())
        QSKIP("lintian is not installed");
    // Tags of lower severity than a warning do not fail the test.
    const Run r = run(lintian, {"--fail-on", "error,warning", m_deb});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
}

void TestInstall::commandLine_data()
{
    // An empty out or err demands that the stream be empty, so a row also fixes which of the two
    // streams the text goes to.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // what standard output holds
    QTest::addColumn<QString>("err"); // what standard error holds
    // The usage names the program by the full path it was started with, so this text has to follow
    // the temporary prefix.
    const QString usage = "Usage: " + path("bin/quadview") + " [options]\n";
    const QString version = QStringLiteral("Quadview %1\n").arg(QUADVIEW_VERSION);
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << "";
    QTest::newRow("--help-all") << QStringList{"--help-all"} << 0 << "-platform <value>"
                                << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << "";
    QTest::newRow("-v") << QStringList{"-v"} << 0 << version << "";
    QTest::newRow("Qt option, --version") << QStringList{"-platform", "offscreen", "--version"} << 0 << version << "";
    QTest::newRow("Qt option as --name=value, --help") << QStringList{"--display=:99", "--help"} << 0 << usage << "";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << ""
                                    << "Unknown option 'frobnicate'.";
    QTest::newRow("unknown single-dash option") << QStringList{"-x"} << 2 << ""
                                                << "Unknown option 'x'.";
    // An error wins over --version even when it comes later: exit code 2 and no version on
    // standard output.
    QTest::newRow("unknown option after --version") << QStringList{"--version", "--frobnicate"} << 2 << ""
                                                    << "Unknown option 'frobnicate'.";
    QTest::newRow("argument") << QStringList{"rtsp://camera/live"} << 2 << ""
                              << "Unexpected argument 'rtsp://camera/live'.";
    QTest::newRow("--help tells the start views") << QStringList{"--help"} << 0 << "--full-screen <N>"
                                                  << "";
    // 0 and 5 lie just outside the panes 1 to 4. "-1" has to be taken as the option's value and
    // not as another option, and the empty string is a value that was given, unlike the row after
    // this loop. For "5" the message begins "Bad pane '5'".
    for (const char *pane : {"0", "5", "two", "-1", "1.5", ""})
        QTest::newRow(qPrintable(QStringLiteral("--full-screen '%1'").arg(pane)))
            << QStringList{"--wall", "--full-screen", pane} << 2 << ""
            << QStringLiteral("Bad pane '%1' for --full-screen: give 1, 2, 3 or 4.").arg(pane);
    QTest::newRow("--full-screen without a pane") << QStringList{"--full-screen"} << 2 << ""
                                                  << "Missing value after '--full-screen'.";
}

void TestInstall::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // No display and no platform: had it made its QApplication, it would
    // have failed to start. Its settings folder and home stay empty.
    QTemporaryDir home;
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed and not set to an empty value, so that the program finds no trace of the desktop the
    // tests were started from.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", config.path());
    const Run r = run(exe(), args, env);

    // Checked before the exit code, which says nothing after a crash. A program that did not run
    // at all fails here too, through the defaults of Run.
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, exitCode);
    if (out.isEmpty())
        QCOMPARE(r.out, QString());
    else
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
    if (err.isEmpty()) {
        QCOMPARE(r.err, QString());
    } else {
        // The reason first, then the usage.
        QVERIFY2(r.err.startsWith(err + "\n"), qPrintable(r.err));
        QVERIFY2(r.err.contains("Usage: " + exe() + " [options]\n"), qPrintable(r.err));
    }
    // Asking for help or making a mistake on the command line must leave no files behind, hidden
    // ones included.
    QVERIFY(isEmptyFolder(config.path()));
    QVERIFY(isEmptyFolder(home.path()));
}

void TestInstall::qtOptionsStillWork()
{
    // -platform reaches Qt: the installed program runs its window offscreen
    // with no platform in its environment, and saves its settings at the end.
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("XDG_CONFIG_HOME", config.path());
    // Its window is up once it says so: a signal before that ends it with
    // nothing to save. The store says where the channel list is.
    env.insert("QT_LOGGING_RULES", "quadview.app.debug=true;quadview.store.debug=true");
    QProcess app;
    app.setProcessEnvironment(env);
    QString err;
    // The output is gathered piece by piece, so the checks below can search what has been printed
    // since the start, however it was split up.
    QObject::connect(&app, &QProcess::readyReadStandardError,
                     [&] { err += QString::fromLocal8Bit(app.readAllStandardError()); });
    // Two kinds of Qt option are given: -platform takes a value and -reverse does not.
    app.start(exe(), {"-platform", "offscreen", "-reverse"});
    QVERIFY(app.waitForStarted());
    // This wait keeps the event loop turning, which lets the handler above fill err while the
    // program runs.
    QTRY_VERIFY_WITH_TIMEOUT(err.contains("quadview.app: window shown"), 60000);
    // Checked before the signal is sent: SIGTERM's default action would kill the program, and
    // exitStatus() would then be CrashExit with no settings saved.
    QVERIFY(support::catchesSignal(app.processId(), SIGTERM));
    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(60000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    // Read after the program has ended, because the settings are written on the way out.
    QFile reg(config.filePath("quadview/user.reg"));
    QVERIFY(reg.open(QIODevice::ReadOnly));
    QVERIFY(reg.readAll().contains("\"Zoom\"=\"100\""));
    // Installed, even in a prefix its user may write to: the channel list
    // is the user's own, never one beside the program.
    QVERIFY2(err.contains("channel file " + config.filePath("quadview/quadview.ini")
                          + " in the configuration folder: the program's folder"),
             qPrintable(err));
    QVERIFY2(err.contains("is installed under " + m_prefix.path()), qPrintable(err));
    QVERIFY(!QFileInfo::exists(path("bin/quadview.ini")));
}

// The test itself gets a QCoreApplication, so it needs no display, yet still has the event loop
// that QProcess signals and the timed wait rely on.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/Snapshot.h"

#include "platform/text/AppError.h"
#include "platform/text/Text.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ui {

namespace {

// Room for the time, a " (99)" and ".png" within a file name's 255 bytes.
constexpr int kMaxChannelBytes = 200;

bool unfit(QChar c)
{
    static const QString kUnfit = QStringLiteral("/\\:*?\"<>|");
    return kUnfit.contains(c) || c.category() == QChar::Other_Control;
}

// Passwords are taken out before the replacement, while the ":" and "/" that mark an address are
// still there. The result may be empty or blank; keptFileName deals with that.
QString withoutUnfit(const QString &channel)
{
    QString out;
    out.reserve(channel.size());
    for (const QChar c : text::stripPasswords(channel))
        out += unfit(c) ? QChar(u'_') : c;
    // Whole characters only, so that the name stays valid UTF-8.
    while (out.toUtf8().size() > kMaxChannelBytes) {
        // The limit is in UTF-8 bytes but the cut is in UTF-16 units: 101 times "é" is 202 bytes
        // and loses one letter. When the unit cut was the second half of a surrogate pair, the
        // first half goes too.
        out.chop(1);
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.chop(1);
    }
    return out;
}

// Makes the folder and any missing above it; returns why not, or nothing.
QString makeFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return {};
    // A link that leads nowhere does not count as existing, so it is asked for separately; mkdir
    // would fail on it.
    if (info.exists() || info.isSymLink())
        return QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(path));
    const QString above = info.absolutePath();
    if (above != info.absoluteFilePath()) {
        // From the top down: mkdir makes one level only, so the parent has to be there first. The
        // first failure ends the whole chain.
        const QString why = makeFolder(above);
        if (!why.isEmpty())
            return why;
    }
    // Another process may make the folder between the check above and this call, which is as good
    // as making it here. The umask narrows the 0777.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0 || (errno == EEXIST && QFileInfo(path).isDir()))
        return {};
    return QStringLiteral("cannot make the folder %1: %2")
        .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
}

// One writer thread for every snapshot of the program.
QThreadPool &writerThread()
{
    // Both statics are set up once, on the first call. With a limit of one thread, queued jobs run
    // one after another, which the search for a free name in saveSnapshot counts on.
    static QThreadPool pool;
    static const bool one = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(one);
    return pool;
}

AppError cannotSave(const QString &why)
{
    return AppError(QStringLiteral("Cannot save the snapshot: %1").arg(why));
}

QString keptFileName(const QString &channel, const QDateTime &when, const QString &unnamed, const QString &extension)
{
    QString name = withoutUnfit(channel);
    // A name of blanks alone counts as none; any other name keeps its blanks.
    if (name.trimmed().isEmpty())
        name = unnamed;
    return QStringLiteral("%1 %2.%3").arg(name, when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")), extension);
}

// The name in the folder, or with " (2)", " (3)" ... before its extension.
QString numbered(const QDir &dir, const QString &name, int n)
{
    if (n < 2)
        return dir.filePath(name);
    // The last dot is the one keptFileName put before the extension, so dots in the channel name
    // do no harm: with n = 2, "Cam 1.5 2026-12-15 10-42-07.png" becomes "Cam 1.5 2026-12-15
    // 10-42-07 (2).png".
    const int dot = int(name.lastIndexOf(u'.'));
    return dir.filePath(name.left(dot) + QStringLiteral(" (%1)").arg(n) + name.mid(dot));
}

AppError cannotKeepClip(const QString &why)
{
    return AppError(QStringLiteral("Cannot save the clip: %1").arg(why));
}

} // namespace

QString snapshotFileName(const QString &channel, const QDateTime &when)
{
    return keptFileName(channel, when, QStringLiteral("Snapshot"), QStringLiteral("png"));
}

QString clipFileName(const QString &channel, const QDateTime &when)
{
    return keptFileName(channel, when, QStringLiteral("Clip"), QStringLiteral("mkv"));
}

QString snapshotFolder()
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Empty when the platform can name no such folder.
    if (pictures.isEmpty())
        pictures = QDir::homePath();
    return QDir(pictures).filePath(QStringLiteral("Quadview"));
}

QString clipFolder()
{
    QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (videos.isEmpty())
        videos = QDir::homePath();
    return QDir(videos).filePath(QStringLiteral("Quadview"));
}

QString newClipFile(const QString &folder, const QString &channel, const QDateTime &when)
{
    const QString why = makeFolder(folder);
    if (!why.isEmpty())
        throw cannotKeepClip(why);
    const QString name = clipFileName(channel, when);
    const QDir dir(folder);
    // The plain name first (n = 1), then " (2)" up to " (999)".
    for (int n = 1; n < 1000; ++n) {
        const QString path = numbered(dir, name, n);
        // Made here, so that no other clip takes the name before its writer
        // opens it.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another try; a full disk or a missing permission would fail
        // for the next name as well.
        if (errno != EEXIST)
            throw cannotKeepClip(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                                              QString::fromLocal8Bit(std::strerror(errno))));
    }
    throw cannotKeepClip(QStringLiteral("every name of %1 is taken").arg(name));
}

QString saveSnapshot(const QImage &image, const QString &folder, const QString &channel, const QDateTime &when)
{
    if (image.isNull())
        throw cannotSave(QStringLiteral("there is no picture"));
    const QString why = makeFolder(folder);
    if (!why.isEmpty())
        throw cannotSave(why);

    const QString name = snapshotFileName(channel, when);
    const QDir dir(folder);
    QString path = dir.filePath(name);
    // The look and the write are separate steps, so calls for one folder should not run at the
    // same time; SnapshotWriter sees to that with its single thread.
    for (int n = 2; QFileInfo::exists(path) && n < 1000; ++n)
        path = numbered(dir, name, n);

    // Writes to a temporary file, which takes the final name only in commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw cannotSave(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        // The file's own error, such as a full disk, says more than the encoder's. It is read
        // before cancelWriting(), which sets an error of its own.
        const QString error = file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.cancelWriting();
        throw cannotSave(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error));
    }
    if (!file.commit())
        throw cannotSave(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return path;
}

SnapshotWriter::SnapshotWriter(QObject *parent) : QObject(parent)
{
    // Connected before start() sets the future, so the end of the job cannot be missed.
    // deleteLater() may come before the signal because the deletion waits for the event loop.
    connect(&m_watch, &QFutureWatcherBase::finished, this, [this] {
        const Outcome outcome = m_watch.result();
        deleteLater();
        emit written(outcome.path, outcome.error);
    });
}

SnapshotWriter *SnapshotWriter::start(const QImage &image, const QString &folder, const QString &channel,
                                      const QDateTime &when, QObject *parent)
{
    auto *writer = new SnapshotWriter(parent);
    // The job holds copies and never touches the writer, which may be deleted with its parent
    // while the job still runs.
    writer->m_watch.setFuture(QtConcurrent::run(&writerThread(), [image, folder, channel, when] {
        // Errors are turned into text here: an exception that left the job would be thrown again
        // by m_watch.result() on the receiving thread.
        try {
            return Outcome{saveSnapshot(image, folder, channel, when), QString()};
        } catch (const AppError &e) {
            return Outcome{QString(), e.message()};
        } catch (const std::exception &e) {
            return Outcome{QString(), QString::fromLocal8Bit(e.what())};
        }
    }));
    return writer;
}

// For the main thread only, as Qt's clipboard is.
void copyImage(const QImage &image)
{
    QGuiApplication::clipboard()->setImage(image);
}

} // namespace ui

#include "stream/MediaAddress.h"

#include <QFileInfo>
#include <QUrl>

namespace stream {

QString trimDescription(const QString &description)
{
    qsizetype end = description.size();
    while (end > 0) {
        const QChar ch = description.at(end - 1);
        if (ch.isSpace() || ch == u'.' || ch.category() == QChar::Other_Control || ch.isNull())
            --end;
        else
            break;
    }
    return description.left(end);
}

QString addressScheme(const QString &address)
{
    // RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (address.isEmpty() || !(address.at(0).isLetter() && address.at(0).unicode() < 128))
        return QString();
    for (qsizetype i = 1; i < address.size(); ++i) {
        const QChar ch = address.at(i);
        if (ch == u':')
            return address.left(i).toLower();
        const bool ascii = ch.unicode() < 128;
        if (!ascii || !(ch.isLetterOrNumber() || ch == u'+' || ch == u'-' || ch == u'.'))
            return QString();
    }
    return QString();
}

bool isSupportedScheme(const QString &scheme)
{
    static const QStringList supported = {QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("rtsp"),
                                          QStringLiteral("rtsps"), QStringLiteral("rtmp"),  QStringLiteral("rtmps"),
                                          QStringLiteral("rtp"),   QStringLiteral("udp"),   QStringLiteral("srt"),
                                          QStringLiteral("mms"),   QStringLiteral("mmsh"),  QStringLiteral("mmst"),
                                          QStringLiteral("file")};
    return supported.contains(scheme.toLower());
}

ResolvedAddress resolveAddress(const QString &address)
{
    ResolvedAddress out;
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) {
        out.error = QStringLiteral("No stream to open");
        return out;
    }
    const QString scheme = addressScheme(trimmed);
    if (scheme.isEmpty()) {
        const QString path = QFileInfo(trimmed).absoluteFilePath();
        out.target = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        return out;
    }
    if (!isSupportedScheme(scheme)) {
        out.error = QStringLiteral("Unsupported address scheme \"%1\"").arg(scheme);
        return out;
    }
    out.target = trimmed;
    out.rtsp = scheme == u"rtsp" || scheme == u"rtsps";
    return out;
}

} // namespace stream

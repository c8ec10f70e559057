// SPDX-License-Identifier: GPL-2.0-or-later
#include "onvif/HttpDigest.h"

#include <QCryptographicHash>
#include <QList>

namespace onvif {

namespace {

// Parses the Digest challenge out of a WWW-Authenticate header and computes the Authorization
// header that answers it. readDigestChallenge() walks the header with a ParamReader, a cursor over
// the text, and returns the first Digest challenge it can answer; digestAuthorization() hashes
// that challenge together with the login and the request. Realm, nonce and opaque are checked for
// control characters before they may be echoed back. Nothing is kept between calls: the caller
// holds the challenge and counts the requests made with it.
bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// Reads a header's auth-params, scheme by scheme: `Digest realm="a", nonce=b, Basic realm="c"`.
class ParamReader {
public:
    // Holds a view, not a copy: the header bytes must outlive the reader.
    explicit ParamReader(QByteArrayView text) : m_text(text) {}

    // Commas count as blanks, so empty list items, as in a=1,,b=2, are passed over.
    void skipBlanks()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == ','))
            ++m_at;
    }
    bool atEnd() const { return m_at >= m_text.size(); }
    qsizetype position() const { return m_at; }
    void seek(qsizetype at) { m_at = at; }
    // Empty when the cursor is not on a token character. The cursor then stays where it is, so a
    // loop must call step() to get on.
    QByteArray token()
    {
        const qsizetype from = m_at;
        while (m_at < m_text.size() && isTokenChar(m_text[m_at]))
            ++m_at;
        return m_text.sliced(from, m_at - from).toByteArray();
    }
    // After a token: "=" follows for a parameter, not for a new scheme.
    bool equalsFollows()
    {
        // Looks ahead with its own index, so the cursor does not move when no "=" follows;
        // otherwise it ends on the first character of the value.
        qsizetype i = m_at;
        while (i < m_text.size() && (m_text[i] == ' ' || m_text[i] == '\t'))
            ++i;
        if (i < m_text.size() && m_text[i] == '=') {
            m_at = i + 1;
            while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t'))
                ++m_at;
            return true;
        }
        return false;
    }
    // A quoted-string comes back unescaped, a bare token as it stands and possibly empty. Only a
    // missing closing quote gives nullopt.
    std::optional<QByteArray> value()
    {
        if (m_at < m_text.size() && m_text[m_at] == '"') {
            QByteArray out;
            for (++m_at; m_at < m_text.size(); ++m_at) {
                if (m_text[m_at] == '\\' && m_at + 1 < m_text.size())
                    out.append(m_text[++m_at]);
                else if (m_text[m_at] == '"')
                    return ++m_at, out;
                else
                    out.append(m_text[m_at]);
            }
            return std::nullopt; // unterminated
        }
        return token();
    }
    bool step() // past one character that is no part of a token
    {
        if (atEnd())
            return false;
        ++m_at;
        return true;
    }

private:
    QByteArrayView m_text;
    qsizetype m_at = 0;
};

// What goes back into our own header: a control character there could end
// the header line and start another.
bool printable(const QByteArray &value)
{
    // Without uchar, UTF-8 bytes from 0x80 up would be negative where char is signed, and be
    // refused as control characters.
    for (const char c : value) {
        if (uchar(c) < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

// The hex text, not the raw hash, is what goes into the next hash, so its lower case matters. Any
// name but SHA-256 means MD5 here; readDigestChallenge() lets only those two through.
QByteArray hex(const QByteArray &bytes, const QByteArray &algorithm)
{
    return QCryptographicHash::hash(bytes,
                                    algorithm == "SHA-256" ? QCryptographicHash::Sha256 : QCryptographicHash::Md5)
        .toHex();
}

// A value inside a quoted-string: quotes and backslashes escaped.
QByteArray quoted(const QByteArray &value)
{
    // Backslashes first: the other way round, the backslash put before a quote would itself be
    // doubled and the quote would end the string early.
    QByteArray out = value;
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

} // namespace

std::optional<DigestChallenge> readDigestChallenge(QByteArrayView header)
{
    ParamReader r(header);
    while (true) {
        r.skipBlanks();
        if (r.atEnd())
            return std::nullopt;
        const QByteArray scheme = r.token();
        if (scheme.isEmpty()) {
            r.step();
            continue;
        }
        const bool digest = scheme.compare("Digest", Qt::CaseInsensitive) == 0;
        DigestChallenge c;
        // Stands when the challenge names no algorithm.
        c.algorithm = "MD5";
        bool haveNonce = false;
        bool known = true;
        // The parameters up to the next scheme.
        while (true) {
            r.skipBlanks();
            if (r.atEnd())
                break;
            const qsizetype start = r.position();
            const QByteArray name = r.token();
            if (name.isEmpty()) {
                // Reached, for example, in "Negotiate abc==": abc is read as a name with an empty
                // value, and the second "=" is stepped over here.
                r.step();
                continue;
            }
            if (!r.equalsFollows()) {
                r.seek(start); // a new scheme begins: read it next round
                break;
            }
            const std::optional<QByteArray> value = r.value();
            // Without the closing quote there is no telling where the next scheme begins, so the
            // whole header is given up.
            if (!value)
                return std::nullopt;
            const QByteArray key = name.toLower();
            if (key == "realm")
                c.realm = *value;
            else if (key == "nonce")
                haveNonce = !(c.nonce = *value).isEmpty();
            else if (key == "opaque")
                c.opaque = *value;
            else if (key == "algorithm") {
                const QByteArray a = value->toUpper();
                known = a == "MD5" || a == "SHA-256";
                c.algorithm = a;
            } else if (key == "qop") {
                // qop is a list: "auth-int, auth" sets the flag through its second item.
                for (const QByteArray &q : value->split(','))
                    c.qopAuth = c.qopAuth || q.trimmed().toLower() == "auth";
            }
        }
        // A challenge that cannot be answered is passed over, not fatal: one with an unknown
        // algorithm may be followed by an MD5 one.
        if (digest && haveNonce && known && printable(c.realm) && printable(c.nonce) && printable(c.opaque))
            return c;
        if (r.atEnd())
            return std::nullopt;
    }
}

QByteArray digestAuthorization(const DigestChallenge &challenge, const QString &user, const QString &password,
                               const QByteArray &method, const QByteArray &uri, int count,
                               const QByteArray &clientNonce)
{
    const QByteArray &a = challenge.algorithm;
    // The hashes take the plain realm and user; quoted() is for the header text only.
    const QByteArray ha1 = hex(user.toUtf8() + ':' + challenge.realm + ':' + password.toUtf8(), a);
    const QByteArray ha2 = hex(method + ':' + uri, a);
    // Eight hex digits: a count of 10 becomes 0000000a. The same text must go into the hash and
    // the header.
    const QByteArray nc = QByteArray::number(count, 16).rightJustified(8, '0');
    const QByteArray response =
        challenge.qopAuth ? hex(ha1 + ':' + challenge.nonce + ':' + nc + ':' + clientNonce + ":auth:" + ha2, a)
                          : hex(ha1 + ':' + challenge.nonce + ':' + ha2, a);
    QByteArray out = "Digest username=" + quoted(user.toUtf8()) + ", realm=" + quoted(challenge.realm)
                     + ", nonce=" + quoted(challenge.nonce) + ", uri=" + quoted(uri) + ", algorithm=" + a
                     + ", response=" + quoted(response);
    if (challenge.qopAuth)
        out += ", qop=auth, nc=" + nc + ", cnonce=" + quoted(clientNonce);
    if (!challenge.opaque.isEmpty())
        out += ", opaque=" + quoted(challenge.opaque);
    return out;
}

} // namespace onvif

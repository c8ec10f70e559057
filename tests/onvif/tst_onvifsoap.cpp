// SPDX-License-Identifier: GPL-2.0-or-later
// The readers of camera answers and the HTTP Digest login, on answers
// written out here: shapes cameras send that the test camera does not.
#include "onvif/HttpDigest.h"
#include "onvif/Soap.h"

#include <QTest>

using onvif::soap::Answer;

// Feeds hand-written bytes to the SOAP readers and the Digest functions and compares what they
// return with the expected columns of each row. Message fragments are wrapped by envelope(); for
// profiles, stream addresses and the clock, body() first passes them through readAnswer() and
// gives the reader the element found in the Body. Discovery datagrams and Digest headers go to
// their functions directly. There is no network and no state shared between cases. The metatype
// declared here lets Answer::Kind be a column of test data.
Q_DECLARE_METATYPE(Answer::Kind)

namespace {

// Declares the prefixes s, tt, trt, tr2 and ter for the fragments; one that uses another prefix as
// an element name, such as tds or d, must declare it itself. The body is inserted unescaped, so a
// row can also supply broken or empty content.
QByteArray envelope(const QByteArray &body, const QByteArray &soapNs = "http://www.w3.org/2003/05/soap-envelope")
{
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"" + soapNs
           + "\" xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
             "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\" "
             "xmlns:ter=\"http://www.onvif.org/ver10/error\"><s:Header/><s:Body>"
           + body + "</s:Body></s:Envelope>";
}

// Builds a SOAP 1.2 fault whose first subcode is ter:InvalidArgs, with the given one nested a
// level deeper. A reader that stops at the first subcode would therefore miss ter:NotAuthorized.
// An empty subcode leaves the inner element out.
QByteArray fault(const QByteArray &subcode, const QByteArray &reason)
{
    return envelope("<s:Fault><s:Code><s:Value>s:Sender</s:Value><s:Subcode><s:Value>ter:InvalidArgs</s:Value>"
                    + (subcode.isEmpty() ? QByteArray() : "<s:Subcode><s:Value>" + subcode + "</s:Value></s:Subcode>")
                    + "</s:Subcode></s:Code><s:Reason><s:Text xml:lang=\"en\">" + reason
                    + "</s:Text></s:Reason></s:Fault>");
}

// Unwraps a fragment for the readers that start from the Body's element. A fragment that is not
// read as a Body is a mistake in the test data, so it ends the whole program; QVERIFY cannot be
// used here, as it returns without a value.
onvif::soap::Answer body(const QByteArray &inner)
{
    const Answer answer = onvif::soap::readAnswer(envelope(inner));
    if (answer.kind != Answer::Kind::Body)
        qFatal("not read as an answer: %s", inner.constData());
    return answer;
}

} // namespace

class TestOnvifSoap : public QObject {
    Q_OBJECT
private slots:
    void answerKinds_data();
    void answerKinds();
    void profiles_data();
    void profiles();
    void streamUri_data();
    void streamUri();
    void clock();
    void probeMatches_data();
    void probeMatches();
    void digestChallenge_data();
    void digestChallenge();
    void digestAnswer_data();
    void digestAnswer();
};

void TestOnvifSoap::answerKinds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Answer::Kind>("kind");
    QTest::addColumn<bool>("notAuthorized");
    QTest::addColumn<QString>("reason");

    QTest::newRow("answer") << envelope("<trt:GetProfilesResponse/>") << Answer::Kind::Body << false << "";
    QTest::newRow("login refused") << fault("ter:NotAuthorized", "Sender not authorized") << Answer::Kind::Fault << true
                                   << "Sender not authorized";
    // The prefix e is declared nowhere, but it stands in text, so the XML is still well formed.
    // The row expects the code to be recognised by the part after the colon.
    QTest::newRow("login refused, other prefix") << fault("e:NotAuthorized", "") << Answer::Kind::Fault << true << "";
    // The reason is expected on one line: the line break becomes a space, and the trailing U+0085,
    // a control character for a new line, and the blank are dropped, leaving "No such profile".
    QTest::newRow("camera's own fault") << fault("ter:NoProfile", "No such\nprofile&#x85; ") << Answer::Kind::Fault
                                        << false << "No such profile";
    // SOAP 1.1 has another envelope namespace and puts the text in an unprefixed faultstring
    // instead of Reason/Text.
    QTest::newRow("SOAP 1.1 fault") << envelope(
        "<s:Fault><faultcode>s:Client</faultcode><faultstring>Bad "
        "request</faultstring></s:Fault>",
        "http://schemas.xmlsoap.org/soap/envelope/")
                                    << Answer::Kind::Fault << false << "Bad request";
    // Well-formed XML, so it is the missing Envelope that must rule it out.
    QTest::newRow("web page") << QByteArray("<html><body>Login</body></html>") << Answer::Kind::NotSoap << false << "";
    // A Body without an element counts as no answer at all, so readers are not handed an empty
    // element as if it were one.
    QTest::newRow("empty body") << envelope("") << Answer::Kind::NotSoap << false << "";
    // Cuts "lope>" off the closing Envelope tag. The Body is complete by then, but a document that
    // does not end properly is refused whole.
    QTest::newRow("cut short") << envelope("<trt:GetProfilesResponse/>").chopped(5) << Answer::Kind::NotSoap << false
                               << "";
    // The element names are right here; the namespace alone makes the difference.
    QTest::newRow("foreign envelope") << envelope("<a/>", "urn:other") << Answer::Kind::NotSoap << false << "";
    // The DOCTYPE has to come after the XML declaration, so the row writes its own and mid(21)
    // removes the one from envelope(), which is exactly 21 characters long. Change that
    // declaration and this number must follow.
    QTest::newRow("entities") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"aaaaaaaa\">]>")
                                     + envelope("<x>&a;</x>").mid(21)
                              << Answer::Kind::NotSoap << false << "";
    // Envelope and Body add two levels, so the innermost element lies at kMaxXmlDepth + 2, past
    // the limit whatever its value.
    QTest::newRow("too deep") << envelope(QByteArray("<x>").repeated(onvif::kMaxXmlDepth)
                                          + QByteArray("</x>").repeated(onvif::kMaxXmlDepth))
                              << Answer::Kind::NotSoap << false << "";
}

void TestOnvifSoap::answerKinds()
{
    QFETCH(QByteArray, bytes);
    const Answer answer = onvif::soap::readAnswer(bytes);
    QTEST(answer.kind, "kind");
    QTEST(answer.notAuthorized, "notAuthorized");
    QTEST(answer.reason, "reason");
}

void TestOnvifSoap::profiles_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<QString>("encoding"); // of the first
    QTest::addColumn<QSize>("resolution");
    QTest::addColumn<double>("frameRate");
    // The token of the profile that has a PTZ configuration, not the token of that configuration.
    QTest::addColumn<QString>("ptzToken");

    // Media2 keeps the encoder under Configurations. PTZ belongs to the second profile, so "sd" is
    // expected although the encoder columns describe "hd"; the configuration's own token "p" must
    // not be returned.
    QTest::newRow("Media2") << QByteArray(
        "<tr2:GetProfilesResponse>"
        "<tr2:Profiles token=\"hd\" fixed=\"true\"><tr2:Name>HD</tr2:Name>"
        "<tr2:Configurations><tr2:VideoEncoder token=\"v\"><tt:Encoding>H265</"
        "tt:Encoding><tt:Resolution><tt:Width>2560</tt:Width><tt:Height>1440</"
        "tt:Height></tt:Resolution><tt:RateControl><tt:FrameRateLimit>30</"
        "tt:FrameRateLimit></tt:RateControl></tr2:VideoEncoder></"
        "tr2:Configurations></tr2:Profiles>"
        "<tr2:Profiles token=\"sd\"><tr2:Name>SD</tr2:Name><tr2:Configurations>"
        "<tr2:PTZ token=\"p\"/></tr2:Configurations></tr2:Profiles>"
        "</tr2:GetProfilesResponse>")
                            << QStringList{"hd", "sd"} << "H265" << QSize(2560, 1440) << 30.0 << "sd";
    // Media1 puts the configurations directly in the profile, under longer names. The second
    // profile has no token to ask for it by and is left out. The rate 12.5 shows that fractions
    // are kept.
    QTest::newRow("Media1") << QByteArray(
        "<trt:GetProfilesResponse><trt:Profiles token=\"p0\"><tt:Name>Main</"
        "tt:Name><tt:VideoEncoderConfiguration><tt:Encoding>H264</tt:Encoding>"
        "<tt:Resolution><tt:Width>1280</tt:Width><tt:Height>720</tt:Height></"
        "tt:Resolution><tt:RateControl><tt:FrameRateLimit>12.5</"
        "tt:FrameRateLimit></tt:RateControl></tt:VideoEncoderConfiguration>"
        "<tt:PTZConfiguration token=\"z\"/></trt:Profiles>"
        "<trt:Profiles><tt:Name>no token</tt:Name></trt:Profiles>"
        "</trt:GetProfilesResponse>")
                            << QStringList{"p0"} << "H264" << QSize(1280, 720) << 12.5 << "p0";
    // Unusable numbers do not cost the profile: both -5 and 1e9 are read as 0, and the missing
    // encoding and rate come back empty and 0.
    QTest::newRow("nonsense sizes") << QByteArray(
        "<trt:GetProfilesResponse><trt:Profiles token=\"p\">"
        "<tt:VideoEncoderConfiguration><tt:Resolution><tt:Width>-5</"
        "tt:Width><tt:Height>1e9</tt:Height></tt:Resolution>"
        "</tt:VideoEncoderConfiguration></trt:Profiles>"
        "</trt:GetProfilesResponse>")
                                    << QStringList{"p"} << "" << QSize(0, 0) << 0.0 << "";
    // A missing size is expected as 0 by 0, which differs from a default QSize, whose sides are
    // -1.
    QTest::newRow("no encoder") << QByteArray(
        "<trt:GetProfilesResponse><trt:Profiles token=\"p\"/>"
        "</trt:GetProfilesResponse>")
                                << QStringList{"p"} << "" << QSize(0, 0) << 0.0 << "";
}

void TestOnvifSoap::profiles()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, tokens);
    const onvif::soap::Profiles read = onvif::soap::readProfiles(body(answer).body);
    QStringList readTokens;
    for (const onvif::Profile &p : read.profiles)
        readTokens.append(p.token);
    // Must come before the calls to front(): it ends the case if the lists differ, and as each row
    // names at least one token, the list is not empty below.
    QCOMPARE(readTokens, tokens);
    QTEST(read.profiles.front().encoding, "encoding");
    QTEST(read.profiles.front().resolution, "resolution");
    QTEST(read.profiles.front().frameRate, "frameRate");
    QTEST(read.ptzToken, "ptzToken");
}

void TestOnvifSoap::streamUri_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("uri");
    QTest::newRow("Media2") << QByteArray(
        "<tr2:GetStreamUriResponse><tr2:Uri>rtsp://10.0.0.5/main</tr2:Uri>"
        "</tr2:GetStreamUriResponse>")
                            << "rtsp://10.0.0.5/main";
    // Media1 wraps the address in MediaUri. The blanks around it are trimmed, while the rtsps
    // scheme, port 322 and the query stay as sent.
    QTest::newRow("Media1") << QByteArray(
        "<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri> rtsps://cam:322/s?a=1 "
        "</tt:Uri></trt:MediaUri></trt:GetStreamUriResponse>")
                            << "rtsps://cam:322/s?a=1";
    // A camera's answer must not make the program open a local file, so a scheme other than a
    // stream's gives an empty address.
    QTest::newRow("a file") << QByteArray(
        "<tr2:GetStreamUriResponse><tr2:Uri>file:///etc/passwd</tr2:Uri>"
        "</tr2:GetStreamUriResponse>")
                            << "";
    // A blank within the address is neither encoded nor used as a cut-off point; the whole address
    // is refused.
    QTest::newRow("blank inside") << QByteArray(
        "<tr2:GetStreamUriResponse><tr2:Uri>rtsp://cam/a b</tr2:Uri>"
        "</tr2:GetStreamUriResponse>")
                                  << "";
    // Three slashes leave the host empty, with /a as the path.
    QTest::newRow("no host") << QByteArray(
        "<tr2:GetStreamUriResponse><tr2:Uri>rtsp:///a</tr2:Uri>"
        "</tr2:GetStreamUriResponse>")
                             << "";
}

void TestOnvifSoap::streamUri()
{
    QFETCH(QByteArray, answer);
    QTEST(onvif::soap::readStreamUri(body(answer).body), "uri");
}

void TestOnvifSoap::clock()
{
    const QByteArray answer =
        "<tds:GetSystemDateAndTimeResponse xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">"
        "<tds:SystemDateAndTime><tt:DateTimeType>NTP</tt:DateTimeType><tt:UTCDateTime>"
        "<tt:Time><tt:Hour>23</tt:Hour><tt:Minute>5</tt:Minute><tt:Second>9</tt:Second></tt:Time>"
        "<tt:Date><tt:Year>2026</tt:Year><tt:Month>12</tt:Month><tt:Day>31</tt:Day></tt:Date>"
        "</tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>";
    // Time comes before Date in the answer, and the single digits 5 and 9 have no leading zero;
    // the result must be 23:05:09 in UTC.
    QCOMPARE(onvif::soap::readClock(body(answer).body), QDateTime(QDate(2026, 12, 31), QTime(23, 5, 9), Qt::UTC));
    QByteArray broken = answer;
    // Month 13 must give no time at all, rather than roll over into January 2027. Had the replace
    // found nothing, the valid time would come back and the check would fail.
    broken.replace("<tt:Month>12</tt:Month>", "<tt:Month>13</tt:Month>");
    QCOMPARE(onvif::soap::readClock(body(broken).body), std::nullopt);
}

void TestOnvifSoap::probeMatches_data()
{
    QTest::addColumn<QByteArray>("datagram");
    // Three strings per camera in one flat list, so a camera too many or too few also shows as a
    // difference.
    QTest::addColumn<QStringList>("found"); // device, name, hardware per camera

    const auto matches = [](const QByteArray &inner) {
        return envelope(
            "<d:ProbeMatches xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
            "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">"
            + inner + "</d:ProbeMatches>");
    };
    // Scopes and addresses are lists separated by blanks. The type scope is passed over,
    // "Front%20Door" and "IPC%2DX1" are decoded, and the first of the two usable addresses is
    // taken.
    QTest::newRow("one camera") << matches(
        "<d:ProbeMatch><a:EndpointReference><a:Address>urn:uuid:1</a:Address>"
        "</a:EndpointReference><d:Scopes>onvif://www.onvif.org/type/video_encoder "
        "onvif://www.onvif.org/name/Front%20Door onvif://www.onvif.org/hardware/"
        "IPC%2DX1</d:Scopes><d:XAddrs>http://10.0.0.5/onvif/device_service "
        "http://[fe80::1]/onvif/device_service</d:XAddrs></d:ProbeMatch>")
                                << QStringList{"http://10.0.0.5/onvif/device_service", "Front Door", "IPC-X1"};
    // The ftp address is skipped in favour of the http one behind it. The second match has no
    // usable address and yields no camera. Missing scopes leave the name and hardware empty,
    // without costing the camera.
    QTest::newRow("first usable address") << matches(
        "<d:ProbeMatch><d:XAddrs>ftp://x/ http://cam:8000/onvif/device_service</d:XAddrs></d:ProbeMatch>"
        "<d:ProbeMatch><d:XAddrs>file:///etc/passwd</d:XAddrs></d:ProbeMatch>")
                                          << QStringList{"http://cam:8000/onvif/device_service", "", ""};
    // Our own probe is a valid envelope too, but its Body holds a Probe, so it must not be taken
    // for a camera.
    QTest::newRow("a probe, not an answer") << onvif::soap::probe("urn:uuid:2") << QStringList{};
    QTest::newRow("not XML") << QByteArray("\x01\x02hello") << QStringList{};
}

void TestOnvifSoap::probeMatches()
{
    QFETCH(QByteArray, datagram);
    QStringList found;
    for (const onvif::soap::ProbeMatch &m : onvif::soap::readProbeMatches(datagram))
        found << m.camera.device.toString() << m.camera.name << m.camera.hardware;
    QTEST(found, "found");
}

void TestOnvifSoap::digestChallenge_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("answerable");
    QTest::addColumn<QByteArray>("realm");
    QTest::addColumn<QByteArray>("algorithm");
    QTest::addColumn<bool>("qopAuth");

    // No algorithm is named, and MD5 is what Digest then falls back on.
    QTest::newRow("plain") << QByteArray("Digest realm=\"cam\", nonce=\"abc\", qop=\"auth\"") << true
                           << QByteArray("cam") << QByteArray("MD5") << true;
    // One header offers two schemes, so Basic has to be skipped. The realm holds escaped quotes
    // and a comma that does not separate parameters; the nonce is unquoted; and "auth" is the
    // second entry of the qop list.
    QTest::newRow("after Basic") << QByteArray(
        "Basic realm=\"x\", Digest realm=\"a \\\"b\\\", c\", nonce=n, "
        "algorithm=SHA-256, qop=\"auth-int, auth\"")
                                 << true << QByteArray("a \"b\", c") << QByteArray("SHA-256") << true;
    // The scheme name is matched regardless of case, and a comma needs no blank after it. Without
    // qop the older calculation applies, hence false.
    QTest::newRow("old form") << QByteArray("digest nonce=\"n\",realm=\"r\"") << true << QByteArray("r")
                              << QByteArray("MD5") << false;
    QTest::newRow("Basic only") << QByteArray("Basic realm=\"x\"") << false << QByteArray() << QByteArray() << false;
    QTest::newRow("no nonce") << QByteArray("Digest realm=\"x\"") << false << QByteArray() << QByteArray() << false;
    QTest::newRow("unknown algorithm") << QByteArray("Digest realm=\"x\", nonce=\"n\", algorithm=MD4") << false
                                       << QByteArray() << QByteArray() << false;
    // Realm and nonce are repeated in the Authorization header, where a line break would start a
    // header line of its own, so the challenge is refused.
    QTest::newRow("line break in a value") << QByteArray("Digest realm=\"x\", nonce=\"n\r\nX-Other: 1\"") << false
                                           << QByteArray() << QByteArray() << false;
    // The second quote closes the realm, which makes it "x, nonce=" with a stray n behind it. No
    // nonce is left to answer.
    QTest::newRow("unterminated") << QByteArray("Digest realm=\"x, nonce=\"n") << false << QByteArray() << QByteArray()
                                  << false;
}

void TestOnvifSoap::digestChallenge()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, answerable);
    const std::optional<onvif::DigestChallenge> c = onvif::readDigestChallenge(header);
    QCOMPARE(c.has_value(), answerable);
    // For refused headers the remaining columns are only placeholders and are not compared.
    if (c) {
        QTEST(c->realm, "realm");
        QTEST(c->algorithm, "algorithm");
        QTEST(c->qopAuth, "qopAuth");
    }
}

// The worked examples of RFC 2617 and RFC 7616.
void TestOnvifSoap::digestAnswer_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("realm");
    QTest::addColumn<QByteArray>("nonce");
    QTest::addColumn<QByteArray>("cnonce");
    QTest::addColumn<QByteArray>("algorithm");
    QTest::addColumn<QByteArray>("response");

    // "Of" has a capital here and not in the rows below. The password goes into the hash, so
    // evening out the spelling would break the expected response.
    QTest::newRow("RFC 2617") << QByteArray("GET") << "Circle Of Life" << QByteArray("testrealm@host.com")
                              << QByteArray("dcd98b7102dd2f0e8b11d0f600bfb0c093") << QByteArray("0a4f113b")
                              << QByteArray("MD5") << QByteArray("6629fae49393a05397450978507c4ef1");
    QTest::newRow("RFC 7616 MD5") << QByteArray("GET") << "Circle of Life" << QByteArray("http-auth@example.org")
                                  << QByteArray("7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v")
                                  << QByteArray("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ") << QByteArray("MD5")
                                  << QByteArray("8ca523f5e9506fed4657c9700eebdbec");
    // Same input as the row above except for the algorithm, which turns a response of 32 hex
    // digits into one of 64.
    QTest::newRow("RFC 7616 SHA-256") << QByteArray("GET") << "Circle of Life" << QByteArray("http-auth@example.org")
                                      << QByteArray("7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v")
                                      << QByteArray("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ")
                                      << QByteArray("SHA-256")
                                      << QByteArray("753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1");
}

void TestOnvifSoap::digestAnswer()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, password);
    QFETCH(QByteArray, cnonce);
    QFETCH(QByteArray, response);
    // Filled in by hand instead of through readDigestChallenge(), so a failure here points to the
    // calculation and not to the parsing.
    onvif::DigestChallenge c;
    QFETCH(QByteArray, realm);
    QFETCH(QByteArray, nonce);
    QFETCH(QByteArray, algorithm);
    c.realm = realm;
    c.nonce = nonce;
    c.algorithm = algorithm;
    // Makes the nonce count and cnonce part of the hash, as the expected responses require.
    c.qopAuth = true;
    const QByteArray header =
        onvif::digestAuthorization(c, QStringLiteral("Mufasa"), password, method, "/dir/index.html", 1, cnonce);
    // The closing quote is part of the search, so a longer value that merely starts with the
    // expected one does not pass.
    QVERIFY2(header.contains("response=\"" + response + '"'), header.constData());
    QVERIFY(header.contains("nc=00000001"));
    QVERIFY(!header.contains(password.toUtf8()));
}

QTEST_GUILESS_MAIN(TestOnvifSoap)
#include "tst_onvifsoap.moc"

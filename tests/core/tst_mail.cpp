#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/operatorprompts.h"
#include "app/runstate.h"
#include "app/settingsstore.h"
#include "notify/mailmessage.h"
#include "notify/mailserveraddress.h"
#include "notify/mailthreads.h"
#include "notify/resultmail.h"
#include "notify/smtpsession.h"
#include "smtpsink.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using qs::app::Field;
using qs::notify::MailContent;
using qs::notify::ResultMail;
using qs::notify::SmtpSession;
using qs::test::SmtpSink;

namespace {

constexpr int deliveryTimeoutMs = 20000;
// Well below the minute of production, so that a hanging server cannot hold a test long.
constexpr std::chrono::milliseconds testTimeLimit{10'000};

// Every message box and question of the mail routine, in order.
class PromptLog final : public qs::app::OperatorPrompts
{
public:
    void showMessage(const QString &text) override { messages << text; }
    QString askText(const QString &, const QString &) override { return {}; }
    bool confirm(const QString &) override { return false; }

    QStringList messages;
};

// Accepts connections and never says a word: an SMTP server that hangs before its greeting.
class SilentServer
{
public:
    SilentServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_accepted;
                m_sockets.emplace_back(socket); // the server parents it; the QPointer tracks it
            }
        });
    }
    QString hostAndPort() const { return u"127.0.0.1:%1"_s.arg(m_server.serverPort()); }
    int accepted() const { return m_accepted; }
    // Hangs up on every client, which ends their dialogue at once.
    void hangUp()
    {
        for (const QPointer<QTcpSocket> &socket : m_sockets) {
            if (socket)
                socket->abort();
        }
    }

private:
    QTcpServer m_server;
    std::vector<QPointer<QTcpSocket>> m_sockets;
    int m_accepted = 0;
};

// A local port that nothing listens on.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed again when probe goes
}

// The mail routine with everything it works on.
struct Harness
{
    explicit Harness(const QString &settingsFile)
        : settings(settingsFile)
        , mail(state, settings, prompts)
        , finished(&mail, &ResultMail::mailFinished)
    {}

    void store(const QString &server, const QString &sender, const QString &mailto, const QString &subject)
    {
        settings.write(qs::app::keys::Mailserver, server);
        settings.write(qs::app::keys::Sender, sender);
        settings.write(qs::app::keys::Mailto, mailto);
        settings.write(qs::app::keys::Subject, subject);
    }

    qs::app::RunState state;
    qs::app::SettingsStore settings;
    PromptLog prompts;
    ResultMail mail;
    QSignalSpy finished;
};

// Independent decoders for the unit cases (the end-to-end cases use Python's email package).
QByteArray decodeQuotedPrintable(const QByteArray &encoded)
{
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded.at(i) != '=') {
            out += encoded.at(i);
        } else if (encoded.mid(i + 1, 2) == "\r\n") {
            i += 2;
        } else {
            out += QByteArray::fromHex(encoded.mid(i + 1, 2));
            i += 2;
        }
    }
    return out;
}

QString decodeSubjectHeader(const QByteArray &header)
{
    QByteArray value = header.mid(header.indexOf(':') + 1);
    value.replace("\r\n", "");
    static const QRegularExpression word(u"=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="_s);
    const QString text = QString::fromLatin1(value);
    if (!text.contains(u"=?"_s))
        return text.mid(1); // the blank after the colon
    QByteArray utf8;
    auto matches = word.globalMatch(text);
    while (matches.hasNext())
        utf8 += QByteArray::fromBase64(matches.next().captured(1).toLatin1());
    return QString::fromUtf8(utf8);
}

QList<QByteArray> crlfLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

QString multilingualReport()
{
    return u"Scan 06-12-2026 06:00:01\r\n"
           u"Nyheder om blåbær og øl på Ærø: 3 points\r\n"
           u"Ελληνικά: Η αναφορά βρήκε λέξεις\r\n"
           u"中文标题：关键词扫描结果 日本語のタイトル 한국어\r\n"
           u"Emoji 🦆 and math ∑ x = 1\r\n"
           u"Long: "_s +
           QString(500, u'x') + u" end\r\n"_s + u"Trailing blanks   \r\nTab\t\r\nDone"_s;
}

} // namespace

class MailTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // The message as composed
    void quotedPrintable_data();
    void quotedPrintable();
    void quotedPrintableKeepsLinesShortAndRoundTrips();
    void subjectHeader_data();
    void subjectHeader();
    void longSubjectIsFoldedIntoShortEncodedWords();
    void headerValuesCannotStartNewHeaders();
    void composedMessageHasTheMimeHeadersAndCrLfOnly();
    void messageIdsAreUniqueAndNameTheSendersDomain();
    void envelopeAddressTakesTheAngleBracketPart();

    // The Mailserver setting
    void mailServerForms_data();
    void mailServerForms();

    // Delivery to a real server
    void deliveredMessageAsReceived();
    void absentSubjectKeepsItsLeadingBlank();
    void lineBreakInSubjectAddsNoHeader();
    void dotLinesArriveIntact();
    void reportIsTakenWhenSendingAndSettingsAreReadEachTime();
    void loginFromTheServerUrl();
    void startTlsWithATrustedCertificate();
    void smtpsWithATrustedCertificate();

    // Failures
    void warningsWithNothingStoredAndTheMailIsStillAttempted();
    void blankValuesCountAsEntered();
    void refusedConnectionIsAMailError();
    void rejectedRecipientIsAMailError();
    void wrongPasswordIsAMailError();
    void unknownCertificateIsRefused();
    void timeLimitEndsAStalledDialogue();

    // Sessions and threads
    void sessionNotifiesInOrder();
    void secondMailReplacesTheFirstWhichIsNoLongerHeard();
    void ownerDeletedWhileSendingDoesNotDisturbTheWorker();
    void waitingAtExitGivesUpOnAStalledMail();

private:
    QString settingsFile() const { return m_dir.filePath(u"mail-%1.conf"_s.arg(m_round)); }
    // Empty when the throw-away certificate is ready, else why not.
    QString makeCertificate();

    QTemporaryDir m_dir;
    int m_round = 0;
    QString m_certificate;
    QString m_key;
};

void MailTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qs::notify::initialiseMailSupport();
    QVERIFY2(QFile::exists(SmtpSink::scriptPath()), qPrintable(SmtpSink::scriptPath()));
}

void MailTest::init()
{
    ++m_round; // a fresh settings file for every test
}

void MailTest::cleanupTestCase()
{
    QVERIFY(qs::notify::waitForMailThreads(10s));
    QCOMPARE(qs::notify::mailThreadCount(), 0);
}

QString MailTest::makeCertificate()
{
    if (!m_certificate.isEmpty())
        return {};
    QString error;
    if (!SmtpSink::makeSelfSignedCertificate(m_dir.path(), &m_certificate, &m_key, &error)) {
        m_certificate.clear();
        return error.isEmpty() ? u"openssl failed"_s : error;
    }
    return {};
}

// ---- The message as composed ------------------------------------------------------------

void MailTest::quotedPrintable_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("equals sign") << QByteArray("a=b\r\n") << QByteArray("a=3Db\r\n");
    QTest::newRow("UTF-8 octets") << QByteArray("\xC3\xA6\r\n") << QByteArray("=C3=A6\r\n");
    QTest::newRow("blank before a line break")
        << QByteArray("word  \r\nnext\r\n") << QByteArray("word =20\r\nnext\r\n");
    QTest::newRow("tab before a line break") << QByteArray("tab\t\r\n") << QByteArray("tab=09\r\n");
    QTest::newRow("blank at the very end") << QByteArray("end ") << QByteArray("end=20=\r\n");
    QTest::newRow("no final line break") << QByteArray("last") << QByteArray("last=\r\n");
    QTest::newRow("lone LF becomes CR LF") << QByteArray("a\nb\r\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("lone CR is kept") << QByteArray("a\rb\r\n") << QByteArray("a=0Db\r\n");
    QTest::newRow("inner blanks stay") << QByteArray("a b\tc\r\n") << QByteArray("a b\tc\r\n");
    QTest::newRow("empty lines") << QByteArray("\r\n\r\nx\r\n") << QByteArray("\r\n\r\nx\r\n");
}

void MailTest::quotedPrintable()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(qs::notify::encodeQuotedPrintable(text), encoded);
}

void MailTest::quotedPrintableKeepsLinesShortAndRoundTrips()
{
    const QByteArray text = QByteArray(1000, 'x') + "\r\n" + QByteArray(300, '=') + "\r\n" +
                            QString(200, u'ø').toUtf8() + "\r\n" + QByteArray(75, 'y') + "\r\n" +
                            QByteArray(76, 'z') + " \r\n.dot\r\n";
    const QByteArray encoded = qs::notify::encodeQuotedPrintable(text);
    QCOMPARE(encoded.count('\n'), encoded.count("\r\n"));
    for (const QByteArray &line : crlfLines(encoded)) {
        QVERIFY2(line.size() <= 76, line.constData());
        // An escape is never cut by a soft line break.
        const qsizetype lastEquals = line.lastIndexOf('=');
        QVERIFY2(lastEquals < 0 || lastEquals == line.size() - 1 || lastEquals <= line.size() - 3,
                 line.constData());
        QVERIFY2(!line.endsWith(' ') && !line.endsWith('\t'), line.constData());
    }
    QCOMPARE(decodeQuotedPrintable(encoded), text);
}

void MailTest::subjectHeader_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("encoded");
    QTest::newRow("plain ASCII") << u"Scan report : 06-12-2026"_s << false;
    QTest::newRow("Danish") << u"Nyheder æøå : 06-12-2026"_s << true;
    QTest::newRow("Greek") << u"Αναφορά σάρωσης"_s << true;
    QTest::newRow("CJK and emoji") << u"关键词 🦆 結果"_s << true;
    QTest::newRow("leading blank") << u" : 06-12-2026"_s << true;
    QTest::newRow("looks like an encoded word") << u"=?UTF-8?B?eA==?="_s << true;
    QTest::newRow("double blanks") << u"a  b"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void MailTest::subjectHeader()
{
    QFETCH(QString, subject);
    QFETCH(bool, encoded);
    const QByteArray header = qs::notify::unstructuredHeader("Subject", subject);
    QVERIFY(header.startsWith(subject.isEmpty() ? "Subject:" : "Subject: "));
    QCOMPARE(header.contains("=?UTF-8?B?"), encoded);
    QCOMPARE(decodeSubjectHeader(header), subject);
    for (const QByteArray &line : crlfLines(header))
        QVERIFY2(line.size() <= 76, line.constData());
}

void MailTest::longSubjectIsFoldedIntoShortEncodedWords()
{
    const QString subject = u"Überwachung: "_s + QString(60, u'中') + u" Ελληνικά "_s + QString(40, u'å');
    const QByteArray header = qs::notify::unstructuredHeader("Subject", subject);
    const QList<QByteArray> lines = crlfLines(header);
    QVERIFY(lines.size() > 3);
    for (const QByteArray &line : lines) {
        QVERIFY2(line.size() <= 76, line.constData());
        // Every encoded word holds whole characters (RFC 2047 section 5).
        const QByteArray word = line.mid(line.indexOf("=?UTF-8?B?") + 10).chopped(2);
        const QByteArray octets = QByteArray::fromBase64(word);
        QCOMPARE(QString::fromUtf8(octets).toUtf8(), octets);
    }
    QCOMPARE(decodeSubjectHeader(header), subject);

    // Long plain text is folded at blanks; unfolding gives it back.
    const QString plain = QStringList(30, u"keyword"_s).join(u' ');
    const QByteArray folded = qs::notify::unstructuredHeader("Subject", plain);
    QVERIFY(folded.contains("\r\n "));
    for (const QByteArray &line : crlfLines(folded))
        QVERIFY2(line.size() <= 78, line.constData());
    QCOMPARE(decodeSubjectHeader(folded), plain);
}

void MailTest::headerValuesCannotStartNewHeaders()
{
    MailContent content;
    content.sender = u"scan@example.org\r\nBcc: a@evil.test"_s;
    content.recipient = u"boss@example.org\nX-Injected: 1"_s;
    content.subject = u"Report\r\nBcc: b@evil.test"_s;
    content.body = u"text"_s;
    const QByteArray message = qs::notify::composeMessage(content, QDateTime::currentDateTime(), u"<id@x>"_s);
    const QByteArray head = message.left(message.indexOf("\r\n\r\n"));
    QVERIFY(!head.contains("\r\nBcc:"));
    QVERIFY(!head.contains("\r\nX-Injected:"));
    QCOMPARE(head.count('\n'), head.count("\r\n"));
    QCOMPARE(qs::notify::headerSafe(u"a\r\nb\tc"_s), u"a  b\tc"_s);
}

void MailTest::composedMessageHasTheMimeHeadersAndCrLfOnly()
{
    const MailContent content{u"mail.example.org"_s, u"scan@example.org"_s, u"boss@example.org"_s,
                              u"Report : 06-12-2026"_s, u"line one\nline two æ\r\n"_s};
    const QDateTime date(QDate(2026, 12, 6), QTime(6, 4, 6), Qt::UTC);
    const QByteArray message = qs::notify::composeMessage(content, date, u"<abc@example.org>"_s);
    QCOMPARE(message.count('\n'), message.count("\r\n"));
    const QList<QByteArray> expected{
        "Date: 06 Dec 2026 06:04:06 +0000",
        "From: scan@example.org",
        "To: boss@example.org",
        "Subject: Report : 06-12-2026",
        "Message-ID: <abc@example.org>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=UTF-8",
        "Content-Transfer-Encoding: quoted-printable",
        "",
        "line one",
        "line two =C3=A6",
        "",
    };
    QCOMPARE(crlfLines(message), expected);
}

void MailTest::messageIdsAreUniqueAndNameTheSendersDomain()
{
    const QString first = qs::notify::newMessageId(u"Scanner <scan@Example.org>"_s);
    const QString second = qs::notify::newMessageId(u"scan@example.org"_s);
    QVERIFY(first != second);
    static const QRegularExpression shape(u"^<[0-9a-f]+\\.[0-9a-z]+@[A-Za-z0-9.-]+>$"_s);
    QVERIFY2(shape.match(first).hasMatch(), qPrintable(first));
    QVERIFY(first.endsWith(u"@example.org>"_s, Qt::CaseInsensitive));
    const QString noDomain = qs::notify::newMessageId(QString());
    QVERIFY2(shape.match(noDomain).hasMatch(), qPrintable(noDomain));
}

void MailTest::envelopeAddressTakesTheAngleBracketPart()
{
    QCOMPARE(qs::notify::envelopeAddress(u"Quillmere Scan <scan@example.org>"_s), u"scan@example.org"_s);
    QCOMPARE(qs::notify::envelopeAddress(u"  boss@example.org "_s), u"boss@example.org"_s);
    QCOMPARE(qs::notify::envelopeAddress(QString()), QString());
}

// ---- The Mailserver setting ---------------------------------------------------------------

void MailTest::mailServerForms_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    const QString none;
    QTest::newRow("host") << u"mail.example.org"_s << true << u"smtp://mail.example.org:25"_s << none << none;
    QTest::newRow("host and port") << u"mail.example.org:2525"_s << true << u"smtp://mail.example.org:2525"_s
                                   << none << none;
    QTest::newRow("IPv4 and port") << u"127.0.0.1:587"_s << true << u"smtp://127.0.0.1:587"_s << none << none;
    QTest::newRow("blanks around") << u"  mail.example.org  "_s << true << u"smtp://mail.example.org:25"_s
                                   << none << none;
    QTest::newRow("smtp URL") << u"smtp://mail.example.org"_s << true << u"smtp://mail.example.org:25"_s
                              << none << none;
    QTest::newRow("smtp URL with port and slash")
        << u"SMTP://mail.example.org:587/"_s << true << u"smtp://mail.example.org:587"_s << none << none;
    QTest::newRow("smtps URL") << u"smtps://mail.example.org"_s << true << u"smtps://mail.example.org:465"_s
                               << none << none;
    QTest::newRow("login in the URL") << u"smtp://scan%40x:p%3Ass@mail.example.org:587"_s << true
                                      << u"smtp://mail.example.org:587"_s << u"scan@x"_s << u"p:ss"_s;
    QTest::newRow("IPv6 in brackets") << u"[::1]:2525"_s << true << u"smtp://[::1]:2525"_s << none << none;
    QTest::newRow("bare IPv6") << u"::1"_s << true << u"smtp://[::1]:25"_s << none << none;
    QTest::newRow("IPv6 URL") << u"smtps://[2001:db8::1]"_s << true << u"smtps://[2001:db8::1]:465"_s << none
                              << none;
    QTest::newRow("international name")
        << u"post.bücher.example"_s << true << u"smtp://post.xn--bcher-kva.example:25"_s << none << none;
    QTest::newRow("empty") << QString() << false << none << none << none;
    QTest::newRow("blanks only") << u"   "_s << false << none << none << none;
    QTest::newRow("blank inside") << u"mail example.org"_s << false << none << none << none;
    QTest::newRow("port zero") << u"mail.example.org:0"_s << false << none << none << none;
    QTest::newRow("port too big") << u"mail.example.org:70000"_s << false << none << none << none;
    QTest::newRow("port not a number") << u"mail.example.org:smtp"_s << false << none << none << none;
    QTest::newRow("empty port") << u"mail.example.org:"_s << false << none << none << none;
    QTest::newRow("other scheme") << u"http://mail.example.org"_s << false << none << none << none;
    QTest::newRow("login without URL") << u"scan:pw@mail.example.org"_s << false << none << none << none;
    QTest::newRow("user without password")
        << u"smtp://scan@mail.example.org"_s << false << none << none << none;
    QTest::newRow("path") << u"smtp://mail.example.org/x"_s << false << none << none << none;
    QTest::newRow("unclosed bracket") << u"[::1:25"_s << false << none << none << none;
    QTest::newRow("not an IPv6 address") << u"[mail]:25"_s << false << none << none << none;
    QTest::newRow("empty host") << u":25"_s << false << none << none << none;
}

void MailTest::mailServerForms()
{
    QFETCH(QString, value);
    QFETCH(bool, valid);
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(QString, password);
    const qs::notify::MailServerAddress address = qs::notify::parseMailServer(value);
    QCOMPARE(address.valid, valid);
    if (!valid) {
        QVERIFY(!address.problem.isEmpty());
        return;
    }
    QCOMPARE(QString::fromLatin1(address.curlUrl()), url);
    QCOMPARE(address.userName, user);
    QCOMPARE(address.password, password);
    QCOMPARE(address.hasCredentials(), !user.isEmpty());
}

// ---- Delivery to a real server ------------------------------------------------------------

void MailTest::deliveredMessageAsReceived()
{
    SmtpSink sink;
    QVERIFY2(sink.start(), qPrintable(sink.errorString()));
    Harness h(settingsFile());
    h.store(sink.hostAndPort(), u"\"Skanner på Ærø\" <scan@example.org>"_s, u"boss@example.org"_s,
            u"Nyheder"_s);
    const QString report = multilingualReport();
    h.state.setText(Field::txtResultat, report);

    h.mail.sendResultMail(QDate(2026, 12, 6));
    QVERIFY(h.mail.isSending());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    QCOMPARE(h.finished.at(0).at(0).toBool(), true);
    QVERIFY(!h.mail.isSending());
    QCOMPARE(h.prompts.messages, QStringList{u"Send mail"_s});
    QCOMPARE(h.state.text(Field::txtEtrap), QString());

    const QList<qs::test::ReceivedMail> mails = sink.messages();
    QCOMPARE(mails.size(), 1);
    const qs::test::ReceivedMail &m = mails.first();
    QCOMPARE(m.parseError, QString());
    QCOMPARE(m.defects, QStringList());
    QCOMPARE(m.mailFrom, u"scan@example.org"_s);
    QCOMPARE(m.rcptTos, QStringList{u"boss@example.org"_s});

    QCOMPARE(m.header(u"From"_s), u"Skanner på Ærø <scan@example.org>"_s);
    QCOMPARE(m.header(u"To"_s), u"boss@example.org"_s);
    QCOMPARE(m.header(u"Subject"_s), u"Nyheder : 06-12-2026"_s);
    QCOMPARE(m.header(u"MIME-Version"_s), u"1.0"_s);
    QCOMPARE(m.header(u"Content-Type"_s).toLower().remove(u'"'), u"text/plain; charset=utf-8"_s);
    QVERIFY(m.rawHeaderLines().contains("Content-Type: text/plain; charset=UTF-8"));
    QCOMPARE(m.header(u"Content-Transfer-Encoding"_s), u"quoted-printable"_s);
    const QDateTime date = QDateTime::fromString(m.header(u"Date"_s), Qt::RFC2822Date);
    QVERIFY2(date.isValid(), qPrintable(m.header(u"Date"_s)));
    QVERIFY(qAbs(date.secsTo(QDateTime::currentDateTime())) < 24 * 3600);
    static const QRegularExpression messageId(u"^<[^<>@\\s]+@[A-Za-z0-9.-]+>$"_s);
    QVERIFY2(messageId.match(m.header(u"Message-ID"_s)).hasMatch(), qPrintable(m.header(u"Message-ID"_s)));
    for (const QString &name : {u"From"_s, u"To"_s, u"Subject"_s, u"Date"_s, u"Message-ID"_s})
        QCOMPARE(m.headerCount(name), 1);

    // The text comes back exactly, and every line on the wire stays short (RFC 5321 4.5.3.1.6).
    QCOMPARE(m.body, report);
    QCOMPARE(m.raw.count('\n'), m.raw.count("\r\n"));
    for (const QByteArray &line : crlfLines(m.raw))
        QVERIFY2(line.size() <= 78, line.constData());
}

void MailTest::absentSubjectKeepsItsLeadingBlank()
{
    SmtpSink sink;
    QVERIFY2(sink.start(), qPrintable(sink.errorString()));
    Harness h(settingsFile());
    h.settings.write(qs::app::keys::Mailserver, sink.hostAndPort());
    h.settings.write(qs::app::keys::Sender, u"scan@example.org"_s);
    h.settings.write(qs::app::keys::Mailto, u"boss@example.org"_s);
    h.state.setText(Field::txtResultat, u"x"_s);

    h.mail.sendResultMail(QDate(2027, 1, 5));
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    QCOMPARE(h.prompts.messages, QStringList{u"Send mail"_s});
    QCOMPARE(sink.messages().value(0).header(u"Subject"_s), u" : 05-01-2027"_s);
}

void MailTest::lineBreakInSubjectAddsNoHeader()
{
    SmtpSink sink;
    QVERIFY2(sink.start(), qPrintable(sink.errorString()));
    Harness h(settingsFile());
    h.store(sink.hostAndPort(), u"scan@example.org"_s, u"boss@example.org"_s,
            u"Report\r\nBcc: other@example.org"_s);
    h.state.setText(Field::txtResultat, u"x"_s);

    h.mail.sendResultMail(QDate(2026, 12, 6));
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    const qs::test::ReceivedMail m = sink.messages().value(0);
    QCOMPARE(m.headerCount(u"Bcc"_s), 0);
    QCOMPARE(m.rcptTos, QStringList{u"boss@example.org"_s});
    QCOMPARE(m.header(u"Subject"_s), u"Report  Bcc: other@example.org : 06-12-2026"_s);
}

void MailTest::dotLinesArriveIntact()
{
    SmtpSink sink;
    QVERIFY2(sink.start(), qPrintable(sink.errorString()));
    Harness h(settingsFile());
    h.store(sink.hostAndPort(), u"scan@example.org"_s, u"boss@example.org"_s, u"Dots"_s);
    const QString report = u".leading dot\r\n.\r\n..two dots\r\nmiddle\r\n.\r\n"_s;
    h.state.setText(Field::txtResultat, report);

    h.mail.sendResultMail(QDate(2026, 12, 6));
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    QCOMPARE(h.finished.at(0).at(0).toBool(), true);
    const qs::test::ReceivedMail m = sink.messages().value(0);
    // The server has undone the dot-stuffing (RFC 5321 4.5.2): the lines are as written.
    QVERIFY(m.rawBody().contains("\r\n.\r\n..two dots\r\n"));
    QVERIFY(m.rawBody().startsWith(".leading dot\r\n"));
    QCOMPARE(m.body, report);
}

void MailTest::reportIsTakenWhenSendingAndSettingsAreReadEachTime()
{
    SmtpSink sink;
    QVERIFY2(sink.start(), qPrintable(sink.errorString()));
    Harness h(settingsFile());
    h.store(sink.hostAndPort(), u"scan@example.org"_s, u"boss@example.org"_s, u"First"_s);
    h.state.setText(Field::txtResultat, u"report one"_s);
    h.mail.sendResultMail(QDate(2026, 12, 6));
    h.state.setText(Field::txtResultat, u"changed afterwards"_s);
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);

    h.settings.write(qs::app::keys::Subject, u"Second"_s);
    h.settings.write(qs::app::keys::Mailto, u"other@example.org"_s);
    h.state.setText(Field::txtResultat, u"report two"_s);
    h.mail.sendResultMail(QDate(2026, 12, 7));
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 2, deliveryTimeoutMs);

    const QList<qs::test::ReceivedMail> mails = sink.messages();
    QCOMPARE(mails.size(), 2);
    QCOMPARE(mails.at(0).body, u"report one"_s);
    QCOMPARE(mails.at(0).header(u"Subject"_s), u"First : 06-12-2026"_s);
    QCOMPARE(mails.at(1).body, u"report two"_s);
    QCOMPARE(mails.at(1).header(u"Subject"_s), u"Second : 07-12-2026"_s);
    QCOMPARE(mails.at(1).rcptTos, QStringList{u"other@example.org"_s});
    QVERIFY(mails.at(0).header(u"Message-ID"_s) != mails.at(1).header(u"Message-ID"_s));
    QCOMPARE(h.prompts.messages, (QStringList{u"Send mail"_s, u"Send mail"_s}));
}

void MailTest::loginFromTheServerUrl()
{
    SmtpSink sink;
    SmtpSink::Options options;
    options.authUser = u"scan"_s;
    options.authPassword = u"s3cret:/@"_s;
    QVERIFY2(sink.start(options), qPrintable(sink.errorString()));
    Harness h(settingsFile());
    h.store(u"smtp://scan:s3cret%3A%2F%40@127.0.0.1:%1"_s.arg(sink.port()), u"scan@example.org"_s,
            u"boss@example.org"_s, u"Login"_s);
    h.state.setText(Field::txtResultat, u"x"_s);

    h.mail.sendResultMail(QDate(2026, 12, 6));
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    QCOMPARE(h.finished.at(0).at(0).toBool(), true);
    QCOMPARE(sink.messages().value(0).authenticated, true);
}

void MailTest::startTlsWithATrustedCertificate()
{
    const QString certificateProblem = makeCertificate();
    QVERIFY2(certificateProblem.isEmpty(), qPrintable(certificateProblem));
    SmtpSink sink;
    SmtpSink::Options options;
    options.certificateFile = m_certificate;
    options.keyFile = m_key;
    QVERIFY2(sink.start(options), qPrintable(sink.errorString()));
    Harness h(settingsFile());
    h.store(sink.hostAndPort(), u"scan@example.org"_s, u"boss@example.org"_s, u"TLS"_s);
    h.state.setText(Field::txtResultat, u"sent over STARTTLS"_s);
    h.mail.setCertificateAuthorityFile(m_certificate);

    h.mail.sendResultMail(QDate(2026, 12, 6));
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    QCOMPARE(h.finished.at(0).at(1).toString(), QString());
    const qs::test::ReceivedMail m = sink.messages().value(0);
    QVERIFY(m.tls);
    QCOMPARE(m.body, u"sent over STARTTLS"_s);
}

void MailTest::smtpsWithATrustedCertificate()
{
    const QString certificateProblem = makeCertificate();
    QVERIFY2(certificateProblem.isEmpty(), qPrintable(certificateProblem));
    SmtpSink sink;
    SmtpSink::Options options;
    options.certificateFile = m_certificate;
    options.keyFile = m_key;
    options.implicitTls = true;
    QVERIFY2(sink.start(options), qPrintable(sink.errorString()));
    Harness h(settingsFile());
    h.store(u"smtps://127.0.0.1:%1"_s.arg(sink.port()), u"scan@example.org"_s, u"boss@example.org"_s,
            u"TLS"_s);
    h.state.setText(Field::txtResultat, u"sent over smtps"_s);
    h.mail.setCertificateAuthorityFile(m_certificate);

    h.mail.sendResultMail(QDate(2026, 12, 6));
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    QCOMPARE(h.finished.at(0).at(1).toString(), QString());
    QCOMPARE(sink.messages().value(0).body, u"sent over smtps"_s);
}

// ---- Failures -----------------------------------------------------------------------------

void MailTest::warningsWithNothingStoredAndTheMailIsStillAttempted()
{
    Harness h(settingsFile());
    h.state.setText(Field::txtResultat, u"report"_s);
    h.mail.sendResultMail(QDate(2026, 12, 6));
    // All three at once, before any answer from the mail, and without waiting for the operator.
    QCOMPARE(h.prompts.messages, (QStringList{u"You must have setup a mailserver name in the menu"_s,
                                              u"You must have setup a Sender name in the menu"_s,
                                              u"You must have setup a mailto adr. in the menu"_s}));
    QVERIFY(h.mail.isSending());
    QCOMPARE(h.mail.currentSession()->content().server, QString());
    QCOMPARE(h.mail.currentSession()->content().sender, QString());
    QCOMPARE(h.mail.currentSession()->content().recipient, QString());
    QCOMPARE(h.mail.currentSession()->content().subject, u" : 06-12-2026"_s);

    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    QCOMPARE(h.finished.at(0).at(0).toBool(), false);
    QCOMPARE(h.prompts.messages.size(), 3); // no "Send mail"
    QVERIFY2(h.state.text(Field::txtEtrap).startsWith(u"Mail Error  3"_s),
             qPrintable(h.state.text(Field::txtEtrap)));
    QVERIFY(h.state.text(Field::txtEtrap).endsWith(u"16\r\n"_s));
}

void MailTest::blankValuesCountAsEntered()
{
    Harness h(settingsFile());
    h.store(u" "_s, u" "_s, u" "_s, u" "_s);
    h.mail.sendResultMail(QDate(2026, 12, 6));
    QCOMPARE(h.prompts.messages, QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    QVERIFY2(h.state.text(Field::txtEtrap).startsWith(u"Mail Error  3"_s),
             qPrintable(h.state.text(Field::txtEtrap)));
    QCOMPARE(h.prompts.messages, QStringList());
}

void MailTest::refusedConnectionIsAMailError()
{
    Harness h(settingsFile());
    h.store(u"127.0.0.1:%1"_s.arg(closedPort()), u"scan@example.org"_s, u"boss@example.org"_s, u"S"_s);
    h.mail.sendResultMail(QDate(2026, 12, 6));
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    QCOMPARE(h.finished.at(0).at(0).toBool(), false);
    QVERIFY(!h.finished.at(0).at(1).toString().isEmpty());
    const QString errors = h.state.text(Field::txtEtrap);
    QVERIFY2(errors.startsWith(u"Mail Error  7"_s), qPrintable(errors));
    QVERIFY2(errors.contains(u"Couldn't connect to server"_s), qPrintable(errors));
    QVERIFY(errors.endsWith(u"16\r\n"_s));
    QCOMPARE(errors.count(u"Mail Error"_s), 1);
    QCOMPARE(h.prompts.messages, QStringList());
}

void MailTest::rejectedRecipientIsAMailError()
{
    SmtpSink sink;
    SmtpSink::Options options;
    options.rejectRecipients << u"nobody@example.org"_s;
    QVERIFY2(sink.start(options), qPrintable(sink.errorString()));
    Harness h(settingsFile());
    h.store(sink.hostAndPort(), u"scan@example.org"_s, u"nobody@example.org"_s, u"S"_s);
    h.mail.sendResultMail(QDate(2026, 12, 6));
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    QCOMPARE(h.state.text(Field::txtEtrap), u"Mail Error  55RCPT failed: 55016\r\n"_s);
    QCOMPARE(h.finished.at(0).at(0).toBool(), false);
    QCOMPARE(h.prompts.messages, QStringList());
    QCOMPARE(sink.messageCount(), 0);
}

void MailTest::wrongPasswordIsAMailError()
{
    SmtpSink sink;
    SmtpSink::Options options;
    options.authUser = u"scan"_s;
    options.authPassword = u"right"_s;
    QVERIFY2(sink.start(options), qPrintable(sink.errorString()));
    Harness h(settingsFile());
    h.store(u"smtp://scan:wrong@127.0.0.1:%1"_s.arg(sink.port()), u"scan@example.org"_s,
            u"boss@example.org"_s, u"S"_s);
    h.mail.sendResultMail(QDate(2026, 12, 6));
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    const QString errors = h.state.text(Field::txtEtrap);
    QVERIFY2(errors.startsWith(u"Mail Error  67"_s), qPrintable(errors)); // CURLE_LOGIN_DENIED
    QVERIFY2(!errors.contains(u"wrong"_s), qPrintable(errors));
    QCOMPARE(h.prompts.messages, QStringList());
    QCOMPARE(sink.messageCount(), 0);
}

void MailTest::unknownCertificateIsRefused()
{
    const QString certificateProblem = makeCertificate();
    QVERIFY2(certificateProblem.isEmpty(), qPrintable(certificateProblem));
    SmtpSink sink;
    SmtpSink::Options options;
    options.certificateFile = m_certificate;
    options.keyFile = m_key;
    QVERIFY2(sink.start(options), qPrintable(sink.errorString()));
    Harness h(settingsFile());
    h.store(sink.hostAndPort(), u"scan@example.org"_s, u"boss@example.org"_s, u"S"_s);
    // No certificate authority file: the self-signed certificate is not in the system store.
    h.mail.sendResultMail(QDate(2026, 12, 6));
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    const QString errors = h.state.text(Field::txtEtrap);
    QVERIFY2(errors.startsWith(u"Mail Error  60"_s), qPrintable(errors)); // CURLE_PEER_FAILED_VERIFICATION
    QVERIFY2(errors.contains(u"certificate"_s), qPrintable(errors));
    QCOMPARE(h.prompts.messages, QStringList());
    QCOMPARE(sink.messageCount(), 0);
}

void MailTest::timeLimitEndsAStalledDialogue()
{
    SilentServer stall;
    Harness h(settingsFile());
    h.store(stall.hostAndPort(), u"scan@example.org"_s, u"boss@example.org"_s, u"S"_s);
    h.mail.setTimeLimit(300ms);
    h.mail.sendResultMail(QDate(2026, 12, 6));
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    QCOMPARE(stall.accepted(), 1);
    const QString errors = h.state.text(Field::txtEtrap);
    QVERIFY2(errors.startsWith(u"Mail Error  28"_s), qPrintable(errors)); // CURLE_OPERATION_TIMEDOUT
    QCOMPARE(h.prompts.messages, QStringList());
    QVERIFY(!h.mail.isSending());
}

// ---- Sessions and threads -----------------------------------------------------------------

void MailTest::sessionNotifiesInOrder()
{
    SmtpSink sink;
    QVERIFY2(sink.start(), qPrintable(sink.errorString()));
    const auto run = [](const QString &server) {
        auto session = std::make_unique<SmtpSession>(
            MailContent{server, u"scan@example.org"_s, u"boss@example.org"_s, u"S"_s, u"body"_s});
        auto events = std::make_shared<QStringList>();
        QObject::connect(session.get(), &SmtpSession::connectSMTP, [events] { *events << u"connect"_s; });
        QObject::connect(session.get(), &SmtpSession::sendSMTP, [events] { *events << u"send"_s; });
        QObject::connect(session.get(), &SmtpSession::errorSMTP,
                         [events](int number, const QString &) { *events << u"error %1"_s.arg(number); });
        QObject::connect(session.get(), &SmtpSession::closeSMTP, [events] { *events << u"close"_s; });
        session->send();
        session->send(); // once only
        // Nothing is reported from inside send(): notifications are events.
        if (!events->isEmpty())
            return QStringList{u"reported during send()"_s};
        if (!QTest::qWaitFor([&] { return session->isClosed(); }, deliveryTimeoutMs))
            return QStringList{u"never closed"_s};
        QTest::qWait(50); // anything arriving after close would show here
        *events << (session->accepted() ? u"accepted"_s : u"not accepted"_s);
        return *events;
    };
    QCOMPARE(run(sink.hostAndPort()), (QStringList{u"connect"_s, u"send"_s, u"close"_s, u"accepted"_s}));
    QCOMPARE(run(u"127.0.0.1:%1"_s.arg(closedPort())),
             (QStringList{u"error 7"_s, u"close"_s, u"not accepted"_s}));
    QCOMPARE(run(QString()), (QStringList{u"error 3"_s, u"close"_s, u"not accepted"_s}));
    QCOMPARE(sink.messageCount(), 1);
}

void MailTest::secondMailReplacesTheFirstWhichIsNoLongerHeard()
{
    SilentServer stall;
    SmtpSink sink;
    QVERIFY2(sink.start(), qPrintable(sink.errorString()));
    Harness h(settingsFile());
    h.store(stall.hostAndPort(), u"scan@example.org"_s, u"boss@example.org"_s, u"S"_s);
    h.state.setText(Field::txtResultat, u"first"_s);
    h.mail.sendResultMail(QDate(2026, 12, 6));
    QTRY_COMPARE_WITH_TIMEOUT(stall.accepted(), 1, deliveryTimeoutMs);
    QVERIFY(h.mail.isSending());
    const QPointer<const SmtpSession> first = h.mail.currentSession();

    h.settings.write(qs::app::keys::Mailserver, sink.hostAndPort());
    h.state.setText(Field::txtResultat, u"second"_s);
    h.mail.sendResultMail(QDate(2026, 12, 6));
    QVERIFY(h.mail.currentSession() != first);
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    QCOMPARE(h.finished.at(0).at(0).toBool(), true);

    // Now the first dialogue fails; its thread reports to an object that is gone or unheard.
    stall.hangUp();
    QVERIFY(qs::notify::waitForMailThreads(10s));
    QCoreApplication::sendPostedEvents();
    QTest::qWait(100);
    QCOMPARE(h.finished.count(), 1);
    QCOMPARE(h.state.text(Field::txtEtrap), QString());
    QCOMPARE(h.prompts.messages, QStringList{u"Send mail"_s});
    QVERIFY(first.isNull()); // released
    QCOMPARE(sink.messages().value(0).body, u"second"_s);
}

void MailTest::ownerDeletedWhileSendingDoesNotDisturbTheWorker()
{
    QVERIFY(qs::notify::waitForMailThreads(10s));
    QCOMPARE(qs::notify::mailThreadCount(), 0);
    SilentServer stall;
    {
        Harness h(settingsFile());
        h.store(stall.hostAndPort(), u"scan@example.org"_s, u"boss@example.org"_s, u"S"_s);
        h.mail.sendResultMail(QDate(2026, 12, 6));
        QTRY_COMPARE_WITH_TIMEOUT(stall.accepted(), 1, deliveryTimeoutMs);
    } // the mail routine and its SMTP object go while the worker waits for the server
    auto session = std::make_unique<SmtpSession>(
        MailContent{stall.hostAndPort(), u"scan@example.org"_s, u"boss@example.org"_s, u"S"_s, u"body"_s});
    session->send();
    QTRY_COMPARE_WITH_TIMEOUT(stall.accepted(), 2, deliveryTimeoutMs);
    session.reset();
    QCOMPARE(qs::notify::mailThreadCount(), 2);

    stall.hangUp();
    QVERIFY(qs::notify::waitForMailThreads(10s));
    QTest::qWait(50); // the workers' last notifications meet no receiver
    QCOMPARE(qs::notify::mailThreadCount(), 0);
}

void MailTest::waitingAtExitGivesUpOnAStalledMail()
{
    QVERIFY(qs::notify::waitForMailThreads(10s));
    SilentServer stall;
    SmtpSession session(
        MailContent{stall.hostAndPort(), u"scan@example.org"_s, u"boss@example.org"_s, u"S"_s, u"body"_s});
    QSignalSpy closed(&session, &SmtpSession::closeSMTP);
    QSignalSpy errors(&session, &SmtpSession::errorSMTP);
    session.send(); // the default time limit of a minute
    QTRY_COMPARE_WITH_TIMEOUT(stall.accepted(), 1, deliveryTimeoutMs);
    // Not finished within the limit, then asked to stop: it ends without the minute passing.
    QVERIFY(!qs::notify::waitForMailThreads(100ms));
    QCOMPARE(qs::notify::mailThreadCount(), 0);
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(errors.value(0).value(0).toInt(), 42); // CURLE_ABORTED_BY_CALLBACK
}

QTEST_GUILESS_MAIN(MailTest)
#include "tst_mail.moc"

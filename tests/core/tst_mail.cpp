#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "core/app/operatorprompts.h"
#include "core/app/runstate.h"
#include "core/app/settingsstore.h"
#include "core/notify/mailmessage.h"
#include "core/notify/mailserveraddress.h"
#include "core/notify/mailthreads.h"
#include "core/notify/resultmail.h"
#include "core/notify/smtpsession.h"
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
        // The server keeps each socket as its child.
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (m_server.nextPendingConnection())
                ++m_accepted;
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QString hostAndPort() const { return u"127.0.0.1:%1"_s.arg(port()); }
    int accepted() const { return m_accepted; }
    // Hangs up on every client, which ends their dialogue at once.
    void hangUp()
    {
        for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
            socket->abort();
    }

private:
    QTcpServer m_server;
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

    // Stores the mail settings; a null value is left unset.
    void store(const QString &server, const QString &sender = u"scan@example.org"_s,
               const QString &mailto = u"boss@example.org"_s, const QString &subject = u"S"_s)
    {
        const auto put = [this](const QString &key, const QString &value) {
            if (!value.isNull())
                settings.write(key, value);
        };
        put(qs::app::keys::Mailserver, server);
        put(qs::app::keys::Sender, sender);
        put(qs::app::keys::Mailto, mailto);
        put(qs::app::keys::Subject, subject);
    }
    void send(const QString &report, QDate date = QDate(2026, 12, 6))
    {
        state.setText(Field::txtResultat, report);
        mail.sendResultMail(date);
    }
    QString errors() const { return state.text(Field::txtEtrap); }

    qs::app::RunState state;
    qs::app::SettingsStore settings;
    PromptLog prompts;
    ResultMail mail;
    QSignalSpy finished;
};

MailContent contentFor(const QString &server)
{
    return {server, u"scan@example.org"_s, u"boss@example.org"_s, u"S"_s, u"body"_s};
}

// Independent decoders for the unit cases (the end-to-end cases use Python's email package).
QByteArray decodeQuotedPrintable(const QByteArray &encoded)
{
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded.at(i) != '=')
            out += encoded.at(i);
        else if (encoded.mid(i + 1, 2) != "\r\n")
            out += QByteArray::fromHex(encoded.mid(i + 1, 2));
        if (encoded.at(i) == '=')
            i += 2;
    }
    return out;
}

const QRegularExpression EncodedWord(u"=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="_s);

QString decodeSubjectHeader(const QByteArray &header)
{
    const QString text = QString::fromLatin1(header.mid(header.indexOf(':') + 1)).remove(u"\r\n"_s);
    if (!text.contains(u"=?"_s))
        return text.mid(1); // the blank after the colon
    QByteArray utf8;
    for (const QRegularExpressionMatch &match : EncodedWord.globalMatch(text))
        utf8 += QByteArray::fromBase64(match.captured(1).toLatin1());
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

// Who answers the mail routine.
enum Peer
{
    Sink,       // the SMTP sink
    ClosedPort, // nobody
    Silent,     // a server that never greets
};

// One sending of the result mail, and what should come of it.
struct Sending
{
    int peer = Sink;
    QString server = u"127.0.0.1:%1"_s; // %1: the peer's port
    QString password{};                 // the sink wants user "scan" with it; empty: no login
    bool tls = false;                   // the sink offers STARTTLS, or speaks TLS at once for smtps://
    bool trusted = false;               // the sink's certificate given as the authority file
    QString sender = u"scan@example.org"_s;
    QString mailto = u"boss@example.org"_s;
    QString subject = u"S"_s; // null: none stored
    QString report = u"report"_s;
    QStringList warnings{};                 // shown at once
    QString from = u"scan@example.org"_s;   // the From header as received
    QString received = u"S : 06-12-2026"_s; // the Subject header as received
    QString error{};                        // how the error entry starts; empty: delivered
    QString errorHas{};
};

} // namespace

Q_DECLARE_METATYPE(Sending)

class MailTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void quotedPrintable_data();
    void quotedPrintable();
    void quotedPrintableKeepsLinesShortAndRoundTrips();
    void subjectHeader_data();
    void subjectHeader();
    void composedMessage();
    void addressesAndMessageIds();
    void mailServerForms_data();
    void mailServerForms();

    void sending_data();
    void sending();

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
    QTest::newRow("CJK and emoji") << u"关键词 🦆 結果"_s << true;
    QTest::newRow("leading blank") << u" : 06-12-2026"_s << true;
    QTest::newRow("looks like an encoded word") << u"=?UTF-8?B?eA==?="_s << true;
    QTest::newRow("double blanks") << u"a  b"_s << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("long, folded at blanks") << QStringList(30, u"keyword"_s).join(u' ') << false;
    QTest::newRow("long, several encoded words")
        << u"Überwachung: "_s + QString(60, u'中') + u" Ελληνικά "_s + QString(40, u'å') << true;
}

void MailTest::subjectHeader()
{
    QFETCH(QString, subject);
    QFETCH(bool, encoded);
    const QByteArray header = qs::notify::unstructuredHeader("Subject", subject);
    QVERIFY(header.startsWith(subject.isEmpty() ? "Subject:" : "Subject: "));
    QCOMPARE(header.contains("=?UTF-8?B?"), encoded);
    QCOMPARE(decodeSubjectHeader(header), subject);
    // RFC 2047 section 2 keeps lines with encoded words to 76 characters, RFC 5322 all to 78.
    for (const QByteArray &line : crlfLines(header))
        QVERIFY2(line.size() <= (encoded ? 76 : 78), line.constData());
    // Every encoded word holds whole characters (RFC 2047 section 5).
    for (const QRegularExpressionMatch &word : EncodedWord.globalMatch(QString::fromLatin1(header))) {
        const QByteArray octets = QByteArray::fromBase64(word.captured(1).toLatin1());
        QCOMPARE(QString::fromUtf8(octets).toUtf8(), octets);
    }
}

void MailTest::composedMessage()
{
    // Line breaks in header values must not start headers of their own.
    const MailContent content{u"mail.example.org"_s, u"scan@example.org\r\nBcc: a@evil.test"_s,
                              u"boss@example.org\nX-Injected: 1"_s,
                              u"Report\r\nBcc: b@evil.test : 06-12-2026"_s, u"line one\nline two æ\r\n"_s};
    const QDateTime date(QDate(2026, 12, 6), QTime(6, 4, 6), Qt::UTC);
    const QByteArray message = qs::notify::composeMessage(content, date, u"<abc@example.org>"_s);
    QCOMPARE(message.count('\n'), message.count("\r\n"));
    const QList<QByteArray> expected{
        "Date: 06 Dec 2026 06:04:06 +0000",
        "From: scan@example.org  Bcc: a@evil.test",
        "To: boss@example.org X-Injected: 1",
        "Subject: Report  Bcc: b@evil.test : 06-12-2026",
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

void MailTest::addressesAndMessageIds()
{
    QCOMPARE(qs::notify::envelopeAddress(u"Quillmere Scan <scan@example.org>"_s), u"scan@example.org"_s);
    QCOMPARE(qs::notify::envelopeAddress(u"  boss@example.org "_s), u"boss@example.org"_s);

    static const QRegularExpression shape(u"^<[0-9a-f]+\\.[0-9a-z]+@[A-Za-z0-9.-]+>$"_s);
    const QString first = qs::notify::newMessageId(u"Scanner <scan@Example.org>"_s);
    const QString noDomain = qs::notify::newMessageId(QString());
    QVERIFY2(shape.match(first).hasMatch() && shape.match(noDomain).hasMatch(), qPrintable(first + noDomain));
    QVERIFY(first.endsWith(u"@example.org>"_s, Qt::CaseInsensitive));
    QVERIFY(first != qs::notify::newMessageId(u"scan@example.org"_s));
}

void MailTest::mailServerForms_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("url"); // empty: refused
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    const auto row = [](const char *name, const QString &value, const QString &url = {},
                        const QString &user = {}, const QString &password = {}) {
        QTest::newRow(name) << value << url << user << password;
    };
    row("host", u"mail.example.org"_s, u"smtp://mail.example.org:25"_s);
    row("host and port", u"mail.example.org:2525"_s, u"smtp://mail.example.org:2525"_s);
    row("blanks around", u"  mail.example.org  "_s, u"smtp://mail.example.org:25"_s);
    row("smtp URL", u"smtp://mail.example.org"_s, u"smtp://mail.example.org:25"_s);
    row("smtp URL with port and slash", u"SMTP://mail.example.org:587/"_s, u"smtp://mail.example.org:587"_s);
    row("smtps URL", u"smtps://mail.example.org"_s, u"smtps://mail.example.org:465"_s);
    row("login in the URL", u"smtp://scan%40x:p%3Ass@mail.example.org:587"_s,
        u"smtp://mail.example.org:587"_s, u"scan@x"_s, u"p:ss"_s);
    row("IPv6 in brackets", u"[::1]:2525"_s, u"smtp://[::1]:2525"_s);
    row("bare IPv6", u"::1"_s, u"smtp://[::1]:25"_s);
    row("IPv6 URL", u"smtps://[2001:db8::1]"_s, u"smtps://[2001:db8::1]:465"_s);
    row("international name", u"post.bücher.example"_s, u"smtp://post.xn--bcher-kva.example:25"_s);
    row("blanks only", u"   "_s);
    row("blank inside", u"mail example.org"_s);
    row("port zero", u"mail.example.org:0"_s);
    row("port too big", u"mail.example.org:70000"_s);
    row("port not a number", u"mail.example.org:smtp"_s);
    row("empty port", u"mail.example.org:"_s);
    row("other scheme", u"http://mail.example.org"_s);
    row("login without URL", u"scan:pw@mail.example.org"_s);
    row("user without password", u"smtp://scan@mail.example.org"_s);
    row("path", u"smtp://mail.example.org/x"_s);
    row("unclosed bracket", u"[::1:25"_s);
    row("not an IPv6 address", u"[mail]:25"_s);
    row("empty host", u":25"_s);
}

void MailTest::mailServerForms()
{
    QFETCH(QString, value);
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(QString, password);
    const qs::notify::MailServerAddress address = qs::notify::parseMailServer(value);
    QCOMPARE(address.valid, !url.isEmpty());
    QCOMPARE(address.problem.isEmpty(), address.valid);
    if (!address.valid)
        return;
    QCOMPARE(QString::fromLatin1(address.curlUrl()), url);
    QCOMPARE(address.userName, user);
    QCOMPARE(address.password, password);
    QCOMPARE(address.hasCredentials(), !user.isEmpty());
}

void MailTest::sending_data()
{
    QTest::addColumn<Sending>("sending");
    const QString sender = u"\"Skanner på Ærø\" <scan@example.org>"_s;
    const QString report =
        u"Nyheder om blåbær og øl på Ærø: 3 points\r\nΕλληνικά 中文 日本語 한국어 🦆 ∑\r\nLong: "_s +
        QString(500, u'x') + u" end\r\nTrailing blanks   \r\nTab\t\r\nDone"_s;
    QTest::newRow("non-ASCII everywhere, long lines")
        << Sending{.sender = sender,
                   .subject = u"Nyheder fra Ærø"_s,
                   .report = report,
                   .from = u"Skanner på Ærø <scan@example.org>"_s,
                   .received = u"Nyheder fra Ærø : 06-12-2026"_s};
    QTest::newRow("no subject stored") << Sending{.subject = QString(), .received = u" : 06-12-2026"_s};
    QTest::newRow("line break in subject adds no header")
        << Sending{.subject = u"Report\r\nBcc: other@example.org"_s,
                   .received = u"Report  Bcc: other@example.org : 06-12-2026"_s};
    // The client stuffs and the server unstuffs dots (RFC 5321 4.5.2): the lines arrive as written.
    QTest::newRow("dot lines") << Sending{.report = u".leading dot\r\n.\r\n..two dots\r\nmiddle\r\n.\r\n"_s};
    QTest::newRow("login from the URL")
        << Sending{.server = u"smtp://scan:s3cret%3A%2F%40@127.0.0.1:%1"_s, .password = u"s3cret:/@"_s};
    QTest::newRow("STARTTLS, trusted") << Sending{.tls = true, .trusted = true};
    QTest::newRow("smtps, trusted") << Sending{
        .server = u"smtps://127.0.0.1:%1"_s, .tls = true, .trusted = true};

    QTest::newRow("nothing stored") << Sending{
        .server = QString(),
        .sender = QString(),
        .mailto = QString(),
        .subject = QString(),
        .warnings = {u"You must have setup a mailserver name in the menu"_s,
                     u"You must have setup a Sender name in the menu"_s,
                     u"You must have setup a mailto adr. in the menu"_s},
        .error = u"Mail Error  3"_s};
    QTest::newRow("blanks count as entered")
        << Sending{.server = u" "_s, .sender = u" "_s, .mailto = u" "_s, .error = u"Mail Error  3"_s};
    QTest::newRow("connection refused") << Sending{
        .peer = ClosedPort, .error = u"Mail Error  7"_s, .errorHas = u"Couldn't connect to server"_s};
    QTest::newRow("recipient rejected")
        << Sending{.mailto = u"nobody@example.org"_s, .error = u"Mail Error  55RCPT failed: 550"_s};
    // CURLE_LOGIN_DENIED; the entry must not give the password away.
    QTest::newRow("wrong password") << Sending{
        .server = u"smtp://scan:wrong@127.0.0.1:%1"_s, .password = u"right"_s, .error = u"Mail Error  67"_s};
    // CURLE_PEER_FAILED_VERIFICATION: the self-signed certificate is not in the system store.
    QTest::newRow("unknown certificate")
        << Sending{.tls = true, .error = u"Mail Error  60"_s, .errorHas = u"certificate"_s};
    // CURLE_OPERATION_TIMEDOUT
    QTest::newRow("time limit") << Sending{.peer = Silent, .error = u"Mail Error  28"_s};
}

void MailTest::sending()
{
    QFETCH(Sending, sending);
    const Sending &s = sending;
    SmtpSink::Options options;
    options.rejectRecipients << u"nobody@example.org"_s;
    if (!s.password.isEmpty()) {
        options.authUser = u"scan"_s;
        options.authPassword = s.password;
    }
    const bool smtps = s.server.startsWith(u"smtps:"_s);
    if (s.tls) {
        const QString certificateProblem = makeCertificate();
        QVERIFY2(certificateProblem.isEmpty(), qPrintable(certificateProblem));
        options.certificateFile = m_certificate;
        options.keyFile = m_key;
        options.implicitTls = smtps;
    }
    SmtpSink sink;
    QVERIFY2(s.peer != Sink || sink.start(options), qPrintable(sink.errorString()));
    SilentServer silent;
    const quint16 port = s.peer == Sink ? sink.port() : s.peer == Silent ? silent.port() : closedPort();
    Harness h(settingsFile());
    h.store(s.server.contains(u"%1"_s) ? s.server.arg(port) : s.server, s.sender, s.mailto, s.subject);
    if (s.trusted)
        h.mail.setCertificateAuthorityFile(m_certificate);
    h.mail.setTimeLimit(s.peer == Silent ? 300ms : testTimeLimit);

    h.send(s.report);
    // Warnings come all at once, before any answer from the mail, and without waiting for the
    // operator; the mail is still attempted.
    QCOMPARE(h.prompts.messages, s.warnings);
    QVERIFY(h.mail.isSending());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    QVERIFY(!h.mail.isSending());
    QCOMPARE(h.finished.at(0).at(0).toBool(), s.error.isEmpty());
    QCOMPARE(h.finished.at(0).at(1).toString().isEmpty(), s.error.isEmpty());
    if (!s.error.isEmpty()) {
        const QString errors = h.errors();
        QVERIFY2(errors.startsWith(s.error) && errors.endsWith(u"16\r\n"_s), qPrintable(errors));
        QVERIFY2(errors.contains(s.errorHas), qPrintable(errors));
        QCOMPARE(errors.count(u"Mail Error"_s), 1);
        const QString given = QUrl(h.settings.read(qs::app::keys::Mailserver)).password();
        QVERIFY2(given.isEmpty() || !errors.contains(given), qPrintable(errors));
        QCOMPARE(h.prompts.messages, s.warnings); // no "Send mail"
        QCOMPARE(sink.messageCount(), 0);
        QCOMPARE(silent.accepted(), s.peer == Silent ? 1 : 0);
        return;
    }
    QCOMPARE(h.prompts.messages, QStringList{u"Send mail"_s});
    QCOMPARE(h.errors(), QString());

    const QList<qs::test::ReceivedMail> mails = sink.messages();
    QCOMPARE(mails.size(), 1);
    const qs::test::ReceivedMail &m = mails.first();
    QCOMPARE(m.parseError, QString());
    QCOMPARE(m.defects, QStringList());
    QCOMPARE(m.tls, s.tls && !smtps); // the sink notes STARTTLS; smtps speaks nothing but TLS
    QCOMPARE(m.authenticated, !s.password.isEmpty());
    QCOMPARE(m.mailFrom, u"scan@example.org"_s);
    QCOMPARE(m.rcptTos, QStringList{u"boss@example.org"_s});
    QCOMPARE(m.header(u"From"_s), s.from);
    QCOMPARE(m.header(u"To"_s), u"boss@example.org"_s);
    QCOMPARE(m.header(u"Subject"_s), s.received);
    const QDateTime date = QDateTime::fromString(m.header(u"Date"_s), Qt::RFC2822Date);
    QVERIFY2(date.isValid() && qAbs(date.secsTo(QDateTime::currentDateTime())) < 24 * 3600,
             qPrintable(m.header(u"Date"_s)));
    static const QRegularExpression messageId(u"^<[^<>@\\s]+@[A-Za-z0-9.-]+>$"_s);
    QVERIFY2(messageId.match(m.header(u"Message-ID"_s)).hasMatch(), qPrintable(m.header(u"Message-ID"_s)));
    for (const QString &name : {u"From"_s, u"To"_s, u"Subject"_s, u"Date"_s, u"Message-ID"_s})
        QCOMPARE(m.headerCount(name), 1);
    QCOMPARE(m.headerCount(u"Bcc"_s), 0);

    // The text comes back exactly, and every line on the wire stays short (RFC 5321 4.5.3.1.6).
    QCOMPARE(m.body, s.report);
    QCOMPARE(m.raw.count('\n'), m.raw.count("\r\n"));
    for (const QByteArray &line : crlfLines(m.raw))
        QVERIFY2(line.size() <= 78, line.constData());
}

void MailTest::sessionNotifiesInOrder()
{
    SmtpSink sink;
    QVERIFY2(sink.start(), qPrintable(sink.errorString()));
    const auto run = [](const QString &server) {
        SmtpSession session(contentFor(server));
        QStringList events;
        connect(&session, &SmtpSession::connectSMTP, [&] { events << u"connect"_s; });
        connect(&session, &SmtpSession::sendSMTP, [&] { events << u"send"_s; });
        connect(&session, &SmtpSession::errorSMTP, [&](int number) { events << u"error %1"_s.arg(number); });
        connect(&session, &SmtpSession::closeSMTP, [&] { events << u"close"_s; });
        session.send();
        session.send(); // once only
        // Nothing is reported from inside send(): notifications are events.
        if (!events.isEmpty())
            return QStringList{u"reported during send()"_s};
        if (!QTest::qWaitFor([&] { return session.isClosed(); }, deliveryTimeoutMs))
            return QStringList{u"never closed"_s};
        QTest::qWait(50); // anything arriving after close would show here
        return events << (session.accepted() ? u"accepted"_s : u"not accepted"_s);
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
    h.store(stall.hostAndPort());
    h.send(u"first"_s);
    QTRY_COMPARE_WITH_TIMEOUT(stall.accepted(), 1, deliveryTimeoutMs);
    const QPointer<const SmtpSession> first = h.mail.currentSession();
    QVERIFY(first);

    // The settings are read and the report taken at each sending.
    h.store(sink.hostAndPort(), u"scan@example.org"_s, u"other@example.org"_s, u"Second"_s);
    h.send(u"second"_s, QDate(2026, 12, 7));
    h.state.setText(Field::txtResultat, u"changed afterwards"_s);
    QVERIFY(h.mail.currentSession() != first);
    QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
    QCOMPARE(h.finished.at(0).at(0).toBool(), true);

    // Now the first dialogue fails; its thread reports to an object that is gone or unheard.
    stall.hangUp();
    QVERIFY(qs::notify::waitForMailThreads(10s));
    QCoreApplication::sendPostedEvents();
    QTest::qWait(100);
    QCOMPARE(h.finished.count(), 1);
    QCOMPARE(h.errors(), QString());
    QCOMPARE(h.prompts.messages, QStringList{u"Send mail"_s});
    QVERIFY(first.isNull()); // released
    const qs::test::ReceivedMail m = sink.messages().value(0);
    QCOMPARE(m.body, u"second"_s);
    QCOMPARE(m.rcptTos, QStringList{u"other@example.org"_s});
    QCOMPARE(m.header(u"Subject"_s), u"Second : 07-12-2026"_s);
}

void MailTest::ownerDeletedWhileSendingDoesNotDisturbTheWorker()
{
    QVERIFY(qs::notify::waitForMailThreads(10s));
    QCOMPARE(qs::notify::mailThreadCount(), 0);
    SilentServer stall;
    {
        Harness h(settingsFile());
        h.store(stall.hostAndPort());
        h.send(u"report"_s);
        QTRY_COMPARE_WITH_TIMEOUT(stall.accepted(), 1, deliveryTimeoutMs);
    } // the mail routine and its SMTP object go while the worker waits for the server
    auto session = std::make_unique<SmtpSession>(contentFor(stall.hostAndPort()));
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
    SmtpSession session(contentFor(stall.hostAndPort()));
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

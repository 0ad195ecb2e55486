#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/app/runfields.h"
#include "core/app/runfindings.h"
#include "core/app/settingsstore.h"
#include "core/notify/htmlreport.h"
#include "core/notify/mailmessage.h"
#include "core/notify/mailserveraddress.h"
#include "core/notify/mailthreads.h"
#include "core/notify/resultmail.h"
#include "core/notify/smtpsession.h"
#include "core/scan/scanrun.h"
#include "recordingprompts.h"
#include "scanworld.h"
#include "smtpsink.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using qs::notify::ResultMail;
using qs::notify::SmtpLimits;
using qs::notify::SmtpSession;
using qs::test::SmtpSink;
using ms = std::chrono::milliseconds;

namespace {

constexpr int deliveryTimeoutMs = 20000;

// Well below those of production, so that a hanging server cannot hold a test long.
SmtpLimits testLimits(ms reply = 10s, ms endOfText = 10s, ms quit = 5s, ms deadline = 20s)
{
    return {reply, endOfText, quit, deadline};
}

// The mail routine with everything it works on.
struct Harness
{
    Harness()
        : settings(dir.filePath(u"mail.conf"_s))
        , mail(fields, settings, prompts)
        , finished(&mail, &ResultMail::mailFinished)
    {
        mail.setLimits(testLimits());
    }

    // Stores the mail settings; a null value is left unset.
    void store(const QString &server, const QString &sender = u"scan@example.org"_s,
               const QString &mailto = u"boss@example.org"_s, const QString &subject = u"S"_s)
    {
        namespace keys = qs::app::keys;
        for (const auto &[key, value] :
             {std::pair(keys::Mailserver, server), std::pair(keys::Sender, sender),
              std::pair(keys::Mailto, mailto), std::pair(keys::Subject, subject)}) {
            if (!value.isNull())
                settings.write(key, value);
        }
    }
    void send(const QString &report, QDate date = QDate(2026, 12, 6)) { mail.sendResultMail(report, date); }
    QString errors() const { return fields.text(qs::app::Field::txtEtrap); }

    QTemporaryDir dir;
    qs::app::RunFields fields;
    qs::app::SettingsStore settings;
    qs::test::RecordingPrompts prompts;
    ResultMail mail;
    QSignalSpy finished;
};

// Independent decoders for the unit cases (the end-to-end cases use Python's email package).
QByteArray decodeQuotedPrintable(const QByteArray &encoded)
{
    return QByteArray::fromPercentEncoding(QByteArray(encoded).replace("=\r\n", ""), '=');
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
    return QByteArray(text).replace("\r\n", "\n").split('\n');
}

// One sending of the result mail, and what should come of it.
struct Sending
{
    // %1: the SMTP sink's port.
    QString server = u"127.0.0.1:%1"_s;
    QString password{};   // the sink wants user "scan" with it; empty: no login
    bool tls = false;     // the sink offers STARTTLS, or speaks TLS at once for smtps://
    bool trusted = false; // the sink's certificate given as the authority file
    QString sender = u"scan@example.org"_s;
    QString mailto = u"boss@example.org"_s; // the sink refuses nobody@example.org
    QString subject = u"S"_s;               // null: none stored
    QString report = u"report"_s;
    SmtpSink::Options sink{};
    SmtpLimits limits = testLimits();
    QStringList warnings{};                 // shown at once
    QString from = u"scan@example.org"_s;   // the From header as received
    QString received = u"S : 06-12-2026"_s; // the Subject header as received
    int code = 0;                           // of the error entry; 0: delivered
    QString entryHas{};
};

} // namespace

class MailTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qs::notify::initialiseMailSupport();
        QString error;
        QVERIFY2(SmtpSink::makeSelfSignedCertificate(m_dir.path(), &m_certificate, &m_key, &error),
                 qPrintable(error));
    }

    void cleanupTestCase()
    {
        QVERIFY(qs::notify::waitForMailThreads(10s));
        QCOMPARE(qs::notify::mailThreadCount(), 0);
    }

    void quotedPrintable_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("encoded"); // null: only the line rules and the round trip
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
        QTest::newRow("escapes") << QByteArray("a=b\xC3\xA6\rc\r\n") << QByteArray("a=3Db=C3=A6=0Dc\r\n");
        // Blanks are escaped before a line break only (RFC 2045 section 6.7 rule 3).
        QTest::newRow("blanks") << QByteArray("word  \r\ntab\t\r\na b\tc\r\nend ")
                                << QByteArray("word =20\r\ntab=09\r\na b\tc\r\nend=20=\r\n");
        QTest::newRow("line breaks") << QByteArray("\r\n\r\na\nlast") << QByteArray("\r\n\r\na\r\nlast=\r\n");
        QTest::newRow("long lines") << QByteArray(1000, 'x') + "\r\n" + QByteArray(300, '=') + "\r\n" +
                                           QString(200, u'ø').toUtf8() + "\r\n" + QByteArray(75, 'y') +
                                           "\r\n" + QByteArray(76, 'z') + " \r\n.dot\r\n"
                                    << QByteArray();
    }
    void quotedPrintable()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, encoded);
        const QByteArray result = qs::notify::encodeQuotedPrintable(text);
        if (!encoded.isNull())
            QCOMPARE(result, encoded);
        QCOMPARE(result.count('\n'), result.count("\r\n"));
        for (const QByteArray &line : crlfLines(result)) {
            QVERIFY2(line.size() <= 76, line.constData());
            // An escape is never cut by a soft line break.
            const qsizetype lastEquals = line.lastIndexOf('=');
            QVERIFY2(lastEquals < 0 || lastEquals == line.size() - 1 || lastEquals <= line.size() - 3,
                     line.constData());
            QVERIFY2(!line.endsWith(' ') && !line.endsWith('\t'), line.constData());
        }
        QCOMPARE(decodeQuotedPrintable(result), QByteArray(text).replace("\r\n", "\n").replace("\n", "\r\n"));
    }

    void subjectHeader_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::newRow("plain ASCII") << u"Scan report : 06-12-2026"_s;
        QTest::newRow("Danish") << u"Nyheder æøå : 06-12-2026"_s;
        QTest::newRow("CJK and emoji") << u"关键词 🦆 結果"_s;
        QTest::newRow("leading blank") << u" : 06-12-2026"_s;
        QTest::newRow("looks like an encoded word") << u"=?UTF-8?B?eA==?="_s;
        QTest::newRow("double blanks") << u"a  b"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("long, folded at blanks") << QStringList(30, u"keyword"_s).join(u' ');
        QTest::newRow("long, several encoded words")
            << u"Überwachung: "_s + QString(60, u'中') + u" Ελληνικά "_s + QString(40, u'å');
    }
    void subjectHeader()
    {
        QFETCH(QString, subject);
        const QByteArray header = qs::notify::unstructuredHeader("Subject", subject);
        QCOMPARE(decodeSubjectHeader(header), subject);
        // RFC 2047 section 2 keeps lines with encoded words to 76 characters, RFC 5322 all to 78.
        for (const QByteArray &line : crlfLines(header))
            QVERIFY2(line.size() <= (line.contains("=?") ? 76 : 78), line.constData());
        // Every encoded word holds whole characters (RFC 2047 section 5).
        for (const QRegularExpressionMatch &word : EncodedWord.globalMatch(QString::fromLatin1(header))) {
            const QByteArray octets = QByteArray::fromBase64(word.captured(1).toLatin1());
            QCOMPARE(QString::fromUtf8(octets).toUtf8(), octets);
        }
    }

    void composedMessage()
    {
        // Line breaks in header values must not start headers of their own.
        const qs::notify::MailContent content{u"mail.example.org"_s,
                                              u"scan@example.org\r\nBcc: a@evil.test"_s,
                                              u"boss@example.org\nX-Injected: 1"_s,
                                              u"Report\r\nBcc: b@evil.test : 06-12-2026"_s,
                                              u"line one\nline two æ\r\n"_s,
                                              {}};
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

    void addressesAndMessageIds()
    {
        // The envelope takes the bare address; a display name is checked end to end.
        QCOMPARE(qs::notify::envelopeAddress(u"  boss@example.org "_s), u"boss@example.org"_s);
        static const QRegularExpression shape(u"^<[0-9a-f]+\\.[0-9a-z]+@[A-Za-z0-9.-]+>$"_s);
        const QString first = qs::notify::newMessageId(u"Scanner <scan@Example.org>"_s);
        const QString noDomain = qs::notify::newMessageId(QString());
        QVERIFY2(shape.match(first).hasMatch() && shape.match(noDomain).hasMatch(),
                 qPrintable(first + noDomain));
        QVERIFY(first.endsWith(u"@example.org>"_s, Qt::CaseInsensitive));
        QVERIFY(first != qs::notify::newMessageId(u"scan@example.org"_s));
    }

    void mailServerForms_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("url"); // empty: refused
        QTest::addColumn<QString>("login");
        const auto row = [](const char *name, const QString &value, const QString &url,
                            const QString &login = {}) { QTest::newRow(name) << value << url << login; };
        row("host", u"mail.example.org"_s, u"smtp://mail.example.org:25"_s);
        row("host and port", u"mail.example.org:2525"_s, u"smtp://mail.example.org:2525"_s);
        row("blanks around", u"  mail.example.org  "_s, u"smtp://mail.example.org:25"_s);
        row("smtp URL", u"smtp://mail.example.org"_s, u"smtp://mail.example.org:25"_s);
        row("smtp URL with port and slash", u"SMTP://mail.example.org:587/"_s,
            u"smtp://mail.example.org:587"_s);
        row("smtps URL", u"smtps://mail.example.org"_s, u"smtps://mail.example.org:465"_s);
        row("login in the URL", u"smtp://scan%40x:p%3Ass@mail.example.org:587"_s,
            u"smtp://mail.example.org:587"_s, u"scan@x:p:ss"_s);
        row("IPv6 in brackets", u"[::1]:2525"_s, u"smtp://[::1]:2525"_s);
        row("bare IPv6", u"::1"_s, u"smtp://[::1]:25"_s);
        row("IPv6 URL", u"smtps://[2001:db8::1]"_s, u"smtps://[2001:db8::1]:465"_s);
        row("international name", u"post.bücher.example"_s, u"smtp://post.xn--bcher-kva.example:25"_s);
        for (const char *refused : {"   ", "mail example.org", "mail.example.org:0", "mail.example.org:70000",
                                    "mail.example.org:smtp", "mail.example.org:", "http://mail.example.org",
                                    "scan:pw@mail.example.org", "smtp://scan@mail.example.org",
                                    "smtp://mail.example.org/x", "[::1:25", "[mail]:25", ":25"})
            row(refused, QString::fromLatin1(refused), QString());
    }
    void mailServerForms()
    {
        QFETCH(QString, value);
        QFETCH(QString, url);
        const qs::notify::MailServerAddress address = qs::notify::parseMailServer(value);
        QCOMPARE(address.valid, !url.isEmpty());
        QCOMPARE(address.problem.isEmpty(), address.valid);
        if (!address.valid)
            return;
        QCOMPARE(QString::fromLatin1(address.curlUrl()), url);
        QTEST(address.hasCredentials() ? address.userName + u':' + address.password : QString(), "login");
    }

    void sending_data()
    {
        QTest::addColumn<Sending>("sending");
        const QString report =
            u"Nyheder om blåbær og øl på Ærø: 3 points\r\nΕλληνικά 中文 日本語 한국어 🦆 ∑\r\nLong: "_s +
            QString(500, u'x') + u" end\r\nTrailing blanks   \r\nTab\t\r\n"_s +
            // The client stuffs and the server unstuffs dots (RFC 5321 4.5.2): the lines arrive as written.
            u".leading dot\r\n.\r\n..two dots\r\nDone"_s;
        QTest::newRow("non-ASCII everywhere, long lines, dot lines")
            << Sending{.sender = u"\"Skanner på Ærø\" <scan@example.org>"_s,
                       .subject = u"Nyheder fra Ærø"_s,
                       .report = report,
                       .from = u"Skanner på Ærø <scan@example.org>"_s,
                       .received = u"Nyheder fra Ærø : 06-12-2026"_s};
        QTest::newRow("no subject stored") << Sending{.subject = QString(), .received = u" : 06-12-2026"_s};
        QTest::newRow("line break in subject adds no header")
            << Sending{.subject = u"Report\r\nBcc: x@example.org"_s,
                       .received = u"Report  Bcc: x@example.org : 06-12-2026"_s};
        QTest::newRow("login from the URL, over STARTTLS")
            << Sending{.server = u"smtp://scan:s3cret%3A%2F%40@127.0.0.1:%1"_s,
                       .password = u"s3cret:/@"_s,
                       .tls = true,
                       .trusted = true};
        QTest::newRow("smtps, trusted")
            << Sending{.server = u"smtps://127.0.0.1:%1"_s, .tls = true, .trusted = true};
        // RFC 5321 section 4.5.3.2.6: the server may take far longer over the message than over a command.
        QTest::newRow("end of text answered after the other replies' limit")
            << Sending{.sink = {.delays = {u"data:3"_s}}, .limits = testLimits(1500ms, 8s)};
        // The outcome must come well before the QUIT limit.
        QTest::newRow("QUIT never answered")
            << Sending{.sink = {.delays = {u"quit:inf"_s}}, .limits = testLimits(8s, 8s, 30s)};

        const QStringList warnings{u"You must have setup a mailserver name in the menu"_s,
                                   u"You must have setup a Sender name in the menu"_s,
                                   u"You must have setup a mailto adr. in the menu"_s};
        QTest::newRow("nothing stored") << Sending{.server = QString(),
                                                   .sender = QString(),
                                                   .mailto = QString(),
                                                   .subject = QString(),
                                                   .warnings = warnings,
                                                   .code = 3};
        QTest::newRow("blanks count as entered")
            << Sending{.server = u" "_s, .sender = u" "_s, .mailto = u" "_s, .code = 3};
        QTest::newRow("connection refused")
            << Sending{.server = u"127.0.0.1:1"_s, .code = 7, .entryHas = u"connect"_s};
        QTest::newRow("recipient refused, in the server's words")
            << Sending{.mailto = u"nobody@example.org"_s,
                       .sink = {.rejectRecipients = {u"nobody@example.org"_s},
                                .rejectReply = u"550 5.7.1 Relaying denied"_s},
                       .code = 55,
                       .entryHas = u"55RCPT failed: 550 (server: 550 5.7.1 Relaying denied)16\r\n"_s};
        QTest::newRow("text refused with a reply of two lines") << Sending{
            .sink = {.dataReply = u"554-5.7.1 Message refused\r\n554 5.7.1 greylisted, try later"_s},
            .code = 8,
            .entryHas =
                u"8Weird server reply (server: 554 5.7.1 Message refused 5.7.1 greylisted, try later)16"_s};
        // CURLE_LOGIN_DENIED; the entry must not give the password away.
        QTest::newRow("wrong password") << Sending{.server = u"smtp://scan:wrong@127.0.0.1:%1"_s,
                                                   .password = u"right"_s,
                                                   .code = 67,
                                                   .entryHas = u"535"_s};
        // CURLE_PEER_FAILED_VERIFICATION: the self-signed certificate is not in the system store.
        QTest::newRow("unknown certificate")
            << Sending{.tls = true, .code = 60, .entryHas = u"certificate"_s};
        // CURLE_OPERATION_TIMEDOUT, from each limit in turn.
        QTest::newRow("no greeting") << Sending{
            .sink = {.silent = true}, .limits = testLimits(1s), .code = 28, .entryHas = u"greeting"_s};
        QTest::newRow("MAIL answered too late") << Sending{.sink = {.delays = {u"mail:4"_s}},
                                                           .limits = testLimits(1500ms),
                                                           .code = 28,
                                                           .entryHas = u"MAIL"_s};
        QTest::newRow("end of text answered too late") << Sending{.sink = {.delays = {u"data:6"_s}},
                                                                  .limits = testLimits(8s, 1500ms),
                                                                  .code = 28,
                                                                  .entryHas = u"end of the message"_s};
        QTest::newRow("each reply in time, but past the deadline")
            << Sending{.sink = {.delays = {u"mail:1.5"_s, u"rcpt:1.5"_s}},
                       .limits = testLimits(3s, 3s, 3s, 2s),
                       .code = 28};
    }
    void sending()
    {
        QFETCH(Sending, sending);
        const Sending &s = sending;
        SmtpSink::Options options = s.sink;
        options.authUser = s.password.isEmpty() ? QString() : u"scan"_s;
        options.authPassword = s.password;
        const bool smtps = s.server.startsWith(u"smtps:"_s);
        if (s.tls) {
            options.certificateFile = m_certificate;
            options.keyFile = m_key;
            options.implicitTls = smtps;
        }
        SmtpSink sink;
        QVERIFY2(sink.start(options), qPrintable(sink.errorString()));
        Harness h;
        const QString server = s.server.contains(u"%1"_s) ? s.server.arg(sink.port()) : s.server;
        h.store(server, s.sender, s.mailto, s.subject);
        if (s.trusted)
            h.mail.setCertificateAuthorityFile(m_certificate);
        h.mail.setLimits(s.limits);

        h.send(s.report);
        const SmtpSession *session = h.mail.currentSession();
        QStringList events;
        connect(session, &SmtpSession::connectSMTP, [&] { events << u"connect"_s; });
        connect(session, &SmtpSession::sendSMTP, [&] { events << u"send"_s; });
        connect(session, &SmtpSession::errorSMTP, [&] { events << u"error"_s; });
        connect(session, &SmtpSession::closeSMTP, [&] { events << u"close"_s; });
        // Warnings come all at once, before any answer from the mail, and without waiting for the
        // operator; the mail is still attempted. At the command line they name the command to use.
        QCOMPARE(h.prompts.messages, s.warnings);
        for (qsizetype i = 0; i < s.warnings.size(); ++i) {
            const QString key = QStringList{u"Mailserver"_s, u"Sender"_s, u"Mailto"_s}.at(i);
            QVERIFY2(h.prompts.commandLineMessages.at(i).contains(u"quillmere-scan config "_s + key),
                     qPrintable(key));
        }
        QVERIFY(h.mail.isSending());
        // However the server ends the session, the outcome comes within the limit of the reply
        // that decides it.
        QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1,
                                  int(std::max(s.limits.reply, s.limits.endOfText).count()) + 2000);
        QVERIFY(!h.mail.isSending());
        QTest::qWait(50); // anything arriving after close would show here
        const QStringList outcome{s.code == 0 ? u"send"_s : u"error"_s, u"close"_s};
        QVERIFY2(events == QStringList{u"connect"_s} + outcome || (s.code != 0 && events == outcome),
                 qPrintable(events.join(u' ')));
        QCOMPARE(h.finished.at(0).at(0).toBool(), s.code == 0);
        QCOMPARE(h.finished.at(0).at(1).toString().isEmpty(), s.code == 0); // the reason
        if (s.code != 0) {
            const QString entry = h.errors();
            QVERIFY2(entry.startsWith(u"Mail Error  %1"_s.arg(s.code)) && entry.endsWith(u"16\r\n"_s),
                     qPrintable(entry));
            QVERIFY2(entry.contains(s.entryHas) && entry.count(u"Mail Error"_s) == 1, qPrintable(entry));
            const QString given = QUrl(server).password();
            QVERIFY2(given.isEmpty() || !entry.contains(given), qPrintable(entry));
            QCOMPARE(h.prompts.messages, s.warnings); // no "Send mail"
            QCOMPARE(sink.messageCount(), 0);
            return;
        }
        QCOMPARE(h.prompts.messages, QStringList{u"Send mail"_s});
        QCOMPARE(h.errors(), QString());
        QCOMPARE(sink.messageCount(), 1);
        const qs::test::ReceivedMail m = sink.messages().constFirst();
        QCOMPARE(m.parseError + m.defects.join(u','), QString());
        // Stamped now, with an identifier in the sender's domain (RFC 5322 section 3.6).
        const QDateTime date = QDateTime::fromString(m.header(u"Date"_s), Qt::RFC2822Date);
        QVERIFY2(date.isValid() && qAbs(date.secsTo(QDateTime::currentDateTime())) < 600 &&
                     m.header(u"Message-ID"_s).endsWith(u"@example.org>"_s),
                 qPrintable(m.header(u"Date"_s) + m.header(u"Message-ID"_s)));
        QCOMPARE(m.tls, s.tls && !smtps); // the sink notes STARTTLS; smtps speaks nothing but TLS
        QCOMPARE(m.authenticated, !s.password.isEmpty());
        // The envelope takes the bare addresses; the text comes back exactly.
        QCOMPARE((QStringList{m.mailFrom, m.rcptTos.join(u','), m.header(u"From"_s), m.header(u"Subject"_s),
                              m.body}),
                 (QStringList{u"scan@example.org"_s, u"boss@example.org"_s, s.from, s.received, s.report}));
    }

    void htmlAlternativeSaysWhereAndWhy()
    {
        SmtpSink sink;
        QVERIFY2(sink.start(), qPrintable(sink.errorString()));
        qs::Engine::Options options = qs::test::ScanWorld::quickOptions();
        options.withMail = true;
        qs::test::ScanWorld world(qs::test::Backend::Sqlite, options);
        for (const auto &[key, value] : {std::pair(qs::app::keys::Mailserver, sink.hostAndPort()),
                                         std::pair(qs::app::keys::Sender, u"scan@example.org"_s),
                                         std::pair(qs::app::keys::Mailto, u"desk@example.org"_s)})
            world.settings.write(key, value);
        world.addKeyword(u"car"_s);
        world.addKeyword(u"boat"_s);
        // "car" is followed by the padding, "boat" by the same text every day.
        const auto page = [](int padding) {
            return "<html><head><title>Fish & <script>chips</title></head><body>aa car bb car " +
                   QByteArray(padding, 'z') + " cc boat dd boat ee</body></html>";
        };
        world.addUrl(world.url(u"/p"_s), 10);
        world.addUrl(world.url(u"/gone"_s));
        for (int padding : {10, 21}) {
            if (padding > 10)
                world.nextDay();
            world.http.setResponse(u"/p"_s, qs::test::LoopbackHttpServer::page(page(padding)));
            QVERIFY(world.runToEnd());
            QTRY_COMPARE_WITH_TIMEOUT(sink.messageCount(), padding > 10 ? 2 : 1, 20000);
        }
        const qs::test::ReceivedMail mail = sink.messages().last();
        // The plain text is the report itself; the HTML beside it says where and why.
        QCOMPARE(mail.body, world.text(qs::app::Field::txtResultat));
        QVERIFY2(mail.defects.isEmpty(), qPrintable(mail.defects.join(u' ')));
        for (const QString &tag : {u"script"_s, u"style"_s, u"img"_s, u"link"_s})
            QVERIFY2(!mail.htmlTags.contains(tag), qPrintable(tag));
        const QString text = mail.htmlText;
        for (const QString &part :
             {u"2 URLs scanned, 0 keywords new, 1 changed, 1 URL failed"_s, u"Fish & <script>chips"_s,
              u"car \u2014 changed: 39 \u2192 50, sensitivity 10"_s, u"bb car z"_s, u"Could not be checked"_s,
              world.url(u"/gone"_s) + u": HTTP status 404, failed 2 runs in a row"_s})
            QVERIFY2(text.contains(part), qPrintable(part + u" in "_s + text));
        QCOMPARE(text.count(u"car \u2014"_s), 1);
        QVERIFY(!text.contains(u"boat \u2014"_s)); // unchanged
        QVERIFY(mail.html.contains(u"<a href=\"%1\""_s.arg(world.url(u"/p"_s))));
    }

    void longRunsKeepTheirCountsAndTheFirstDetails()
    {
        using namespace qs::app;
        RunFindings findings;
        const qsizetype pages = RunFindings::DetailedPages + 1;
        const qsizetype failures = RunFindings::DetailedFailures + 2;
        KeywordFinding changed;
        changed.isNew = false;
        for (qsizetype i = 0; i < pages; ++i)
            findings.addPage({u"Page %1"_s.arg(i), {}, {}, {KeywordFinding(), changed}});
        for (qsizetype i = 0; i < failures; ++i)
            findings.addFailure({u"http://%1.example/"_s.arg(i), u"DNS"_s, {}, 1});
        QCOMPARE(findings.pages().size(), RunFindings::DetailedPages);
        QCOMPARE(
            (QList<qsizetype>{findings.newKeywords(), findings.changedKeywords(), findings.failedUrls()}),
            (QList<qsizetype>{pages, pages, failures}));
        const QString html = qs::notify::htmlReport(findings);
        QVERIFY(html.contains(u"\u2026 and 1 page more with new or changed keywords"_s));
        QVERIFY(html.contains(u"\u2026 and 2 URLs more"_s));
        QVERIFY(html.contains(u"Page 499<"_s) && !html.contains(u"Page 500<"_s));
    }

    void mailsNotListenedToAreNotHeard()
    {
        QVERIFY(qs::notify::waitForMailThreads(10s));
        SmtpSink silent;
        SmtpSink sink;
        QVERIFY(silent.start({.silent = true}) && sink.start());
        Harness h;
        h.mail.setLimits(testLimits(2s));
        h.store(silent.hostAndPort());
        h.send(u"first"_s);
        const QPointer<const SmtpSession> first = h.mail.currentSession();

        // A second mail replaces the first; the settings are read at each sending.
        h.store(sink.hostAndPort(), u"scan@example.org"_s, u"other@example.org"_s, u"Second"_s);
        h.send(u"second"_s, QDate(2026, 12, 7));
        QVERIFY(first && h.mail.currentSession() != first);
        QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);

        // Then the first dialogue fails at its limit; its thread reports to an object that is gone.
        QTRY_COMPARE_WITH_TIMEOUT(qs::notify::mailThreadCount(), 0, deliveryTimeoutMs);
        QTest::qWait(100);
        QCOMPARE(h.finished.count(), 1);
        QCOMPARE(h.errors(), QString());
        QVERIFY(first.isNull()); // released
        const qs::test::ReceivedMail m = sink.messages().value(0);
        QCOMPARE((QStringList{m.body, m.rcptTos.join(u','), m.header(u"Subject"_s)}),
                 (QStringList{u"second"_s, u"other@example.org"_s, u"Second : 07-12-2026"_s}));
    }

    void waitingAtExit()
    {
        QVERIFY(qs::notify::waitForMailThreads(10s));
        SmtpSink sink;
        QVERIFY2(sink.start({.delays = {u"data:1"_s, u"quit:inf"_s}}), qPrintable(sink.errorString()));
        Harness h;
        h.store(sink.hostAndPort());

        // A server that never answers QUIT: left alone, the worker gives up on QUIT at its limit.
        h.mail.setLimits(testLimits(10s, 10s, 2s));
        h.send(u"first"_s);
        QTRY_COMPARE_WITH_TIMEOUT(h.finished.count(), 1, deliveryTimeoutMs);
        QCOMPARE(qs::notify::mailThreadCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(qs::notify::mailThreadCount(), 0, 5000);

        // At the end of the program a mail is waited for until its outcome is known, but not
        // through a QUIT that takes long.
        h.mail.setLimits(testLimits(10s, 10s, 60s, 120s));
        h.send(u"second"_s);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(qs::notify::waitForMailThreads(60s));
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(qs::notify::mailThreadCount(), 0);
        QTRY_COMPARE(h.finished.count(), 2);
        QCOMPARE(h.finished.at(1).at(0).toBool(), true);
        QCOMPARE(sink.messageCount(), 2);

        // A mail still undecided is waited for up to the limit, then asked to stop: it ends without
        // the minutes of production passing.
        SmtpSink silent;
        QVERIFY(silent.start({.silent = true}));
        SmtpSession session(
            {silent.hostAndPort(), u"scan@example.org"_s, u"boss@example.org"_s, u"S"_s, u"body"_s, {}});
        QSignalSpy errors(&session, &SmtpSession::errorSMTP);
        session.send();
        session.send(); // once only
        QCOMPARE(qs::notify::mailThreadCount(), 1);
        QVERIFY(!qs::notify::waitForMailThreads(100ms));
        QCOMPARE(qs::notify::mailThreadCount(), 0);
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toInt(), 42); // CURLE_ABORTED_BY_CALLBACK
    }

private:
    QTemporaryDir m_dir;
    QString m_certificate;
    QString m_key;
};

QTEST_GUILESS_MAIN(MailTest)
#include "tst_mail.moc"

#include <QSignalSpy>
#include <QtTest>

#include "core/app/runfields.h"
#include "core/scan/scanrun.h"
#include "scanworld.h"

using namespace Qt::StringLiterals;
using qs::app::Field;
using qs::scan::ScanRun;
using qs::test::Backend;
using qs::test::LoopbackHttpServer;
using qs::test::ScanWorld;
using Response = LoopbackHttpServer::Response;
using Behaviour = LoopbackHttpServer::Behaviour;

namespace {

const QString CrLf = u"\r\n"_s;

// A page whose text after the first "car" is 6 + padding characters long: the length the kw
// table remembers for "car".
QByteArray carPage(int padding = 10, const QByteArray &title = "Cars")
{
    return "<html><head><title>" + title + "</title></head><body>aa car bb car " + QByteArray(padding, 'z') +
           "</body></html>";
}

QByteArray withLength(const QByteArray &head, const QByteArray &body)
{
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// "deflate" as HTTP means a zlib stream, which is what qCompress() writes after its own length.
QByteArray deflated(const QByteArray &data)
{
    return qCompress(data).mid(4);
}

} // namespace

class ScanRunTest : public QObject
{
    Q_OBJECT
private slots:
    void tolerance_data()
    {
        QTest::addColumn<QVariant>("sensitivity");
        QTest::addColumn<QList<int>>("paddings"); // one page a day
        QTest::addColumn<QString>("verdicts");    // per day: N new, C changed, U unchanged
        QTest::addColumn<qint64>("stored");       // TALSUM after the last day

        QTest::newRow("exactly the sensitivity away")
            << QVariant(10) << QList{500, 510, 490} << u"NUU"_s << 506LL;
        QTest::newRow("one more than the sensitivity") << QVariant(10) << QList{500, 511} << u"NC"_s << 517LL;
        QTest::newRow("small changes add up") << QVariant(10) << QList{500, 508, 516} << u"NUC"_s << 522LL;
        QTest::newRow("back within the new length")
            << QVariant(10) << QList{500, 511, 505} << u"NCU"_s << 517LL;
        QTest::newRow("shrinking text") << QVariant(10) << QList{500, 489} << u"NC"_s << 495LL;
        QTest::newRow("sensitivity 0") << QVariant(0) << QList{500, 500, 501} << u"NUC"_s << 507LL;
        QTest::newRow("negative sensitivity") << QVariant(-1) << QList{500, 500} << u"NC"_s << 506LL;
        QTest::newRow("sensitivity past 2^31")
            << QVariant(qint64(1) << 31 | 5) << QList{500, 900} << u"NU"_s << 506LL;
        QTest::newRow("largest sensitivity")
            << QVariant(std::numeric_limits<qint64>::max()) << QList{500, 1} << u"NU"_s << 506LL;
    }
    void tolerance()
    {
        QFETCH(QVariant, sensitivity);
        QFETCH(QList<int>, paddings);
        QFETCH(QString, verdicts);
        QFETCH(qint64, stored);

        ScanWorld world;
        // Stored without its blanks, in the case it was typed.
        world.addKeyword(u" Car"_s);
        // An unrelated URL with the same keyword: its lengths must never mix with the watched one's.
        const QVariant other = world.addUrl(world.url(u"/other"_s));
        world.http.setResponse(u"/other"_s, LoopbackHttpServer::page(carPage(40)));
        const QVariant id = world.addUrl(world.url(u"/page"_s), sensitivity);
        for (qsizetype day = 0; day < paddings.size(); ++day) {
            if (day > 0)
                world.nextDay();
            world.http.setResponse(u"/page"_s, LoopbackHttpServer::page(carPage(paddings.at(day))));
            QVERIFY(world.runToEnd());
            const bool reported =
                world.text(Field::txtResultat).contains(u"Click to go "_s + world.url(u"/page"_s));
            QCOMPARE(reported, verdicts.at(day) != u'U');
        }
        QCOMPARE(world.hit(id, u"Car"_s), (QVariantList{id, u"Car"_s, stored}));
        QCOMPARE(world.hit(other, u"Car"_s).value(2).toLongLong(), 46);
        QCOMPARE(world.db.count(u"kw"_s), 2);
    }

    void reportAndItsEnd()
    {
        ScanWorld world;
        world.addKeyword(u"car"_s);
        world.addKeyword(u"boat"_s);
        const QString url = world.url(u"/p"_s);
        world.addUrl(url);
        world.http.setResponse(u"/p"_s,
                               LoopbackHttpServer::page("<html><head><title>Cars &amp; boats</title></head>"
                                                        "<body>a car b car c boat d boat e</body></html>"));
        QSignalSpy mailed(&world.engine->run(), &ScanRun::reportReady);
        QVERIFY(world.runToEnd());
        // The last keyword loaded is searched first; the entry lists the keywords in that order.
        const QString stamp = ScanRun::stampText(world.clock.now());
        const QString report =
            u"\r\n@ Cars &amp; boats\r\nFound keywords; \r\nboat\r\ncar\r\nClick to go "_s + url +
            u"\r\n\r\n\r\nScan complet @ "_s + stamp;
        QCOMPARE(world.text(Field::txtResultat), report);
        // The mail carries the report with its end stamp.
        QCOMPARE(mailed.size(), 1);
        QCOMPARE(mailed.first().first().toString(), report);

        // Nothing due: a run that finds nothing leaves only its stamp, and a report holding no more
        // than that is not mailed again.
        world.engine->fields().clear(Field::txtResultat);
        world.clock.advance(std::chrono::minutes(1));
        QVERIFY(world.runToEnd());
        QVERIFY(world.runToEnd());
        QCOMPARE(world.text(Field::txtResultat), u"scannet "_s + ScanRun::stampText(world.clock.now()));
        QCOMPARE(mailed.size(), 1);
        QCOMPARE(world.text(Field::lblRun), u"Stoppet"_s);
    }

    void failedFetchesScoreNothingAndTheRunGoesOn_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<bool>("timedOut");

        const QByteArray body = carPage(200);
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
        Response cut = LoopbackHttpServer::misbehaving(Behaviour::CutMidway, body);
        QTest::newRow("shorter than its Content-Length") << cut << false;
        cut.framing = LoopbackHttpServer::Framing::Chunked;
        QTest::newRow("chunked body cut") << cut << false;
        QTest::newRow("reset midway")
            << LoopbackHttpServer::misbehaving(Behaviour::ResetMidway, body) << false;
        QTest::newRow("two different lengths")
            << LoopbackHttpServer::raw(ok + "Content-Length: 3\r\n" + withLength("", body)) << false;
        QTest::newRow("length that is no number")
            << LoopbackHttpServer::raw(ok + "Content-Length: 12abc\r\n\r\n" + body) << false;
        QTest::newRow("corrupt compressed body")
            << LoopbackHttpServer::raw(withLength(ok + "Content-Encoding: deflate\r\n", "\x78\x9c garbage"))
            << false;
        QTest::newRow("unknown content coding")
            << LoopbackHttpServer::raw(withLength(ok + "Content-Encoding: x-squeeze\r\n", body)) << false;
        QTest::newRow("closed without an answer")
            << LoopbackHttpServer::misbehaving(Behaviour::CloseWithoutResponse) << false;
        QTest::newRow("no answer within the limit")
            << LoopbackHttpServer::misbehaving(Behaviour::Stall) << true;
        Response headers = LoopbackHttpServer::misbehaving(Behaviour::EndlessHeaders);
        headers.trickleInterval = std::chrono::milliseconds(100);
        QTest::newRow("header lines for ever") << headers << true;
    }
    void failedFetchesScoreNothingAndTheRunGoesOn()
    {
        QFETCH(Response, answer);

        ScanWorld world;
        world.addKeyword(u"car"_s);
        const QString bad = world.url(u"/bad"_s);
        const QVariant badId = world.addUrl(bad);
        const QVariant goodId = world.addUrl(world.url(u"/good"_s));
        world.http.setResponse(u"/bad"_s, answer);
        world.http.setResponse(u"/good"_s, LoopbackHttpServer::page(carPage()));
        QVERIFY(world.runToEnd());

        // The failed fetch's block, then the analysis of an empty page; no byte of it is scored.
        const QString errors = world.text(Field::txtEtrap);
        QVERIFY2(errors.startsWith(bad + CrLf + u"11"_s), qPrintable(errors));
        QVERIFY2(errors.contains(u"Error in Header "_s + bad + CrLf + CrLf), qPrintable(errors));
        QTEST(errors.contains(u"Err : ***** Timout ***** "_s), "timedOut");
        QVERIFY(world.hit(badId, u"car"_s).isEmpty());
        // The next URL is fetched as if nothing had happened, and nothing was sent twice.
        QCOMPARE(world.hit(goodId, u"car"_s).value(2).toLongLong(), 16);
        QCOMPARE(world.http.requestCount(u"/bad"_s), 1);
        QCOMPARE(world.engine->run().failedCount(), 1);
    }

    void everyAnswerWithAStatusLineIsJudged_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<QString>("headerStart"); // of lblServerRapport
        QTest::addColumn<bool>("badHeader");

        const QByteArray body = carPage();
        QTest::newRow("103 before the page")
            << LoopbackHttpServer::raw("HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n" +
                                       withLength("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", body))
            << u"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "_s << false;
        QTest::newRow("301 without Location")
            << LoopbackHttpServer::raw(withLength("HTTP/1.1 301 Moved Permanently\r\n", body))
            << u"HTTP/1.1 301 Moved Permanently\r\nContent-Length: "_s << true;
        QTest::newRow("HTTP/1.0 status line")
            << LoopbackHttpServer::raw("HTTP/1.0 200 OK\r\n\r\n" + body) << u"HTTP/1.1 200 OK\r\n"_s << false;
        // Each coding is undone in turn; the length of the compressed body is left out of the block.
        QTest::newRow("two codings stacked")
            << LoopbackHttpServer::raw(withLength("HTTP/1.1 200 OK\r\nContent-Encoding: deflate, deflate\r\n",
                                                  deflated(deflated(body))))
            << u"HTTP/1.1 200 OK\r\nContent-Encoding: deflate, deflate\r\n"_s << false;
        Response missing = LoopbackHttpServer::page(body);
        missing.status = 404;
        missing.reason = "Not Found";
        QTest::newRow("404 with a page") << missing << u"HTTP/1.1 404 Not Found\r\n"_s << true;
    }
    void everyAnswerWithAStatusLineIsJudged()
    {
        QFETCH(Response, answer);
        QFETCH(QString, headerStart);
        QFETCH(bool, badHeader);

        ScanWorld world;
        world.addKeyword(u"car"_s);
        const QString url = world.url(u"/p"_s);
        const QVariant id = world.addUrl(url);
        world.http.setResponse(u"/p"_s, answer);
        QVERIFY(world.runToEnd());
        const QString block = world.text(Field::lblServerRapport);
        QVERIFY2(block.startsWith(headerStart), qPrintable(block));
        QCOMPARE(world.text(Field::txtEtrap) == u"Error in Header "_s + url + CrLf + block + CrLf, badHeader);
        QVERIFY(!world.text(Field::txtEtrap).contains(u"\r\n11"_s));
        QCOMPARE(world.engine->run().failedCount(), badHeader ? 1 : 0);
        // Whatever the status, the page is searched.
        QCOMPARE(world.hit(id, u"car"_s).value(2).toLongLong(), 16);
    }

    void pagesAreSearchedUpTo16MiB_data()
    {
        QTest::addColumn<int>("over"); // bytes past 16 MiB
        QTest::newRow("exactly 16 MiB") << 0;
        QTest::newRow("one byte more") << 1;
    }
    void pagesAreSearchedUpTo16MiB()
    {
        QFETCH(int, over);
        ScanWorld world;
        world.addKeyword(u"car"_s);
        const QVariant id = world.addUrl(world.url(u"/big"_s));
        const int limit = 16 << 20;
        const int frame = int(carPage(0).size());
        world.http.setResponse(u"/big"_s, LoopbackHttpServer::page(carPage(limit - frame + over)));
        QVERIFY(world.runToEnd());
        const QString cut = u"The page is larger than 16 MiB: only its first 16 MiB are searched"_s;
        QCOMPARE(world.text(Field::txtEtrap).contains(cut), over > 0);
        // The cut page is searched as far as it came, and does not count as failed.
        QCOMPARE(world.hit(id, u"car"_s).size(), 3);
        QCOMPARE(world.engine->run().failedCount(), 0);
    }

    void oneGetPerUrlAndHop()
    {
        ScanWorld world;
        world.addKeyword(u"car"_s);
        world.http.setResponse(u"/moved"_s, LoopbackHttpServer::redirect("/target"));
        world.http.setResponse(u"/target"_s, LoopbackHttpServer::page(carPage()));
        world.http.setResponse(u"/loop"_s, LoopbackHttpServer::redirect("/loop"));
        world.http.setResponse(u"/secret"_s, LoopbackHttpServer::page(carPage()));
        world.http.setResponse(u"/open"_s, LoopbackHttpServer::page(carPage()));
        world.addUrl(world.url(u"/moved"_s));
        world.addUrl(world.url(u"/loop"_s));
        world.addUrl(u"http://user:pass@127.0.0.1:%1/secret"_s.arg(world.http.port()));
        world.addUrl(world.url(u"/open"_s));
        QVERIFY(world.runToEnd());

        QCOMPARE(world.http.requestCount(u"/moved"_s), 1);
        QCOMPARE(world.http.requestCount(u"/target"_s), 1);
        // The first request and 50 redirects, then the fetch fails.
        QCOMPARE(world.http.requestCount(u"/loop"_s), 51);
        QVERIFY(world.text(Field::txtEtrap).contains(world.url(u"/loop"_s) + CrLf + u"11"_s));
        // Credentials go with their own URL only, as one Basic field.
        int withCredentials = 0;
        for (const QByteArray &head : world.http.requestHeads()) {
            const bool basic = head.contains("\r\nAuthorization: Basic dXNlcjpwYXNz\r\n");
            QCOMPARE(basic, head.startsWith("GET /secret "));
            withCredentials += basic ? 1 : 0;
        }
        QCOMPARE(withCredentials, 1);
    }

    void parallelRunMatchesOneAtATime()
    {
        // Two hosts; the later pages answer sooner, so they are fetched out of order.
        LoopbackHttpServer hostA;
        LoopbackHttpServer hostB;
        QVERIFY(hostA.listen(u"127.0.0.1"_s));
        QVERIFY(hostB.listen(u"127.0.0.2"_s));
        QStringList urls;
        for (int i = 0; i < 14; ++i) {
            LoopbackHttpServer &host = i % 2 == 0 ? hostA : hostB;
            const QString path = u"/p%1"_s.arg(i);
            Response answer = LoopbackHttpServer::page(carPage(10 + i, "Page " + QByteArray::number(i)))
                                  .delayed(std::chrono::milliseconds(20 * (14 - i)));
            if (i == 3)
                answer.status = 500;
            if (i == 5)
                answer = LoopbackHttpServer::redirect("/p7");
            host.setResponse(path, answer);
            urls << host.url(path).toString();
        }
        urls.insert(4, u"ftp://127.0.0.1/refused"_s);
        urls.insert(9, u"http://no-such-host.invalid/"_s);

        QStringList reports;
        QStringList errorPanes;
        QList<QList<QVariantList>> hits;
        for (const QString &parallel : {u"10"_s, u"1"_s}) {
            ScanWorld world;
            world.settings.write(qs::app::keys::Parallel, parallel);
            world.addKeyword(u"car"_s);
            for (const QString &url : std::as_const(urls))
                world.addUrl(url);
            hostA.clearRequests();
            QVERIFY(world.runToEnd());
            reports << world.text(Field::txtResultat);
            errorPanes << world.text(Field::txtEtrap);
            hits << world.db.rows(u"SELECT KWID, KWORD, TALSUM FROM kw ORDER BY KWID"_s);
            QCOMPARE(hostA.mostAtOnce(), parallel == u"10"_s ? 2 : 1);
        }
        QCOMPARE(reports.at(0), reports.at(1));
        QCOMPARE(errorPanes.at(0), errorPanes.at(1));
        QCOMPARE(hits.at(0), hits.at(1));
        QCOMPARE(hits.at(0).size(), 14);
    }

    void rowsTheRunCannotScanGetAnEntry_data()
    {
        QTest::addColumn<QVariant>("url");
        QTest::addColumn<QVariant>("sensitivity");
        QTest::addColumn<QString>("entry"); // %ID: the row's ID, %URL: the URL as stored

        const QString noUrl = u"Fetch Error %URL 12005The URL \"\" is invalid: no URL given16\r\n"_s;
        QTest::newRow("empty URL") << QVariant(u""_s) << QVariant(50) << noUrl;
        QTest::newRow("blanks only") << QVariant(u"   "_s) << QVariant(50) << noUrl;
        QTest::newRow("no URL") << QVariant(QMetaType::fromType<QString>()) << QVariant(50)
                                << u"Database Error 1st.hent ID %ID  94Invalid use of Null16\r\n"_s;
        QTest::newRow("other scheme") << QVariant(u"ftp://127.0.0.1/x"_s) << QVariant(50)
                                      << u"Fetch Error %URL 12006Protocol \"ftp\" is unknown16\r\n"_s;
        QTest::newRow("no sensitivity") << QVariant(u"/page"_s) << QVariant(QMetaType::fromType<int>())
                                        << u"Database Error 1st.hent ID %ID  94Invalid use of Null16\r\n"_s;
    }
    void rowsTheRunCannotScanGetAnEntry()
    {
        QFETCH(QVariant, url);
        QFETCH(QVariant, sensitivity);
        QFETCH(QString, entry);

        ScanWorld world;
        world.addKeyword(u"car"_s);
        world.http.setResponse(u"/page"_s, LoopbackHttpServer::page(carPage()));
        const QString stored = url.toString() == u"/page"_s ? world.url(u"/page"_s) : url.toString();
        const QVariant id = world.addUrl(url.isNull() ? url : QVariant(stored), sensitivity);
        const QVariant next = world.addUrl(world.url(u"/page"_s));
        QVERIFY(world.runToEnd());
        entry.replace(u"%ID"_s, id.toString()).replace(u"%URL"_s, stored);
        QVERIFY2(world.text(Field::txtEtrap).startsWith(entry), qPrintable(world.text(Field::txtEtrap)));
        // The run goes on with the next row, and the row is out of today's queue all the same.
        QCOMPARE(world.hit(next, u"car"_s).size(), 3);
        QCOMPARE(world.dateAndCount(id).value(1).toInt(), 1);
    }

    void queueWalksTheTableOnceAndThenAgain()
    {
        ScanWorld world;
        world.settings.write(qs::app::keys::Parallel, u"1"_s); // four rows taken ahead
        world.addKeyword(u"car"_s);
        QList<QVariant> ids;
        for (int i = 1; i <= 6; ++i) {
            world.http.setResponse(u"/r%1"_s.arg(i), LoopbackHttpServer::page(carPage()));
            ids << world.addUrl(world.url(u"/r%1"_s.arg(i)));
        }
        world.http.setResponse(u"/r7"_s, LoopbackHttpServer::page(carPage()));
        // Due: any date but today, one after today too. Never due: no date at all.
        world.db.exec(u"UPDATE listen SET DAGEN = ? WHERE ID = ?"_s, {QDate(2026, 12, 7), ids.at(1)});
        world.db.exec(u"UPDATE listen SET DAGEN = NULL WHERE ID = ?"_s, {ids.at(2)});
        connect(&world.http, &LoopbackHttpServer::requestReceived, this, [&](const QByteArray &head) {
            if (!head.startsWith("GET /r1 ") || world.http.requestCount(u"/r1"_s) > 1)
                return;
            // Another scanner takes row 6 after this run has read it, and a row is added. Reset date
            // makes row 1 due again while the run is under way: the last walk takes it again.
            world.db.exec(u"UPDATE listen SET DAGEN = ?, TAL = TAL + 1 WHERE ID = ?"_s,
                          {QDate(2026, 12, 6), ids.at(5)});
            world.addUrl(world.url(u"/r7"_s));
            world.db.exec(u"UPDATE listen SET DAGEN = '2003-01-01' WHERE ID = ?"_s, {ids.at(0)});
        });
        QVERIFY(world.runToEnd());
        const QList<int> fetched{2, 1, 0, 1, 1, 0, 1};
        for (int i = 0; i < fetched.size(); ++i)
            QCOMPARE(world.http.requestCount(u"/r%1"_s.arg(i + 1)), fetched.at(i));
        QCOMPARE(world.dateAndCount(ids.at(5)).value(1).toInt(), 1); // the other scanner's count only
        // The added row is taken by the walk under way, before the last walk takes row 1 again.
        QStringList order;
        for (const QByteArray &head : world.http.requestHeads())
            order << QString::fromLatin1(head.left(head.indexOf(" HTTP")));
        QCOMPARE(order.sliced(order.size() - 2), (QStringList{u"GET /r7"_s, u"GET /r1"_s}));
    }

    void stopGivesRowsBackUnlessChanged()
    {
        ScanWorld world;
        world.settings.write(qs::app::keys::Parallel, u"1"_s);
        world.addKeyword(u"car"_s);
        QList<QVariant> ids;
        for (int i = 1; i <= 8; ++i) {
            world.http.setResponse(u"/s%1"_s.arg(i), LoopbackHttpServer::page(carPage()).delayed(
                                                         std::chrono::milliseconds(300)));
            ids << world.addUrl(world.url(u"/s%1"_s.arg(i)));
        }
        world.db.exec(u"UPDATE listen SET TAL = 7"_s);
        QSignalSpy requested(&world.http, &LoopbackHttpServer::requestReceived);
        QVERIFY(world.engine->run().start());
        QVERIFY(requested.wait());
        // Meanwhile the operator edits a taken row: it is no longer what the run wrote.
        world.db.exec(u"UPDATE listen SET TAL = 99 WHERE ID = ?"_s, {ids.at(3)});
        world.engine->run().stop();
        QCOMPARE(world.engine->run().lastEnding(), ScanRun::Ending::Stopped);

        const QVariantList before{QDate(2003, 1, 1), 7};
        const QVariantList taken{QDate(2026, 12, 6), 99};
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(world.dateAndCount(ids.at(i)), i == 3 ? taken : before);
        QVERIFY(!world.text(Field::txtResultat).contains(u"Scan complet"_s));
    }

    void withoutKeywordsTheRestIsGivenBack_data()
    {
        QTest::addColumn<bool>("midRun"); // the keywords go while the first page is fetched
        QTest::newRow("none at the start") << false;
        QTest::newRow("gone mid-run") << true;
    }
    void withoutKeywordsTheRestIsGivenBack()
    {
        QFETCH(bool, midRun);
        ScanWorld world;
        world.settings.write(qs::app::keys::Parallel, u"1"_s);
        if (midRun)
            world.addKeyword(u"car"_s);
        QList<QVariant> ids;
        for (int i = 1; i <= 6; ++i) {
            world.http.setResponse(u"/k%1"_s.arg(i), LoopbackHttpServer::page(carPage()));
            ids << world.addUrl(world.url(u"/k%1"_s.arg(i)));
        }
        connect(&world.http, &LoopbackHttpServer::requestReceived, this, [&](const QByteArray &head) {
            if (head.startsWith("GET /k1 "))
                world.db.exec(u"DELETE FROM keyword"_s);
        });
        QVERIFY(world.runToEnd());
        QCOMPARE(world.prompts.messages, QStringList{u"There are no KEYWORDS to search for!!"_s});
        QVERIFY(midRun || world.http.requestHeads().isEmpty());
        for (int i = 0; i < ids.size(); ++i) {
            const bool taken = i == 0 && midRun;
            QCOMPARE(world.dateAndCount(ids.at(i)),
                     (QVariantList{taken ? world.clock.now().date() : QDate(2003, 1, 1), int(taken)}));
        }
    }

    void twoScannersFetchEachUrlOnce()
    {
        if (!qs::test::postgresAvailable())
            QSKIP("no PostgreSQL test server");
        ScanWorld first(Backend::Postgres);
        QVERIFY2(first.db.isValid(), qPrintable(first.db.error()));
        ScanWorld second(Backend::Postgres);
        second.settings.write(qs::app::keys::Dsn, first.db.name());
        first.addKeyword(u"car"_s);
        for (int i = 0; i < 40; ++i) {
            first.http.setResponse(u"/u%1"_s.arg(i), LoopbackHttpServer::page(carPage()).delayed(
                                                         std::chrono::milliseconds(10 * (i % 4))));
            first.addUrl(first.url(u"/u%1"_s.arg(i)));
        }
        QSignalSpy firstEnded(&first.engine->run(), &ScanRun::runEnded);
        QSignalSpy secondEnded(&second.engine->run(), &ScanRun::runEnded);
        QVERIFY(first.engine->run().start());
        QVERIFY(second.engine->run().start());
        QTRY_VERIFY_WITH_TIMEOUT(!firstEnded.isEmpty() && !secondEnded.isEmpty(), 20000);
        for (int i = 0; i < 40; ++i)
            QCOMPARE(first.http.requestCount(u"/u%1"_s.arg(i)), 1);
        QCOMPARE(first.db.count(u"kw"_s), 40);
        QCOMPARE(first.engine->run().analysedCount() + second.engine->run().analysedCount(), 40);
    }

    void bigIdsAndSensitivitiesStayWhole()
    {
        ScanWorld world;
        world.addKeyword(u"car"_s);
        world.http.setResponse(u"/p"_s, LoopbackHttpServer::page(carPage()));
        const QList<qint64> ids{1, qint64(1) << 31, (qint64(1) << 32) + 1};
        for (qint64 id : ids)
            world.db.exec(u"INSERT INTO listen (ID, URL) VALUES (?, ?)"_s,
                          {id, world.url(u"/p?%1"_s.arg(id))});
        QVERIFY(world.runToEnd());
        for (qint64 id : ids) {
            QCOMPARE(world.hit(id, u"car"_s).value(0).toLongLong(), id);
            QCOMPARE(world.dateAndCount(id).value(1).toInt(), 1);
        }
        QCOMPARE(world.db.count(u"kw"_s), 3);
    }

    void runKeepsItsDataSource()
    {
        ScanWorld world;
        qs::test::TestDataSource other(Backend::Sqlite);
        world.addKeyword(u"car"_s);
        other.exec(u"INSERT INTO keyword (KEYWORDS) VALUES ('car')"_s);
        for (int i = 1; i <= 3; ++i) {
            world.http.setResponse(u"/d%1"_s.arg(i), LoopbackHttpServer::page(carPage()));
            world.addUrl(world.url(u"/d%1"_s.arg(i)));
            other.exec(u"INSERT INTO listen (URL) VALUES (?)"_s, {world.url(u"/d%1"_s.arg(i))});
        }
        connect(&world.http, &LoopbackHttpServer::requestReceived, this,
                [&] { world.settings.write(qs::app::keys::Dsn, other.name()); });
        QVERIFY(world.runToEnd());
        QCOMPARE(world.db.count(u"kw"_s), 3);
        QCOMPARE(other.count(u"kw"_s), 0);
        // The next run uses the name as it is when it starts.
        world.http.clearRequests();
        QVERIFY(world.runToEnd());
        QCOMPARE(other.count(u"kw"_s), 3);
    }

    void pageTextCannotDriveATerminal()
    {
        ScanWorld world;
        world.addKeyword(u"car"_s);
        const QByteArray body = carPage(10, QByteArray("A\x1b[2JB\x07\0C", 9));
        const QVariant id = world.addUrl(world.url(u"/p"_s));
        world.http.setResponse(
            u"/p"_s, LoopbackHttpServer::raw(withLength("HTTP/1.1 404 \x1b]0;owned\x07\r\n", body)));
        QVERIFY(world.runToEnd());
        const QString title = u"A\uFFFD[2JB\uFFFD\uFFFDC"_s;
        QCOMPARE(world.text(Field::txtTitle), title);
        QVERIFY(world.text(Field::txtResultat).contains(u"@ "_s + title + CrLf));
        QVERIFY(world.text(Field::txtEtrap).contains(u"HTTP/1.1 404 \uFFFD]0;owned\uFFFD\r\n"_s));
        // The search and the stored length see the page as it is.
        QCOMPARE(world.hit(id, u"car"_s).value(2).toLongLong(), 16);
    }

    void failuresInARowAreCounted()
    {
        ScanWorld world;
        // A database made before the table existed gets it from the first run.
        QVERIFY(world.db.exec(u"DROP TABLE urlstatus"_s));
        world.addKeyword(u"car"_s);
        const QVariant id = world.addUrl(world.url(u"/flaky"_s));
        const QList<int> statuses{404, 500, 404, 200, 404};
        const QList<int> streaks{1, 2, 3, 0, 1};
        for (qsizetype day = 0; day < statuses.size(); ++day) {
            if (day > 0)
                world.nextDay();
            Response answer = LoopbackHttpServer::page(carPage());
            answer.status = statuses.at(day);
            world.http.setResponse(u"/flaky"_s, answer);
            QVERIFY(world.runToEnd());
            const QVariantList status =
                world.db.rows(u"SELECT LASTCHECK, OUTCOME, FAILURES FROM urlstatus WHERE ID = ?"_s, {id})
                    .value(0);
            QCOMPARE(status.value(2).toInt(), streaks.at(day));
            QVERIFY(status.value(1).toString().startsWith(u"HTTP/1.1 %1 "_s.arg(statuses.at(day))));
            QCOMPARE(status.value(0).toString(), world.clock.now().toString(u"yyyy-MM-dd hh:mm:ss"_s));
            QCOMPARE(world.engine->findings().failures().size(), statuses.at(day) == 200 ? 0 : 1);
        }
        QVERIFY(!world.text(Field::txtEtrap).contains(u"urlstatus"_s));
    }
};

QTEST_GUILESS_MAIN(ScanRunTest)
#include "tst_scanrun.moc"

/*
 * Checks the texts that Feedback builds and the signals of FeedbackCenter, without showing any
 * window. The mailto tests encode a message, take the address apart by hand and decode each field
 * again, so that both the syntax and the content are compared. The other tests compare the
 * subject, version and diagnostics texts with fixed values, including what stands in for missing
 * ones.
 */
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/settings/Feedback.h"
#include "LirabelUI/settings/FeedbackCenter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

using Feedback::Kind;

// The mail address, the texts that describe the build, and the shared centre.
class FeedbackTests : public QObject
{
    Q_OBJECT

private slots:
    void mailtoKeepsUserTextInsideItsField_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("plus") << QStringLiteral("1+1");
        // Left raw, the "&" and "=" would turn part of the message into further mail fields, here
        // extra recipients.
        QTest::newRow("header injection") << QStringLiteral("a&cc=victim@example.org&bcc=x@y.z");
        // "%41" has to come back as these three characters; if its "%" were not encoded, it would
        // decode to "A".
        QTest::newRow("fragment and percent") << QStringLiteral("50% #1 %41 =");
        QTest::newRow("line breaks") << QStringLiteral("ligne 1\nligne 2\r\nSubject: faux");
        QTest::newRow("accents and emoji") << QStringLiteral("Ça coûte 3 € 📚 ?");
    }

    void mailtoKeepsUserTextInsideItsField()
    {
        QFETCH(QString, message);
        const QString subject = Feedback::subject(Kind::suggestion, { "1.4", "27", {} });
        const QString body = Feedback::mailBody(message, QStringLiteral("App: +x"));
        const auto url = Feedback::mailtoURL(QStringLiteral("retours@lirabel.app"), subject, body);
        QVERIFY(url);
        // The checks work on the encoded bytes, since these show which characters were escaped.
        const QByteArray encoded = url->toEncoded();
        QVERIFY(encoded.startsWith("mailto:retours@lirabel.app?subject="));
        const QByteArray query = encoded.mid(encoded.indexOf('?') + 1);
        // Exactly two fields, and nothing a mail program reads as syntax.
        QCOMPARE(query.count('&'), 1);
        // One "=" after "subject" and one after "body"; any "=" in the user's text must appear as
        // %3D.
        QCOMPARE(query.count('='), 2);
        // "+" is listed because some mail programs read it as a space, and "#" because it would
        // start a fragment and cut the body short.
        for (const char raw : { '+', '#', '\n', '\r', ' ' })
            QVERIFY2(!query.contains(raw), query.constData());
        const QList<QByteArray> fields = query.split('&');
        // 8 is the length of "subject=" and 5, on the next line, that of "body=".
        QCOMPARE(QUrl::fromPercentEncoding(fields.at(0).mid(8)), subject);
        QCOMPARE(QUrl::fromPercentEncoding(fields.at(1).mid(5)), body);
    }

    void mailtoRefusesAnAddressThatIsNotOne_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << QString();
        // A comma separates recipients in a mailto address.
        QTest::newRow("second recipient") << QStringLiteral("a@b.c,evil@d.e");
        // A "?" in the address would open the query early and let it add fields of its own.
        QTest::newRow("own query") << QStringLiteral("a@b.c?bcc=evil@d.e");
    }

    void mailtoRefusesAnAddressThatIsNotOne()
    {
        QFETCH(QString, address);
        QVERIFY(!Feedback::mailtoURL(address, QStringLiteral("s"), QStringLiteral("b")));
    }

    void bodyIsTheMessageUntrimmedThenTheDiagnostics()
    {
        // The message keeps its own spaces and its final line break; a blank line, a dash line and
        // the diagnostics follow.
        QCOMPARE(Feedback::mailBody(QStringLiteral("  hé \n"), QStringLiteral("App: x")),
            QStringLiteral("  hé \n\n\n\u2014\nApp: x"));
        // Empty diagnostics still leave the dash line in place.
        QCOMPARE(Feedback::mailBody(QStringLiteral("m"), QString()), QStringLiteral("m\n\n\u2014\n"));
    }

    void subjectAndVersionTexts()
    {
        QCOMPARE(Feedback::subject(Kind::suggestion, { "1.4", "27", {} }),
            QStringLiteral("[Lirabel] Suggestion \u2014 1.4 (27)"));
        QCOMPARE(Feedback::subject(Kind::question, { "1.4", "27", {} }),
            QStringLiteral("[Lirabel] Question \u2014 1.4 (27)"));
        // Missing version and build numbers each become "?", while a missing commit becomes a
        // dash.
        QCOMPARE(Feedback::appVersion({ {}, {}, {} }), QStringLiteral("? (?)"));
        QCOMPARE(Feedback::commit({ "1.4", "27", {} }), QStringLiteral("\u2014"));
        QCOMPARE(Feedback::commit({ "1.4", "27", "abc123" }), QStringLiteral("abc123"));
    }

    void diagnosticsNameNoAccountOrSecret()
    {
        TestEnvironment env;
        AppSettings settings(std::make_unique<QSettings>(env.path("d.ini"), QSettings::IniFormat));
        // Host and user name are recognisable words, so the checks at the end can search the whole
        // text for them.
        settings.setServerURLText(QStringLiteral("https://secret-host.example.org:8443"));
        settings.setUsername(QStringLiteral("alice-user"));
        settings.setNativeLanguage(QStringLiteral("fr"));
        settings.setTranslationLanguage(QStringLiteral("en"));
        const QString text = Feedback::diagnostics(&settings);
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 5);
        // The headings are the French ones the user reads in the sheet.
        QVERIFY(lines.at(0).startsWith(u"Application\u00a0: Lirabel "_qs));
        QVERIFY(lines.at(1).startsWith(u"Système\u00a0: "_qs));
        QVERIFY(lines.at(2).startsWith(u"Appareil\u00a0: "_qs));
        QVERIFY(lines.at(3).startsWith(u"Langue\u00a0: "_qs));
        QCOMPARE(lines.at(4), u"Lecture\u00a0: langue maternelle fr, traduction vers en"_qs);
        QVERIFY(!text.contains(QStringLiteral("secret-host")));
        QVERIFY(!text.contains(QStringLiteral("alice-user")));
        // Without settings the reading-languages line is left out, which leaves four of the five
        // lines.
        QCOMPARE(Feedback::diagnostics(nullptr).split(QLatin1Char('\n')).size(), 4);
    }

    void deviceModelReadsTheFirmwareNameOrSaysPC()
    {
        TestEnvironment env;
        // The length is given because a plain C string would end at the first NUL. It counts 11
        // characters, the line break, the NUL, "junk" and the literal's own final NUL: 18. The
        // result has to stop before the line break.
        writeTestFile(env.path("product"), QByteArray("ThinkPad X1\n\0junk", 18));
        QCOMPARE(Feedback::deviceModel(env.path("product")), QStringLiteral("ThinkPad X1"));
        // A file with only white space counts as no name, just like the missing file below.
        writeTestFile(env.path("blank"), "  \n");
        QCOMPARE(Feedback::deviceModel(env.path("blank")), QStringLiteral("PC"));
        QCOMPARE(Feedback::deviceModel(env.path("missing")), QStringLiteral("PC"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))
                    .match(Feedback::systemVersion())
                    .hasMatch());
    }

    void kindsRoundTripTheirRawValues()
    {
        for (const Kind kind : Feedback::allKinds())
            QCOMPARE(Feedback::kindFromRawValue(Feedback::rawValue(kind)), kind);
        // Raw values are case-sensitive, and an unknown one gives no kind instead of a default.
        QVERIFY(!Feedback::kindFromRawValue(QStringLiteral("Bug")));
    }

    void centreNotifiesOnlyOnChange()
    {
        FeedbackCenter center;
        QSignalSpy changed(&center, &FeedbackCenter::kindChanged);
        center.setKind(Kind::bug);
        center.setKind(Kind::bug);
        // The second call set the same kind again, so it must not emit.
        QCOMPARE(changed.count(), 1);
        center.setKind(std::nullopt);
        QCOMPARE(changed.count(), 2);
        FeedbackCenter::present(Kind::suggestion);
        QCOMPARE(FeedbackCenter::shared().kind(), Kind::suggestion);
        // The shared centre outlives this test; left set, it would change what later tests in the
        // same process start from.
        FeedbackCenter::shared().setKind(std::nullopt);
    }
};

LIRABEL_TEST(FeedbackTests);
#include "tst_Feedback.moc"

/*
 * Turns calibre's JSON answers into typed values and back, and pins down error texts, dates and
 * server identity. Most inputs are short single-quoted JSON texts that pass through object() or
 * value() into a type's fromJson(); the result is then compared by field, with ==, or after
 * another trip through toJson(). Input of the wrong shape must raise WireDecodingError, while
 * absent optional keys must give defaults or empty optionals. The test classes hold no state, so
 * their slots can run in any order. Slots ending in _data fill the table that the slot of the same
 * name reads row by row.
 */
#include "CalibreKit/CalibreBook.h"
#include "CalibreKit/CalibreDate.h"
#include "CalibreKit/CalibreError.h"
#include "CalibreKit/CalibreServer.h"
#include "CalibreKit/ConversionData.h"
#include "CalibreKit/ConversionProgress.h"
#include "CalibreKit/FTSResult.h"
#include "CalibreKit/JSONValue.h"
#include "CalibreKit/LibraryInfo.h"
#include "CalibreKit/ReadingPosition.h"
#include "CalibreKit/SearchResult.h"
#include "CalibreKit/ServerFlavor.h"
#include "CalibreKit/WireDecodingError.h"
#include "tests/support/TestRegistry.h"

#include <QJsonDocument>
#include <QtTest>

using namespace CalibreKit;

// QTest::addColumn and QFETCH carry cells by metatype. The macro has to stand at global scope,
// ahead of the first column that uses the type.
Q_DECLARE_METATYPE(CalibreKit::JSONValue)
Q_DECLARE_METATYPE(CalibreKit::ConversionProgress)

namespace {
// Test JSON is written with single quotes, which moc reads more kindly than
// raw strings.
QByteArray quoted(const char *json)
{
    // Each apostrophe is replaced, so a test text can't hold one as a character: 'l'eau' would
    // come out as broken JSON.
    return QByteArray(json).replace('\'', '"');
}

// Stops the run on text that isn't a JSON object. Without that, a typo would give an empty object,
// which CalibreBook and ConversionData accept, and a test could pass for the wrong reason.
QJsonObject object(const char *json)
{
    const QJsonDocument document = QJsonDocument::fromJson(quoted(json));
    if (!document.isObject())
        qFatal("bad test JSON: %s", json);
    return document.object();
}

// QJsonDocument takes an object or an array at the top level, so a lone value is wrapped in an
// array and taken out again. Broken text gives an undefined value here and does not stop the run
// as object() does.
QJsonValue value(const char *json)
{
    return QJsonDocument::fromJson("[" + quoted(json) + "]").array().at(0);
}
} // namespace

class JSONValueTests : public QObject
{
    Q_OBJECT
private slots:
    void decodesEveryCaseAndEncodesBack()
    {
        const QJsonValue source = value("[1, 'a', null, {'k': false}]");
        const JSONValue decoded = JSONValue::fromJson(source);
        // Built by hand rather than decoded, so that fromJson() is not checked against itself. The
        // integer 1 is expected as the double 1.0.
        const JSONValue expected(JSONValue::Array{1.0, "a", nullptr, JSONValue(JSONValue::Object{{"k", false}})});
        QCOMPARE(decoded, expected);
        QCOMPARE(decoded.toJson(), source);
        // A JSON string spelling the word null is text of four letters and must not be taken for
        // the null value.
        QCOMPARE(JSONValue::fromJson(value("\"null\"")).isNull(), false);
    }

    // Text form of scalars: whole numbers lose their decimal point, and booleans become words.
    void stringValue_data()
    {
        QTest::addColumn<JSONValue>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("integer") << JSONValue(7.0) << "7";
        QTest::newRow("fraction") << JSONValue(2.5) << "2.5";
        QTest::newRow("negative fraction") << JSONValue(-12.75) << "-12.75";
        // Negative zero must not show its sign, or two values that compare equal would print
        // differently.
        QTest::newRow("negative zero") << JSONValue(-0.0) << "0";
        // Small numbers use an exponent of at least two digits, so 0.00001 gives 1e-05 and not
        // 1e-5.
        QTest::newRow("tiny") << JSONValue(0.00001) << "1e-05";
        QTest::newRow("tinier") << JSONValue(2.5e-7) << "2.5e-07";
        // 1e20 is beyond a signed 64-bit integer, whose maximum is about 9.2e18. Printing whole
        // numbers through such a cast would overflow, so this row asks for all 21 digits.
        QTest::newRow("beyond 64 bits") << JSONValue(1e20) << "100000000000000000000";
        QTest::newRow("true") << JSONValue(true) << "true";
        QTest::newRow("text") << JSONValue("1") << "1";
    }
    void stringValue()
    {
        QFETCH(JSONValue, input);
        QFETCH(QString, expected);
        QCOMPARE(input.stringValue(), std::optional<QString>(expected));
    }

    // No text at all is a different answer from an empty text, which is why the result is an
    // optional.
    void stringValueIsAbsentForContainersAndNull()
    {
        QVERIFY(!JSONValue().stringValue());
        QVERIFY(!JSONValue(JSONValue::Array{}).stringValue());
    }

    // A number, or a text that is a number from its first character to its last, gives a double.
    // In rows where present is false the expected column is just a filler and is not read.
    void doubleValue_data()
    {
        QTest::addColumn<JSONValue>("input");
        QTest::addColumn<bool>("present");
        QTest::addColumn<double>("expected");
        QTest::newRow("number") << JSONValue(7) << true << 7.0;
        QTest::newRow("numeric text") << JSONValue("1.5") << true << 1.5;
        // Hexadecimal text is accepted: 0x10 is 1 × 16 + 0 = 16.
        QTest::newRow("hex text") << JSONValue("0x10") << true << 16.0;
        // Blanks on either side make the text no number; they are not trimmed.
        QTest::newRow("leading space") << JSONValue(" 1.5") << false << 0.0;
        QTest::newRow("trailing space") << JSONValue("1.5 ") << false << 0.0;
        QTest::newRow("empty") << JSONValue("") << false << 0.0;
        QTest::newRow("letters") << JSONValue("abc") << false << 0.0;
        // A boolean does not count as 1 or 0, though it does have a text form.
        QTest::newRow("bool") << JSONValue(true) << false << 0.0;
    }
    void doubleValue()
    {
        QFETCH(JSONValue, input);
        QFETCH(bool, present);
        QFETCH(double, expected);
        // Presence is compared first, since reading the value of an empty optional is undefined
        // behaviour.
        QCOMPARE(input.doubleValue().has_value(), present);
        if (present)
            QCOMPARE(*input.doubleValue(), expected);
    }

    // Values that compare equal must hash alike, or a QHash or QSet could keep both. Member order
    // and the sign of zero are two places where a hash of the raw content would go astray.
    void equalityIgnoresMemberOrderAndZeroSign()
    {
        const JSONValue a = JSONValue::fromJson(value("{'a': 1, 'b': [true]}"));
        const JSONValue b = JSONValue::fromJson(value("{'b': [true], 'a': 1}"));
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(JSONValue(0.0), JSONValue(-0.0));
        QCOMPARE(qHash(JSONValue(0.0)), qHash(JSONValue(-0.0)));
        // Kinds are kept apart: the number 1 is not the boolean true, even though C++ would
        // convert one to the other.
        QVERIFY(JSONValue(1.0) != JSONValue(true));
    }
};

// A CalibreDate keeps two things, the parsed date and the raw text it came from. These tests show
// which of them goes back on the wire and that both count in equality.
class CalibreDateTests : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: no date
        // Despite its name this is 12:34:56 UTC, the instant the rows below are measured against.
        const QDateTime noon(QDate(2023, 5, 1), QTime(12, 34, 56), Qt::UTC);
        QTest::newRow("offset") << "2023-05-01T12:34:56+00:00" << noon;
        QTest::newRow("fraction") << "2023-05-01T12:34:56.250Z" << noon.addMSecs(250);
        // Microseconds are cut, not rounded: .491700 is 491.7 ms and must give 491, not 492.
        QTest::newRow("calibre micro") << "2023-05-01T12:34:56.491700+00:00" << noon.addMSecs(491);
        // 14:34:56 at two hours east of UTC is 14 - 2 = 12:34:56 UTC, so it equals the base
        // instant.
        QTest::newRow("east offset") << "2023-05-01T14:34:56+02:00" << noon;
        // Years under 1000 count as no date, whether written with a leading zero, three digits or
        // a plus sign. Year 1000 is the first one accepted.
        QTest::newRow("year 101") << "0101-01-01T00:00:00+00:00" << QDateTime();
        QTest::newRow("year 999") << "999-12-31T23:59:59Z" << QDateTime();
        QTest::newRow("signed 999") << "+0999-01-01T00:00:00Z" << QDateTime();
        QTest::newRow("year 1000") << "1000-01-01T00:00:00Z" << QDateTime(QDate(1000, 1, 1), QTime(0, 0), Qt::UTC);
        // A day without a time is refused, and so is a valid timestamp followed by a line break:
        // the whole text has to match.
        QTest::newRow("date alone") << "2023-05-01" << QDateTime();
        QTest::newRow("line break after") << "2023-05-01T12:34:56Z\n" << QDateTime();
        QTest::newRow("calibre None") << "None" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = CalibreDate::parse(text);
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed)
            QCOMPARE(*parsed, expected);
        // Text that is no date still decodes without an exception, and its raw form is kept. Thus
        // None leaves the date empty yet is written back as None, and a date goes out in the
        // server's own spelling.
        const CalibreDate date = CalibreDate::fromJson(QJsonValue(text));
        QCOMPARE(date.raw, std::optional<QString>(text));
        QCOMPARE(date.toJson(), QJsonValue(text));
    }

    void nullAndOtherTypes()
    {
        const CalibreDate null = CalibreDate::fromJson(QJsonValue(QJsonValue::Null));
        QVERIFY(!null.date && !null.raw);
        QVERIFY(null.toJson().isNull());
        QVERIFY_THROWS_EXCEPTION(WireDecodingError, CalibreDate::fromJson(QJsonValue(3)));
        // Encoding uses the raw text alone: a date set without it is written as null. The extra
        // parentheses keep the comma inside the braces from splitting the macro's argument.
        QVERIFY((CalibreDate{QDateTime::currentDateTimeUtc(), std::nullopt}.toJson().isNull()));
        const QString text = "2023-05-01T12:34:56Z";
        // The same raw text with and without its parsed date gives two unequal values.
        QVERIFY(CalibreDate::fromJson(QJsonValue(text)) != (CalibreDate{std::nullopt, text}));
    }
};

// Each model has its own tolerance for missing, null and mistyped keys; the slots below record it
// model by model.
class WireModelTests : public QObject
{
    Q_OBJECT
private slots:
    // Both keys are required, and null doesn't stand in for the map. An empty map and an empty
    // default name are accepted.
    void libraryInfo()
    {
        const LibraryInfo empty = LibraryInfo::fromJson(object("{'library_map': {}, 'default_library': ''}"));
        QVERIFY(empty.libraryMap.isEmpty());
        QVERIFY_THROWS_EXCEPTION(WireDecodingError, LibraryInfo::fromJson(object("{'library_map': {}}")));
        QVERIFY_THROWS_EXCEPTION(WireDecodingError,
                                 LibraryInfo::fromJson(object("{'library_map': null, 'default_library': 'a'}")));
        const LibraryInfo info = LibraryInfo::fromJson(object("{'library_map': {'a': 'A'}, 'default_library': 'a'}"));
        QCOMPARE(LibraryInfo::fromJson(info.toJson()), info);
    }

    void searchResult()
    {
        // The unknown key extra is ignored, and a null query reads the same as an absent one.
        const SearchResult page = SearchResult::fromJson(object(
            "{'total_num': 0, 'offset': 0, 'num': 60, 'sort': 'title', 'sort_order': 'asc', 'book_ids': [],"
                "'query': null, 'vl': '', 'extra': 1}"));
        QVERIFY(page.bookIDs.isEmpty());
        QVERIFY(!page.query && !page.libraryID);
        // An absent query is left out rather than written as null, so the output can differ from
        // the server's text while still decoding to an equal page.
        QVERIFY(!page.toJson().contains("query"));
        QCOMPARE(SearchResult::fromJson(page.toJson()), page);
        // Key names are case-sensitive: TOTAL_NUM doesn't supply total_num. The other required
        // keys are there, so this one alone causes the refusal.
        QVERIFY_THROWS_EXCEPTION(WireDecodingError,
                                 SearchResult::fromJson(object("{'TOTAL_NUM': 0, 'offset': 0, 'num': 1,"
                                     "'sort': 't', 'sort_order': 'a', 'book_ids': []}")));
        // A fractional identifier must be refused; cutting 1.5 down to 1 would point at another
        // book.
        QVERIFY_THROWS_EXCEPTION(WireDecodingError,
                                 SearchResult::fromJson(object("{'total_num': 1, 'offset': 0, 'num': 1,"
                                     "'sort': 't', 'sort_order': 'a', 'book_ids': [1.5]}")));
    }

    void bookDefaultsAndIdentifier()
    {
        // An empty object is a valid book as long as an identifier is passed in. With no formats
        // listed there is nothing to convert, so needsConversion() is false.
        const CalibreBook empty = CalibreBook::fromJson(QJsonObject(), 7);
        QCOMPARE(empty.id, 7);
        QCOMPARE(empty.title, QStringLiteral("Sans titre"));
        QVERIFY(empty.formats.isEmpty() && empty.userMetadata.isEmpty() && !empty.rating);
        QVERIFY(!empty.needsConversion());
        QCOMPARE(CalibreBook::fromJson(object("{'application_id': 12}")).id, 12);
        // The identifier given by the caller wins over application_id: 12 in the JSON with 5
        // passed in gives 5. In that case a mistyped application_id does no harm either, as the
        // next line shows.
        QCOMPARE(CalibreBook::fromJson(object("{'application_id': 12}"), 5).id, 5);
        QCOMPARE(CalibreBook::fromJson(object("{'application_id': 'x'}"), 5).id, 5);
        // The default title replaces a missing or null one, not an empty text sent by the server.
        QCOMPARE(CalibreBook::fromJson(object("{'title': ''}")).title, QString(""));
        QCOMPARE(CalibreBook::fromJson(object("{'title': null}")).title, QStringLiteral("Sans titre"));
    }

    void bookFormats()
    {
        const CalibreBook book = CalibreBook::fromJson(object(
            "{'formats': ['epub', 'AZW3', 'epub'], 'format_metadata': {'pdf': {'size': 1000}, 'PDF': {'size': 5},"
                "'epub': {'size': 2, 'mtime': '2023-05-01T12:34:56+00:00'}}}"));
        // Names are put in upper case, but order and duplicates stay as sent.
        QCOMPARE(book.formats, (QStringList{"EPUB", "AZW3", "EPUB"}));
        // AZW3 drops out as unreadable. One readable format is enough to make conversion
        // unnecessary, whereas a book with just AZW3 and MOBI needs it.
        QCOMPARE(book.readableFormats(), (QStringList{"EPUB", "EPUB"}));
        QVERIFY(!book.needsConversion());
        // Three keys give two entries, because pdf and PDF name one format. Capitals sort before
        // small letters, so PDF comes first and its size 5 is kept over 1000.
        QCOMPARE(book.formatMetadata.size(), 2);
        // Two keys naming one format: the first in the object's (sorted) order is kept, always the same.
        QCOMPARE(book.formatMetadata.value("PDF").size, std::optional<qint64>(5));
        QVERIFY(book.formatMetadata.value("EPUB").mtime->date);
        QVERIFY(CalibreBook::fromJson(object("{'formats': ['AZW3', 'MOBI']}")).needsConversion());
    }

    // The rating is already in stars and is capped at five, not halved: 4 stays 4.0 while 10
    // becomes 5.0. Zero is a rating in its own right, distinct from none.
    void bookRatingIsStarsAsTheServerSendsThem_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("stars"); // -1: none
        QTest::newRow("half star") << "{'rating': 3.5}" << 3.5;
        QTest::newRow("whole") << "{'rating': 4}" << 4.0;
        QTest::newRow("zero") << "{'rating': 0.0}" << 0.0;
        QTest::newRow("too high") << "{'rating': 10}" << 5.0;
        QTest::newRow("absent") << "{}" << -1.0;
        QTest::newRow("null") << "{'rating': null}" << -1.0;
    }
    void bookRatingIsStarsAsTheServerSendsThem()
    {
        QFETCH(QString, json);
        QFETCH(double, stars);
        // The temporary QByteArray behind constData() lives until the end of the full expression,
        // long enough for object() to copy the text.
        const CalibreBook book = CalibreBook::fromJson(object(json.toUtf8().constData()), 1);
        if (stars < 0)
            QVERIFY(!book.starsOutOfFive());
        else
            QCOMPARE(book.starsOutOfFive(), std::optional<double>(stars));
    }

    // Null reads as absent for a rating, but a value of the wrong type makes the whole book fail,
    // even deep inside format_metadata. A numeric text isn't converted, and a byte size must be
    // whole.
    void bookRejectsMistypedValues_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("rating text") << "{'rating': '4'}";
        QTest::newRow("authors text") << "{'authors': 'Hugo'}";
        QTest::newRow("format number") << "{'formats': [1]}";
        QTest::newRow("metadata entry") << "{'format_metadata': {'pdf': 1}}";
        QTest::newRow("size fraction") << "{'format_metadata': {'pdf': {'size': 1.5}}}";
        QTest::newRow("date number") << "{'pubdate': 3}";
    }
    void bookRejectsMistypedValues()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(WireDecodingError, CalibreBook::fromJson(object(json.toUtf8().constData()), 1));
    }

    // Two decodings of one source are equal under one identifier and unequal under two.
    void bookEqualityFollowsIdentifier()
    {
        const QJsonObject source = object("{'title': 'T', 'user_metadata': {'#x': {'a': [1, {'b': null}]}}}");
        QCOMPARE(CalibreBook::fromJson(source, 1), CalibreBook::fromJson(source, 1));
        QVERIFY(CalibreBook::fromJson(source, 1) != CalibreBook::fromJson(source, 2));
        // User metadata has no fixed shape, so nested arrays, objects and nulls must come back
        // exactly as they were sent.
        QCOMPARE(CalibreBook::fromJson(source, 1).userMetadata.value("#x").toJson(),
                 source.value("user_metadata").toObject().value("#x"));
    }

    void conversionData()
    {
        // The two lists are normalised in opposite directions: input formats to upper case, output
        // formats to lower case. Swapping them would break comparisons made further on.
        const ConversionData data =
            ConversionData::fromJson(object("{'input_formats': ['epub', 'PDF'], 'output_formats': ['EPUB']}"));
        QCOMPARE(data.inputFormats, (QStringList{"EPUB", "PDF"}));
        QCOMPARE(data.outputFormats, QStringList{"epub"});
        QCOMPARE(ConversionData::fromJson(QJsonObject()), ConversionData{});
    }

    // The rows set the order of decision: running comes first, then ok together with a fmt, and
    // whatever is left is a failure.
    void conversionProgress_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<ConversionProgress>("expected");
        using P = ConversionProgress;
        QTest::newRow("running") << "{'running': true, 'percent': 42.5, 'msg': 'm'}" << P{P::Running{42.5, "m"}};
        QTest::newRow("running bare") << "{'running': true}" << P{P::Running{0, ""}};
        // A result sent along with running true is ignored, so a job is not reported finished too
        // early.
        QTest::newRow("running wins") << "{'running': true, 'ok': true, 'fmt': 'epub'}" << P{P::Running{0, ""}};
        QTest::newRow("succeeded") << "{'running': false, 'ok': true, 'fmt': 'epub', 'size': 1000}"
                                   << P{P::Succeeded{"EPUB", 1000}};
        // A missing size gives 0 and still counts as success.
        QTest::newRow("no size") << "{'running': false, 'ok': true, 'fmt': 'epub'}" << P{P::Succeeded{"EPUB", 0}};
        // Success has to name the format produced, so ok without fmt falls through to a failure
        // with empty texts.
        QTest::newRow("ok without fmt") << "{'running': false, 'ok': true}" << P{P::Failed{"", "", false}};
        QTest::newRow("aborted") << "{'running': false, 'ok': false, 'was_aborted': true}"
                                 << P{P::Failed{"", "", true}};
        QTest::newRow("failed") << "{'running': false, 'log': 'l', 'traceback': 't'}" << P{P::Failed{"l", "t", false}};
    }
    // Two steps are checked together: the payload is decoded with its optional keys, then sorted
    // into one of the three states.
    void conversionProgress()
    {
        QFETCH(QString, json);
        QFETCH(ConversionProgress, expected);
        QCOMPARE(ConversionProgress::fromPayload(ConversionStatusPayload::fromJson(object(json.toUtf8().constData()))),
                 expected);
    }

    // Without running there is no telling which state applies, so it is the one key that must be
    // present, and null counts as missing.
    void conversionStatusNeedsRunning()
    {
        QVERIFY_THROWS_EXCEPTION(WireDecodingError, ConversionStatusPayload::fromJson(object("{}")));
        QVERIFY_THROWS_EXCEPTION(WireDecodingError, ConversionStatusPayload::fromJson(object("{'running': null}")));
    }

    void readingPosition()
    {
        const ReadingPosition bare = ReadingPosition::fromJson(object("{'device': 'Mac'}"));
        QVERIFY(!bare.cfi && !bare.pos && !bare.posFrac && !bare.bookFormat && !bare.timestamp);
        // The device is required; a place alone is refused.
        QVERIFY_THROWS_EXCEPTION(WireDecodingError, ReadingPosition::fromJson(object("{'cfi': 'x'}")));
        // pos can arrive as a number or as text, so it is kept as a JSONValue, and locator() turns
        // it into text.
        const ReadingPosition numeric = ReadingPosition::fromJson(object("{'device': 'd', 'pos': 12, 'pos_frac': null}"));
        QCOMPARE(numeric.pos, std::optional<JSONValue>(JSONValue(12)));
        QVERIFY(!numeric.posFrac);
        QCOMPARE(numeric.locator(), std::optional<QString>("12"));

        ReadingPosition position;
        position.device = "Mac";
        position.pos = JSONValue("12");
        position.posFrac = 0.25;
        position.bookFormat = "PDF";
        // Unset fields such as cfi are left out of the object. QJsonObject lists its keys sorted,
        // hence the alphabetical order here.
        QCOMPARE(position.toJson().keys(), (QStringList{"book_format", "device", "pos", "pos_frac"}));

        // What calibre-server actually answers: cfi and a Unix epoch.
        const ReadingPosition server =
            ReadingPosition::fromJson(object("{'device': 'd', 'cfi': '7', 'epoch': 1700000000.5, 'pos_frac': 0.5}"));
        // With no pos in the answer, the cfi serves as the locator.
        QCOMPARE(server.locator(), std::optional<QString>("7"));
        // The epoch is in seconds with a fraction: 1700000000.5 × 1000 = 1700000000500 ms, so the
        // half second survives.
        QCOMPARE(server.storedAt(), std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(1700000000500, Qt::UTC)));
    }

    void fullTextResult()
    {
        const FTSResult none = FTSResult::fromJson(object("{'results': []}"));
        QVERIFY(none.results.isEmpty() && !none.moreMatchesAvailable);
        QVERIFY_THROWS_EXCEPTION(WireDecodingError, FTSResult::fromJson(object("{}")));
        // An empty entry is valid and keeps its place in the list, so the entry with a book_id is
        // found at index 1.
        const FTSResult one = FTSResult::fromJson(object("{'results': [{}, {'book_id': 3, 'format': 'EPUB'}]}"));
        QCOMPARE(one.results.size(), 2);
        QCOMPARE(one.results.at(1).bookID, std::optional<qint64>(3));
        QCOMPARE(FTSResult::fromJson(one.toJson()), one);
    }
};

class ErrorAndServerTests : public QObject
{
    Q_OBJECT
private slots:
    // The texts are French, with a no-break space before the colon. what() must carry the same
    // text in UTF-8, and the traceback of a failed conversion isn't shown.
    void descriptions()
    {
        const QList<std::pair<CalibreError, QString>> cases{
            {CalibreError::http(502, "GET /x — oops"), "HTTP 502\u00a0: GET /x — oops"},
            {CalibreError::conversionFailed("log", "tb"), "Conversion échouée\u00a0: log"},
            {CalibreError::conversionAborted(), "Conversion interrompue"},
            {CalibreError::notACalibreServer(), "Ce serveur n'expose pas l'API de calibre-server"},
            {CalibreError::conversionStatusAlreadyConsumed(-4), "Statut du travail -4 déjà consommé"},
            {CalibreError::unauthorized("GET /a"), "Identifiants refusés\u00a0: GET /a"},
        };
        for (const auto &[error, expected] : cases) {
            QCOMPARE(error.localizedDescription(), expected);
            QCOMPARE(QString::fromUtf8(error.what()), expected);
        }
    }

    // The blank middle line separates the refused request from the advice, so splitting on line
    // breaks gives three parts.
    void methodNotAllowedHasRequestThenAdvice()
    {
        const QStringList lines = CalibreError::methodNotAllowed("GET /a").localizedDescription().split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("Le serveur refuse la méthode de cette requête\u00a0: GET /a"));
        QVERIFY(lines.at(1).isEmpty());
    }

    // The traceback is absent from the description but still tells two errors apart.
    void equalityCountsTraceback()
    {
        QVERIFY(CalibreError::conversionFailed("l", "a") != CalibreError::conversionFailed("l", "b"));
        QCOMPARE(CalibreError::http(500, "x"), CalibreError::http(500, "x"));
    }

    void serverEquality()
    {
        const QUrl url("http://nas:8080");
        const CalibreServer plain{url, std::nullopt, std::nullopt};
        QCOMPARE(plain, (CalibreServer{url, std::nullopt, std::nullopt}));
        QCOMPARE(qHash(plain), qHash(CalibreServer{url, std::nullopt, std::nullopt}));
        // The two servers differ in the password alone, and that is enough to make them unequal,
        // as is having no credentials.
        const CalibreServer a{url, CalibreServer::Credentials{"u", "p"}, "lib"};
        const CalibreServer b{url, CalibreServer::Credentials{"u", "q"}, "lib"};
        QVERIFY(a != b);
        QVERIFY(a != (CalibreServer{url, std::nullopt, "lib"}));
    }

    // Raw values must match to the letter, capitals included; other spellings give no flavor
    // instead of a guess.
    void flavorRawValues()
    {
        QCOMPARE(serverFlavorFromRawValue("calibreWeb"), std::optional<ServerFlavor>(ServerFlavor::calibreWeb));
        QVERIFY(!serverFlavorFromRawValue("CalibreWeb"));
        QVERIFY(!serverFlavorFromRawValue("calibre-web"));
        QCOMPARE(rawValue(ServerFlavor::calibreServer), QStringLiteral("calibreServer"));
    }
};


// Registration comes after the class definitions, and so does the moc file, which a Q_OBJECT class
// defined in a .cpp needs.
LIRABEL_TEST(JSONValueTests);
LIRABEL_TEST(CalibreDateTests);
LIRABEL_TEST(WireModelTests);
LIRABEL_TEST(ErrorAndServerTests);
#include "tst_WireModels.moc"

/*
 * Compares the L10n functions with literal expected texts, mostly French ones. Format strings,
 * plural categories and the choice of a language are driven by tables: Qt Test runs the slot whose
 * name ends in _data first, then calls the slot of the same name once for each row. Column names
 * and types must agree between the two, because QFETCH looks the values up by name at run time.
 * The lookups go through the application's own catalogue, and one test also opens that catalogue
 * as a Qt resource to check its wording. The class holds no fields, so no test depends on another.
 */
#include "LirabelLocalization/L10n.h"
#include "tests/support/TestRegistry.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

class L10nTests : public QObject
{
    Q_OBJECT
private slots:
    void formatsPlaceholders_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QList<L10n::Argument>>("args");
        QTest::addColumn<QString>("expected");
        using A = L10n::Argument;
        // Placeholders without a position take the arguments in order, while the form with a
        // dollar sign picks one by its number, counted from 1.
        QTest::newRow("sequential") << "%@ de %@" << QList<A>{A(QStringLiteral("a")), A(QStringLiteral("b"))} << "a de b";
        QTest::newRow("positional reorder") << "%2$@ puis %1$@" << QList<A>{A(QStringLiteral("x")), A(QStringLiteral("y"))} << "y puis x";
        QTest::newRow("count") << "%lld livres" << QList<A>{A(qint64(12))} << "12 livres";
        // Both numbers take the decimal comma of fr_FR, and 1234 gets no grouping space.
        QTest::newRow("amount french decimal") << "%1$.2f $ sur %2$.2f $" << QList<A>{A(3.5), A(1234.0)} << "3,50 $ sur 1234,00 $";
        // With one argument for two positions, the second placeholder stays as written instead of
        // becoming empty text.
        QTest::newRow("missing argument kept") << "%1$@ et %2$@" << QList<A>{A(QStringLiteral("seul"))} << "seul et %2$@";
        QTest::newRow("extra argument ignored") << "rien" << QList<A>{A(QStringLiteral("x"))} << "rien";
        QTest::newRow("percent escape") << "100 %% de %@" << QList<A>{A(QStringLiteral("x"))} << "100 % de x";
        // An inserted argument is not scanned again. A title that holds %@ must neither consume
        // another argument nor lose its percent signs.
        QTest::newRow("outside text is not a format") << "Titre : %@" << QList<A>{A(QStringLiteral("%n%s%@ 50%"))} << "Titre : %n%s%@ 50%";
        // An unknown conversion consumes nothing: x is still there for the %@ that follows.
        QTest::newRow("unknown conversion kept") << "%k %@" << QList<A>{A(QStringLiteral("x"))} << "%k x";
        QTest::newRow("trailing percent") << "fin %" << QList<A>{A(QStringLiteral("x"))} << "fin %";
        // There is no argument zero. The placeholder stays, and the next %@ still gets the first
        // argument.
        QTest::newRow("position zero kept") << "%0$@ %@" << QList<A>{A(QStringLiteral("x"))} << "%0$@ x";
        // The position has twenty digits, more than 64 bits can hold, so it must not wrap round to
        // an index that exists.
        QTest::newRow("huge position kept") << "%99999999999999999999$@" << QList<A>{A(QStringLiteral("x"))} << "%99999999999999999999$@";
        // The precision asked for is close to a billion digits, and the result holds fewer than
        // twenty. Without a bound, one template could demand a huge string.
        QTest::newRow("huge precision bounded") << "%.999999999f" << QList<A>{A(0.5)} << "0,50000000000000000";
        QTest::newRow("integer as text") << "%@ pages" << QList<A>{A(qint64(3))} << "3 pages";
        QTest::newRow("three positions") << "%3$@%1$@%2$@" << QList<A>{A(QStringLiteral("a")), A(QStringLiteral("b")), A(QStringLiteral("c"))} << "cab";
        // The argument's own type decides how it is written. Text given to %lld goes in as text,
        // percent signs included.
        QTest::newRow("text where a number is asked") << "%lld" << QList<A>{A(QStringLiteral("%s%n"))} << "%s%n";
    }
    void formatsPlaceholders()
    {
        QFETCH(QString, templ);
        QFETCH(QList<L10n::Argument>, args);
        QFETCH(QString, expected);
        // The locale is passed explicitly, so the decimal comma does not depend on the settings of
        // the machine that runs the test.
        QCOMPARE(L10n::format(templ, args, QLocale(QStringLiteral("fr_FR"))), expected);
    }

    void unknownKeyIsReturnedUnchanged()
    {
        // The key doubles as the text, so its lone percent sign must come through a lookup without
        // arguments.
        QCOMPARE(L10n::string(QStringLiteral("Clé inconnue 50 %")), QStringLiteral("Clé inconnue 50 %"));
        QCOMPARE(L10n::string(QStringLiteral("Livre %@"), QStringLiteral("X")), QStringLiteral("Livre X"));
    }

    void countVariantsFollowFrenchPlural()
    {
        // French uses the singular for 0 as well as for 1, unlike English.
        QCOMPARE(L10n::stringCount(QStringLiteral("%lld livres"), 0), QStringLiteral("0 livre"));
        QCOMPARE(L10n::stringCount(QStringLiteral("%lld livres"), 1), QStringLiteral("1 livre"));
        QCOMPARE(L10n::stringCount(QStringLiteral("%lld livres"), 7), QStringLiteral("7 livres"));
        QCOMPARE(L10n::stringCount(QStringLiteral("Série de %lld jours"), 2), QStringLiteral("Série de 2 jours"));
        // The count that decides is not always the first number shown.
        const auto ofTotal = [](qint64 shown, qint64 total) {
            // The total is passed on its own as the count that selects the form; the two strings
            // only fill the placeholders.
            return L10n::stringCountWithArguments(QStringLiteral("%1$@ sur %2$@ livres"), total,
                { QString::number(shown), QString::number(total) });
        };
        QCOMPARE(ofTotal(1, 1), QStringLiteral("1 sur 1 livre"));
        QCOMPARE(ofTotal(2, 60), QStringLiteral("2 sur 60 livres"));
    }

    // These keys name the other platform's things; what the user reads names
    // what this system has instead.
    void textsReadAsOnLinux_data()
    {
        QTest::addColumn<QString>("key");
        // Each key serves twice, as the row's name and as its data, so a failure names the text
        // concerned. The literals are UTF-8, hence the explicit conversion.
        for (const char *key :
             {"Modèle à télécharger — iOS le proposera au premier usage",
              "La traduction d'Apple ne fonctionne pas dans le simulateur. Il faut un iPhone ou un iPad.",
              "Traduction Apple indisponible sur cette version du système",
              "Compatible OpenAI (dont LM Studio sur le Mac)",
              "Aucun mot de passe enregistré pour « %1$@ » sur ce serveur.\n\nLe nom d'utilisateur est gardé "
              "dans les réglages, le mot de passe dans le Keychain : les deux ne survivent pas toujours "
              "ensemble. Saisis-le à nouveau ci-dessus.",
              "La voix de lecture est celle du système. Les voix « améliorées » d'Apple sonnent nettement "
              "mieux sur une heure d'écoute, et elles se téléchargent gratuitement.",
              "Réglages › Accessibilité › Contenu énoncé › Voix système",
              "Pour ajouter des voix : Réglages du système › Accessibilité › Contenu énoncé › Voix système.",
              "Les voix proposées sont celles disponibles sur cet appareil. Les voix améliorées sont "
              "indiquées dans la liste.",
              "Lance LM Studio ou Ollama sur le Mac et laisse l'adresse par défaut : les résumés ne coûtent "
              "alors rien et aucune donnée ne sort du réseau.",
              "Commit", "App: Lirabel ", "System: ", "Device: ", "Language: ", "Reading: native ",
              ", translate to "})
            QTest::newRow(key) << QString::fromUtf8(key);
    }
    void textsReadAsOnLinux()
    {
        QFETCH(QString, key);
        const QString shown = L10n::string(key);
        // The match is case-sensitive, and the word boundaries keep App from matching inside
        // Application. Being static, the pattern is compiled once for all the rows.
        static const QRegularExpression otherPlatform(
            QStringLiteral("\\b(Apple|iPhone|iPad|iOS|Mac|macOS|App Store|iCloud|simulateur|Keychain|"
                           "MBROLA|mbrola|améliorées|Accessibilité|Commit|App|System|Device|Language|"
                           "Reading|translate)\\b"));
        QVERIFY2(!otherPlatform.match(shown).hasMatch(), qPrintable(shown));
        // An empty text contains none of the forbidden words and would pass the check above, so it
        // is refused separately.
        QVERIFY(!shown.isEmpty());
    }

    // The catalogue's own French (what this system writes in place of the
    // other platform's texts) follows French typography: a no-break space
    // before « : ; ? ! » and inside « », one apostrophe style, the straight one.
    void catalogueTextsFollowFrenchTypography()
    {
        QFile file(QStringLiteral(":/lirabel/l10n/catalogue.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Each step yields an empty object when the JSON is invalid, or when a key is missing or
        // of another type, so a single check at the end covers all these cases.
        const QJsonObject table = QJsonDocument::fromJson(file.readAll())
                                      .object()
                                      .value("tables")
                                      .toObject()
                                      .value("fr")
                                      .toObject();
        // Without this check an unreadable catalogue would give no texts, and the loop below would
        // pass without testing anything.
        QVERIFY(!table.isEmpty());
        // The spaces in the pattern are ordinary ones, so a colon after U+0020 is a fault and a
        // colon after U+00A0 is not. U+2019 is the curly apostrophe.
        static const QRegularExpression faults(QStringLiteral(" [:;?!]|« | »|\u2019"));
        QStringList texts;
        for (const QJsonValue &value : table) {
            if (value.isString())
                texts << value.toString();
            // An entry is either a string or an object of variants. For a string toObject() is
            // empty, so this loop adds nothing.
            for (const QJsonValue &variant : value.toObject())
                texts << variant.toString();
        }
        for (const QString &text : texts)
            QVERIFY2(!faults.match(text).hasMatch(), qPrintable(text));
    }

    void countVariantWithoutPlaceholderStillReturnsText()
    {
        // The text has no place for the number, so the count is dropped and not appended.
        QCOMPARE(L10n::stringCount(QStringLiteral("Aucun"), 3), QStringLiteral("Aucun"));
    }

    void formattingLocaleIsFrenchCatalogue()
    {
        QCOMPARE(L10n::locale().language(), QLocale::French);
        QCOMPARE(L10n::localizations().first(), QStringLiteral("fr"));
    }

    void languageSpecificLookupFallsBackToFrench()
    {
        // With no argument given, the placeholder of the returned text stays unfilled.
        QCOMPARE(L10n::stringForLanguage(QStringLiteral("%lld livres"), QStringLiteral("xx")), QStringLiteral("%lld livres"));
        // The language given also sets the decimal separator: a point for English, a comma for
        // Portuguese.
        QCOMPARE(L10n::stringForLanguage(QStringLiteral("%1$.2f"), QStringLiteral("en"), 2.5), QStringLiteral("2.50"));
        QCOMPARE(L10n::stringForLanguage(QStringLiteral("%1$.2f"), QStringLiteral("pt"), 2.5), QStringLiteral("2,50"));
    }

    void preferredLocalization_data()
    {
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("expected");
        const QStringList catalogue{"fr", "en", "pt", "pt-BR"};
        QTest::newRow("no localization") << QStringList() << QStringList{"en-US"} << "fr";
        QTest::newRow("nothing matches") << catalogue << QStringList{"tr-TR"} << "fr";
        // en-GB has no entry of its own and falls back to en. That still comes before the exact
        // match fr, which is only the second preference.
        QTest::newRow("by language code") << catalogue << QStringList{"en-GB", "fr"} << "en";
        // The underscore form is accepted for the hyphenated entry, and the regional entry wins
        // over plain pt.
        QTest::newRow("exact region first") << catalogue << QStringList{"pt_BR"} << "pt-BR";
        QTest::newRow("order of preference") << catalogue << QStringList{"tr", "pt-PT", "en"} << "pt";
    }

    void preferredLocalization()
    {
        QFETCH(QStringList, available);
        QFETCH(QStringList, preferred);
        QFETCH(QString, expected);
        QCOMPARE(L10n::preferredLocalization(available, preferred), expected);
    }

    void portugueseMeansPortugal()
    {
        // Qt resolves a bare "pt" to Brazil, so the territory has to be set for it on purpose.
        QCOMPARE(L10n::localeForLocalization(QStringLiteral("pt")).territory(), QLocale::Portugal);
        QCOMPARE(L10n::localeForLocalization(QStringLiteral("PT")).territory(), QLocale::Portugal);
        QCOMPARE(L10n::localeForLocalization(QStringLiteral("pt-BR")).territory(), QLocale::Brazil);
        QCOMPARE(L10n::localeForLocalization(QStringLiteral("fr")).language(), QLocale::French);
    }

    // The categories are the locale's own (CLDR through ICU), taken on the
    // size of the count.
    void pluralCategories_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("category");
        QTest::newRow("fr 0") << qint64(0) << "fr" << "one";
        QTest::newRow("fr 1") << qint64(1) << "fr" << "one";
        QTest::newRow("fr 2") << qint64(2) << "fr" << "other";
        QTest::newRow("fr -1") << qint64(-1) << "fr" << "one";
        // French has a category of its own for whole millions, which is why 1000000 is not
        // "other".
        QTest::newRow("fr million") << qint64(1000000) << "fr" << "many";
        QTest::newRow("en 0") << qint64(0) << "en" << "other";
        QTest::newRow("en-GB 1") << qint64(1) << "en-GB" << "one";
        QTest::newRow("en -1") << qint64(-1) << "en" << "one";
        QTest::newRow("pt is European: 0") << qint64(0) << "pt" << "other";
        QTest::newRow("pt-BR 0") << qint64(0) << "pt-BR" << "one";
        // Russian goes by the last digits: 21 ends in 1 but not in 11, so it counts as "one".
        QTest::newRow("ru 21") << qint64(21) << "ru" << "one";
        QTest::newRow("ru 3") << qint64(3) << "ru" << "few";
        // The sign is dropped first, so -5 is classed as 5.
        QTest::newRow("ru -5") << qint64(-5) << "ru" << "many";
        QTest::newRow("pl 22") << qint64(22) << "pl" << "few";
        QTest::newRow("ar 0") << qint64(0) << "ar" << "zero";
        QTest::newRow("ar 2") << qint64(2) << "ar" << "two";
        QTest::newRow("cy 6") << qint64(6) << "cy" << "many";
        QTest::newRow("ja 1") << qint64(1) << "ja" << "other";
        QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << "fr" << "other";
        // The size of this value is 2^63, one more than a qint64 can hold, so a plain negation
        // would overflow.
        QTest::newRow("smallest count") << std::numeric_limits<qint64>::min() << "en" << "other";
    }
    void pluralCategories()
    {
        QFETCH(qint64, count);
        QFETCH(QString, language);
        QFETCH(QString, category);
        QCOMPARE(L10n::pluralCategory(count, language), category);
    }

    void countTextsTakeTheFormOfTheirSize()
    {
        // Only the choice of the form ignores the sign; the number shown keeps it.
        QCOMPARE(L10n::stringCount(QStringLiteral("%lld livres"), -1), QStringLiteral("-1 livre"));
        // French "many" has no text of its own in the catalogue: the plural is used.
        QCOMPARE(L10n::stringCount(QStringLiteral("%lld livres"), 1000000), QStringLiteral("1000000 livres"));
    }
};
LIRABEL_TEST(L10nTests);

#include "tst_L10n.moc"

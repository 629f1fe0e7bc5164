/*
 * Checks French spacing from two sides: fixed pairs of input and expected output for the
 * typography function, and a sweep over the texts the application can show. The sweep takes
 * literals from the source folders and keys from the French table in the embedded catalogue,
 * passes them through L10n, and tests the results against a separate set of patterns. Because
 * those patterns don't call the typography code, a slip there can't hide itself. Misprints are
 * gathered along the way and reported together at the end.
 */
#include "LirabelLocalization/FrenchTypography.h"
#include "LirabelLocalization/L10n.h"
#include "tests/localization/SourceLiterals.h"
#include "tests/support/TestRegistry.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString nbsp = QStringLiteral("\u00a0");

// What a French reader would call misprinted, said in a few words; empty
// when the text is printed right. One no-break space (U+00A0) before the
// high marks and inside guillemets, one apostrophe (the straight one).
QStringList printingFaults(const QString &text)
{
    static const QList<std::pair<QRegularExpression, QString>> rules = {
        { QRegularExpression(QStringLiteral("[ \t\u202f\u2009][:;?!\u00bb]")), QStringLiteral("breaking space before a mark") },
        { QRegularExpression(QStringLiteral("\u00ab[ \t\u202f\u2009]")), QStringLiteral("breaking space after «") },
        { QRegularExpression(QStringLiteral("\u00ab(?![\u00a0\n]|$)")), QStringLiteral("« without its space") },
        { QRegularExpression(QStringLiteral("(?<![\u00a0\n]|^)\u00bb")), QStringLiteral("» without its space") },
        { QRegularExpression(QStringLiteral("[\\w@%)][;?!](?=\\s|$)"), QRegularExpression::UseUnicodePropertiesOption),
          QStringLiteral("mark glued to its word") },
        { QRegularExpression(QStringLiteral("[\\w@%)]:(?=\\s|$)"), QRegularExpression::UseUnicodePropertiesOption),
          QStringLiteral("colon glued to its word") },
        { QRegularExpression(QStringLiteral("\u2019")), QStringLiteral("typographic apostrophe") },
    };
    QStringList faults;
    for (const auto &[pattern, name] : rules) {
        // A rule adds its name once however often it matches, so the list says which kinds of
        // fault a text has, not how many.
        if (pattern.match(text).hasMatch())
            faults << name;
    }
    return faults;
}

// A resource that can't be opened, invalid JSON or a missing key all end in an empty object, so
// callers have one case to test for.
QJsonObject frenchTable()
{
    QFile file(QStringLiteral(":/lirabel/l10n/catalogue.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QStringLiteral("tables"))
        .toObject()
        .value(QStringLiteral("fr"))
        .toObject();
}

} // namespace

class FrenchTypographyTests : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the function of the same name without _data once for each row. Rows whose two
    // columns are equal state what must be left alone, such as times, addresses and text already
    // printed right.
    void printsFrenchSpacing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("printed");
        QTest::newRow("colon") << "Serveur injoignable : %1$@" << "Serveur injoignable\u00a0: %1$@";
        QTest::newRow("question") << "Effacer les annotations ?" << "Effacer les annotations\u00a0?";
        QTest::newRow("semicolon and exclamation") << "Rien ; tout !" << "Rien\u00a0; tout\u00a0!";
        QTest::newRow("guillemets") << "Supprimer « %1$@ »" << "Supprimer «\u00a0%1$@\u00a0»";
        QTest::newRow("guillemets glued") << "le mot «%1$@»." << "le mot «\u00a0%1$@\u00a0».";
        QTest::newRow("narrow space made the one") << "Version\u202f: 1" << "Version\u00a0: 1";
        QTest::newRow("already printed") << "Fin\u00a0: rien\u00a0!" << "Fin\u00a0: rien\u00a0!";
        QTest::newRow("several spaces make one") << "Titre  : x" << "Titre\u00a0: x";
        QTest::newRow("glued question") << "Retirer %1$@?" << "Retirer %1$@\u00a0?";
        QTest::newRow("glued colon ending a clause") << "Version: 0.1" << "Version\u00a0: 0.1";
        QTest::newRow("question then exclamation") << "Quoi ?!" << "Quoi\u00a0?!";
        QTest::newRow("address left alone") << "Ouvre http://x.fr:8080/?q=1" << "Ouvre http://x.fr:8080/?q=1";
        QTest::newRow("time left alone") << "à 10:30 et 1:2" << "à 10:30 et 1:2";
        QTest::newRow("line starting with a mark") << "a\n: b" << "a\n: b";
        QTest::newRow("apostrophes untouched") << "l'eau d'ici" << "l'eau d'ici";
        QTest::newRow("percent untouched") << "100 %" << "100 %";
    }
    void printsFrenchSpacing()
    {
        QFETCH(QString, text);
        QFETCH(QString, printed);
        QCOMPARE(FrenchTypography::apply(text), printed);
        // Applying the rule to its own output must change nothing, so a text that passes through
        // twice doesn't gain extra spaces.
        QCOMPARE(FrenchTypography::apply(printed), printed);
    }

    // The rule is ours to apply to our texts: what fills them (a book's
    // title, a server's answer) is shown as it came.
    void argumentsKeepTheirOwnSpacing()
    {
        // The argument holds the same marks as the pattern but keeps its plain spaces, which holds
        // only if spacing is applied before the argument is filled in.
        QCOMPARE(L10n::string(QStringLiteral("Supprimer « %1$@ » ?"), QStringLiteral("Qui ? Quoi : « x »")),
            QStringLiteral("Supprimer «\u00a0Qui ? Quoi : « x »\u00a0»\u00a0?"));
        // The count fills the first placeholder and the second stays as written, so the colon's
        // spacing is checked beside a number.
        QCOMPARE(L10n::stringCount(QStringLiteral("%1$@ : %2$@ minutes"), 2), QStringLiteral("2\u00a0: %2$@ minutes"));
    }

    // Every text L10n can give: each literal of the application's code (any
    // of them may be a key) and each text of the catalogue, in every variant.
    void everyTextIsPrintedTheFrenchWay()
    {
        // Without the variable there is no folder to sweep, so the test is skipped rather than
        // passed.
        const QString root = QString::fromLocal8Bit(qgetenv("LIRABEL_SOURCE_DIR"));
        if (root.isEmpty())
            QSKIP("LIRABEL_SOURCE_DIR names the sources to sweep (CTest sets it)");
        const QList<SourceLiterals::Literal> literals = SourceLiterals::inFolders(root,
            { QStringLiteral("CalibreKit"), QStringLiteral("LanguageModel"), QStringLiteral("Lirabel"),
                QStringLiteral("LirabelLocalization"), QStringLiteral("LirabelPlatform"),
                QStringLiteral("LirabelUI") });
        QStringList misprinted;
        // Collects faults instead of failing at once, so a single run lists all the misprinted
        // texts with where they came from.
        const auto check = [&misprinted](const QString &where, const QString &shown) {
            const QStringList faults = printingFaults(shown);
            if (!faults.isEmpty())
                misprinted << where + QStringLiteral(" (") + faults.join(QStringLiteral(", ")) + QStringLiteral("): ")
                        + shown;
        };
        // inFolders() silently passes over what it can't open, and an empty list would have no
        // faults. Meeting one key known to be in the sources proves that the sweep read something.
        bool sawKnownKey = false;
        for (const SourceLiterals::Literal &literal : literals) {
            sawKnownKey = sawKnownKey || literal.text == QStringLiteral("Série de %lld jours");
            check(literal.file + QLatin1Char(':') + QString::number(literal.line), L10n::string(literal.text));
        }
        QVERIFY2(sawKnownKey, "the sources were not read");
        const QJsonObject table = frenchTable();
        QVERIFY(!table.isEmpty());
        // An entry that is an object holds variants chosen by count, so its key is looked up with
        // several counts to reach different ones. Other entries have one text and need a single
        // lookup.
        for (auto entry = table.begin(); entry != table.end(); ++entry) {
            if (!entry->isObject()) {
                check(QStringLiteral("catalogue"), L10n::string(entry.key()));
                continue;
            }
            for (const qint64 count : { 0, 1, 2, 1000000 })
                check(QStringLiteral("catalogue, count %1").arg(count), L10n::stringCount(entry.key(), count));
        }
        // Printed before the check below, since QVERIFY2 leaves the function when it fails.
        // noquote() keeps the text free of added quotes and escapes.
        for (const QString &text : misprinted)
            qInfo().noquote() << text;
        QVERIFY2(misprinted.isEmpty(),
            qPrintable(QStringLiteral("%1 texts misprinted (listed above)").arg(misprinted.size())));
    }
};
LIRABEL_TEST(FrenchTypographyTests);

#include "tst_FrenchTypography.moc"

#include "LanguageModel/LLMDescriptor.h"
#include "LanguageModel/LLMError.h"
#include "LanguageModel/LLMResponse.h"
#include "LanguageModel/Money.h"
#include "tests/support/TestRegistry.h"

#include <QSet>
#include <QtTest>

using namespace LanguageModel;

Q_DECLARE_METATYPE(LanguageModel::LLMError)

namespace {
LLMDescriptor priced(std::optional<double> input, std::optional<double> output)
{
    return LLMDescriptor { QStringLiteral("anthropic"), QStringLiteral("Anthropic"), QStringLiteral("m"),
        LLMDescriptor::Location::cloud, input, output };
}
} // namespace

class LLMValueTests : public QObject
{
    Q_OBJECT
private slots:
    void costNeedsBothPrices_data()
    {
        QTest::addColumn<std::optional<double>>("input");
        QTest::addColumn<std::optional<double>>("output");
        QTest::addColumn<qint64>("inputTokens");
        QTest::addColumn<qint64>("outputTokens");
        QTest::addColumn<std::optional<double>>("cost");
        QTest::addColumn<bool>("free");
        QTest::newRow("a million each") << std::optional(4.0) << std::optional(20.0) << qint64(1'000'000)
                                        << qint64(1'000'000) << std::optional(24.0) << false;
        QTest::newRow("nothing used is 0, not absent")
            << std::optional(4.0) << std::optional(20.0) << qint64(0) << qint64(0) << std::optional(0.0)
            << false;
        QTest::newRow("small call") << std::optional(2.0) << std::optional(10.0) << qint64(1500)
                                    << qint64(500) << std::optional(0.008) << false;
        QTest::newRow("no prices") << std::optional<double>() << std::optional<double>() << qint64(10)
                                   << qint64(10) << std::optional<double>() << true;
        QTest::newRow("output price only: no cost, yet not free")
            << std::optional<double>() << std::optional(20.0) << qint64(10) << qint64(10)
            << std::optional<double>() << false;
    }
    void costNeedsBothPrices()
    {
        QFETCH(std::optional<double>, input);
        QFETCH(std::optional<double>, output);
        QFETCH(qint64, inputTokens);
        QFETCH(qint64, outputTokens);
        QFETCH(std::optional<double>, cost);
        QFETCH(bool, free);
        const LLMDescriptor descriptor = priced(input, output);
        const auto actual = descriptor.cost(inputTokens, outputTokens);
        QCOMPARE(actual.has_value(), cost.has_value());
        if (cost)
            QVERIFY(qAbs(*actual - *cost) < 1e-12);
        QCOMPARE(descriptor.isFree(), free);
    }

    void descriptionsFillTheirPlaceholdersInOrder_data()
    {
        QTest::addColumn<LLMError>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("time-out names the model, then the endpoint, then the limit unGrouped")
            << LLMError::timedOut(
                   QStringLiteral("http://mac.local:1234/v1/chat/completions"), QStringLiteral("M"), 2400)
            << QStringLiteral(
                   "Pas de réponse de M sur http://mac.local:1234/v1/chat/completions au bout de 2400 s. "
                   "Vérifie que le modèle est bien chargé et que le serveur tourne toujours.");
        QTest::newRow("http with an empty body")
            << LLMError::http(502, QString()) << QStringLiteral("HTTP 502\u00a0: ");
        QTest::newRow("http with a body")
            << LLMError::http(404, QStringLiteral("introuvable")) << QStringLiteral("HTTP 404\u00a0: introuvable");
        QTest::newRow("refusal") << LLMError::refused(QStringLiteral("raison"))
                                 << QStringLiteral("Le modèle a décliné\u00a0: raison");
        QTest::newRow("decoding") << LLMError::decoding(QStringLiteral("détail"))
                                  << QStringLiteral("Réponse illisible\u00a0: détail");
        QTest::newRow("transport") << LLMError::transport(QStringLiteral("x"))
                                   << QStringLiteral("Erreur réseau\u00a0: x");
        QTest::newRow("outside text is never read as a format") << LLMError::refused(
            QStringLiteral("%1$@ %@ 100%")) << QStringLiteral("Le modèle a décliné\u00a0: %1$@ %@ 100%");
        QTest::newRow("unauthorized") << LLMError::unauthorized() << QStringLiteral("Clé d'API refusée.");
        QTest::newRow("rate limited")
            << LLMError::rateLimited() << QStringLiteral("Trop de requêtes, réessaie dans un instant.");
        QTest::newRow("context") << LLMError::contextTooLong()
                                 << QStringLiteral("Le texte dépasse la fenêtre de contexte du modèle.");
        QTest::newRow("truncated") << LLMError::truncated() << QStringLiteral("Réponse coupée avant la fin.");
        QTest::newRow("budget at the cap")
            << LLMError::budgetExceeded(10, 10)
            << QStringLiteral(
                   "Plafond mensuel atteint\u00a0: 10,00 $ dépensés ce mois-ci, pour un plafond de 10,00 $.");
        QTest::newRow("budget rounds to cents")
            << LLMError::budgetExceeded(12.506, 2.5)
            << QStringLiteral(
                   "Plafond mensuel atteint\u00a0: 12,51 $ dépensés ce mois-ci, pour un plafond de 2,50 $.");
    }
    void descriptionsFillTheirPlaceholdersInOrder()
    {
        QFETCH(LLMError, error);
        QFETCH(QString, text);
        QCOMPARE(error.errorDescription(), text);
        QCOMPARE(QString::fromUtf8(error.what()), text);
    }

    // Amounts read the French way, as the rest of the interface, whatever
    // the system's locale.
    void amountsReadTheFrenchWay_data()
    {
        QTest::addColumn<QLocale>("system");
        QTest::newRow("English system") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("French system") << QLocale(QLocale::French, QLocale::France);
    }
    void amountsReadTheFrenchWay()
    {
        QFETCH(QLocale, system);
        const QLocale previous;
        QLocale::setDefault(system);
        const QString budget = LLMError::budgetExceeded(1234.5, 2.5).errorDescription();
        const QString amount = formatUSD(0.1234, 3);
        QLocale::setDefault(previous);
        QVERIFY2(budget.contains(QStringLiteral("1234,50 $")), qPrintable(budget));
        QVERIFY2(budget.contains(QStringLiteral("2,50 $")), qPrintable(budget));
        QCOMPARE(amount, QStringLiteral("0,123 $"));
    }

    void noticeForAMissingModelNamesWhatALinuxUserHas()
    {
        const QString text = LLMError::notConfigured().errorDescription();
        QVERIFY2(text.startsWith(QStringLiteral("Aucun modèle configuré.")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Mac")), qPrintable(text));
    }

    void errorsAreEqualOnlyWithEqualCaseAndPayloads()
    {
        QVERIFY(LLMError::refused(QStringLiteral("a")) == LLMError::refused(QStringLiteral("a")));
        QVERIFY(!(LLMError::refused(QStringLiteral("a")) == LLMError::decoding(QStringLiteral("a"))));
        QVERIFY(!(LLMError::http(500, QStringLiteral("a")) == LLMError::http(502, QStringLiteral("a"))));
        QVERIFY(!(LLMError::timedOut(QStringLiteral("e"), QStringLiteral("m"), 300)
            == LLMError::timedOut(QStringLiteral("e"), QStringLiteral("m"), 2400)));
        QVERIFY(!(LLMError::budgetExceeded(1, 2) == LLMError::budgetExceeded(2, 1)));
        // Values serve as set members: equal values hash alike.
        const QSet<LLMError> errors { LLMError::refused(QStringLiteral("a")),
            LLMError::refused(QStringLiteral("a")), LLMError::decoding(QStringLiteral("a")) };
        QCOMPARE(errors.size(), 2);
        const QSet<LLMResponse> responses { LLMResponse { QStringLiteral("t"), 1, 2, false },
            LLMResponse { QStringLiteral("t"), 1, 2, false },
            LLMResponse { QStringLiteral("t"), 1, 2, true } };
        QCOMPARE(responses.size(), 2);
    }
};
LIRABEL_TEST(LLMValueTests);

#include "tst_LLMValues.moc"

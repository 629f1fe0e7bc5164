#include "LirabelPlatform/speech/EspeakSpeechSynthesizer.h"
#include "tests/support/TestRegistry.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

// Real espeak-ng synthesis, played through libmpv (silent output in tests).
class EspeakSpeechSynthesizerTests : public QObject
{
    Q_OBJECT

    struct Heard {
        QStringList words;
        QList<quint64> ids;
        bool finished = false;
    };

    static Heard speakToEnd(EspeakSpeechSynthesizer &synthesizer, const QString &text, const QString &language)
    {
        Heard heard;
        QObject context;
        connect(&synthesizer, &SpeechSynthesizer::willSpeakRange, &context,
                [&](quint64 id, qsizetype location, qsizetype length) {
                    QVERIFY(location >= 0 && location + length <= text.size());
                    heard.words.append(text.mid(location, length));
                    heard.ids.append(id);
                });
        QSignalSpy finished(&synthesizer, &SpeechSynthesizer::didFinish);
        SpeechSynthesizer::Utterance utterance{text, synthesizer.maximumRate(), synthesizer.voiceForLanguage(language)};
        const quint64 id = synthesizer.speak(utterance);
        heard.finished = finished.wait(20000);
        if (heard.finished)
            heard.finished = finished.first().first().toULongLong() == id;
        return heard;
    }

private slots:
    void offersVoicesForFrenchAndEnglish()
    {
        EspeakSpeechSynthesizer synthesizer;
        QVERIFY(!synthesizer.voices().isEmpty());
        const auto french = synthesizer.voiceForLanguage("fr-FR");
        QVERIFY(french.has_value());
        QVERIFY(synthesizer.hasVoice(*french));
        QVERIFY(synthesizer.voiceForLanguage("en").has_value());
        QVERIFY(!synthesizer.voiceForLanguage("").has_value());
        QVERIFY(!synthesizer.hasVoice("nope/none"));
    }

    void wordRangesLandOnUtf16Words()
    {
        EspeakSpeechSynthesizer synthesizer;
        // "été" written with decomposed accents (e + U+0301), then an emoji.
        const QString text = QStringLiteral("L'e\u0301te\u0301 à Noël 😀 était très chaud.");
        const Heard heard = speakToEnd(synthesizer, text, "fr-FR");
        QVERIFY(heard.finished);
        QVERIFY2(heard.words.contains(QStringLiteral("Noël")), qPrintable(heard.words.join('|')));
        QVERIFY2(heard.words.contains(QStringLiteral("était")), qPrintable(heard.words.join('|')));
        QVERIFY2(heard.words.contains(QStringLiteral("chaud")), qPrintable(heard.words.join('|')));
        QVERIFY2(heard.words.contains(QStringLiteral("L'e\u0301te\u0301")), qPrintable(heard.words.join('|')));
        // Words arrive in reading order.
        QVERIFY(heard.words.indexOf(QStringLiteral("était")) < heard.words.indexOf(QStringLiteral("chaud")));
    }

    void englishWordsInOrder()
    {
        EspeakSpeechSynthesizer synthesizer;
        const QString text = QStringLiteral("The café opened at nine.");
        const Heard heard = speakToEnd(synthesizer, text, "en-US");
        QVERIFY(heard.finished);
        QCOMPARE(heard.words.first(), QStringLiteral("The"));
        QVERIFY2(heard.words.contains(QStringLiteral("café")), qPrintable(heard.words.join('|')));
        QCOMPARE(heard.words.last(), QStringLiteral("nine"));
    }

    void stopReportsNothingMoreForTheOldUtterance()
    {
        EspeakSpeechSynthesizer synthesizer;
        QList<quint64> ids;
        connect(&synthesizer, &SpeechSynthesizer::willSpeakRange, this,
                [&](quint64 id, qsizetype, qsizetype) { ids.append(id); });
        QSignalSpy finished(&synthesizer, &SpeechSynthesizer::didFinish);
        const quint64 first = synthesizer.speak({"Une phrase assez longue pour être coupée au milieu de sa lecture.",
                                                 synthesizer.defaultRate(), synthesizer.voiceForLanguage("fr")});
        QTest::qWait(150);
        synthesizer.stopSpeaking();
        const quint64 second = synthesizer.speak({"Deux mots.", synthesizer.maximumRate(), synthesizer.voiceForLanguage("fr")});
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toULongLong(), second);
        const qsizetype lastOfFirst = ids.lastIndexOf(first);
        QVERIFY(lastOfFirst < ids.indexOf(second));
    }

    void pausesAndContinues()
    {
        EspeakSpeechSynthesizer synthesizer;
        QSignalSpy finished(&synthesizer, &SpeechSynthesizer::didFinish);
        synthesizer.speak({"Un deux trois quatre cinq six.", synthesizer.maximumRate(), synthesizer.voiceForLanguage("fr")});
        QTest::qWait(100);
        synthesizer.pauseSpeakingAtWordBoundary();
        QVERIFY(synthesizer.isPaused());
        QTest::qWait(1500);
        QCOMPARE(finished.size(), 0); // a paused utterance does not end
        synthesizer.continueSpeaking();
        QVERIFY(!synthesizer.isPaused());
        QVERIFY(finished.wait(20000));
    }

    void wordRangeCountsCodePoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("codePoint");
        QTest::addColumn<QString>("expected");
        QTest::newRow("after emoji") << QStringLiteral("😀 Bonjour, toi.") << 2 << "Bonjour";
        QTest::newRow("emoji itself") << QStringLiteral("😀 Bonjour") << 0 << QStringLiteral("😀");
        QTest::newRow("apostrophe kept") << QStringLiteral("L'été.") << 0 << "L'été";
        QTest::newRow("white space") << QStringLiteral("a b") << 1 << "";
        QTest::newRow("past the end") << QStringLiteral("ab") << 9 << "";
    }
    void wordRangeCountsCodePoints()
    {
        QFETCH(QString, text);
        QFETCH(int, codePoint);
        QFETCH(QString, expected);
        const auto [location, length] = EspeakSpeechSynthesizer::wordRange(text, codePoint);
        QCOMPARE(text.mid(location, length), expected);
    }
};
LIRABEL_TEST(EspeakSpeechSynthesizerTests);

#include "tst_EspeakSpeechSynthesizer.moc"

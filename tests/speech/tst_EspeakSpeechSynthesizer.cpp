/*
 * Takes text through real synthesis and checks what comes back: speak() returns an id,
 * willSpeakRange reports word positions in the text, and didFinish names the utterance that ended.
 * Each range is cut out of the original QString, so a wrong offset shows up as a wrong word.
 * speakToEnd holds the common path of speaking, collecting and waiting; the stop and pause tests
 * listen to the signals themselves because they must act in mid-utterance. The conversion from
 * code points to QString positions is also tested on its own, without any voice.
 */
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
        // True when didFinish arrived in time and carried the id that speak() returned.
        bool finished = false;
    };

    // Speaks at the maximum rate and runs an event loop for up to 20 seconds. A language without a
    // voice is passed on as an empty optional, not reported here, so callers check finished before
    // they look at the words.
    static Heard speakToEnd(EspeakSpeechSynthesizer &synthesizer, const QString &text, const QString &language)
    {
        Heard heard;
        // Bounds the life of the connection: declared after heard, it is destroyed first, which
        // disconnects the lambda before the locals it refers to are gone.
        QObject context;
        connect(&synthesizer, &SpeechSynthesizer::willSpeakRange, &context,
                [&](quint64 id, qsizetype location, qsizetype length) {
                    // QVERIFY leaves the lambda alone, not the test: a range outside the text
                    // marks a failure and is not collected, while speech goes on.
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
        // The identifier found by language has to be one that hasVoice() accepts, since an
        // utterance is given that same value.
        QVERIFY(synthesizer.hasVoice(*french));
        QVERIFY(synthesizer.voiceForLanguage("en").has_value());
        QVERIFY(!synthesizer.voiceForLanguage("").has_value());
        QVERIFY(!synthesizer.hasVoice("nope/none"));
    }

    void wordRangesLandOnUtf16Words()
    {
        // The emoji is one code point but two UTF-16 units, so everything after it shifts: "était"
        // is at code point 17 and at QString index 18. A range left in code points would cut out "
        // étai".
        EspeakSpeechSynthesizer synthesizer;
        // "été" written with decomposed accents (e + U+0301), then an emoji.
        const QString text = QStringLiteral("L'e\u0301te\u0301 à Noël 😀 était très chaud.");
        const Heard heard = speakToEnd(synthesizer, text, "fr-FR");
        QVERIFY(heard.finished);
        QVERIFY2(heard.words.contains(QStringLiteral("Noël")), qPrintable(heard.words.join('|')));
        QVERIFY2(heard.words.contains(QStringLiteral("était")), qPrintable(heard.words.join('|')));
        QVERIFY2(heard.words.contains(QStringLiteral("chaud")), qPrintable(heard.words.join('|')));
        // The elided article, the apostrophe and both combining accents belong to one range of
        // seven UTF-16 units.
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
        // The full stop is not part of the last range.
        QCOMPARE(heard.words.last(), QStringLiteral("nine"));
    }

    void stopReportsNothingMoreForTheOldUtterance()
    {
        EspeakSpeechSynthesizer synthesizer;
        QList<quint64> ids;
        connect(&synthesizer, &SpeechSynthesizer::willSpeakRange, this,
                [&](quint64 id, qsizetype, qsizetype) { ids.append(id); });
        QSignalSpy finished(&synthesizer, &SpeechSynthesizer::didFinish);
        // The default rate leaves more time than the maximum one to stop the sentence midway.
        const quint64 first = synthesizer.speak({"Une phrase assez longue pour être coupée au milieu de sa lecture.",
                                                 synthesizer.defaultRate(), synthesizer.voiceForLanguage("fr")});
        // Stopped once it is heard, with the rest of its words still to come.
        QTRY_VERIFY_WITH_TIMEOUT(ids.contains(first), 20000);
        synthesizer.stopSpeaking();
        const quint64 second = synthesizer.speak({"Deux mots.", synthesizer.maximumRate(), synthesizer.voiceForLanguage("fr")});
        QVERIFY(finished.wait(20000));
        // The engine works through its utterances in order: whatever the stopped one
        // still had on its way arrived before the second's end.
        QCOMPARE(finished.size(), 1);
        // The single end signal names the second utterance, so the stopped one ended without a
        // didFinish.
        QCOMPARE(finished.first().first().toULongLong(), second);
        // The sentence has twelve words: twelve reports would mean that it was spoken whole.
        QVERIFY(ids.count(first) < 12); // cut before its last words
        const qsizetype lastOfFirst = ids.lastIndexOf(first);
        // A second utterance without words fails here too, because indexOf() then gives -1.
        QVERIFY(lastOfFirst < ids.indexOf(second));
    }

    void pausesAndContinues()
    {
        const QString text = QStringLiteral("Un deux trois quatre cinq six.");
        EspeakSpeechSynthesizer synthesizer;
        QSignalSpy finished(&synthesizer, &SpeechSynthesizer::didFinish);
        QSignalSpy words(&synthesizer, &SpeechSynthesizer::willSpeakRange);
        synthesizer.speak({ text, synthesizer.maximumRate(), synthesizer.voiceForLanguage("fr") });
        QVERIFY(words.wait(20000));
        synthesizer.pauseSpeakingAtWordBoundary();
        QVERIFY(synthesizer.isPaused());
        // The same words spoken from the start by a second voice end after the first would
        // have, had it not been paused: only then is its silence the pause's.
        EspeakSpeechSynthesizer reference;
        QSignalSpy referenceFinished(&reference, &SpeechSynthesizer::didFinish);
        QSignalSpy referenceWords(&reference, &SpeechSynthesizer::willSpeakRange);
        reference.speak({ text, reference.maximumRate(), reference.voiceForLanguage("fr") });
        QVERIFY(referenceFinished.wait(20000));
        QCOMPARE(finished.size(), 0); // a paused utterance does not end
        // Fewer words than the reference show that the pause held some back; with equal counts the
        // sentence would already have been over when it was paused.
        QVERIFY(words.size() < referenceWords.size());
        synthesizer.continueSpeaking();
        QVERIFY(!synthesizer.isPaused());
        QVERIFY(finished.wait(20000));
        // Every word is still heard, once.
        auto ranges = [](const QSignalSpy &spy) {
            // Leaves out argument 0, the utterance id, so that the runs of two synthesizers are
            // compared by position alone.
            QList<QPair<qsizetype, qsizetype>> result;
            for (const QList<QVariant> &args : spy)
                result.append({ args.at(1).value<qsizetype>(), args.at(2).value<qsizetype>() });
            return result;
        };
        QCOMPARE(ranges(words), ranges(referenceWords));
    }

    void wordRangeCountsCodePoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("codePoint");
        QTest::addColumn<QString>("expected");
        // The emoji is code point 0 and the space 1, so 2 is the B, found at QString index 3. The
        // comma ends the word.
        QTest::newRow("after emoji") << QStringLiteral("😀 Bonjour, toi.") << 2 << "Bonjour";
        // The range has to span both halves of the surrogate pair; a length of 1 would cut the
        // character in two.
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
        // Compares the text cut out, not the numbers, so an empty result is accepted whatever
        // location comes with it.
        QCOMPARE(text.mid(location, length), expected);
    }
};
LIRABEL_TEST(EspeakSpeechSynthesizerTests);

#include "tst_EspeakSpeechSynthesizer.moc"

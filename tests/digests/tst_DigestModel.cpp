/*
 * Checks the texts and numbers a digest is built from, starting at format constants and keys and
 * going on to token counts, the JSON form of a script, chunks of book text, prompts and text for
 * speech. The parts depend on one another: the token estimate decides where chunks end and how
 * much budget a prompt uses, and a format's words and minutes reappear in the user prompts. One
 * changed constant can therefore fail several tests. The tests share no state.
 */
#include "DigestTestSupport.h"
#include "LirabelUI/digests/DigestChunker.h"
#include "LirabelUI/digests/DigestGenerator.h"
#include "LirabelUI/digests/TokenEstimate.h"
#include "tests/support/TestRegistry.h"

#include <QJsonDocument>

// Qt Test finds the tests through the meta-object, so they must stay private slots. A slot ending
// in _data is not a test: it fills the table for the slot of the same name without the suffix,
// which then runs once per row.
class DigestModelTests : public QObject
{
    Q_OBJECT

private slots:
    void formatsCarryTheirConstants()
    {
        // The lists run in step with allDigestFormats(), so reordering the formats breaks them.
        // The minutes agree with words / 165 rounded down: 1400 gives 8.48, so 8. The limits agree
        // with 2.2 tokens per word and a floor of 2000: 1400 words give 3080, but 450 would give
        // 990 and get 2000.
        const QList<int> words { 450, 1400, 3000, 2200, 1800 };
        const QList<int> spoken { 2, 8, 18, 13, 10 };
        const QList<int> limits { 2000, 3080, 6600, 4840, 3960 };
        for (int i = 0; i < 5; ++i) {
            const DigestFormat format = allDigestFormats()[i];
            QCOMPARE(targetWords(format), words[i]);
            QCOMPARE(minutes(format), spoken[i]);
            QCOMPARE(maxOutputTokens(format), limits[i]);
            QCOMPARE(isConversation(format), format == DigestFormat::conversation);
        }
        // The 3 min in this title is not taken from minutes(), which gives 2 for the same format.
        QCOMPARE(title(DigestFormat::flash), QStringLiteral("Flash — 3 min"));
        QCOMPARE(title(DigestScope::fromCurrentPosition), QStringLiteral("À partir d'ici"));
        QCOMPARE(title(DigestAngle::keyIdeas), QStringLiteral("Idées clés et mise en pratique"));
    }

    void keysAndIdentifiers()
    {
        // The key joins scope, format and angle in that order, and a script id is the book number
        // followed by the same kind of key. Respelling one of these names therefore changes the
        // ids as well.
        QCOMPARE(plan(DigestFormat::bookInTwenty).key(), QStringLiteral("wholeBook-bookInTwenty-faithful"));
        const DigestScript script = makeScript(
            42, plan(DigestFormat::flash, DigestAngle::critical, DigestScope::fromCurrentPosition));
        QCOMPARE(script.id(), QStringLiteral("42-fromCurrentPosition-flash-critical"));
    }

    // The rows agree with one rule: visible characters / 3.5, with one whole token for each
    // ideograph, kana or hangul syllable, rounded down but at least 1. Ten letters give 2.86, so
    // 2; the mixed row gives 1 + 5 / 3.5 = 2.43, also 2.
    void tokenEstimate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tokens");
        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("3 characters") << QStringLiteral("abc") << 1;
        QTest::newRow("7 characters") << QStringLiteral("abcdefg") << 2;
        QTest::newRow("10 characters") << QStringLiteral("abcdefghij") << 2;
        QTest::newRow("10000 characters") << QString(10000, u'x') << 2857;
        QTest::newRow("accents count as characters") << QStringLiteral("éàüñçôê") << 2;
        // Seven visible signs, though they take 22 UTF-16 units, because a skin tone joins its
        // thumb and two regional letters make one flag. Counting QChars would give 6 tokens.
        QTest::newRow("emoji count as characters")
            << QStringLiteral("😀😀😀👍🏽👍🏽🇫🇷🇫🇷") << 2;
        QTest::newRow("combining marks join their letter")
            << QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301") << 2;
        // Each ideograph, kana or hangul syllable is at least one token.
        QTest::newRow("chinese") << QStringLiteral("我们今天读这本书") << 8;
        QTest::newRow("japanese kana") << QStringLiteral("ひらがなカタカナ") << 8;
        QTest::newRow("korean") << QStringLiteral("한국어책") << 4;
        QTest::newRow("mixed") << QStringLiteral("书 book") << 2;
    }

    void tokenEstimate()
    {
        QFETCH(QString, text);
        QFETCH(int, tokens);
        QCOMPARE(TokenEstimate::tokens(text), tokens);
    }

    // The rows sit on both sides of the steps at 165 words a minute. Minutes are rounded down, so
    // 329 words are still 1, and 100 words are held at 1 instead of 0.
    void scriptMinutes_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("minutes");
        QTest::newRow("100") << 100 << 1;
        QTest::newRow("164") << 164 << 1;
        QTest::newRow("165") << 165 << 1;
        QTest::newRow("329") << 329 << 1;
        QTest::newRow("330") << 330 << 2;
        QTest::newRow("1000") << 1000 << 6;
    }

    void scriptMinutes()
    {
        QFETCH(int, words);
        QFETCH(int, minutes);
        QStringList text(words, QStringLiteral("mot"));
        const DigestScript script = makeScript(1, plan(DigestFormat::flash), text.join(u' '));
        QCOMPARE(script.wordCount(), words);
        QCOMPARE(script.minutes(), minutes);
    }

    void splitWordsSkipsEveryWhiteSpace()
    {
        QCOMPARE(splitWords(QStringLiteral("  un\tdeux\n\ntrois  ")),
            (QStringList { QStringLiteral("un"), QStringLiteral("deux"), QStringLiteral("trois") }));
        // No-break space, paragraph separator and ideographic space also part words; splitting at
        // ASCII blanks alone would leave one word here.
        QCOMPARE(splitWords(QStringLiteral("a\u00A0b\u2029c\u3000d")).size(), 4);
        QVERIFY(splitWords(QString()).isEmpty());
        QVERIFY(splitWords(QStringLiteral(" \n \n")).isEmpty());
    }

    void scriptJsonRoundTrip()
    {
        DigestScript script = makeScript(7, plan(DigestFormat::conversation, DigestAngle::beginner));
        script.cost = 0.0123;
        QCOMPARE(DigestScript::fromJson(script.toJson()), script);
        QCOMPARE(script.toJson().value(QStringLiteral("createdAt")).toDouble(), 800000000.0);

        // Unset optionals leave their key out instead of writing null or 0. After reading back,
        // spokenLanguage() still answers fr, so a script without a stored language can be
        // narrated.
        script.cost.reset();
        script.language.reset();
        const QJsonObject object = script.toJson();
        QVERIFY(!object.contains(QStringLiteral("cost")));
        QVERIFY(!object.contains(QStringLiteral("language")));
        const auto decoded = DigestScript::fromJson(object);
        QVERIFY(decoded);
        QVERIFY(!decoded->cost);
        QCOMPARE(decoded->spokenLanguage(), QStringLiteral("fr"));

        // An absent cost is not a cost of 0.
        DigestScript free = script;
        free.cost = 0.0;
        QVERIFY(!(free == script));
    }

    // Each change is laid over the JSON of a complete script, so the changed key is the reason for
    // the refusal. The plan row keeps a known scope and angle to leave the format as the one
    // unknown.
    void scriptDecodingRefusesBadRecords_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::newRow("unknown format")
            << QByteArray(R"({"plan":{"scope":"wholeBook","format":"podcast","angle":"faithful"}})");
        // The null is an instruction to the test, which removes the key instead of storing a null.
        QTest::newRow("missing text") << QByteArray(R"({"text":null})");
        QTest::newRow("fractional tokens") << QByteArray(R"({"inputTokens":1.5})");
        QTest::newRow("text not a string") << QByteArray(R"({"text":3})");
        QTest::newRow("cost not a number") << QByteArray(R"({"cost":"cher"})");
    }

    void scriptDecodingRefusesBadRecords()
    {
        QFETCH(QByteArray, change);
        QJsonObject object = makeScript(1, plan(DigestFormat::flash)).toJson();
        const QJsonObject changes = QJsonDocument::fromJson(change).object();
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isNull())
                object.remove(it.key());
            else
                object.insert(it.key(), it.value());
        }
        QVERIFY(!DigestScript::fromJson(object));
    }

    void nullOptionalsReadAsAbsent()
    {
        QJsonObject object = makeScript(1, plan(DigestFormat::flash)).toJson();
        // Null counts as missing for these two fields, whereas a cost of the wrong type makes the
        // whole record refused.
        object.insert(QStringLiteral("cost"), QJsonValue::Null);
        object.insert(QStringLiteral("language"), QJsonValue::Null);
        const auto decoded = DigestScript::fromJson(object);
        QVERIFY(decoded);
        QVERIFY(!decoded->cost && !decoded->language);
    }

    // ---- Chunker ----

    void textThatFitsIsOneChunkUnchanged()
    {
        // At 3.5 characters a token, 2000 tokens are 7000 characters. 7003 still fits because
        // 2000.86 is rounded down; 7004 would be 2001.
        for (int size : { 7000, 7003 }) {
            const QString text = QString(size, u'a');
            QCOMPARE(chunkBookText(text, 2000), QStringList { text });
        }
        // Text that fits keeps its outer line feeds. Leading empty lines are dropped only when the
        // text has to be cut, as in leadingEmptyLinesAddNothing().
        const QString withBreaks = QStringLiteral("\n\n\nUn texte court.\n");
        QCOMPARE(chunkBookText(withBreaks, 2000), QStringList { withBreaks });
    }

    void paragraphsGatherWhileTheyFit()
    {
        // Six lines and five line feeds make 6005 characters; a seventh line would bring 7006,
        // which is too many. The line feed at the cut goes to neither chunk, so the last two lines
        // make 2001.
        QStringList lines;
        for (int i = 0; i < 8; ++i)
            lines << QString(1000, QChar(u'a' + i));
        const QStringList chunks = chunkBookText(lines.join(u'\n'), 2000);
        QCOMPARE(chunks.size(), 2);
        QCOMPARE(chunks[0], lines.mid(0, 6).join(u'\n'));
        QCOMPARE(chunks[0].size(), 6005);
        QCOMPARE(chunks[1], lines.mid(6).join(u'\n'));
        QCOMPARE(chunks[1].size(), 2001);
    }

    void leadingEmptyLinesAddNothing()
    {
        QStringList lines;
        for (int i = 0; i < 8; ++i)
            lines << QString(1000, QChar(u'a' + i));
        const QStringList chunks = chunkBookText(QStringLiteral("\n\n\n") + lines.join(u'\n'), 2000);
        QVERIFY(chunks[0].startsWith(lines[0]));
        QVERIFY(!chunks.join(QString()).contains(QStringLiteral("\n\n")));
    }

    void emptyParagraphsInsideAChunkKeepTheirLine()
    {
        const QString a(3000, u'a');
        const QString b(3000, u'b');
        const QString c(3000, u'c');
        const QStringList chunks
            = chunkBookText(a + QStringLiteral("\n\n") + b + QStringLiteral("\n") + c, 2000);
        // The first chunk has 6002 characters, and c would bring it to 9003. The empty line inside
        // it survives, but the line feed before c is lost at the cut.
        QCOMPARE(chunks.size(), 2);
        QCOMPARE(chunks[0], a + QStringLiteral("\n\n") + b);
        QCOMPARE(chunks[1], c);
    }

    void longParagraphIsCutBetweenSentences()
    {
        // Each sentence has exactly 100 characters: 6 for Phrase, 93 for filler and number, 1 for
        // the full stop. With 199 spaces that makes 20199, so chunks of at most 7000 must number
        // three or more.
        QStringList sentences;
        for (int i = 0; i < 200; ++i)
            sentences << QStringLiteral("Phrase") + QString(93 - QString::number(i).size(), u'x')
                    + QString::number(i) + QLatin1Char('.');
        const QStringList chunks = chunkBookText(sentences.join(u' '), 2000);
        QVERIFY(chunks.size() >= 3);
        QStringList rejoined;
        for (const QString &chunk : chunks) {
            QVERIFY2(chunk.size() <= 7000, qPrintable(QString::number(chunk.size())));
            QVERIFY(!chunk.startsWith(u' '));
            rejoined << chunk;
        }
        // A cut uses up the space between two sentences, so joining with one space must give back
        // the text with nothing lost, repeated or moved.
        QCOMPARE(rejoined.join(u' '), sentences.join(u' '));
    }

    void sentenceLongerThanTheLimitStaysWhole()
    {
        // About 2571 tokens, over the budget, but with no sentence end to cut at. Code that takes
        // chunks must therefore accept one larger than the budget.
        const QString sentence(9000, u'z');
        QCOMPARE(chunkBookText(sentence, 2000), QStringList { sentence });
    }

    void cjkTextIsCutByItsTokens()
    {
        // 3000 ideographs are 3000 tokens: too many for a budget of 2000,
        // although they are fewer than 7000 characters.
        const QString line(1000, QChar(0x4E66));
        const QString text = QStringList { line, line, line }.join(u'\n');
        // Two lines use up all 2000 tokens and leave nothing for the line feed between them, so
        // each line becomes its own chunk.
        const QStringList chunks = chunkBookText(text, 2000);
        QCOMPARE(chunks, (QStringList { line, line, line }));
        for (const QString &chunk : chunks)
            QVERIFY(TokenEstimate::tokens(chunk) <= 2000);
    }

    // ---- Prompts ----

    void systemPromptGolden_data()
    {
        // Enums travel as int and are cast back in the test. The rows from FR to spaced fr differ
        // only in case, region, separator or outer spaces and must give the same prompt as plain
        // fr.
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("angle");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("file");
        const auto conv = int(DigestFormat::conversation);
        const auto flash = int(DigestFormat::flash);
        const auto critical = int(DigestAngle::critical);
        const auto faithful = int(DigestAngle::faithful);
        QTest::newRow("conversation critical") << conv << critical << "fr"
                                               << "system-conversation-critical-fr.txt";
        QTest::newRow("flash faithful fr") << flash << faithful << "fr"
                                           << "system-flash-faithful-fr.txt";
        QTest::newRow("FR") << flash << faithful << "FR"
                            << "system-flash-faithful-fr.txt";
        QTest::newRow("fr-CA") << flash << faithful << "fr-CA"
                               << "system-flash-faithful-fr.txt";
        QTest::newRow("fr_FR") << flash << faithful << "fr_FR"
                               << "system-flash-faithful-fr.txt";
        QTest::newRow("spaced fr") << flash << faithful << " fr "
                                   << "system-flash-faithful-fr.txt";
        QTest::newRow("en") << flash << faithful << "en"
                            << "system-flash-faithful-en.txt";
    }

    void systemPromptGolden()
    {
        QFETCH(int, format);
        QFETCH(int, angle);
        QFETCH(QString, language);
        QFETCH(QString, file);
        const QString prompt
            = DigestGenerator::scriptSystemPrompt(DigestFormat(format), DigestAngle(angle), language);
        QCOMPARE(prompt, golden(file));
        QVERIFY(!prompt.endsWith(u'\n'));
    }

    void frenchOneVoiceFaithfulPromptSizesTheChunkBudget()
    {
        const QString prompt = DigestGenerator::scriptSystemPrompt(
            DigestFormat::bookInTwenty, DigestAngle::faithful, QStringLiteral("fr"));
        // The prompt's length feeds the budget: 986 characters are 281 tokens, and 500 more are
        // held back, so 24000 - 281 - 500 leaves 23219. Editing this French wording moves all
        // these numbers. Starting from 1000 only 219 would remain, but the budget does not fall
        // below 2000.
        QCOMPARE(prompt.size(), 986);
        QCOMPARE(TokenEstimate::tokens(prompt), 281);
        QCOMPARE(DigestGenerator(nullptr, 24000).chunkBudget(prompt), 24000 - 781);
        QCOMPARE(DigestGenerator(nullptr, 1000).chunkBudget(prompt), 2000);
    }

    void userPromptsGolden()
    {
        QCOMPARE(DigestGenerator::scriptUserPrompt(DigestFormat::flash, QStringLiteral("Walden"),
                     QStringLiteral("Thoreau"), QStringLiteral("Texte du livre.")),
            golden(QStringLiteral("user-onepass-flash-author.txt")));
        QCOMPARE(DigestGenerator::notesScriptUserPrompt(DigestFormat::conversation, QStringLiteral("Walden"),
                     std::nullopt, { QStringLiteral("un"), QStringLiteral("deux"), QStringLiteral("trois") }),
            golden(QStringLiteral("user-notes-script-conversation.txt")));
        QCOMPARE(DigestGenerator::notesSystemPrompt(), golden(QStringLiteral("notes-system.txt")));
        QCOMPARE(DigestGenerator::notesSystemPrompt().toUtf8().size(), 454);
    }

    void userPromptsAskForTheFormatsLength_data()
    {
        // The words and minutes repeat the table in formatsCarryTheirConstants(), so a new length
        // has to be changed in both places.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("flash") << int(DigestFormat::flash) << "environ 450 mots, soit à peu près 2 minutes";
        QTest::newRow("bookInTwenty")
            << int(DigestFormat::bookInTwenty) << "environ 3000 mots, soit à peu près 18 minutes";
        QTest::newRow("conversation")
            << int(DigestFormat::conversation) << "environ 2200 mots, soit à peu près 13 minutes";
    }

    void userPromptsAskForTheFormatsLength()
    {
        QFETCH(int, format);
        QFETCH(QString, expected);
        // Only std::nullopt means that there is no author. The null QString passed further down is
        // a given but empty one, so its line is written.
        const QString prompt = DigestGenerator::scriptUserPrompt(
            DigestFormat(format), QStringLiteral("T"), std::nullopt, QStringLiteral("x"));
        QVERIFY(prompt.contains(expected));
        // Without an author, the title line is followed by three line feeds.
        QVERIFY(prompt.startsWith(QStringLiteral("Livre : T\n\n\nÉcris le script.")));
        // An empty author still gets its line.
        QVERIFY(DigestGenerator::scriptUserPrompt(
            DigestFormat(format), QStringLiteral("T"), QString(), QStringLiteral("x"))
                    .startsWith(QStringLiteral("Livre : T\nAuteur : \n\n")));
    }

    void notesUserPrompt()
    {
        // The excerpt number is printed as passed, so a caller that counts from 0 must add 1
        // itself.
        QCOMPARE(DigestGenerator::notesUserPrompt(QStringLiteral("Walden"), 3, 7, QStringLiteral("texte")),
            QStringLiteral("Livre : Walden\nExtrait 3 sur 7.\n\ntexte"));
        QCOMPARE(DigestGenerator::notesScriptUserPrompt(
                     DigestFormat::flash, QStringLiteral("T"), std::nullopt, {}),
            QStringLiteral(
                "Livre : T\n\n\nVoici des notes de lecture couvrant le livre dans l'ordre. Écris le script "
                "à partir d'elles.\n\nLongueur visée : environ 450 mots, soit à peu près 2 minutes à "
                "l'oral.\n\nTu renvoies uniquement le script, sans préambule.\n\n"));
    }

    void speakableText_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("heading") << "## Le titre\nTexte."
                                 << "Le titre\nTexte.";
        QTest::newRow("bullets") << "Intro\n- un\n  * deux\n• trois"
                                 << "Intro\nun\ndeux\ntrois";
        // A number with its point goes from the start of a line whatever its length, so the year
        // is dropped as well.
        QTest::newRow("numbered") << "Avant\n1. premier\n1984. Une année"
                                  << "Avant\npremier\nUne année";
        // Asterisks go in pairs: three on each side lose two and keep one.
        QTest::newRow("bold") << "Du **gras** et du __souligné__, ***trois***"
                              << "Du gras et du souligné, *trois*";
        QTest::newRow("dash glued to a letter") << "-mot reste"
                                                << "-mot reste";
        // White space after heading marks goes with them, line feeds included, while the blank
        // line between two paragraphs stays.
        QTest::newRow("leading marks swallow blank lines") << "###\n\n\nTexte\n\nSuite"
                                                           << "Texte\n\nSuite";
        // The speaker prefixes must survive, because digestNarrationSegments() chooses the voice
        // by them.
        QTest::newRow("speakers stay") << "A: Bonjour.\nB: Salut."
                                       << "A: Bonjour.\nB: Salut.";
    }

    void speakableText()
    {
        QFETCH(QString, script);
        QFETCH(QString, spoken);
        QCOMPARE(DigestGenerator::speakableText(script), spoken);
    }
};

LIRABEL_TEST(DigestModelTests);
#include "tst_DigestModel.moc"

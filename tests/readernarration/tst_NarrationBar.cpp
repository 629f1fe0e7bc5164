/*
 * Exercises the narration bar over real player and narration objects, with only the narrator and
 * the translator faked. A test sets up a NarrationFixture, builds a bar on it, then works from
 * both sides: it clicks the bar's buttons and menu entries and reads the player, or moves the
 * narrator and reads the bar. Widgets are found by object name, so those names are part of what
 * the tests rely on. Translations are answered asynchronously, so tests hold the translator to
 * look at the bar in the middle of a preparation and wait for results with QTRY macros.
 */
#include "NarrationFixture.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/audio/MpvHandle.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/core/widgets/ButtonMenu.h"
#include "LirabelUI/narration/widgets/NarrationBar.h"
#include "tests/support/ScreenReaderEar.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/WorkerDrain.h"

#include <QAccessible>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <clocale>
#include <string>

using Language = ReaderNarration::Language;

namespace {
// Searches the whole tree under the bar for an object of this type and name. A missing one ends
// the run through qFatal with the name, so callers can use the result without a null check.
template <typename T>
T *child(const QWidget &bar, const char *name)
{
    T *found = bar.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

bool shown(const QWidget &bar, const char *name)
{
    // isVisibleTo tells whether the widget would show if the bar did, so most checks work on a bar
    // that was never put on screen.
    return child<QWidget>(bar, name)->isVisibleTo(&bar);
}

QMenu *menuOf(const QWidget &bar, const char *button)
{
    return ButtonMenu::of(child<QToolButton>(bar, button));
}

// Entry titles, with "✓" in front of checked ones and "§" in front of section headers.
QStringList entries(const QMenu *menu)
{
    QStringList titles;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            titles << "§" + action->text();
        else
            titles << (action->isChecked() ? "✓" : "") + action->text();
    }
    return titles;
}

// Triggers the first entry whose text is exactly the title. Titles are given bare, without the
// marks that entries() puts in front.
void choose(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable("no menu entry " + title));
}

// Sets the process's number locale to French (a decimal comma), built from the
// system's locale sources into a throw-away folder so no installed locale is needed.
bool setCommaNumberLocale()
{
    // Static, so the locale is built once per process and later calls find the folder already
    // there.
    static QTemporaryDir folder;
    const QString built = folder.filePath(QStringLiteral("fr_FR.UTF-8"));
    if (!QFileInfo::exists(built)) {
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"), { "-i", "fr_FR", "-f", "UTF-8", built });
        // The result is judged by the number file it should have written, not by the exit code of
        // the tool.
        if (!localedef.waitForFinished(120000) || !QFileInfo::exists(built + QStringLiteral("/LC_NUMERIC")))
            return false;
    }
    // glibc reads LOCPATH at each setlocale call: only this one looks in the folder.
    const QByteArray oldPath = qgetenv("LOCPATH");
    qputenv("LOCPATH", QFile::encodeName(folder.path()));
    const bool set = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
    // A null value means that the variable was not set at all, so it is removed again instead of
    // being left behind empty.
    if (oldPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldPath);
    return set;
}
} // namespace

class NarrationBarTests : public QObject
{
    Q_OBJECT
private slots:
    // A desktop session with a decimal comma sets the process's number locale; libmpv
    // puts back "C" when the first audio handle is made. The menu reads the same.
    void speedLabelsIgnoreTheProcessNumberLocale()
    {
        NarrationFixture f;
        f.make(NarrationFixture::englishSegments(3));
        // The comma comes from the French labels, not from the process locale, so the same list
        // has to come out under both number locales. The rate starts at 1, which puts the tick
        // there.
        const QStringList expected { "0,75×", "✓1×", "1,25×", "1,5×", "1,75×", "2×", "2,5×", "3×" };
        // Copied into a string, because a later setlocale call may overwrite the text that the
        // returned pointer refers to.
        const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
        const auto restore = qScopeGuard([&] { std::setlocale(LC_NUMERIC, previous.c_str()); });
        // This needs the localedef tool and the system's fr_FR sources on the machine; without
        // them the test stops here.
        QVERIFY(setCommaNumberLocale());
        {
            NarrationBar bar(f.player.get(), f.narration.get(), f.translator, [] {});
            QCOMPARE(entries(menuOf(bar, "speedButton")), expected);
        }
        {
            // Making the handle is the step under test, not playback: it turns the decimal point
            // back from a comma to ".", and the check after this block makes sure that the second
            // bar really is built under the other locale.
            MpvHandle firstAudioHandle;
            QVERIFY(firstAudioHandle.isValid());
        }
        QCOMPARE(QString::fromLatin1(std::localeconv()->decimal_point), QStringLiteral("."));
        NarrationBar bar(f.player.get(), f.narration.get(), f.translator, [] {});
        QCOMPARE(entries(menuOf(bar, "speedButton")), expected);
    }

    void withoutNarrationOnlyPlayerControls()
    {
        NarrationFixture f;
        // Only the player is made, so the narration stays null and the bar has nothing to offer
        // for preparation, retry or language. The player's own controls must still work.
        f.player = f.makePlayer();
        f.player->load(NarrationFixture::englishSegments(3), 1, "PDF", "Livre", std::nullopt, std::nullopt, "en-US");
        // Declared before the bar, whose close callback writes to it by reference.
        QStringList order;
        NarrationBar bar(f.player.get(), nullptr, f.translator, [&] { order << "closed"; });
        QVERIFY(!shown(bar, "preparationRow"));
        QVERIFY(!shown(bar, "narrationFailureRow"));
        QVERIFY(!shown(bar, "languageButton"));
        QVERIFY(shown(bar, "speedButton"));
        QVERIFY(child<QToolButton>(bar, "playPauseButton")->isEnabled());
        choose(menuOf(bar, "speedButton"), "1,5×");
        QCOMPARE(f.player->rate(), 1.5);
        child<QToolButton>(bar, "closeButton")->click();
        QCOMPARE(order, QStringList{"closed"});
        // Closing also makes the player drop its narrator; calling the callback alone would not be
        // enough.
        QVERIFY(!f.player->narrator());
    }

    void preparationNamesTheTargetAndDisablesTransport()
    {
        NarrationFixture f;
        // Held before the start, so the preparation cannot finish before the bar has been looked
        // at.
        f.translator->hold();
        f.make(NarrationFixture::englishSegments(5), "en-US", "de", false);
        NarrationBar bar(f.player.get(), f.narration.get(), f.translator, [] {});
        f.narration->start(Language::translation);
        QVERIFY(shown(bar, "preparationRow"));
        QCOMPARE(child<QLabel>(bar, "preparationLabel")->text(),
            QStringLiteral("Préparation de la traduction audio (Allemand)…"));
        for (const char *name : {"previousButton", "playPauseButton", "nextButton"})
            QVERIFY2(!child<QToolButton>(bar, name)->isEnabled(), name);
        f.translator->release();
        // The answers come back through the event loop after the release, so the row is waited
        // for; once it is gone, transport has to be enabled again.
        QTRY_VERIFY(!shown(bar, "preparationRow"));
        QVERIFY(child<QToolButton>(bar, "playPauseButton")->isEnabled());
    }

    void sentenceAndPlayPauseFollowThePlayer()
    {
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(3);
        f.make(segments);
        NarrationBar bar(f.player.get(), f.narration.get(), f.translator, [] {});
        auto *playPause = child<QToolButton>(bar, "playPauseButton");
        // The bar exists before anything is spoken, so the label is hidden at first and has to
        // appear through the player's signals, not through the bar's constructor.
        QVERIFY(!shown(bar, "sentenceLabel"));
        f.narration->start(Language::original);
        QVERIFY(shown(bar, "sentenceLabel"));
        QCOMPARE(child<QLabel>(bar, "sentenceLabel")->text(), segments[0].text);
        // Sentences come from books and may contain something that looks like markup, so the label
        // must not try to read them as rich text.
        QCOMPARE(child<QLabel>(bar, "sentenceLabel")->textFormat(), Qt::PlainText);
        QCOMPARE(playPause->property("symbol").toString(), QStringLiteral("pause.fill"));
        // A screen reader hears the state the icon shows in words after the
        // name: a check box's "cochée" says nothing of playing.
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(playPause);
        QVERIFY(!control->state().checkable);
        QCOMPARE(control->text(QAccessible::Description), QStringLiteral("En lecture"));

        playPause->click(); // pauses the narrator
        QVERIFY(f.player->state().isPaused());
        QVERIFY(shown(bar, "sentenceLabel"));
        QCOMPARE(child<QLabel>(bar, "sentenceLabel")->text(), segments[0].text);
        QCOMPARE(playPause->property("symbol").toString(), QStringLiteral("play.fill"));
        QCOMPARE(control->text(QAccessible::Description), QStringLiteral("En pause"));
        playPause->click(); // resumes
        QVERIFY(f.player->state().isSpeaking());

        child<QToolButton>(bar, "nextButton")->click();
        QCOMPARE(child<QLabel>(bar, "sentenceLabel")->text(), segments[1].text);
        child<QToolButton>(bar, "previousButton")->click();
        QCOMPARE(child<QLabel>(bar, "sentenceLabel")->text(), segments[0].text);
    }

    // An open menu keeps its entries as the narration moves on and the bar
    // follows it: rebuilt on every change, it left the keys on nothing and
    // Return chose nothing. Its ticks move in place.
    void openMenusKeepTheirEntriesAsTheNarrationMovesOn_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("speed") << QStringLiteral("speedButton");
        QTest::newRow("language") << QStringLiteral("languageButton");
        QTest::newRow("voice") << QStringLiteral("voiceButton");
    }
    void openMenusKeepTheirEntriesAsTheNarrationMovesOn()
    {
        QFETCH(QString, button);
        NarrationFixture f;
        // One voice is needed, since the voice button is hidden when the narrator offers none. Its
        // language is that of the book, so it gets an entry of its own.
        f.voices = { { "en1", "Alex", "en-US", false } };
        f.make(NarrationFixture::englishSegments(3));
        f.narration->start(Language::original);
        NarrationBar bar(f.player.get(), f.narration.get(), f.translator, [] {});
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const QByteArray name = button.toLatin1();
        QMenu *menu = menuOf(bar, name.constData());
        child<QToolButton>(bar, name.constData())->click();
        QTRY_VERIFY(menu->isVisible());
        // QPointer turns null when its action is deleted. Together with the comparison by position
        // below, this shows that the entries are the same objects in the same order, not new ones
        // with the same titles.
        QList<QPointer<QAction>> opened;
        for (QAction *entry : menu->actions())
            opened << entry;
        // Three changes that the bar follows: the sentence, the rate and the voice. Each row makes
        // all three with a different menu open.
        f.narrator()->next();
        f.player->setRate(1.5);
        f.player->selectVoice(QStringLiteral("en1"));
        QCOMPARE(menu->actions().size(), opened.size());
        for (qsizetype at = 0; at < opened.size(); ++at)
            QVERIFY2(opened[at] && menu->actions().at(at) == opened[at], qPrintable(QString::number(at)));
        // Both ticks are checked whichever menu is open, so the one on screen must move its tick
        // without rebuilding and the closed ones must be up to date too.
        QCOMPARE(entries(menuOf(bar, "speedButton")).filter("✓"), QStringList { "✓1,5×" });
        QCOMPARE(entries(menuOf(bar, "voiceButton")).filter("✓"), QStringList { "✓Alex · en-US" });
        menu->close();
    }

    // A press of play/pause that plays nothing says why, even when it is
    // what the bar showed already (it toggled and said nothing).
    void aPressThatPlaysNothingSaysWhy()
    {
        NarrationFixture f;
        f.make(NarrationFixture::englishSegments(2));
        NarrationBar bar(f.player.get(), f.narration.get(), f.translator, [] {});
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        f.narration->start(Language::original);
        const QString why = QStringLiteral("Aucune sortie audio n'a pu être ouverte.");
        ScreenReaderEar ear;
        // Set on the narrator already loaded, before it fails: a press starts that same narrator
        // again, and start then reports this message instead of speaking.
        f.narrator()->refusal = why;
        f.narrator()->fail(why);
        QCOMPARE(ear.timesHeard(why), 1);
        auto *playPause = child<QToolButton>(bar, "playPauseButton");
        // The failure itself was heard once, so the count begins at 2 and each press must add
        // exactly one. The state ends with the same message each time, so an announcement made
        // only when the message changes would stay at 1.
        for (int press = 2; press <= 3; ++press) {
            playPause->click();
            QCOMPARE(f.player->state().failureMessage(), why);
            QCOMPARE(ear.timesHeard(why), press);
        }
    }

    void playerFailureIsShownAtTheBottom()
    {
        NarrationFixture f;
        f.make(NarrationFixture::englishSegments(2));
        NarrationBar bar(f.player.get(), f.narration.get(), f.translator, [] {});
        f.narration->start(Language::original);
        QVERIFY(!shown(bar, "playerFailureLabel"));
        f.narrator()->fail(QStringLiteral("Piste illisible <b>"));
        QVERIFY(shown(bar, "playerFailureLabel"));
        QCOMPARE(child<QLabel>(bar, "playerFailureLabel")->text(), QStringLiteral("Piste illisible <b>"));
        // QLabel::text() gives back the tag in either format, so only this check shows that "<b>"
        // is displayed as written.
        QCOMPARE(child<QLabel>(bar, "playerFailureLabel")->textFormat(), Qt::PlainText);
        QVERIFY(!shown(bar, "narrationFailureRow")); // no retry for a player failure
        QVERIFY(!shown(bar, "sentenceLabel"));
    }

    void speedMenuChecksTheCurrentRate()
    {
        NarrationFixture f;
        f.make(NarrationFixture::englishSegments(3));
        NarrationBar bar(f.player.get(), f.narration.get(), f.translator, [] {});
        QCOMPARE(child<QToolButton>(bar, "speedButton")->text(), QStringLiteral("1×"));
        // The audiobook player's list and labels: each label tells its rate.
        QCOMPARE(entries(menuOf(bar, "speedButton")),
            (QStringList { "0,75×", "✓1×", "1,25×", "1,5×", "1,75×", "2×", "2,5×", "3×" }));
        // The choice travels from the menu to the player and back: the rate changes there, and the
        // button's text and the tick follow it.
        choose(menuOf(bar, "speedButton"), "1,75×");
        QCOMPARE(f.player->rate(), 1.75);
        QCOMPARE(child<QToolButton>(bar, "speedButton")->text(), QStringLiteral("1,75×"));
        QCOMPARE(entries(menuOf(bar, "speedButton")).filter("✓"), QStringList { "✓1,75×" });
    }

    void voiceMenu_data()
    {
        QTest::addColumn<QList<NarrationVoice>>("voices");
        QTest::addColumn<bool>("menuShown");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no voices") << QList<NarrationVoice>{} << false << QStringList{};
        // The menu appears as soon as any voice exists. None matches the en-US book here, so both
        // section headers stay with nothing under them.
        QTest::newRow("only other languages")
            << QList<NarrationVoice>{{"fr1", "Amélie", "fr-FR", false}} << true
            << QStringList{"✓Voix du système", "§Voix améliorées", "§Voix de base"};
        // Voices are kept by language alone, so "en_GB" serves an en-US book in spite of its
        // region and its underscore, while the French one is left out. The last field of a voice
        // decides its section: true goes under the improved voices, false under the basic ones.
        QTest::newRow("language voices by quality")
            << QList<NarrationVoice>{{"en1", "Alex", "en-US", false},
                                     {"fr1", "Amélie", "fr-FR", true},
                                     {"en2", "Serena", "en_GB", true}}
            << true
            << QStringList{"✓Voix du système", "§Voix améliorées", "Serena · en_GB", "§Voix de base",
                           "Alex · en-US"};
    }
    void voiceMenu()
    {
        QFETCH(QList<NarrationVoice>, voices);
        QFETCH(bool, menuShown);
        QFETCH(QStringList, expected);
        NarrationFixture f;
        // Set before the narration starts, because the narrator takes its copy of the list when it
        // is made.
        f.voices = voices;
        f.make(NarrationFixture::englishSegments(3));
        f.narration->start(Language::original);
        NarrationBar bar(f.player.get(), f.narration.get(), f.translator, [] {});
        QCOMPARE(shown(bar, "voiceButton"), menuShown);
        if (!menuShown)
            return;
        QCOMPARE(entries(menuOf(bar, "voiceButton")), expected);
    }

    void choosingAVoiceMovesTheCheckmark()
    {
        NarrationFixture f;
        f.voices = {{"en1", "Alex", "en-US", false}};
        f.make(NarrationFixture::englishSegments(3));
        f.narration->start(Language::original);
        NarrationBar bar(f.player.get(), f.narration.get(), f.translator, [] {});
        choose(menuOf(bar, "voiceButton"), "Alex · en-US");
        QCOMPARE(f.player->voiceIdentifier(), std::optional<QString>("en1"));
        QCOMPARE(entries(menuOf(bar, "voiceButton")).filter("✓"), QStringList{"✓Alex · en-US"});
        choose(menuOf(bar, "voiceButton"), "Voix du système");
        // The system voice is the absence of a choice: picking it clears the identifier rather
        // than storing one.
        QCOMPARE(f.player->voiceIdentifier(), std::nullopt);
        QCOMPARE(entries(menuOf(bar, "voiceButton")).filter("✓"), QStringList{"✓Voix du système"});
    }

    void languageMenu_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("target");
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("label");
        // The three labels pin how a tag is shortened: fr-FR loses its region, pt-BR keeps it, and
        // zh-Hans loses its script.
        QTest::newRow("original fr-FR") << "fr-FR" << "pt-BR" << Language::original << "FR";
        QTest::newRow("translation pt-BR") << "fr-FR" << "pt-BR" << Language::translation << "PT-BR";
        QTest::newRow("translation zh-Hans") << "en-US" << "zh-Hans" << Language::translation << "ZH";
    }
    void languageMenu()
    {
        QFETCH(QString, original);
        QFETCH(QString, target);
        QFETCH(Language, language);
        QFETCH(QString, label);
        NarrationFixture f;
        // With the translator held, the translation rows stay in preparation while the button is
        // read. The label and the tick must follow the chosen language, not wait for audio in it.
        f.translator->hold();
        f.make(NarrationFixture::englishSegments(3), original, target, false);
        f.narration->start(language);
        NarrationBar bar(f.player.get(), f.narration.get(), f.translator, [] {});
        auto *button = child<QToolButton>(bar, "languageButton");
        QCOMPARE(button->text(), label);
        QCOMPARE(button->accessibleName(), QStringLiteral("Langue de lecture audio"));

        const QString originalTitle = f.narration->originalLanguageLabel();
        const QString targetTitle = ReadingLanguages::displayName(target, L10n::locale());
        const bool inTranslation = language == Language::translation;
        // Its value is read after its name: the language the button shows.
        QCOMPARE(button->accessibleDescription(),
            ReadingLanguages::displayName(inTranslation ? target : original, L10n::locale()));
        // Exactly one of the two entries has the tick, and the original language comes first
        // whichever is active.
        QCOMPARE(entries(ButtonMenu::of(button)),
                 (QStringList{(inTranslation ? "" : "✓") + originalTitle, (inTranslation ? "✓" : "") + targetTitle}));
        // Picks the entry without the tick, so each row tests a switch: from the original to the
        // translation, or back.
        choose(ButtonMenu::of(button), inTranslation ? originalTitle : targetTitle);
        QCOMPARE(f.narration->language(), inTranslation ? Language::original : Language::translation);
        f.translator->release();
    }

    void failureOffersARetry()
    {
        NarrationFixture f;
        const auto segments = NarrationFixture::englishSegments(3);
        // The translator gives no answer for the third sentence only. The first two are
        // translated, so the narration ends up incomplete instead of failing as a whole.
        f.translator->setSilent(segments[2].text);
        f.make(segments, "en-US", "fr", false);
        NarrationBar bar(f.player.get(), f.narration.get(), f.translator, [] {});
        f.narration->start(Language::translation);
        QTRY_VERIFY(shown(bar, "narrationFailureRow"));
        QCOMPARE(child<QLabel>(bar, "narrationFailureLabel")->text(),
                 QStringLiteral("La traduction audio est incomplète. Réessaie ou choisis la langue originale."));
        QVERIFY(shown(bar, "languageButton"));
        // Playback stays off while the translation is incomplete; the language button stays shown,
        // since going back to the original is the other way out.
        QVERIFY(!child<QToolButton>(bar, "playPauseButton")->isEnabled());

        // A retry is a new request, so the number goes up by exactly one. The failure row gives
        // way to the preparation row within the click, before any answer arrives.
        const int before = f.narration->requestID();
        child<QPushButton>(bar, "retryButton")->click();
        QCOMPARE(f.narration->requestID(), before + 1);
        QVERIFY(!shown(bar, "narrationFailureRow"));
        QVERIFY(shown(bar, "preparationRow"));
        QTRY_VERIFY(!f.narration->isPreparing());
        QVERIFY(f.narration->failure().has_value()); // still no answer for the third: fails again
        // The first attempt asked for all that was missing; the two answers it got are kept, so
        // the retry sends a batch of one sentence.
        QCOMPARE(f.translator->batchCalls().last(), QStringList{segments[2].text}); // only what was missing
    }

    void closeCancelsThenStopsThenCloses()
    {
        NarrationFixture f;
        f.translator->hold();
        f.make(NarrationFixture::englishSegments(5), "en-US", "fr", false);
        QStringList order;
        NarrationBar bar(f.player.get(), f.narration.get(), f.translator, [&] {
            order << QStringLiteral("onClose preparing=%1").arg(f.narration->isPreparing());
        });
        f.narration->start(Language::translation);
        // Waits until a batch is really with the translator, so that closing has work in progress
        // to cancel.
        QTRY_COMPARE(f.translator->batchCalls().size(), 1);
        // Connected only now, so the list records what closing causes and not the start of the
        // request.
        QObject::connect(f.narration.get(), &ReaderNarration::requestIDChanged, [&] { order << "cancel"; });
        QObject::connect(f.player.get(), &NarrationPlayer::narratorChanged, [&] { order << "player"; });
        const int requestBefore = f.narration->requestID();
        child<QToolButton>(bar, "closeButton")->click();
        // Cancelling has to come first: if the player were stopped while the request was still
        // valid, a late answer could load it again. The owner is told last, when nothing is being
        // prepared any more, hence preparing=0.
        QCOMPARE(order.first(), QStringLiteral("cancel"));
        QCOMPARE(order.last(), QStringLiteral("onClose preparing=0"));
        // Up by one only: closing cancels the request once and starts no new one.
        QCOMPARE(f.narration->requestID(), requestBefore + 1);
        f.translator->release();
        QVERIFY(drainWorkers()); // the cancelled batch's late answers have come back
        QVERIFY(!f.narration->failure());
        QVERIFY(!f.narration->isPreparing());
        QVERIFY(!f.player->narrator());
        // The late answers must be dropped: no failure, no preparation and no narrator, and
        // nothing was ever handed to the player's factory.
        QVERIFY(f.loads.isEmpty());
    }
};
LIRABEL_TEST(NarrationBarTests);

#include "tst_NarrationBar.moc"

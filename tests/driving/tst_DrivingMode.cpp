/*
 * Exercises the driving mode with fake narrators: how it builds and orders its queue, moves
 * through it, picks the language and keeps positions. A typical test saves digests, calls
 * prepare() and start(), then waits for the narrator count, since segments come through futures
 * and the narrator may appear later. From there it drives the fake, by reporting a state or its
 * end, and checks the mode, the player and the stores. The count also tells a newly loaded item,
 * which gets a new narrator, from a pause or a move inside the same item.
 */
#include "DrivingFixture.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "tests/support/TestRegistry.h"

#include <QSignalSpy>

class DrivingModeTests : public QObject
{
    Q_OBJECT
private slots:
    // The store gives the newest first: deepDive, chapter, flash. Ordering by minutes puts
    // deepDive, 3 minutes for its 500 words, last of the digests; chapter and flash tie, so the
    // order must be stable for them to stay as they were. The book follows the digests, and the
    // digest of book 8 is left out.
    void prepareOrdersDigestsShortestFirst()
    {
        DrivingRig rig;
        rig.saveDigest(7, DigestFormat::flash, 100);
        rig.saveDigest(7, DigestFormat::chapter, 200, std::nullopt);
        rig.saveDigest(7, DigestFormat::deepDive, 500);
        rig.saveDigest(8, DigestFormat::flash, 10); // another book's
        QSignalSpy queueChanged(rig.mode.get(), &DrivingMode::queueChanged);
        rig.mode->prepare(DrivingRig::book(7, {}), ready(bookSegments(3)), std::nullopt, false);

        const auto &items = rig.mode->queue().items;
        QCOMPARE(items.size(), 4);
        // Equal minutes keep the store's order, newest first.
        QCOMPARE(items[0].id, QStringLiteral("digest-wholeBook-chapter-faithful"));
        QCOMPARE(items[1].id, QStringLiteral("digest-wholeBook-flash-faithful"));
        QCOMPARE(items[2].id, QStringLiteral("digest-wholeBook-deepDive-faithful"));
        QCOMPARE(items[2].estimatedMinutes, 3);
        QCOMPARE(items[0].language, QStringLiteral("fr-FR")); // no language: French
        QCOMPARE(items[0].bookID, 7);
        QCOMPARE(items[3].id, QStringLiteral("book"));
        QCOMPARE(items[3].estimatedMinutes, std::nullopt);
        QCOMPARE(items[3].subtitle, QStringLiteral("Lecture du livre"));
        QCOMPARE(items[3].language, QString());
        // Four items, three of them digests, a book, and 5 minutes: 3 for deepDive and 1 for each
        // of the tied digests. The book has no estimate and adds nothing.
        QCOMPARE(rig.mode->readiness(), (DrivingReadiness { 4, 3, true, 5 }));
        QCOMPARE(queueChanged.count(), 1);
        QVERIFY(!rig.mode->isActive());
        // Preparing makes no narrator; that waits for start().
        QCOMPARE(rig.narratorCount(), 0);
    }

    void anEmptyQueueCannotStart()
    {
        DrivingRig rig;
        // The empty provider means there is no book text to play, and no digest was saved either.
        rig.mode->prepare(DrivingRig::book(), {}, std::nullopt, false);
        QCOMPARE(rig.mode->readiness(), DrivingReadiness {});
        QCOMPARE(rig.mode->readiness().summary(), QStringLiteral("Rien à écouter hors-ligne pour ce livre."));
        rig.mode->start();
        QVERIFY(!rig.mode->isActive());
    }

    void sameQueueStoredSilently()
    {
        DrivingRig rig;
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(2)), std::nullopt, false);
        QSignalSpy queueChanged(rig.mode.get(), &DrivingMode::queueChanged);
        DrivingQueue copy = rig.mode->queue();
        // A changed title alone sends no signal; the item added below does.
        copy.items[0].title = QStringLiteral("Autre titre");
        rig.mode->setQueue(copy);
        QCOMPARE(queueChanged.count(), 0);
        copy.items.append(DrivingItem("x", DrivingItem::Kind::book(), 1, "", "", {}, "", {}));
        rig.mode->setQueue(copy);
        QCOMPARE(queueChanged.count(), 1);
    }

    // The digest is English and the listening language German, yet it is read in English: a digest
    // keeps the language it was written in. The bare "en" is completed to en-US for the narrator.
    void digestPlaysUnderItsOwnFormatWithoutBadge()
    {
        DrivingRig rig;
        rig.saveDigest(7, DigestFormat::flash, 100, QStringLiteral("en"));
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(2)), QStringLiteral("fr-FR"), false);
        rig.settings->setDrivingLanguage(QStringLiteral("de"));
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 1);
        // The player's format differs from the item's id in case, so it is lowered before
        // comparing.
        QCOMPARE(rig.player->book()->format.toLower(), QStringLiteral("digest-wholebook-flash-faithful"));
        QCOMPARE(rig.languages.last(), QStringLiteral("en-US"));
        QCOMPARE(rig.mode->languageBadge(), std::nullopt);
        QVERIFY(!rig.mode->isTranslating());
        QVERIFY(!rig.mode->isPreparing());
    }

    void bookLanguageDecidesTranslation_data()
    {
        QTest::addColumn<QString>("listening"); // empty: the book's own language
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("translated");
        // The region does not count: en-GB and en-US are both English, so nothing is translated
        // and the badge is a plain EN.
        QTest::newRow("same language, other region") << "en-GB"
                                                     << "en-US"
                                                     << "EN" << false;
        // The badge keeps the region of the book, PT-BR, but names the target by its language
        // alone, FR.
        QTest::newRow("Brazilian book to French") << "fr-FR"
                                                  << "pt-BR"
                                                  << "PT-BR → FR" << true;
        QTest::newRow("no listening language") << ""
                                               << "pt-BR"
                                               << "PT-BR" << false;
    }
    void bookLanguageDecidesTranslation()
    {
        QFETCH(QString, listening);
        QFETCH(QString, spoken);
        QFETCH(QString, badge);
        QFETCH(bool, translated);
        DrivingRig rig;
        rig.settings->setDrivingLanguage(listening.isEmpty() ? std::nullopt : std::optional(listening));
        // "Frase" is unknown to the rig's recogniser, so the language can come from spoken alone.
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(3, "Frase")), spoken, false);
        rig.mode->start();
        QTRY_COMPARE(rig.mode->languageBadge(), std::optional(badge));
        QCOMPARE(rig.mode->isTranslating(), translated);
        if (translated) {
            // One request per segment. Nothing answers them here, so this branch checks the
            // requests and does not wait for a narrator.
            QTRY_COMPARE(rig.mode->translationRequests().size(), 3);
            QCOMPARE(rig.mode->translationTarget(), listening);
        } else {
            QTRY_COMPARE(rig.narratorCount(), 1);
            QCOMPARE(rig.player->book()->format, QStringLiteral("BOOK"));
            QCOMPARE(rig.languages.last(), spoken);
        }
    }

    // With no language given, the text decides: "Sentence" makes the recogniser say en, which is
    // completed to en-US for the voice and shown as EN.
    void spokenLanguageIsRecognisedWithoutOne()
    {
        DrivingRig rig;
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(3, "Sentence")), std::nullopt, false);
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 1);
        QCOMPARE(rig.languages.last(), QStringLiteral("en-US"));
        QCOMPARE(rig.mode->languageBadge(), QStringLiteral("EN"));
    }

    void audiobookPlaysAsRecorded_data()
    {
        QTest::addColumn<QString>("listening");
        QTest::addColumn<bool>("notice");
        QTest::newRow("listening language set") << "de" << true;
        QTest::newRow("book's own language") << "" << false;
    }
    // The segments would be recognised as French and one row listens in German, but a recording
    // can't be spoken in another language. So neither row translates or shows a badge; the notice
    // tells the listener why the choice has no effect, and is absent when no choice was made.
    void audiobookPlaysAsRecorded()
    {
        QFETCH(QString, listening);
        QFETCH(bool, notice);
        DrivingRig rig;
        rig.settings->setDrivingLanguage(listening.isEmpty() ? std::nullopt : std::optional(listening));
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(3)), std::nullopt, true);
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 1);
        QCOMPARE(rig.player->book()->format, QStringLiteral("AUDIOBOOK"));
        QCOMPARE(rig.mode->languageBadge(), std::nullopt);
        QVERIFY(!rig.mode->isTranslating());
        QCOMPARE(rig.mode->notice().has_value(), notice);
        if (notice)
            QCOMPARE(*rig.mode->notice(), QStringLiteral("Livre audio\u00a0: écouté tel qu'il a été enregistré."));
    }

    void itemsFollowEachOtherAndTheLastEndsTheRun()
    {
        DrivingRig rig;
        rig.saveDigest(7, DigestFormat::flash, 100);
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(2)), QStringLiteral("fr-FR"), false);
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 1);
        rig.finishCurrent();
        QTRY_COMPARE(rig.narratorCount(), 2);
        QCOMPARE(rig.mode->queue().current()->id, QStringLiteral("book"));
        // Made after start(), so it counts just the change to inactive.
        QSignalSpy inactive(rig.mode.get(), &DrivingMode::isActiveChanged);
        rig.finishCurrent();
        QTRY_COMPARE(inactive.count(), 1);
        QVERIFY(!rig.mode->isActive());
        // The queue stays on the book instead of running past its end or going back to the digest.
        QCOMPARE(rig.mode->queue().index, 1);
        QVERIFY(rig.player->narrator()); // the player is not stopped
        QCOMPARE(rig.narratorCount(), 2);
    }

    // Unlike a last item that ends by itself, a skip past it also stops the player, so its
    // narrator is gone.
    void nextOnTheLastItemStops()
    {
        DrivingRig rig;
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(2)), QStringLiteral("fr-FR"), false);
        rig.mode->start();
        QTRY_VERIFY(rig.player->narrator());
        rig.mode->next();
        QVERIFY(!rig.mode->isActive());
        QVERIFY(!rig.player->narrator());
        QCOMPARE(rig.mode->queue().current()->id, QStringLiteral("book"));
    }

    // The book's provider answers with an empty list. After the digest the mode finds nothing to
    // say there and, as no item follows, ends the run without a second narrator and without
    // staying in preparation.
    void anItemWithoutSegmentsIsPassedOver()
    {
        DrivingRig rig;
        rig.saveDigest(7, DigestFormat::flash, 100);
        rig.mode->prepare(DrivingRig::book(), ready({}), QStringLiteral("fr-FR"), false);
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 1);
        QSignalSpy inactive(rig.mode.get(), &DrivingMode::isActiveChanged);
        rig.finishCurrent();
        QTRY_COMPARE(inactive.count(), 1);
        QVERIFY(!rig.mode->isActive());
        QCOMPARE(rig.narratorCount(), 1);
        QVERIFY(!rig.mode->isPreparing());
    }

    void togglePlayPauseCoversEveryState()
    {
        DrivingRig rig;
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(4)), QStringLiteral("fr-FR"), false);
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 1);
        // This report also saves s2 as the book's position, which the restart below reads back.
        rig.narrator()->say("Phrase 2.", "s2");
        rig.mode->togglePlayPause();
        QVERIFY(rig.mode->state().isPaused());
        rig.mode->togglePlayPause();
        QVERIFY(rig.mode->state().isSpeaking());
        rig.mode->stop();
        QVERIFY(!rig.mode->isActive());
        QVERIFY(!rig.player->narrator());
        // After a stop it starts again at the saved position and becomes active.
        rig.mode->togglePlayPause();
        QVERIFY(rig.mode->isActive());
        QTRY_COMPARE(rig.narratorCount(), 2);
        // This is a new fake, started once; the first one's starts are not in its list.
        QCOMPARE(rig.narrator()->starts, QList<std::optional<QString>> { QStringLiteral("s2") });
    }

    void previousStaysInsideWhileSpeaking()
    {
        DrivingRig rig;
        rig.saveDigest(7, DigestFormat::flash, 100);
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(4)), QStringLiteral("fr-FR"), false);
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 1);
        // What previous() does depends on the state. Paused, it goes to the item before; the first
        // item has none before it, so the index stays 0.
        rig.mode->togglePlayPause(); // paused on the first item
        rig.mode->previous();
        QCOMPARE(rig.mode->queue().index, 0);
        QVERIFY(rig.narrator()->calls.contains("pause"));
        rig.mode->select("book");
        QTRY_COMPARE(rig.narratorCount(), 2);
        rig.mode->previous(); // speaking: back within the book
        // The list can be compared exactly because start() is logged elsewhere. The mode passed
        // the call on to the narrator and left the queue alone.
        QCOMPARE(rig.narrator()->calls, QStringList { "previous" });
        QCOMPARE(rig.mode->queue().index, 1);
        rig.mode->togglePlayPause();
        // Paused again, so this one leaves the book for the digest, which gets a narrator of its
        // own, the third.
        rig.mode->previous(); // paused: back to the digest
        QCOMPARE(rig.mode->queue().index, 0);
        QTRY_COMPARE(rig.narratorCount(), 3);
    }

    void nextMovesThroughAudiobookChaptersFirst()
    {
        DrivingRig rig;
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(3)), std::nullopt, true);
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 1);
        // At index 0 of three chapters the step is left to the narrator. The fake logs it without
        // moving, so the test sets index itself.
        rig.mode->next();
        QCOMPARE(rig.narrator()->calls, QStringList { "next" });
        QVERIFY(rig.mode->isActive());
        // Chapters run from 0 to 2. With none after this one, next() turns to the queue, which has
        // no further item either, and the run stops.
        rig.narrator()->index = 2; // on the last chapter
        rig.mode->next();
        QVERIFY(!rig.mode->isActive());
    }

    // The voice answers name the chapter heard in an audiobook (as the car
    // screen's second line does), and the item's title for anything else.
    void nowPlayingTitleNamesTheChapterOfAnAudiobook_data()
    {
        QTest::addColumn<bool>("audiobook");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("expected");
        QTest::newRow("audiobook speaking") << true << "speaking"
                                            << "Chapitre 2";
        QTest::newRow("audiobook paused") << true << "paused"
                                          << "Chapitre 2";
        QTest::newRow("audiobook stopped") << true << "stopped"
                                           << "Le Livre";
        QTest::newRow("book speaking") << false << "speaking"
                                       << "Le Livre";
    }
    // The state column says what happens after the narrator speaks "Chapitre 2". Stopping drops
    // the chapter and leaves the item's title; a book shows its title even while the same text is
    // spoken.
    void nowPlayingTitleNamesTheChapterOfAnAudiobook()
    {
        QFETCH(bool, audiobook);
        QFETCH(QString, state);
        QFETCH(QString, expected);
        DrivingRig rig;
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(3)), QStringLiteral("fr"), audiobook);
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 1);
        rig.narrator()->say(QStringLiteral("Chapitre 2"), QStringLiteral("audio:1@0"));
        if (state == QLatin1String("paused"))
            rig.narrator()->pause();
        else if (state == QLatin1String("stopped"))
            rig.mode->stop();
        QCOMPARE(rig.mode->nowPlayingTitle(), std::optional(expected));
        QCOMPARE(rig.mode->currentChapter().has_value(), audiobook && state != QLatin1String("stopped"));
    }

    void listeningLanguageChanges()
    {
        DrivingRig rig;
        rig.saveDigest(7, DigestFormat::flash, 100);
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(3)), QStringLiteral("fr-FR"), false);
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 1);
        QSignalSpy changed(rig.settings.get(), &AppSettings::drivingLanguageChanged);
        rig.mode->setListeningLanguage(rig.settings->drivingLanguage());
        QCOMPARE(changed.count(), 0);
        rig.mode->setListeningLanguage(QStringLiteral("fr"));
        QCOMPARE(changed.count(), 1);
        // The digest is read in its own language whatever is chosen, so there is nothing to
        // reload: same narrator, still in the player.
        QCOMPARE(rig.narratorCount(), 1); // a digest goes on
        QVERIFY(rig.player->narrator());

        rig.mode->select("book");
        QTRY_COMPARE(rig.narratorCount(), 2);
        // Now the book is playing and its reading depends on the setting, so it is loaded again,
        // although French is heard both before and after.
        rig.mode->setListeningLanguage(std::nullopt);
        QTRY_COMPARE(rig.narratorCount(), 3); // the book restarts
        QCOMPARE(rig.mode->languageBadge(), QStringLiteral("FR"));
        // Choosing no language is stored as the word original, not as a missing key. A second
        // QSettings on the same file in one process sees the value without a sync.
        QCOMPARE(QSettings(rig.environment.path("defaults.ini"), QSettings::IniFormat)
                     .value("lirabel.driving.language")
                     .toString(),
            QStringLiteral("original"));
    }

    void withoutSettingsTheBookPlaysAsWritten()
    {
        // Without a settings object the choice made below has nowhere to be kept: it reads back as
        // nullopt, and the German book is read in German.
        DrivingRig rig(false);
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(3)), QStringLiteral("de-DE"), false);
        rig.mode->setListeningLanguage(QStringLiteral("fr"));
        QCOMPARE(rig.mode->listeningLanguage(), std::nullopt);
        rig.mode->start();
        QTRY_COMPARE(rig.mode->languageBadge(), QStringLiteral("DE"));
        QVERIFY(!rig.mode->isTranslating());
    }

    void positionsStayOnTheDevice()
    {
        DrivingRig rig;
        rig.mode->prepare(DrivingRig::book(), ready(bookSegments(3)), QStringLiteral("fr-FR"), false);
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 1);
        rig.narrator()->say("Phrase 1.", "s1");
        // The position is there as soon as the narrator has reported. The player calls the format
        // "BOOK", so the lookup ignores case.
        QCOMPARE(rig.locations.location(7, "book")->locator, QStringLiteral("s1"));
        // The file is written through a queue; without draining it first, the file might not exist
        // yet.
        QVERIFY(FileWriteQueue::shared().drain());
        QVERIFY(QFile::exists(rig.locations.filePath(7, "BOOK")));
        QVERIFY(!rig.locations.canSync());
        QCOMPARE(rig.locations.pendingCount(), 0);
    }

    // Two libraries both have a book 7: the car's place in one is not the
    // other's, whether the book came with its library or is the connected one's.
    void carPlacesAreKeptPerLibrary()
    {
        DrivingRig rig;
        // Same address, different names: a key made of the address and the book id alone would mix
        // the two.
        const LibrarySource connected { QStringLiteral("http://127.0.0.1:8080"),
            QStringLiteral("Principale") };
        const LibrarySource other { QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("Seconde") };
        rig.mode->setLibrary(connected);
        LibraryBook downloaded = DrivingRig::book(7);
        // A book's own source wins over the connected library; the plain book(7) further down has
        // none and counts for connected.
        downloaded.source = other;
        rig.mode->prepare(downloaded, ready(bookSegments(3)), QStringLiteral("fr-FR"), false);
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 1);
        rig.narrator()->say("Phrase 2.", "s2");
        rig.mode->stop();

        rig.mode->prepare(DrivingRig::book(7), ready(bookSegments(3)), QStringLiteral("fr-FR"), false);
        // The s2 just saved belongs to Seconde, so in Principale book 7 has no position yet.
        QCOMPARE(rig.locations.location(7, "book"), std::nullopt);
        rig.mode->start();
        QTRY_COMPARE(rig.narratorCount(), 2);
        rig.narrator()->say("Phrase 1.", "s1");
        rig.mode->stop();
        QCOMPARE(rig.locations.location(7, "book")->locator, QStringLiteral("s1"));
        // Turns the store to the other library, where s2 is still in place after s1 was saved.
        rig.locations.keepBooksOf(other);
        QCOMPARE(rig.locations.location(7, "book")->locator, QStringLiteral("s2"));
    }

    // Two quick skips: the segments of the older item, arriving late, never
    // replace what the newer item loaded.
    void aLateItemNeverReplacesANewerOne()
    {
        DrivingRig rig;
        rig.saveDigest(7, DigestFormat::flash, 100);
        // Shared, because a QPromise can't be copied and a std::function needs a copyable target;
        // the test also keeps its own handle to finish it later.
        auto gate = std::make_shared<QPromise<QList<NarrationSegment>>>();
        DrivingItem::SegmentProvider slow = [gate] {
            gate->start();
            return gate->future();
        };
        rig.mode->prepare(DrivingRig::book(), slow, QStringLiteral("fr-FR"), false);
        // Asks for the book's segments, whose future stays open, so the mode is left preparing.
        rig.mode->select("book");
        QVERIFY(rig.mode->isPreparing());
        rig.mode->previous(); // not speaking: back to the digest
        QTRY_COMPARE(rig.narratorCount(), 1);
        QVERIFY(rig.player->book()->format.startsWith("DIGEST-"));
        // Made once the digest is loaded, so that a change of badge brought by the late book would
        // be counted.
        QSignalSpy badge(rig.mode.get(), &DrivingMode::languageBadgeChanged);
        gate->addResult(bookSegments(3));
        gate->finish();
        // Gives the handler of the late result its turn; comparing straight away could pass even
        // if the book did replace the digest.
        drainPosted(rig.mode.get());
        QCOMPARE(rig.narratorCount(), 1);
        QCOMPARE(badge.count(), 0);
        QVERIFY(!rig.mode->isPreparing());
    }
};

LIRABEL_TEST(DrivingModeTests);
#include "tst_DrivingMode.moc"

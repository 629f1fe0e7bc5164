/*
 * Runs the car's listening queue: prepare() fills it, start() or select() plays the current item,
 * and the player's finished signal brings the next chunk or item. playCurrent() gathers segments,
 * playSegments() sorts them by kind of item, and a book in another language goes round
 * translateAndPlay(), playChunk() and itemDidFinish() until its segments run out. Asynchronous
 * steps capture m_generation and give up when it has moved, so whatever replaces a play must call
 * supersede() before it abandons a translation.
 */
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/digests/DigestNarration.h"
#include "LirabelUI/digests/DigestStore.h"
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/Narrator.h"
#include "LirabelUI/translation/TranslationCache.h"

#include <algorithm>

// A player made here is a child of the mode and is deleted with it; one passed in is not adopted.
DrivingMode::DrivingMode(ReadingLocationStore *locations, DigestStore *digests, AppSettings *settings,
    NarrationPlayer *player, std::shared_ptr<TranslationCache> cache, QObject *parent)
    : QObject(parent)
    , m_locations(locations)
    , m_digests(digests)
    , m_settings(settings)
    , m_translator(cache ? std::move(cache) : std::make_shared<TranslationCache>(QString(), 5000), this)
    , m_player(player
              ? player
              : new NarrationPlayer(locations, settings, NarrationPlayer::defaultNarratorFactory, this))
    , m_recognizer(LanguageRecognizer::dominantLanguage)
{
    // Queued: the narrator that reports its end must not be replaced while it reports.
    connect(m_player, &NarrationPlayer::finished, this, &DrivingMode::itemDidFinish, Qt::QueuedConnection);
    // Passed on signal to signal, because the translation driver watches the mode and does not see
    // the translator.
    connect(&m_translator, &DrivingChunkTranslator::requestsChanged, this,
        &DrivingMode::translationRequestsChanged);
    connect(&m_translator, &DrivingChunkTranslator::requestIDChanged, this,
        &DrivingMode::translationRequestIDChanged);
    connect(&m_translator, &DrivingChunkTranslator::timedOut, this, &DrivingMode::translationTimedOut);
}

DrivingMode::~DrivingMode() = default;

void DrivingMode::setLibrary(const std::optional<LibrarySource> &library)
{
    // Stored only: it takes effect at the next prepare(), for a book that has no source of its
    // own.
    m_library = library;
}

void DrivingMode::prepare(const LibraryBook &book, DrivingItem::SegmentProvider segments,
    const std::optional<QString> &language, bool isAudiobook)
{
    // Segments or chunks still on their way for the previous book must not start playing over the
    // new queue.
    supersede();
    // Two libraries number their books alike: the car's places are kept per library.
    if (m_locations)
        m_locations->keepBooksOf(book.source ? book.source : m_library);
    setNotice(std::nullopt);
    // Without this, the end of what is playing would ask for the next chunk of the previous book.
    setTranslatedBook(std::nullopt);

    QList<DigestScript> scripts;
    if (m_digests) {
        m_digests->load(book.id);
        for (const DigestScript &script : m_digests->scripts())
            if (script.bookID == book.id)
                scripts << script;
    }
    // Pairing each script with its minutes works them out once per script instead of at every
    // comparison of the sort.
    QList<std::pair<int, DigestScript>> timed;
    timed.reserve(scripts.size());
    for (const DigestScript &script : std::as_const(scripts))
        timed.append({ script.minutes(), script });
    // Stable, so digests of equal length keep the store's order: lengths of 5, 3 and 5 minutes
    // give the 3, then the first 5, then the second.
    std::stable_sort(
        timed.begin(), timed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    QList<DrivingItem> items;
    for (const auto &[minutes, script] : std::as_const(timed)) {
        // The provider runs long after this loop has ended, so it captures a script of its own.
        const DigestScript copy = script;
        items.append(
            DrivingItem(QStringLiteral("digest-") + script.plan.key(), DrivingItem::Kind::digest(script.plan),
                book.id, title(script.plan.format), title(script.plan.angle), minutes,
                ReadingLanguages::speechLocale(script.language.value_or(QStringLiteral("fr"))), [copy] {
                    return DrivingItem::readySegments(
                        DigestNarration::digestNarrationSegments(std::nullopt, std::nullopt, copy));
                }));
    }
    // Without a provider the queue holds digests alone, or nothing at all, and start() then does
    // nothing.
    if (segments) {
        QString subtitle = book.authorLine();
        if (subtitle.isEmpty())
            subtitle = L10n::string(QStringLiteral("Lecture du livre"));
        items.append(DrivingItem(QStringLiteral("book"),
            isAudiobook ? DrivingItem::Kind::audiobook() : DrivingItem::Kind::book(), book.id, book.title,
            subtitle, std::nullopt, language.value_or(QString()), std::move(segments)));
    }
    mutateQueue([&](DrivingQueue &queue) { queue.reset(items); });
}

DrivingMode::Readiness DrivingMode::readiness() const
{
    Readiness readiness;
    readiness.itemCount = int(m_queue.items.size());
    // Whatever is not a digest counts as the book, narrated or recorded: two digests and an
    // audiobook give 3 items, 2 digests and includesBook true.
    for (const DrivingItem &item : m_queue.items) {
        if (item.isDigest())
            ++readiness.digestCount;
        else
            readiness.includesBook = true;
    }
    readiness.totalMinutes = m_queue.totalMinutes();
    return readiness;
}

void DrivingMode::start()
{
    if (m_queue.isEmpty())
        return;
    // Active comes first: if the segments are at hand and empty, playCurrent() reaches moveOn() at
    // once, and that returns without moving when the mode is inactive.
    setActive(true);
    playCurrent();
}

void DrivingMode::stop()
{
    // The order matters. abandon() calls the pending continuation with nothing, which playChunk()
    // would take as a failed translation and answer by playing the rest of the book untranslated.
    // With the mode inactive and the generation moved, that continuation returns early.
    setActive(false);
    supersede();
    m_player->stop();
    m_translator.abandon();
}

void DrivingMode::togglePlayPause()
{
    if (!m_player->togglePlayPause())
        start();
}

void DrivingMode::pause()
{
    // The pause goes through the player's toggle, so without this test a second pause could set
    // the speech going again.
    if (m_player->state().isSpeaking())
        m_player->togglePlayPause();
}

bool DrivingMode::hasNextChapter() const
{
    // An audiobook's segments are its chapters. With 3 chapters, index 1 has a next one (2 < 3)
    // and index 2 has none (3 < 3 fails).
    const auto current = m_queue.current();
    const Narrator *narrator = m_player->narrator();
    return current && current->isAudiobook() && narrator
        && narrator->currentIndex() + 1 < m_player->segmentCount();
}

bool DrivingMode::hasNext() const
{
    return hasNextChapter() || m_queue.upcoming().has_value();
}

bool DrivingMode::canGoBack() const
{
    if (m_player->state().isSpeaking() && !m_queue.isEmpty()) {
        // Back within the item: an audiobook at the very start of its first
        // chapter has nothing before it.
        const NarrationState::Utterance *utterance = m_player->state().utterance();
        const Narrator *narrator = m_player->narrator();
        // At index 0, an elapsed of 0.3 gives false and one of 2 gives true. An unknown elapsed or
        // a later index also gives true.
        return !(
            narrator && narrator->currentIndex() == 0 && utterance->elapsed && *utterance->elapsed < 0.5);
    }
    return m_queue.previous().has_value();
}

void DrivingMode::next()
{
    // Chapters come before items, so the queue moves on only from the last chapter of an
    // audiobook.
    if (hasNextChapter()) {
        m_player->narrator()->next();
        return;
    }
    bool moved = false;
    mutateQueue([&](DrivingQueue &queue) { moved = queue.advance(); });
    if (moved) {
        playCurrent();
        return;
    }
    stop();
    // The press ended the listening: the screen says why the sound stopped.
    setNotice(L10n::string(QStringLiteral("Fin de la file : il n'y a rien après.")));
}

void DrivingMode::previous()
{
    // While speech is under way the narrator decides how far back to go and the queue stays put.
    // When it is paused or stopped, the queue goes back one item instead.
    if (m_player->state().isSpeaking() && !m_queue.isEmpty()) {
        if (Narrator *narrator = m_player->narrator())
            narrator->previous();
        return;
    }
    bool moved = false;
    mutateQueue([&](DrivingQueue &queue) { moved = queue.goBack(); });
    if (moved)
        playCurrent();
}

void DrivingMode::select(const QString &id)
{
    mutateQueue([&](DrivingQueue &queue) { queue.select(id); });
    setActive(true);
    playCurrent();
}

void DrivingMode::setListeningLanguage(const std::optional<QString> &language)
{
    if (!m_settings || m_settings->drivingLanguage() == language)
        return;
    // Saved before the restart, because playBook() reads the language back from the settings.
    m_settings->setDrivingLanguage(language);
    const auto current = m_queue.current();
    // Only a narrated book is translated. A digest or an audiobook sounds the same in any
    // listening language, so it plays on undisturbed.
    if (!m_isActive || !current || current->kind.kind != DrivingItem::Kind::Case::book)
        return;
    // The mode stays active here, so the moved generation alone keeps the continuation that
    // abandon() calls from starting the untranslated book.
    supersede();
    m_player->stop();
    m_translator.abandon();
    playCurrent();
}

std::optional<QString> DrivingMode::listeningLanguage() const
{
    return m_settings ? m_settings->drivingLanguage() : std::nullopt;
}

void DrivingMode::playCurrent()
{
    const auto item = m_queue.current();
    if (!item)
        return;
    supersede();
    // Read after supersede(), so it stands for this play; any later supersede() makes the
    // continuation below stale.
    const quint64 generation = m_generation;
    setTranslatedBook(std::nullopt);
    setNotice(std::nullopt);
    // An item without a provider counts as one with no segments, which playSegments() passes over.
    QFuture<QList<NarrationSegment>> future
        = item->segments ? item->segments() : DrivingItem::readySegments({});
    // Segments already at hand (an audiobook's chapters, a digest) play at
    // once: the press or the voice command that asked for them then finds the
    // item playing, and names what plays, instead of an item still to come.
    if (future.isFinished() && !future.isCanceled() && future.resultCount() > 0) {
        playSegments(*item, future.result());
        return;
    }
    setPreparing(true);
    // The mode may go (the application quitting) while the segments are gathered.
    whenResultReady(future, this, [this, generation, item = *item](const QList<NarrationSegment> &segments) {
        // A newer play, prepare, stop or language change owns the player now.
        if (generation != m_generation)
            return;
        setPreparing(false);
        playSegments(item, segments);
    });
}

void DrivingMode::playSegments(const DrivingItem &item, const QList<NarrationSegment> &segments)
{
    // An item with nothing to say is skipped as if it had ended. A run of such items ends with the
    // queue, where moveOn() makes the mode inactive.
    if (segments.isEmpty()) {
        moveOn();
        return;
    }
    if (item.isAudiobook()) {
        setLanguageBadge(std::nullopt);
        // The notice explains why the chosen language is not heard, so it appears only when one is
        // chosen.
        setNotice(listeningLanguage() ? std::optional(
                      L10n::string(QStringLiteral("Livre audio : écouté tel qu'il a été enregistré.")))
                                      : std::nullopt);
        m_player->load(segments, item.bookID, QStringLiteral("AUDIOBOOK"), item.title, item.subtitle,
            std::nullopt, QString());
        m_player->play(true);
        return;
    }
    const QString spoken = spokenLanguage(item.language, segments);
    if (item.isDigest()) {
        setLanguageBadge(std::nullopt);
        m_player->load(
            segments, item.bookID, item.locationFormat(), item.title, item.subtitle, std::nullopt, spoken);
        m_player->play(true);
        return;
    }
    playBook(item, segments, spoken);
}

void DrivingMode::playBook(
    const DrivingItem &item, const QList<NarrationSegment> &segments, const QString &spoken)
{
    const auto listening = listeningLanguage();
    // The book plays as it is, whole and in one load, when no listening language is set or when it
    // is already in that language.
    if (!m_settings || !listening || ReadingLanguages::sameLanguage(spoken, *listening)) {
        setLanguageBadge(ReadingLanguages::shortCode(spoken));
        m_player->load(
            segments, item.bookID, item.locationFormat(), item.title, item.subtitle, std::nullopt, spoken);
        m_player->play(true);
        return;
    }
    setLanguageBadge(ReadingLanguages::shortCode(spoken) + QStringLiteral(" → ")
        + ReadingLanguages::shortCode(*listening));
    // This is what makes itemDidFinish() ask for further chunks. The original segments are kept
    // whole, because chunks are cut from them and the untranslated fallback needs them.
    setTranslatedBook(TranslatedBook { segments, 0, *listening, spoken });
    // The saved place is looked up by locator among the original segments, and the first match
    // wins. A place that is missing or no longer found starts the book at 0. Chunks are counted
    // from here: a place at segment 42 gives a first chunk of 42 to 71.
    int start = 0;
    if (m_locations) {
        if (const auto saved = m_locations->location(item.bookID, item.locationFormat())) {
            const auto found = std::find_if(segments.cbegin(), segments.cend(),
                [&](const NarrationSegment &s) { return s.locator && *s.locator == saved->locator; });
            if (found != segments.cend())
                start = int(found - segments.cbegin());
        }
    }
    translateAndPlay(start, spoken);
}

void DrivingMode::translateAndPlay(int start, const std::optional<QString> &sourceLanguage)
{
    const auto item = m_queue.current();
    if (!item || !m_translatedBook)
        return;
    // The end is exclusive and the last chunk may be short: with 70 segments, a start of 60 gives
    // min(90, 70) = 70, so 10 segments. A start of 70 leaves nothing and returns below.
    const int end = std::min(start + chunkSize, int(m_translatedBook->segments.size()));
    if (start < 0 || start >= end)
        return;
    // The generation is not moved here, so all the chunks of a book belong to the play that began
    // it.
    const quint64 generation = m_generation;
    setPreparing(true);
    translateSegments(m_translatedBook->segments.mid(start, end - start), m_translatedBook->target,
        [this, generation, item = *item, start, end, sourceLanguage](const auto &translated) {
            // A chunk of an older play never touches the newer one.
            if (generation != m_generation)
                return;
            // Cleared only after the generation test, because a stale chunk must not switch off
            // the flag of a newer play.
            setPreparing(false);
            const auto current = m_queue.current();
            // setQueue() can replace the queue without moving the generation, so the item is
            // compared again by its id.
            if (!m_isActive || !current || current->id != item.id || !m_translatedBook)
                return;
            playChunk(item, start, end, translated, sourceLanguage);
        });
}

void DrivingMode::playChunk(const DrivingItem &item, int start, int end,
    const std::optional<QList<NarrationSegment>> &translated, const std::optional<QString> &sourceLanguage)
{
    if (translated) {
        setNotice(std::nullopt);
        TranslatedBook book = *m_translatedBook;
        // Set before playback starts, since itemDidFinish() reads it when the chunk ends: after
        // segments 30 to 59 it is 60.
        book.next = end;
        const QString target = book.target;
        setTranslatedBook(book);
        m_player->load(*translated, item.bookID, item.locationFormat(), item.title, item.subtitle,
            std::nullopt, ReadingLanguages::speechLocale(target));
        m_player->play(false);
        return;
    }
    // The translation failed, so everything from start plays in the book's own language: a failure
    // at 30 of 100 segments loads the remaining 70. They are cut out before the translated book is
    // cleared below.
    const QList<NarrationSegment> rest = m_translatedBook->segments.mid(start);
    // The first chunk brings the language playBook() found. Later chunks bring none, so it is
    // recognised again from the text of the whole book.
    const QString source
        = sourceLanguage ? *sourceLanguage : spokenLanguage(QString(), m_translatedBook->segments);
    // Once cleared, the end of this load moves on to the next item instead of asking for another
    // chunk.
    setTranslatedBook(std::nullopt);
    setNotice(L10n::string(QStringLiteral("Traduction indisponible : le livre est lu dans sa langue.")));
    setLanguageBadge(ReadingLanguages::shortCode(source));
    m_player->load(rest, item.bookID, item.locationFormat(), item.title, item.subtitle, std::nullopt, source);
    m_player->play(false);
}

void DrivingMode::itemDidFinish()
{
    // The signal is queued, so it can arrive after stop() has already ended the listening.
    if (!m_isActive)
        return;
    const auto current = m_queue.current();
    // With 70 segments, a next of 60 brings another chunk and a next of 70 falls through to the
    // next item.
    if (m_translatedBook && current && !current->isDigest()
        && m_translatedBook->next < m_translatedBook->segments.size()) {
        translateAndPlay(m_translatedBook->next, std::nullopt);
        return;
    }
    moveOn();
}

void DrivingMode::moveOn()
{
    if (!m_isActive)
        return;
    bool moved = false;
    // Unlike next(), reaching the end this way sets no end-of-queue notice; the mode just becomes
    // inactive.
    mutateQueue([&](DrivingQueue &queue) { moved = queue.advance(); });
    if (moved)
        playCurrent();
    else
        setActive(false);
}

void DrivingMode::supersede()
{
    ++m_generation;
    // Stale continuations return before clearing the flag themselves, so it would stay on if it
    // were not cleared here.
    setPreparing(false);
}

QString DrivingMode::spokenLanguage(const QString &declared, const QList<NarrationSegment> &segments) const
{
    // A declared language wins without any recognition. Otherwise the texts of all the segments
    // given serve as samples.
    if (!declared.isEmpty())
        return declared;
    QStringList samples;
    samples.reserve(segments.size());
    for (const NarrationSegment &segment : segments)
        samples << segment.text;
    return ReadingLanguages::narrationLocale(std::nullopt, samples, m_recognizer);
}

std::optional<QString> DrivingMode::translationSource() const
{
    // An empty source is reported as none, so the driver does not take it for a language.
    if (!m_translatedBook || m_translatedBook->source.isEmpty())
        return std::nullopt;
    return m_translatedBook->source;
}

std::optional<int> DrivingMode::translatedNext() const
{
    return m_translatedBook ? std::optional(m_translatedBook->next) : std::nullopt;
}

std::optional<QString> DrivingMode::currentChapter() const
{
    const auto current = m_queue.current();
    const NarrationState::Utterance *utterance = m_player->state().utterance();
    if (!current || !current->isAudiobook() || !utterance)
        return std::nullopt;
    // The segments of an audiobook are its chapters, so the text of the utterance names the
    // chapter.
    return utterance->text;
}

std::optional<QString> DrivingMode::nowPlayingTitle() const
{
    // An audiobook item keeps the book's title from chapter to chapter; the
    // driver who said "next" wants to hear which chapter came.
    if (const auto chapter = currentChapter())
        return chapter;
    const auto current = m_queue.current();
    return current ? std::optional(current->title) : std::nullopt;
}

const NarrationState &DrivingMode::state() const
{
    return m_player->state();
}

double DrivingMode::rate() const
{
    return m_player->rate();
}

void DrivingMode::setRate(double rate)
{
    m_player->setRate(rate);
}

// Replaces the queue without touching the player, the active flag or the generation, and an equal
// queue emits nothing.
void DrivingMode::setQueue(const DrivingQueue &queue)
{
    if (queue == m_queue)
        return;
    m_queue = queue;
    emit queueChanged();
}

void DrivingMode::mutateQueue(const std::function<void(DrivingQueue &)> &change)
{
    // Changes the queue in place and emits without comparing, so an advance() that finds no next
    // item still notifies.
    change(m_queue);
    emit queueChanged();
}

void DrivingMode::setActive(bool active)
{
    if (m_isActive == active)
        return;
    // Only the flag changes here; starting or stopping the sound is left to the callers.
    m_isActive = active;
    emit isActiveChanged();
}

void DrivingMode::setPreparing(bool preparing)
{
    if (m_isPreparing == preparing)
        return;
    m_isPreparing = preparing;
    emit isPreparingChanged();
}

void DrivingMode::setNotice(const std::optional<QString> &notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    emit noticeChanged();
}

void DrivingMode::setLanguageBadge(const std::optional<QString> &badge)
{
    if (m_languageBadge == badge)
        return;
    m_languageBadge = badge;
    emit languageBadgeChanged();
}

void DrivingMode::setTranslatedBook(const std::optional<TranslatedBook> &book)
{
    // Emits on every call, even when none replaces none, unlike the setters above that compare
    // first.
    m_translatedBook = book;
    emit translatedBookChanged();
}

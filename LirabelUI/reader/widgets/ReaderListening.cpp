#include "LirabelUI/reader/widgets/ReaderListening.h"

#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/reader/PDFLocator.h"
#include "LirabelUI/translation/SentenceTranslator.h"
#include "LirabelUI/translation/TranslationCache.h"

#include <QFutureWatcher>
#include <QPointer>

namespace {

// The page a sentence was read from (gathered from a page of this book).
std::optional<int> pageOf(const NarrationSegment &segment)
{
    const std::optional<qint64> page = segment.locator ? PDFLocator::page(*segment.locator) : std::nullopt;
    return page ? std::optional<int>(int(*page)) : std::nullopt;
}

// The first sentence on page or after it, when page lies among the pages
// the sentences come from: one before the first would otherwise land on it,
// pages after the one turned to.
std::optional<int> firstIndexOn(const QList<NarrationSegment> &segments, int page)
{
    const auto first = segments.isEmpty() ? std::nullopt : pageOf(segments.constFirst());
    const auto last = segments.isEmpty() ? std::nullopt : pageOf(segments.constLast());
    if (!first || !last || page < *first || page > *last)
        return std::nullopt;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (const auto at = pageOf(segments[i]); at && *at >= page)
            return int(i);
    }
    return std::nullopt;
}

} // namespace

ReaderListening::ReaderListening(ReadableFile file, ReadingLocationStore *locations, AppSettings *settings,
    SentenceTranslator *translator, std::shared_ptr<TranslationCache> cache, QObject *parent)
    : QObject(parent)
    , m_file(std::move(file))
    , m_locations(locations)
    , m_settings(settings)
    , m_translator(translator)
    , m_cache(std::move(cache))
{
}

ReaderListening::~ReaderListening()
{
    stop();
}

void ReaderListening::setPreparing(bool preparing)
{
    if (preparing == m_preparing)
        return;
    m_preparing = preparing;
    emit preparingChanged();
}

void ReaderListening::start(const PDFReaderView::NarrationSource &source, ReaderNarration::Language language)
{
    if (!source || m_preparing || m_narration)
        return;
    setPreparing(true);
    m_asked = language;
    m_source = source;
    ++m_generation;
    gather(std::nullopt, firstWindow, &ReaderListening::gathered);
}

void ReaderListening::gather(
    std::optional<int> fromPage, int limit, void (ReaderListening::*handler)(const QList<NarrationSegment> &))
{
    const quint64 generation = m_generation;
    m_gathering = m_source(fromPage, limit);
    // The watcher is ours, so a result after the reader has gone is dropped.
    auto *watcher = new QFutureWatcher<QList<NarrationSegment>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, handler] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        const QFuture<QList<NarrationSegment>> future = watcher->future();
        m_gathering = {};
        (this->*handler)(
            future.isCanceled() || future.resultCount() == 0 ? QList<NarrationSegment>() : future.result());
    });
    watcher->setFuture(m_gathering);
}

void ReaderListening::gathered(const QList<NarrationSegment> &segments)
{
    setPreparing(false);
    if (segments.isEmpty())
        return;
    QStringList samples;
    samples.reserve(segments.size());
    for (const NarrationSegment &segment : segments)
        samples.append(segment.text);
    const QString language = ReadingLanguages::narrationLocale(std::nullopt, samples);
    m_language = language;
    if (m_translator)
        m_translator->setSourceLanguageCode(language);
    const QString target = m_settings ? m_settings->translationLanguage() : QString();
    m_player = std::make_unique<NarrationPlayer>(m_locations, m_settings, m_factory);
    m_narration = std::make_unique<ReaderNarration>(
        m_player.get(), language, target, segments, m_cache, m_file.bookID, m_file.format, m_file.title);
    QPointer<ReaderNarration> narration = m_narration.get();
    connect(m_player.get(), &NarrationPlayer::finished, this, [narration] {
        if (narration)
            narration->playerDidFinish()();
    });
    connect(m_player.get(), &NarrationPlayer::stateChanged, this, &ReaderListening::updateFocus);
    connect(m_narration.get(), &ReaderNarration::translationsChanged, this, &ReaderListening::updateFocus);
    connect(m_narration.get(), &ReaderNarration::languageChanged, this, &ReaderListening::updateFocus);
    connect(m_narration.get(), &ReaderNarration::startIndexChanged, this, &ReaderListening::updateFocus);
    // Started before it is announced: the bar made for it shows a player
    // that already has its narrator, its play/pause ready for the keys.
    m_narration->start(m_asked);
    emit narrationChanged();
    updateFocus();
    // From the first window's page, not the page on screen: the listener
    // may have turned it while the window was gathered, and the narration
    // brings it back only once its sentence is marked.
    if (segments.size() >= firstWindow)
        gather(pageOf(segments.constFirst()), gatheredLimit, &ReaderListening::restGathered);
}

void ReaderListening::restGathered(const QList<NarrationSegment> &segments)
{
    if (!m_narration || m_narration->segments().isEmpty())
        return;
    // The second gathering starts again from the first window's page: what
    // follows the last sentence already narrated is new.
    const NarrationSegment &last = m_narration->segments().constLast();
    const qsizetype at = segments.indexOf(last);
    if (at >= 0)
        m_narration->appendSegments(segments.mid(at + 1));
}

void ReaderListening::moveTo(int page)
{
    if (!m_narration || !m_player || m_preparing)
        return;
    const bool speaking = m_player->state().isSpeaking();
    if (const std::optional<int> index = firstIndexOn(m_narration->segments(), page)) {
        m_narration->start(*index, speaking);
        updateFocus();
        return;
    }
    if (!speaking)
        return;
    // Before the sentences gathered, or past them: gathered again from the page shown.
    const PDFReaderView::NarrationSource source = m_source;
    const ReaderNarration::Language language = m_narration->language();
    stop();
    start(source, language);
}

void ReaderListening::updateFocus()
{
    const std::optional<NarrationFocus> focus = m_narration ? m_narration->focus() : std::nullopt;
    if (focus == m_focus)
        return;
    m_focus = focus;
    emit focusChanged(m_focus);
}

void ReaderListening::close()
{
    if (!m_narration)
        return;
    // The narration goes before the player it speaks through.
    std::unique_ptr<ReaderNarration> narration = std::move(m_narration);
    std::unique_ptr<NarrationPlayer> player = std::move(m_player);
    narration.reset();
    player.reset();
    emit narrationChanged();
    updateFocus();
}

void ReaderListening::stop()
{
    ++m_generation;
    if (m_gathering.isRunning())
        m_gathering.cancel();
    m_gathering = {};
    setPreparing(false);
    if (m_narration)
        m_narration->cancel();
    if (m_player)
        m_player->stop();
    close();
}

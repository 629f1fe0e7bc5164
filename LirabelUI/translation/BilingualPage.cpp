/*
 * Holds the rows of one passage and keeps them in step with the translation cache. load() and
 * setTargetLanguage() both send the wanted rows through lookUp() on a worker, and the answer comes
 * back to be installed by replaceRows(), which moves the revision on. Each of the two takes a new
 * load token first, so an answer overtaken by a later request is dropped. An engine brackets its
 * run with beginWork() and endWork(), takes its work from pendingRows() and returns each
 * translation through apply(), which leaves the revision alone.
 */
#include "LirabelUI/translation/BilingualPage.h"

#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelUI/core/PassageText.h"
#include "LirabelUI/translation/GraphemeCount.h"

#include <QPromise>
#include <QtConcurrent>

#include <algorithm>

namespace {
// Translations are left out of the comparison: a fresh lookup may differ from the screen in those
// alone, and the passage still counts as the same. Lists of different lengths compare unequal.
bool sameSegments(const QList<BilingualPage::Row> &a, const QList<BilingualPage::Row> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const auto &x, const auto &y) {
        return x.source == y.source && x.locator == y.locator && x.sourceRange == y.sourceRange
            && x.isNotice == y.isNotice;
    });
}

// A promise's future that is finished when done is called.
struct Completion {
    // QPromise can only be moved, while the callback needs a copyable capture; sharing it lets the
    // callback's copy finish the future already handed to the caller.
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    Completion() { promise->start(); }
    void finish() const { promise->finish(); }
    QFuture<void> future() const { return promise->future(); }
};
} // namespace

BilingualPage::BilingualPage(std::shared_ptr<TranslationCache> cache, const QString &targetLanguage,
    const QString &engineID, QObject *parent)
    : QObject(parent)
    , m_cache(std::move(cache))
    , m_engineID(engineID)
    , m_targetLanguage(targetLanguage)
{
}

const QList<BilingualPage::Row> &BilingualPage::rows() const
{
    return m_rows;
}
bool BilingualPage::isWorking() const
{
    return m_isWorking;
}
const std::optional<QString> &BilingualPage::failure() const
{
    return m_failure;
}
qint64 BilingualPage::revision() const
{
    return m_revision;
}
QString BilingualPage::targetLanguage() const
{
    return m_targetLanguage;
}
QString BilingualPage::engineID() const
{
    return m_engineID;
}
std::shared_ptr<TranslationCache> BilingualPage::cache() const
{
    return m_cache;
}

// The worker gets copies of the rows, language and engine and a share of the cache, so it never
// reads the page's members. The returned future finishes after done has run, not when the worker
// ends, and it finishes for superseded lookups too.
QFuture<void> BilingualPage::lookUp(
    const QList<Wanted> &wanted, const QString &language, std::function<void(const QList<Row> &)> done)
{
    // The first lookup may read the cache file: never on the GUI thread.
    const QFuture<QList<Row>> lookups = QtConcurrent::run(
        [cache = m_cache, wanted, language, engine = m_engineID] {
            QList<Row> rows;
            rows.reserve(wanted.size());
            for (const Wanted &w : wanted) {
                // Notices skip the cache and so never carry a translation, which translatedCount()
                // and progress() depend on.
                const auto entry = w.isNotice ? std::nullopt : cache->entry(w.source, language, engine);
                rows.append(Row { w.id, w.source, entry ? std::optional<QString>(entry->text) : std::nullopt,
                    w.locator, w.sourceRange, w.isNotice });
            }
            return rows;
        });
    Completion completion;
    whenFinished(lookups, this, [done = std::move(done), completion](const QList<Row> &rows) {
        done(rows);
        completion.finish();
    });
    return completion.future();
}

QFuture<void> BilingualPage::load(const QList<NarrationSegment> &segments)
{
    QList<Wanted> wanted;
    // The id is the index in segments, so skipped segments leave gaps: if the second of three is
    // dropped, the ids are 0 and 2.
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const NarrationSegment &segment = segments[i];
        const QString source = segment.text.trimmed();
        const int length = graphemeCount(source);
        // "Oui" has three characters and is kept only with a source range; "Oui." has four and is
        // kept either way. Text that is blank after trimming is dropped even with a range.
        if (length > 3 || (length > 0 && segment.sourceRange))
            wanted.append(Wanted { int(i), source, segment.locator, segment.sourceRange, segment.isNotice });
    }
    // Taken before the lookup starts, so every answer still on its way carries an older number and
    // is ignored on arrival.
    const quint64 token = ++m_loadToken;
    m_latestWanted = wanted;
    setLoading(false, true); // the passage expected is this one
    return lookUp(wanted, m_targetLanguage, [this, token](const QList<Row> &rows) {
        if (token != m_loadToken)
            return; // a later load or language change wins
        const bool unchanged = rows.size() == m_rows.size() && sameSegments(rows, m_rows);
        // The passage already shown keeps its translations.
        if (!unchanged)
            replaceRows(rows, false);
        // The expecting flag is passed on as it stands now: expectPassage() may have been called
        // again while the lookup ran, and that passage is still to come.
        setLoading(m_expectingPassage, false);
    });
}

QFuture<void> BilingualPage::setTargetLanguage(const QString &language)
{
    if (language == m_targetLanguage)
        return QtFuture::makeReadyFuture();
    m_targetLanguage = language;
    emit targetLanguageChanged();
    const quint64 token = ++m_loadToken;
    setLoading(m_expectingPassage, true);
    // Looks up the latest rows asked for, not m_rows: the new token has just cancelled any load
    // still running, and its passage would otherwise be lost.
    return lookUp(m_latestWanted, language, [this, token](const QList<Row> &rows) {
        if (token != m_loadToken)
            return;
        replaceRows(rows, true);
        setLoading(m_expectingPassage, false);
    });
}

// The working flag and the failure belong to the run on the former rows, so they are reset before
// the revision changes. After a load the failure stays on show; after a language change it is
// cleared.
void BilingualPage::replaceRows(const QList<Row> &rows, bool clearFailure)
{
    m_rows = rows;
    emit rowsChanged();
    setIsWorking(false);
    if (clearFailure)
        setFailure(std::nullopt);
    // Last: watchers of the revision start new runs on the rows in place.
    ++m_revision;
    emit revisionChanged();
}

void BilingualPage::apply(const QString &translation, const QString &source, const QString &target)
{
    // Normalised before the blank test, so a translation of spaces alone is neither cached nor
    // shown.
    const QString trimmed = PassageText::normalized(translation);
    if (trimmed.isEmpty())
        return;
    // In memory only; the cache file was read by this page's lookups. The
    // runs save once at their end.
    m_cache->store(trimmed, source, target, m_engineID);
    if (target != m_targetLanguage)
        return; // made for the former language: cached under it, shown nowhere
    bool changed = false;
    // No early exit: a sentence that occurs twice in the passage gets its translation in both
    // rows.
    for (Row &row : m_rows) {
        if (row.source == source && !row.isNotice) {
            row.translation = trimmed;
            changed = true;
        }
    }
    if (changed)
        emit rowsChanged();
}

QList<BilingualPage::Row> BilingualPage::pendingRows() const
{
    QList<Row> pending;
    std::copy_if(m_rows.cbegin(), m_rows.cend(), std::back_inserter(pending),
        [](const Row &row) { return !row.isTranslated() && !row.isNotice; });
    return pending;
}

int BilingualPage::translatedCount() const
{
    return int(
        std::count_if(m_rows.cbegin(), m_rows.cend(), [](const Row &row) { return row.isTranslated(); }));
}

// Notices count on neither side: with ten rows, two of them notices and four translated, progress
// is 4 / 8 = 0.5.
double BilingualPage::progress() const
{
    const auto toTranslate
        = std::count_if(m_rows.cbegin(), m_rows.cend(), [](const Row &row) { return !row.isNotice; });
    return toTranslate == 0 ? 0.0 : double(translatedCount()) / double(toTranslate);
}

std::optional<int> BilingualPage::rowID(const std::optional<NarrationFocus> &focus) const
{
    if (!focus)
        return std::nullopt;
    const NarrationSegment &segment = focus->source;
    for (const Row &row : m_rows) {
        if (row.source == segment.text && row.locator == segment.locator
            && row.sourceRange == segment.sourceRange)
            return row.id;
    }
    return std::nullopt;
}

bool BilingualPage::isLoading() const
{
    return m_expectingPassage || m_lookingUp;
}

void BilingualPage::expectPassage()
{
    setLoading(true, m_lookingUp);
}

void BilingualPage::dropExpectedPassage()
{
    setLoading(false, m_lookingUp);
}

// Compares the combined state before and after, so handing over from an expected passage to its
// lookup (true, false to false, true) sends no signal and loading appears unbroken.
void BilingualPage::setLoading(bool expectingPassage, bool lookingUp)
{
    const bool was = isLoading();
    m_expectingPassage = expectingPassage;
    m_lookingUp = lookingUp;
    if (isLoading() != was)
        emit isLoadingChanged();
}

void BilingualPage::beginWork()
{
    setIsWorking(true);
    setFailure(std::nullopt);
}

void BilingualPage::endWork(const std::optional<QString> &failure)
{
    setIsWorking(false);
    setFailure(failure);
}

QFuture<void> BilingualPage::saveCache()
{
    // The task holds its own share of the cache, so the write does not depend on the page staying
    // alive.
    return QtConcurrent::run([cache = m_cache] { cache->save(); });
}

void BilingualPage::setIsWorking(bool working)
{
    if (working == m_isWorking)
        return;
    m_isWorking = working;
    emit isWorkingChanged();
}

void BilingualPage::setFailure(const std::optional<QString> &failure)
{
    if (failure == m_failure)
        return;
    m_failure = failure;
    emit failureChanged();
}

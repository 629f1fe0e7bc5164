#pragma once

#include "LirabelUI/core/NarrationFocus.h"
#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/translation/TranslationCache.h"

#include <QFuture>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

// The passage shown side by side in the translation pane: its sentences as
// rows, each with its translation once known. Rows are filled from the
// translation cache; the engines hand their answers back through apply().
// Lives on the GUI thread; cache lookups run on a worker.
class BilingualPage : public QObject
{
    Q_OBJECT
public:
    struct Row {
        int id = 0; // index of the segment in the list given to load()
        QString source; // the segment's text, trimmed
        std::optional<QString> translation;
        std::optional<QString> locator;
        std::optional<TextRange> sourceRange;
        bool isNotice = false; // the reader's own words, shown as they are

        bool isTranslated() const { return translation.has_value(); }
        bool operator==(const Row &) const = default;
    };

    // An empty page translating into targetLanguage, caching under engineID.
    BilingualPage(std::shared_ptr<TranslationCache> cache, const QString &targetLanguage,
        const QString &engineID, QObject *parent = nullptr);

    const QList<Row> &rows() const;
    bool isWorking() const;
    const std::optional<QString> &failure() const;
    qint64 revision() const;
    QString targetLanguage() const;
    QString engineID() const;
    std::shared_ptr<TranslationCache> cache() const;

    // Replaces the passage with rows made from segments (texts of one to
    // three characters only with a source range), filled from the cache. The
    // latest load or language change wins; a load of the passage already
    // shown changes nothing. The future ends once the rows are in place.
    QFuture<void> load(const QList<NarrationSegment> &segments);

    // Switches to another language: every row is refilled from the cache in
    // that language (the latest passage asked for, even if its load is still
    // running). The future ends once the rows are in place.
    QFuture<void> setTargetLanguage(const QString &language);

    // A translation of source made for target: cached under target and set on
    // every row with that source, unless target is no longer the page's
    // language. A blank translation is ignored.
    void apply(const QString &translation, const QString &source, const QString &target);

    // The rows without a translation, in order, notices left out: the engines' work list.
    QList<Row> pendingRows() const;
    int translatedCount() const;
    // translatedCount over the number of rows to translate; 0 without any.
    double progress() const;

    // The first row with the focus segment's text, locator and source range.
    std::optional<int> rowID(const std::optional<NarrationFocus> &focus) const;

    // True while a passage is on its way: from expectPassage(), or a load or
    // language change, until the rows asked for last are in place.
    bool isLoading() const;
    // The reader is gathering a passage to load: loading until it comes.
    void expectPassage();
    // The passage expected will not come (the gathering was dropped).
    void dropExpectedPassage();

    // A run starts: working, no failure.
    void beginWork();
    // A run ends, with the failure's message or none.
    void endWork(const std::optional<QString> &failure);

    // Writes the cache to its file on a worker; the future ends when written.
    QFuture<void> saveCache();

signals:
    void rowsChanged();
    void isWorkingChanged();
    void failureChanged();
    void revisionChanged();
    void targetLanguageChanged();
    void isLoadingChanged();

private:
    struct Wanted {
        int id = 0;
        QString source;
        std::optional<QString> locator;
        std::optional<TextRange> sourceRange;
        bool isNotice = false;
    };

    // Looks the wanted rows up in language on a worker, then hands them to done.
    QFuture<void> lookUp(
        const QList<Wanted> &wanted, const QString &language, std::function<void(const QList<Row> &)> done);
    void replaceRows(const QList<Row> &rows, bool clearFailure);
    void setIsWorking(bool working);
    void setFailure(const std::optional<QString> &failure);
    void setLoading(bool expectingPassage, bool lookingUp);

    const std::shared_ptr<TranslationCache> m_cache;
    const QString m_engineID;
    QList<Row> m_rows;
    bool m_isWorking = false;
    std::optional<QString> m_failure;
    qint64 m_revision = 0;
    QString m_targetLanguage;
    quint64 m_loadToken = 0; // the latest load or language change
    bool m_expectingPassage = false;
    bool m_lookingUp = false; // the latest lookup has not landed yet
    QList<Wanted> m_latestWanted; // the rows of the latest load asked for
};

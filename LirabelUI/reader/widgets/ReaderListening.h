#pragma once

#include "LirabelUI/core/NarrationFocus.h"
#include "LirabelUI/library/ReadableFile.h"
#include "LirabelUI/narration/NarrationPlayer.h"
#include "LirabelUI/narration/Narrator.h"
#include "LirabelUI/narration/ReaderNarration.h"
#include "LirabelUI/reader/widgets/PDFReaderView.h"

#include <QFuture>
#include <QObject>

#include <memory>
#include <optional>

class AppSettings;
class ReadingLocationStore;
class SentenceTranslator;
class TranslationCache;

// Listening from the page on screen: gathers the first sentences from there
// on a worker, picks the book's language, makes and starts the player and the
// reader narration, then gathers the rest of the book and appends it while the
// first ones are heard. Owns both; reports the sentence being spoken.
class ReaderListening : public QObject
{
    Q_OBJECT
public:
    // Sentences gathered before the first word: the page on screen, at most
    // one translated window.
    static constexpr int firstWindow = ReaderNarration::batchSize;
    // Sentences gathered in all, the first window included.
    static constexpr int gatheredLimit = 2500;

    ReaderListening(ReadableFile file, ReadingLocationStore *locations, AppSettings *settings,
        SentenceTranslator *translator, std::shared_ptr<TranslationCache> cache, QObject *parent = nullptr);
    ~ReaderListening() override;

    // The narrator factory of the players made from now on (tests give a fake).
    void setNarratorFactory(NarrationPlayer::NarratorFactory factory) { m_factory = std::move(factory); }

    bool isPreparing() const { return m_preparing; }
    ReaderNarration *narration() const { return m_narration.get(); }
    NarrationPlayer *player() const { return m_player.get(); }
    // The language the last narration was prepared in.
    std::optional<QString> language() const { return m_language; }
    // The sentence being spoken; none without a narration.
    std::optional<NarrationFocus> focus() const { return m_focus; }

    // Gathers the sentences from the page on screen and starts listening in
    // language; ignored while a preparation runs or a narration exists.
    void start(const PDFReaderView::NarrationSource &source, ReaderNarration::Language language);

    // The listener turned to page: the narration goes on from its first
    // sentence (or the next page's), speaking if it spoke. A page outside the
    // sentences gathered (before the first one, or past the last) starts
    // listening again from it.
    void moveTo(int page);

    // The narration bar was closed (it has stopped everything): drops the narration.
    void close();

    // The reader is closing: stops the preparation, the narration and the
    // player (which writes the positions), so nothing speaks afterwards.
    void stop();

signals:
    void preparingChanged();
    void narrationChanged();
    void focusChanged(const std::optional<NarrationFocus> &focus);

private:
    void gather(std::optional<int> fromPage, int limit,
        void (ReaderListening::*handler)(const QList<NarrationSegment> &));
    void gathered(const QList<NarrationSegment> &segments);
    void restGathered(const QList<NarrationSegment> &segments);
    void setPreparing(bool preparing);
    void updateFocus();

    ReadableFile m_file;
    ReadingLocationStore *m_locations;
    AppSettings *m_settings;
    SentenceTranslator *m_translator;
    std::shared_ptr<TranslationCache> m_cache;
    NarrationPlayer::NarratorFactory m_factory = NarrationPlayer::defaultNarratorFactory;
    bool m_preparing = false;
    quint64 m_generation = 0;
    PDFReaderView::NarrationSource m_source;
    QFuture<QList<NarrationSegment>> m_gathering;
    ReaderNarration::Language m_asked = ReaderNarration::Language::original;
    std::optional<QString> m_language;
    std::unique_ptr<NarrationPlayer> m_player;
    std::unique_ptr<ReaderNarration> m_narration;
    std::optional<NarrationFocus> m_focus;
};

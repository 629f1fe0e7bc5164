#pragma once

#include "LirabelUI/core/BookFileStore.h"
#include "LirabelUI/core/ReadingServices.h"
#include "LirabelUI/core/ThisComputer.h"
#include "LirabelUI/library/ConnectionStore.h"
#include "LirabelUI/stats/ReadingCalendar.h"

#include <QObject>
#include <QSettings>

#include <memory>

class AnnotationStore;
class AppSettings;
class CoverProvider;
class DBusNotifier;
class DigestStore;
class DownloadedBookStore;
class DrivingMode;
class GoalReminder;
class LocalLibraryStore;
class NotificationScheduler;
class OnDeviceTranslator;
class PDFMarkupStore;
class ReaderPreferencesStore;
class ReadingLocationStore;
class UnsentPositions;
class ReadingStatsStore;
class SentenceTranslationRunner;
class SentenceTranslator;
class SignatureStore;
class SleepSignal;
class StoreNotices;
class TranslationCache;
class UnifiedLibrary;
class VocabularyStore;
namespace LanguageModel {
class UsageMeter;
}

// Everything long-lived of the running application: the settings, every
// store and service, and the server-bound ones rebuilt when a connection is
// applied. Holds no widget; the main window shows what it owns.
class LirabelApplication : public QObject
{
    Q_OBJECT

public:
    // A new transport with a 30 s request timeout on each call.
    static ConnectionStore::TransportFactory defaultTransportFactory();

    // Builds every store over those user defaults (the standard ones in the
    // application); contacts no server. The reading time and its days are
    // counted on clock; reading places carry computer's name (without one,
    // the name the settings keep for this computer) and are dated on its
    // time line to the servers (made over the system's clocks when it has none).
    explicit LirabelApplication(std::unique_ptr<QSettings> defaults,
        ConnectionStore::TransportFactory makeTransport = defaultTransportFactory(),
        ReadingCalendar::Clock clock = ReadingCalendar::systemClock(), ThisComputer computer = {},
        QObject *parent = nullptr);
    ~LirabelApplication() override;

    AppSettings *settings() const { return m_settings; }
    // What the stores have to tell the user about their files.
    StoreNotices *notices() const { return m_notices; }
    ConnectionStore *connection() const { return m_connection; }
    UnifiedLibrary *library() const { return m_library; }
    // Shared with the screens showing covers: a provider replaced by another
    // connection lives until the last of them is gone.
    std::shared_ptr<CoverProvider> covers() const { return m_covers; }
    const ReadingServices &services() const { return m_services; }
    // The places saved here that a server may not have yet, whichever store saved them.
    std::shared_ptr<UnsentPositions> unsentPositions() const { return m_unsentPositions; }
    const BookFileStore &files() const { return m_files; }
    LocalLibraryStore *localLibrary() const { return m_localLibrary; }
    DownloadedBookStore *downloads() const { return m_downloads; }
    std::shared_ptr<TranslationCache> translationCache() const { return m_translationCache; }
    std::shared_ptr<OnDeviceTranslator> onDeviceTranslator() const { return m_onDeviceTranslator; }
    GoalReminder *goalReminder() const { return m_goalReminder; }
    // The computer's sleep and wake, from logind: a reader's clock stops
    // before a sleep, so the time asleep is never counted as reading.
    SleepSignal *sleepSignal() const { return m_sleep; }

    // Writes every reading place that waits (position files, the list of
    // places owed to servers) and sends what is queued for the server, the
    // sending bounded by PendingPositionSender::quitWait. Every way the
    // process ends goes through it: the application's aboutToQuit calls it,
    // and so does this object's destruction. Blocks the calling thread until
    // the files are written.
    void flushPositions();

    // Brings the server-bound stores into line with the connection: with a
    // catalogue server a catalogue store, a cover provider and a position
    // store bound to its client; without one, the device's books only, and
    // positions kept on this device only.
    void applyConnection();

signals:
    // covers() and services().locations may have been replaced.
    void connectionApplied();

private:
    // The store used while no server is connected.
    ReadingLocationStore *makeDeviceOnlyPositions();

public:
    // Where a book of source keeps its positions: the shared store when it
    // is that library's (or the book is on no server), else a store of that
    // library's folder that owes that server its saves, owned by owner.
    ReadingLocationStore *positionsFor(const std::optional<LibrarySource> &source, QObject *owner);

    // Who this computer is to the servers' position records.
    const ThisComputer &computer() const { return m_computer; }

private:
    // A position store over the shared folder, on this computer's time line.
    ReadingLocationStore *makePositions(const std::optional<CalibreKit::CalibreClient> &client,
        const ServerCapabilities &capabilities, const std::optional<QString> &libraryID, QObject *owner);
    void replacePositions(ReadingLocationStore *positions);
    // Hands the places kept before they were kept per library (position
    // files, unsent entries) to the library of positions, the configured one;
    // driving mode keeps its books' places there too.
    void adoptOlderPlaces(ReadingLocationStore *positions);

    // Clears, on a worker, what writes cut short by the end of an earlier
    // run left beside their files (LeftoverTemporaries).
    void clearLeftoverTemporaries() const;

    // Before any store writes: what was written before it is an earlier run's.
    QDateTime m_startedAt;
    // First: every store reports to it from its creation on.
    StoreNotices *m_notices;
    ThisComputer m_computer;
    AppSettings *m_settings;
    BookFileStore m_files;
    LocalLibraryStore *m_localLibrary;
    DownloadedBookStore *m_downloads;
    ConnectionStore *m_connection;
    UnifiedLibrary *m_library;
    std::shared_ptr<CoverProvider> m_covers;
    std::shared_ptr<TranslationCache> m_translationCache;
    std::shared_ptr<OnDeviceTranslator> m_onDeviceTranslator;
    SentenceTranslator *m_translator;
    SentenceTranslationRunner *m_translationRunner;
    VocabularyStore *m_vocabulary;
    DigestStore *m_digests;
    LanguageModel::UsageMeter *m_usage;
    ReaderPreferencesStore *m_readerPreferences;
    // The shared positions' saves the server may not have yet; never driving mode's.
    std::shared_ptr<UnsentPositions> m_unsentPositions;
    ReadingLocationStore *m_drivingPositions;
    DigestStore *m_drivingDigests;
    DrivingMode *m_driving;
    AnnotationStore *m_annotations;
    SleepSignal *m_sleep;
    ReadingStatsStore *m_stats;
    PDFMarkupStore *m_markup;
    SignatureStore *m_signatures;
    DBusNotifier *m_notifier;
    NotificationScheduler *m_scheduler;
    GoalReminder *m_goalReminder;
    ReadingServices m_services;
    bool m_positionsHaveServer = false;
};

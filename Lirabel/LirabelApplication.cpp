#include "Lirabel/LirabelApplication.h"

#include "CalibreKit/URLOrigin.h"

#include "Lirabel/QtTranslations.h"
#include "Lirabel/SharedWindowBehaviour.h"
#include "Lirabel/StartupWarmup.h"

#include "CalibreKit/URLSessionTransport.h"
#include "LanguageModel/UsageMeter.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/notifications/DBusNotifier.h"
#include "LirabelPlatform/notifications/NotificationScheduler.h"
#include "LirabelPlatform/power/LogindSleepSignal.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/FileWriteQueue.h"
#include "LirabelUI/core/LeftoverTemporaries.h"
#include "LirabelUI/core/PendingWrites.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/ServerTimeTransport.h"
#include "LirabelUI/core/SettingsFileCheck.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/core/StoreNotices.h"
#include "LirabelUI/core/UnsentPositions.h"
#include "LirabelUI/core/UnwrittenPlaces.h"
#include "LirabelUI/digests/DigestStore.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/library/CoverProvider.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LibraryStore.h"
#include "LirabelUI/library/LocalLibraryStore.h"
#include "LirabelUI/library/UnifiedLibrary.h"
#include "LirabelUI/reader/AnnotationStore.h"
#include "LirabelUI/reader/PDFMarkupStore.h"
#include "LirabelUI/reader/ReaderPreferencesStore.h"
#include "LirabelUI/reader/SignatureStore.h"
#include "LirabelUI/stats/GoalReminder.h"
#include "LirabelUI/stats/ReadingStatsStore.h"
#include "LirabelUI/translation/LanguageDetection.h"
#include "LirabelUI/translation/SentenceTranslationRunner.h"
#include "LirabelUI/translation/SentenceTranslator.h"
#include "LirabelUI/translation/TranslationCache.h"
#include "LirabelUI/translation/VocabularyStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include <chrono>

namespace {

constexpr int coverMemoryLimit = 300;
constexpr int translationMemoryLimit = 5000;
constexpr int catalogPageSize = 60;
constexpr std::chrono::milliseconds positionPushDelay { 10000 };

} // namespace

ConnectionStore::TransportFactory LirabelApplication::defaultTransportFactory()
{
    return [] { return std::make_shared<CalibreKit::URLSessionTransport>(30.0); };
}

LirabelApplication::LirabelApplication(std::unique_ptr<QSettings> defaults,
    ConnectionStore::TransportFactory makeTransport, ReadingCalendar::Clock clock, ThisComputer computer,
    QObject *parent)
    : QObject(parent)
    , m_startedAt(QDateTime::currentDateTimeUtc())
    , m_notices(new StoreNotices(this))
    , m_computer(std::move(computer))
    , m_settings(new AppSettings(SettingsFileCheck::checked(std::move(defaults)), this))
{
    if (m_computer.deviceName.isEmpty()) {
        // Named once, kept in the settings. With an account already, it
        // sent places under its host name before: those stay its own.
        const ThisComputer kept = ThisComputer::keptIn(m_settings->defaults(), ThisComputer::hostName(),
            m_settings->username().isEmpty() ? std::nullopt : std::optional(ThisComputer::hostName()));
        m_computer.deviceName = kept.deviceName;
        m_computer.formerName = kept.formerName;
    }
    if (!m_computer.timeLine) {
        m_computer.timeLine = std::make_shared<ServerTimeLine>(
            QDir(StoragePaths::applicationSupportFolder(QStringLiteral("Positions")))
                .filePath(QStringLiteral("server-clocks.json")),
            m_computer.clocks);
    }
    // Every reply of a server tells its time: readings are dated on it.
    makeTransport = [inner = std::move(makeTransport), timeLine = m_computer.timeLine] {
        return std::make_shared<ServerTimeTransport>(inner(), timeLine);
    };
    // Qt's dialogs speak the interface's language, not the system's.
    QtTranslations::install(L10n::locale());
    // Every window behaves alike, a dialog shown before the main window or without one too.
    SharedWindowBehaviour::install();
    StartupWarmup::start();
    clearLeftoverTemporaries();
    m_localLibrary = new LocalLibraryStore(QString(), this);
    m_downloads = new DownloadedBookStore(BookFileStore(), QString(), this);
    m_connection = new ConnectionStore(m_settings, std::move(makeTransport), this);
    m_library = new UnifiedLibrary(m_localLibrary, m_downloads, nullptr, this);
    m_covers = std::make_shared<CoverProvider>(
        std::nullopt, std::nullopt, m_localLibrary->coversDirectory(), coverMemoryLimit);

    const QString translationLanguage = m_settings->translationLanguage();
    m_translationCache = std::make_shared<TranslationCache>(QString(), translationMemoryLimit);
    m_onDeviceTranslator = makeApplicationTranslator();
    m_translator
        = new SentenceTranslator(m_translationCache, translationLanguage, m_onDeviceTranslator, this);
    // Without it a passage sent to the translator is never translated.
    m_translationRunner = new SentenceTranslationRunner(m_translator, this);
    auto *positions = makeDeviceOnlyPositions();
    // Saved while the server cannot be reached, they are sent once it is back.
    m_unsentPositions = UnsentPositions::inFolder(positions->root());
    // A list that did not read is made again from what the files say.
    if (m_unsentPositions->needsRebuild())
        m_unsentPositions->rebuildFrom(positions->root(), positions->source());
    positions->setUnsent(m_unsentPositions);
    m_vocabulary = new VocabularyStore(QString(), this);
    m_digests = new DigestStore(QString(), this);
    m_usage = new LanguageModel::UsageMeter(m_settings->defaults(), {}, this);
    m_readerPreferences = new ReaderPreferencesStore(m_settings->defaults(), this);

    // Driving mode keeps its own stores over the same folders, so it never
    // synchronises positions with a server, whatever the connection.
    m_drivingPositions = makePositions(std::nullopt, ServerCapabilities {}, std::nullopt, this);
    m_drivingDigests = new DigestStore(QString(), this);
    m_driving = new DrivingMode(
        m_drivingPositions, m_drivingDigests, m_settings, nullptr, m_translationCache, this);
    adoptOlderPlaces(positions);

    m_annotations = new AnnotationStore(QString(), this);
    m_sleep = new LogindSleepSignal(this);
    // One statistics store for the process: another instance would write
    // over its seconds and goal.
    m_stats = new ReadingStatsStore(QString(), QTimeZone::systemTimeZone(), std::move(clock), this);
    m_markup = new PDFMarkupStore(QString(), this);
    m_signatures = new SignatureStore(QString(), this);

    m_notifier = new DBusNotifier(QStringLiteral("Lirabel"), QDBusConnection::sessionBus(), this);
    m_scheduler = new NotificationScheduler(
        m_notifier, [] { return QDateTime::currentDateTime(); }, QTimeZone::systemTimeZone(), this);
    m_goalReminder = new GoalReminder(m_scheduler, m_notifier, this);
    m_goalReminder->follow(m_stats);

    m_services = ReadingServices { positions, m_translator, m_vocabulary, m_digests, m_usage, m_settings,
        m_readerPreferences, m_driving, m_annotations, m_stats, m_markup, m_signatures };
    // Quitting, a signal or a logout that quits through the application: every place is written.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &LirabelApplication::flushPositions);
    // A logout may end the process without a quit: it asks for them first.
    connect(PendingWrites::instance(), &PendingWrites::flushRequested, this, &LirabelApplication::flushPositions);
}

void LirabelApplication::clearLeftoverTemporaries() const
{
    // Every folder this process writes whole files into, and the settings.
    const QStringList folders { StoragePaths::applicationSupportRoot(),
        StoragePaths::cachesFolder(QString()) };
    QThreadPool::globalInstance()->start(
        [folders, settings = m_settings->defaults().fileName(), before = m_startedAt] {
            LeftoverTemporaries::clear(folders, before);
            LeftoverTemporaries::clearOf(settings, before);
        });
}

void LirabelApplication::flushPositions()
{
    if (m_services.locations) {
        m_services.locations->flushNow();
        m_services.locations->writeUnwritten();
    }
    FileWriteQueue::shared().drain();
}

LirabelApplication::~LirabelApplication()
{
    // What any store keeps back is written before the first of them goes
    // (the places among it, through flushPositions()).
    PendingWrites::flushAll();
    // Later stores lean on earlier ones (driving mode on its stores, the
    // library on the on-device stores): release them newest first.
    const QObjectList owned = children();
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        if (*it != m_settings && *it != m_notices)
            delete *it;
    }
    m_covers.reset();
    // Kept in memory for the run only, as a process ending would.
    FileWriteQueue::shared().drain();
    UnwrittenPlaces::shared().clear();
}

void LirabelApplication::applyConnection()
{
    const std::optional<CalibreKit::CalibreClient> client = m_connection->client();
    const ServerCapabilities capabilities = m_connection->capabilities();
    LibraryStore *previous = m_library->calibre();

    if (client && capabilities.catalog) {
        const std::optional<QString> libraryID = m_settings->libraryID();
        m_library->setCalibre(new LibraryStore(*client, libraryID, catalogPageSize, this));
        // Nothing on this computer yet: the server's catalogue is what there is to show.
        if (m_library->isDeviceEmpty())
            m_library->setSource(UnifiedLibrary::Source::calibre);
        m_covers = std::make_shared<CoverProvider>(
            client, libraryID, m_localLibrary->coversDirectory(), coverMemoryLimit);
        replacePositions(makePositions(client, capabilities, libraryID, this));
        m_positionsHaveServer = true;
    } else {
        m_library->setCalibre(nullptr);
        m_covers = std::make_shared<CoverProvider>(
            std::nullopt, std::nullopt, m_localLibrary->coversDirectory(), coverMemoryLimit);
        // Positions never go to a server the user has left.
        if (m_positionsHaveServer) {
            replacePositions(makeDeviceOnlyPositions());
            m_positionsHaveServer = false;
        }
    }
    if (previous)
        previous->deleteLater();
    emit connectionApplied();
}

ReadingLocationStore *LirabelApplication::makeDeviceOnlyPositions()
{
    auto *positions = makePositions(std::nullopt, ServerCapabilities {}, std::nullopt, this);
    // The server of the settings, with an account, is only out of reach:
    // what is read meanwhile is its books' and is owed to it.
    const auto address = AppSettings::normalizedServerURL(m_settings->serverURLText());
    const std::optional<QString> libraryID = m_settings->libraryID();
    if (address && libraryID && !m_settings->username().isEmpty())
        positions->standInFor(LibrarySource { CalibreKit::originOf(*address), *libraryID });
    return positions;
}

ReadingLocationStore *LirabelApplication::positionsFor(
    const std::optional<LibrarySource> &source, QObject *owner)
{
    ReadingLocationStore *shared = m_services.locations;
    if (!source || !source->isKnown() || shared->source() == source)
        return shared;
    // A book downloaded from another server than the one connected: its
    // places are its own library's, never the connected server's book of
    // the same number.
    auto *positions = makePositions(std::nullopt, ServerCapabilities {}, std::nullopt, owner);
    positions->standInFor(*source);
    positions->setUnsent(m_unsentPositions);
    return positions;
}

ReadingLocationStore *LirabelApplication::makePositions(
    const std::optional<CalibreKit::CalibreClient> &client, const ServerCapabilities &capabilities,
    const std::optional<QString> &libraryID, QObject *owner)
{
    auto *positions = client
        ? new ReadingLocationStore(*client, capabilities, libraryID, QString(), positionPushDelay, owner)
        : new ReadingLocationStore(capabilities, libraryID, QString(), positionPushDelay, owner);
    positions->setComputer(m_computer);
    // A place lost with its file is told with its book's title.
    positions->setBookNames([this](qint64 bookID, const std::optional<LibrarySource> &source) {
        if (bookID < 0) {
            const auto book = m_localLibrary->book(bookID);
            return book ? book->title : QString();
        }
        const auto book = m_downloads->book(bookID, source.value_or(LibrarySource {}));
        return book ? book->title : QString();
    });
    return positions;
}

void LirabelApplication::adoptOlderPlaces(ReadingLocationStore *positions)
{
    m_driving->setLibrary(positions->source());
    if (!positions->source())
        return;
    // What was kept before places were kept per library is the configured library's.
    positions->adoptOlderFiles();
    m_unsentPositions->adoptOrphans(*positions->source());
}

void LirabelApplication::replacePositions(ReadingLocationStore *positions)
{
    // The store that stood in for this library while its server was away
    // still serves the readers opened meanwhile: what they save now is sent.
    ReadingLocationStore *previous = m_services.locations;
    if (previous && !previous->canSync() && positions->canSync() && previous->source()
        && previous->source() == positions->source())
        previous->handSavesTo(positions);
    adoptOlderPlaces(positions);
    // The statistics, markup and signature stores stay: they are bound to no
    // server, and a second instance would write over the first one's files.
    m_services.locations = positions;
    positions->setUnsent(m_unsentPositions);
    // What a lost connection or a failed push at the last quit left unsent.
    positions->sendUnsent();
}

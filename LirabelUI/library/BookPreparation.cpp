#include "LirabelUI/library/BookPreparation.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/concurrency/Cancellation.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/library/ConnectionErrorText.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/ServerCall.h"

#include <QCoreApplication>
#include <QFileInfo>

using CalibreKit::CalibreClient;

namespace {

// A format named by the server becomes part of a file name only when it is a plain word.
class UnsafeFormatError : public std::exception
{
public:
    explicit UnsafeFormatError(QString format) : m_format(std::move(format)) {}
    const char *what() const noexcept override { return "unsafe format name"; }
    QString message() const
    {
        return L10n::string(QStringLiteral("Le serveur a annoncé un format de fichier invalide : « %1$@ »."),
                            m_format);
    }

private:
    QString m_format;
};

} // namespace

BookPreparation::BookPreparation(LibraryBook book, std::optional<CalibreClient> client,
                                 std::optional<QString> libraryID, BookFileStore files,
                                 ServerCapabilities capabilities, std::optional<QString> existingFile,
                                 DownloadedBookStore *downloads, QObject *parent)
    : QObject(parent),
      m_book(std::move(book)),
      m_client(std::move(client)),
      m_libraryID(std::move(libraryID)),
      m_files(std::move(files)),
      m_capabilities(capabilities),
      m_downloads(downloads)
{
    // A book is named by its source and identifier together. A downloaded
    // book of another server or library than the client's cannot be fetched
    // through it: for this book, the client is as good as absent.
    const std::optional<LibrarySource> clientSource
        = m_client ? std::optional(LibrarySource::of(*m_client, m_libraryID)) : std::nullopt;
    m_source = m_book.source ? m_book.source : clientSource;
    if (m_client && m_source != clientSource)
        m_client.reset();

    if (existingFile) {
        QString format = QFileInfo(*existingFile).suffix().toUpper();
        if (format.isEmpty() && !m_book.formats.isEmpty())
            format = m_book.formats.first();
        if (!format.isEmpty()) {
            m_phase = Phase::ready(*existingFile, format);
            return;
        }
    }
    if (const auto found = existingReadableFile())
        m_phase = Phase::ready(found->first, found->second);
}

BookPreparation::~BookPreparation()
{
    // Closing the sheet lets the work in flight finish: its file is still
    // written and recorded. Quitting the application stops it, so the exit
    // never waits for a conversion (the server is asked to abort the job).
    if (m_work) {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp,
            [stop = m_work->stop]() mutable { stop.request_stop(); });
    }
}

QString BookPreparation::actionTitle() const
{
    if (m_phase.kind == Phase::Kind::ready)
        return L10n::string(QStringLiteral("Lire"));
    if (m_book.formats.isEmpty())
        return L10n::string(QStringLiteral("Aucun fichier"));
    // "… et lire" only where the reader then shows the pages; a conversion
    // gives an EPUB, which it does not.
    if (m_book.isAudiobook())
        return L10n::string(QStringLiteral("Télécharger et lire"));
    const QStringList fetched = m_book.formatsToFetch();
    if (fetched.isEmpty())
        return L10n::string(QStringLiteral("Convertir en EPUB"));
    return LibraryBook::readerShowsFormat(fetched.first())
        ? L10n::string(QStringLiteral("Télécharger et lire"))
        : L10n::string(QStringLiteral("Télécharger (%1$@)"), fetched.first().toUpper());
}

bool BookPreparation::canStart() const
{
    if (m_phase.isBusy())
        return false;
    if (m_phase.kind == Phase::Kind::ready)
        return true;
    return !m_book.formats.isEmpty() && m_client.has_value()
        && (!m_book.needsConversion() || m_capabilities.serverSideConversion);
}

std::optional<QString> BookPreparation::unavailableReason() const
{
    if (canStart() || m_phase.isBusy())
        return std::nullopt;
    if (m_book.formats.isEmpty())
        return L10n::string(QStringLiteral("Ce livre n'a aucun fichier dans la bibliothèque."));
    if (!m_client)
        return L10n::string(QStringLiteral("Ce livre vient d'un serveur Calibre qui n'est pas connecté."));
    if (m_book.needsConversion() && !m_capabilities.serverSideConversion)
        return L10n::string(QStringLiteral("Seul %1$@ est disponible, et ce serveur n'expose pas la conversion. "
                                           "Convertis-le en EPUB dans Calibre, ou branche-toi sur un calibre-server."),
                            m_book.formats.join(QStringLiteral(", ")));
    return std::nullopt;
}

void BookPreparation::start()
{
    if (!canStart() || m_phase.kind == Phase::Kind::ready)
        return;
    if (m_work)
        m_work->stop.request_stop();
    Work work;
    work.generation = ++m_nextGeneration;
    const quint64 generation = work.generation;
    m_work = std::move(work);
    emit workChanged();
    run(generation);
}

void BookPreparation::cancel()
{
    if (m_work) {
        m_work->stop.request_stop();
        m_work.reset();
        emit workChanged();
    }
    if (m_phase.isBusy())
        setPhase(Phase::notStarted());
}

void BookPreparation::run(quint64 generation)
{
    if (!m_client) {
        setPhase(Phase::failed(L10n::string(QStringLiteral("Aucun serveur Calibre connecté."))));
        endWork();
        return;
    }
    const QStringList readable = m_book.formatsToFetch();
    if (readable.isEmpty() && m_book.isAudiobook()) {
        // The server does not serve audiobook folders, and converting one makes no sense.
        setPhase(Phase::failed(
            L10n::string(QStringLiteral("Ce livre audio ne peut pas être téléchargé depuis le serveur."))));
        endWork();
        return;
    }

    const std::optional<QString> readableFormat
        = readable.isEmpty() ? std::nullopt : std::optional<QString>(readable.first());
    if (!readableFormat) {
        setPhase(Phase::converting(0, L10n::string(QStringLiteral("Demande au serveur…"))));
    } else if (const auto existing = sourceFiles().existingURL(m_book.id, *readableFormat)) {
        receiveFile(generation, *existing, *readableFormat);
        return;
    } else {
        setPhase(Phase::downloading());
    }

    QPointer<BookPreparation> self(this);
    // Called on the worker: the preparation is looked at only on the GUI
    // thread, where it can be destroyed, through the application object.
    const auto onGuiThread = [self, generation](std::function<void(BookPreparation &)> step) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, step = std::move(step)] {
                if (self && self->isCurrent(generation))
                    step(*self);
            },
            Qt::QueuedConnection);
    };
    const CalibreClient::ProgressCallback progress = [onGuiThread](double percent, const QString &message) {
        onGuiThread([percent, message](BookPreparation &preparation) {
            if (preparation.m_phase.isBusy())
                preparation.setPhase(Phase::converting(percent, message));
        });
    };
    const auto downloading = [onGuiThread] {
        onGuiThread([](BookPreparation &preparation) { preparation.setPhase(Phase::downloading()); });
    };

    // The whole road runs on the worker, so closing the sheet neither stops a
    // conversion nor a download: the download store receives the outcome
    // when this preparation is gone. Only cancel() stops it.
    QObject *context = m_downloads ? static_cast<QObject *>(m_downloads.data()) : this;
    runServerCall(
        context, m_work->stop.get_token(),
        [client = *m_client, files = sourceFiles(), id = m_book.id, libraryID = m_libraryID, readableFormat,
            progress, downloading](std::stop_token stop) {
            const QString format = readableFormat
                ? *readableFormat
                : client.convert(id, std::nullopt, QStringLiteral("epub"), {}, libraryID, progress, stop);
            if (!StoragePaths::isSafeFormatName(format))
                throw UnsafeFormatError(format);
            throwIfCancelled(stop);
            if (const auto existing = files.existingURL(id, format))
                return Fetched { *existing, format };
            if (!readableFormat)
                downloading();
            // The body streams to a temporary file; a download that fails or
            // ends after a cancellation leaves nothing behind.
            const QString path = files.write(id, format, [&](QIODevice &file) {
                client.download(id, format, file, libraryID, stop);
                throwIfCancelled(stop);
            });
            return Fetched { path, format };
        },
        [self, downloads = m_downloads, book = m_book, source = *m_source, generation](
            ServerCallResult<Fetched> result) {
            if (!self) {
                if (result.ok() && downloads)
                    downloads->record(book, result.value().format, source);
                return;
            }
            if (!self->isCurrent(generation))
                return;
            if (!result.ok())
                self->fail(generation, result.error());
            else
                self->receiveFile(generation, result.value().path, result.value().format);
        });
}

void BookPreparation::receiveFile(quint64 generation, const QString &path, const QString &format)
{
    if (!isCurrent(generation))
        return;
    if (m_downloads)
        m_downloads->record(m_book, format, *m_source);
    setPhase(Phase::ready(path, format));
    endWork();
}

void BookPreparation::fail(quint64 generation, const std::exception_ptr &error)
{
    if (!isCurrent(generation))
        return;
    if (isCancellation(error)) {
        setPhase(Phase::notStarted());
    } else {
        QString text;
        try {
            std::rethrow_exception(error);
        } catch (const UnsafeFormatError &unsafe) {
            text = unsafe.message();
        } catch (...) {
            text = connectionErrorText(error);
        }
        setPhase(Phase::failed(text));
    }
    endWork();
}

void BookPreparation::endWork()
{
    if (!m_work)
        return;
    m_work.reset();
    emit workChanged();
}

std::optional<std::pair<QString, QString>> BookPreparation::existingReadableFile() const
{
    // A book of no known library has no file to look for.
    if (!m_source)
        return std::nullopt;
    if (const auto found = sourceFiles().firstExisting(m_book.id, m_book.formatsToFetch()))
        return std::make_pair(found->path, found->format);
    return std::nullopt;
}

BookFileStore BookPreparation::sourceFiles() const
{
    return m_source ? m_files.forSource(*m_source) : m_files;
}

void BookPreparation::setPhase(const Phase &phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

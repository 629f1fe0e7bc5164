#pragma once

#include "CalibreKit/CalibreClient.h"
#include "LirabelUI/core/BookFileStore.h"
#include "LirabelUI/core/ServerCapabilities.h"
#include "LirabelUI/library/DownloadedBookStore.h"
#include "LirabelUI/library/LibraryBook.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>
#include <stop_token>



// Gets one library book ready to open: a file already on the device, the
// first readable format downloaded from the server, or a conversion to EPUB
// on the server followed by the download of what it produced. Its phase
// drives the book sheet. A cancelled or superseded run changes nothing when
// it ends.
class BookPreparation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool hasWork READ hasWork NOTIFY workChanged)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY phaseChanged)
    Q_PROPERTY(bool canStart READ canStart NOTIFY phaseChanged)

public:
    // Where the preparation stands.
    struct Phase {
        enum class Kind { notStarted, downloading, converting, ready, failed };
        Kind kind = Kind::notStarted;
        double percent = 0;  // converting
        QString message;     // converting: the server's message; failed: the error text
        QString url;         // ready: the file's path
        QString format;      // ready: the file's format

        static Phase notStarted() { return {}; }
        static Phase downloading() { return {Kind::downloading, 0, {}, {}, {}}; }
        static Phase converting(double percent, const QString &message)
        {
            return {Kind::converting, percent, message, {}, {}};
        }
        static Phase ready(const QString &url, const QString &format)
        {
            return {Kind::ready, 0, {}, url, format};
        }
        static Phase failed(const QString &text) { return {Kind::failed, 0, text, {}, {}}; }

        // True while downloading or converting.
        bool isBusy() const { return kind == Kind::downloading || kind == Kind::converting; }
        bool operator==(const Phase &) const = default;
    };

    // A preparation for book; ready at once when existingFile is given or a
    // file of a readable format lies in the files of the book's source (its
    // recorded one, else the client's server and library). A client of
    // another source than the book's is not used. downloads may be null.
    BookPreparation(LibraryBook book, std::optional<CalibreKit::CalibreClient> client,
                    std::optional<QString> libraryID, BookFileStore files,
                    ServerCapabilities capabilities, std::optional<QString> existingFile,
                    DownloadedBookStore *downloads, QObject *parent = nullptr);
    // The work in flight (conversion, download) still ends written and
    // recorded, unless the application quits first.
    ~BookPreparation() override;

    const Phase &phase() const { return m_phase; }
    const LibraryBook &book() const { return m_book; }
    const std::optional<CalibreKit::CalibreClient> &client() const { return m_client; }
    // Where the book comes from, when known: its files live in that source's folder.
    const std::optional<LibrarySource> &source() const { return m_source; }
    std::optional<QString> libraryID() const { return m_libraryID; }
    const BookFileStore &files() const { return m_files; }
    ServerCapabilities capabilities() const { return m_capabilities; }
    DownloadedBookStore *downloads() const { return m_downloads; }
    // True while a started run has not ended or been cancelled.
    bool hasWork() const { return m_work.has_value(); }

    // The label of the sheet's button.
    QString actionTitle() const;
    // Whether the sheet's button is enabled.
    bool canStart() const;
    // Why the button is disabled, when a reason applies.
    std::optional<QString> unavailableReason() const;

    // Starts the work unless it cannot start or the book is ready.
    void start();
    // Stops the work; a busy phase returns to notStarted at once.
    void cancel();

signals:
    void phaseChanged();
    void workChanged();

private:
    struct Work {
        quint64 generation = 0;
        std::stop_source stop;
    };

    // The file the worker found or downloaded, and its format.
    struct Fetched {
        QString path;
        QString format;
    };

    void run(quint64 generation);
    void receiveFile(quint64 generation, const QString &path, const QString &format);
    void fail(quint64 generation, const std::exception_ptr &error);
    void endWork();
    bool isCurrent(quint64 generation) const { return m_work && m_work->generation == generation; }
    std::optional<std::pair<QString, QString>> existingReadableFile() const;
    // The book files of the book's source.
    BookFileStore sourceFiles() const;
    void setPhase(const Phase &phase);

    Phase m_phase;
    LibraryBook m_book;
    std::optional<CalibreKit::CalibreClient> m_client;
    std::optional<QString> m_libraryID;
    std::optional<LibrarySource> m_source;
    BookFileStore m_files;
    ServerCapabilities m_capabilities;
    QPointer<DownloadedBookStore> m_downloads;
    std::optional<Work> m_work;
    quint64 m_nextGeneration = 0;
};

Q_DECLARE_METATYPE(BookPreparation::Phase)

/*
 * Builds the screen for a book, an audiobook view or a reader depending on the file's format, and
 * gives it the services it needs. One car mode, owned here, is lent to the audiobook screens as a
 * plain pointer.
 */
#include "Lirabel/BookPresenter.h"

#include "Lirabel/LirabelApplication.h"
#include "LirabelUI/driving/widgets/DrivingAudiobookCarMode.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

BookPresenter::BookPresenter(LirabelApplication *app)
    : m_app(app)
    , m_carMode(std::make_unique<DrivingAudiobookCarMode>(app->services().driving, app->onDeviceTranslator()))
{
}

BookPresenter::~BookPresenter() = default;

// The dialog is returned without being shown; with a null parent, the caller must delete it.
QDialog *BookPresenter::present(const ReadableFile &file, const LibraryBook &book, QWidget *parent) const
{
    ReadingServices services = m_app->services();
    // Owned by the screen once it is made.
    auto owner = std::make_unique<QObject>();
    // The positions need an owner before the screen exists. Until then the unique_ptr holds it,
    // and deletes it if a constructor throws.
    services.locations = m_app->positionsFor(book.source, owner.get());
    QDialog *screen = nullptr;
    if (file.format == QLatin1String(AudiobookPlayback::format)) {
        AudiobookPlayback::Services audio;
        audio.locations = services.locations;
        audio.settings = services.settings;
        audio.cover = AudiobookPlayback::coversFrom(m_app->covers());
        audio.carMode = m_carMode.get();
        audio.routeIntents = audiobookIntentRouting(m_app);
        screen = new AudiobookView(file.bookID, file.path(), book, std::move(audio), parent);
    } else {
        ReaderServices reader { services, m_app->translationCache(), m_app->onDeviceTranslator(),
            m_app->sleepSignal() };
        screen = new ReaderView(file, book, std::move(reader), parent);
    }
    // From here the owner is destroyed with the screen.
    owner.release()->setParent(screen);
    return screen;
}

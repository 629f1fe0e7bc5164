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

QDialog *BookPresenter::present(const ReadableFile &file, const LibraryBook &book, QWidget *parent) const
{
    const ReadingServices services = m_app->services();
    if (file.format == QLatin1String(AudiobookPlayback::format)) {
        AudiobookPlayback::Services audio;
        audio.locations = services.locations;
        audio.settings = services.settings;
        audio.cover = AudiobookPlayback::coversFrom(m_app->covers());
        audio.carMode = m_carMode.get();
        audio.routeIntents = audiobookIntentRouting(m_app);
        return new AudiobookView(file.bookID, file.path(), book, std::move(audio), parent);
    }
    ReaderServices reader { services, m_app->translationCache(), m_app->onDeviceTranslator(),
        m_app->sleepSignal() };
    return new ReaderView(file, book, std::move(reader), parent);
}

#include "Lirabel/BookPresenter.h"

#include "Lirabel/LirabelApplication.h"
#include "LirabelUI/driving/DrivingMode.h"
#include "LirabelUI/driving/widgets/DrivingAudiobookCarMode.h"
#include "LirabelUI/driving/widgets/DrivingModeView.h"
#include "LirabelUI/library/widgets/AudiobookView.h"
#include "LirabelUI/reader/widgets/PDFNarrationSource.h"
#include "LirabelUI/reader/widgets/ReaderView.h"

#include <QPointer>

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
    ReaderServices reader;
    reader.locations = services.locations;
    reader.settings = services.settings;
    reader.readerPreferences = services.readerPreferences;
    reader.translator = services.translator;
    reader.translationCache = m_app->translationCache();
    reader.onDeviceTranslator = m_app->onDeviceTranslator();
    reader.vocabulary = services.vocabulary;
    reader.stats = services.stats;
    reader.markup = services.markup;
    reader.signatures = services.signatures;
    reader.digests = services.digests;
    reader.usage = services.usage;
    // The car screen opens over the reader, which exists only once built.
    auto readerWindow = std::make_shared<QPointer<QWidget>>();
    reader.startDriving = [driving = services.driving, translator = m_app->onDeviceTranslator(), book,
                              readerWindow](std::optional<PDFReaderView::NarrationSource> bookSegments,
                              std::optional<QString> language) {
        if (!driving)
            return;
        DrivingItem::SegmentProvider segments;
        if (bookSegments)
            segments = [source = *bookSegments] { return source(true, PDFNarrationSource::listeningLimit); };
        driving->prepare(book, std::move(segments), language, false);
        auto *view = new DrivingModeView(driving, translator, {}, readerWindow->data());
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->open();
        driving->start();
    };
    auto *view = new ReaderView(file, std::move(reader), parent);
    *readerWindow = view;
    return view;
}

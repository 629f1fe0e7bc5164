#pragma once

#include "LirabelUI/library/widgets/BookDetailView.h"

#include <memory>

class DrivingAudiobookCarMode;
class LirabelApplication;

// Builds the screen a ready book opens in: the audiobook player for an
// "AUDIOBOOK" folder, the reader for every other format, each over the
// application's current services.
class BookPresenter
{
public:
    explicit BookPresenter(LirabelApplication *app);
    ~BookPresenter();
    BookPresenter(const BookPresenter &) = delete;
    BookPresenter &operator=(const BookPresenter &) = delete;

    QDialog *present(const ReadableFile &file, const LibraryBook &book, QWidget *parent) const;

private:
    LirabelApplication *m_app;
    // The audiobook car mode plays through the one shared driving mode.
    std::unique_ptr<DrivingAudiobookCarMode> m_carMode;
};

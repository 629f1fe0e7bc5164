#include "LirabelUI/library/widgets/AudiobookSummaryLabel.h"

#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelUI/library/widgets/BookSheetText.h"

#include <QtConcurrent/QtConcurrentRun>

AudiobookSummaryLabel::AudiobookSummaryLabel(const QString &folder, QWidget *parent, Loader load)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setObjectName(QStringLiteral("audiobookSummary"));
    hide();
    // Probing the audio files of a folder without sidecar can take a while:
    // never on the GUI thread. A sheet closed before then skips the read.
    auto future = QtConcurrent::run([folder, load = std::move(load), stop = m_stop.get_token()] {
        return stop.stop_requested() ? std::optional<Audiobook>() : load(folder);
    });
    whenResultReady(future, this, [this](const std::optional<Audiobook> &audiobook) {
        if (!audiobook)
            return;
        setText(BookSheetText::audiobookSummary(*audiobook));
        setAccessibleName(text());
        show();
        emit summaryShown();
    });
}

AudiobookSummaryLabel::~AudiobookSummaryLabel()
{
    m_stop.request_stop();
}

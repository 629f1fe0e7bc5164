#pragma once

#include "LirabelUI/library/Audiobook.h"

#include <QLabel>

#include <functional>
#include <optional>
#include <stop_token>

// The book sheet's line under "Écouter": chapters and total duration of an
// audiobook folder. Reading the folder (sidecar, or the audio files when it
// has none) happens on a worker; the line stays hidden until it is known and
// a label that goes first receives nothing.
class AudiobookSummaryLabel : public QLabel
{
    Q_OBJECT

public:
    // Reads an audiobook folder; called on a worker thread.
    using Loader = std::function<std::optional<Audiobook>(const QString &folder)>;

    explicit AudiobookSummaryLabel(
        const QString &folder, QWidget *parent = nullptr, Loader load = &Audiobook::load);
    ~AudiobookSummaryLabel() override;

signals:
    // The summary is shown (never emitted for a folder that is not an audiobook).
    void summaryShown();

private:
    std::stop_source m_stop;
};

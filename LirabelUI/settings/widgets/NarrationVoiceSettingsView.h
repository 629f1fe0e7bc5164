#pragma once

#include "LirabelUI/core/NarrationVoice.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AppSettings;
class Narrator;
class QComboBox;
class QPushButton;
class QVBoxLayout;

// "Voix de narration": one speech voice per language, with a sample to hear
// it. Choices are stored in the settings at once; the screen keeps only the
// installed voices and the narrator of the last sample.
class NarrationVoiceSettingsView : public QWidget
{
    Q_OBJECT

public:
    using VoiceSource = std::function<QList<NarrationVoice>()>;
    // Makes the narrator of one sample sentence in a language.
    using SampleNarratorFactory
        = std::function<std::unique_ptr<Narrator>(const QString &text, const QString &language)>;

    // Without a source the espeak-ng voices are listed; without a factory
    // samples are spoken by the speech narrator.
    explicit NarrationVoiceSettingsView(AppSettings *settings, VoiceSource voices = {},
        SampleNarratorFactory makeNarrator = {}, QWidget *parent = nullptr);
    ~NarrationVoiceSettingsView() override;

    // Reads the installed voices again and redraws.
    void reloadVoices();
    // Speaks the language's sample sentence, stopping the previous one.
    void playSample(const QString &language);
    // Stores a voice for the language (empty: the system's), silencing the sample.
    void setVoice(const QString &language, const QString &identifier);

    Narrator *preview() const { return m_preview.get(); }
    QComboBox *picker(const QString &language) const;
    QPushButton *sampleButton(const QString &language) const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    QComboBox *makePicker(const QString &language, QWidget *parent);
    void stopPreview();

    AppSettings *m_settings;
    bool m_listsSystemVoices;
    VoiceSource m_voiceSource;
    SampleNarratorFactory m_makeNarrator;
    QList<NarrationVoice> m_voices;
    std::unique_ptr<Narrator> m_preview;
    QWidget *m_content;
    QVBoxLayout *m_sections;
    bool m_othersOpen = false;
};

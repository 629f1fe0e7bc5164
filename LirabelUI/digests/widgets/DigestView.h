#pragma once

#include "LirabelUI/digests/DigestGenerationJob.h"
#include "LirabelUI/digests/widgets/DigestModelClient.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace LanguageModel {
class UsageMeter;
}
class AppSettings;
class DigestNotesCache;
class DigestPlaybackView;
class DigestStore;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;
class ReadingLocationStore;

// The screen on which the user orders a spoken digest of the open book and
// reaches the digests already written for it. A generation runs as a job
// owned by the store, so closing the screen does not stop it.
class DigestView : public QDialog
{
    Q_OBJECT

public:
    // Makes the language-model client; none when none is configured. Runs on
    // a worker, since making it reads the keychain.
    using ClientFactory = DigestModelClient::Factory;

    // makeClient defaults to the settings' client, made when the screen opens
    // and again whenever the language-model settings change.
    DigestView(qint64 bookID, const QString &title, const std::optional<QString> &author,
        AppSettings *settings, DigestStore *store, LanguageModel::UsageMeter *meter,
        ReadingLocationStore *locations, DigestGenerationJob::TextProvider text,
        ClientFactory makeClient = {}, QWidget *parent = nullptr);

    // The plan the pickers show.
    DigestPlan plan() const { return m_plan; }
    void setPlan(const DigestPlan &plan);

    // Starts a generation of the current plan (the "Générer" button).
    void generate();
    // Opens the player on script.
    void listen(const DigestScript &script);

    std::optional<DigestGenerator::Progress> progress() const { return m_progress; }
    std::optional<QString> failure() const { return m_failure; }
    int keptNotes() const { return m_keptNotes; }
    DigestPlaybackView *playbackView() const { return m_playback; }

    // The second line of a stored digest: angle · minutes · model · language.
    static QString scriptDetails(const DigestScript &script);
    // The progress line's text.
    static QString progressText(const DigestGenerator::Progress &progress);

    // True once the client for the current settings has been made (or found missing).
    bool modelChecked() const { return m_modelClient->isChecked(); }

signals:
    // A generation of this screen ended, either way.
    void generationEnded();
    // The model section and the generate button now follow the settings.
    void modelCheckedChanged();

private:
    void buildLayout();
    void refreshModel();
    void refreshActions();
    void refreshList();
    void pickersChanged();
    void setProgress(const std::optional<DigestGenerator::Progress> &progress);
    void showFailure(const QString &message, int keptNotes);
    QList<DigestScript> bookScripts() const;

    qint64 m_bookID;
    QString m_title;
    std::optional<QString> m_author;
    QPointer<AppSettings> m_settings;
    QPointer<DigestStore> m_store;
    QPointer<LanguageModel::UsageMeter> m_meter;
    QPointer<ReadingLocationStore> m_locations;
    DigestGenerationJob::TextProvider m_text;
    std::shared_ptr<DigestNotesCache> m_notesCache;
    DigestModelClient *m_modelClient;

    DigestPlan m_plan;
    std::optional<DigestGenerator::Progress> m_progress;
    std::optional<QString> m_failure;
    int m_keptNotes = 0;
    QPointer<DigestPlaybackView> m_playback;

    QWidget *m_modelBox = nullptr;
    QLabel *m_modelName = nullptr;
    QLabel *m_modelID = nullptr;
    QLabel *m_modelNote = nullptr;
    QLabel *m_noModel = nullptr;
    QComboBox *m_scopePicker = nullptr;
    QComboBox *m_formatPicker = nullptr;
    QComboBox *m_anglePicker = nullptr;
    QComboBox *m_languagePicker = nullptr;
    QPushButton *m_generateButton = nullptr;
    QLabel *m_minutesLabel = nullptr;
    QPushButton *m_listenExisting = nullptr;
    QWidget *m_progressRow = nullptr;
    QLabel *m_progressLabel = nullptr;
    QLabel *m_failureLabel = nullptr;
    QLabel *m_keptNotesLabel = nullptr;
    QWidget *m_storedBox = nullptr;
    QVBoxLayout *m_storedRows = nullptr;
};

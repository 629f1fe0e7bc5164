#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class AppSettings;
class ConnectionStore;
class QVBoxLayout;
class UnifiedLibrary;

// The welcome's last step: what is ready, computed each time it is shown.
class WelcomeReadyPage : public QWidget
{
    Q_OBJECT

public:
    WelcomeReadyPage(AppSettings *settings, ConnectionStore *connection, UnifiedLibrary *library,
        QWidget *parent = nullptr);

    // Rebuilds the four summary rows from the current state; the spoken
    // digests' row comes once the keychain has been read, on a worker.
    void refresh();
    // Whether the four rows are there (the page's description then says them all).
    bool isComplete() const { return m_complete; }

signals:
    // The last row came: the summary is whole.
    void completed();

private:
    // A summary row, which the page's description says too.
    void addRow(bool ok, const QString &title, const QString &detail);
    void addDigestsRow(bool hasModel);
    // What the model row says of a model that has not answered yet.
    QString configuredModelText() const;

    AppSettings *m_settings;
    ConnectionStore *m_connection;
    UnifiedLibrary *m_library;
    QVBoxLayout *m_rows;
    quint64 m_generation = 0;
    QString m_headline;
    QStringList m_summary;
    bool m_complete = false;
};

#include "LirabelUI/core/TypedSettingsWriter.h"

#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// The values written through a settings object of the worker's own: it
// shares the file's contents with every settings object of the process on
// that path, so the GUI's reads see the values at once and its next write
// does not write them again.
void writeToFile(const QString &path, QSettings::Format format, const QHash<QString, QVariant> &values)
{
    QSettings file(path, format);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        file.setValue(it.key(), it.value());
    file.sync();
}

} // namespace

TypedSettingsWriter::TypedSettingsWriter(QSettings *defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(typingPause);
    connect(&m_pause, &QTimer::timeout, this, &TypedSettingsWriter::startWrite);
}

TypedSettingsWriter::~TypedSettingsWriter()
{
    flush();
}

void TypedSettingsWriter::write(const QString &key, const QVariant &value)
{
    m_waiting.insert(key, value);
    m_pause.start();
}

void TypedSettingsWriter::flush()
{
    m_pause.stop();
    m_writing.waitForFinished();
    if (m_waiting.isEmpty())
        return;
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it)
        m_defaults->setValue(it.key(), it.value());
    m_waiting.clear();
    m_defaults->sync();
}

void TypedSettingsWriter::startWrite()
{
    // One write at a time, in the order typed: a later batch waits its turn.
    if (m_writing.isRunning()) {
        m_pause.start();
        return;
    }
    m_writing = QtConcurrent::run(
        writeToFile, m_defaults->fileName(), m_defaults->format(), std::exchange(m_waiting, {}));
}

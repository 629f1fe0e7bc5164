#pragma once

#include <QObject>
#include <QSet>

// The audio outputs of the process that produce sound now (each libmpv
// handle whose output is open and plays): what "one sound at a time" is
// checked against, where it is heard. GUI thread only.
class AudioOutputs : public QObject
{
    Q_OBJECT

public:
    static AudioOutputs &shared();

    // How many outputs produce sound now.
    int sounding() const { return int(m_sounding.size()); }
    // Whether an output other than this one produces sound now.
    bool othersSounding(const void *output) const
    {
        return m_sounding.size() > (m_sounding.contains(output) ? 1 : 0);
    }

    // Called by each output when it starts or stops producing sound, and when it goes.
    void setSounding(const void *output, bool sounding);

signals:
    void soundingChanged(int count);

private:
    AudioOutputs() = default;

    QSet<const void *> m_sounding;
};

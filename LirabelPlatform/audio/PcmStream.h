#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

// Signed 16-bit mono PCM that one thread appends while another reads it for
// playback; reads wait for more data until the writer finishes or someone cancels.
class PcmStream
{
public:
    explicit PcmStream(int sampleRate);

    int sampleRate() const { return m_sampleRate; }

    // Appends samples; ignored once finished or cancelled.
    void append(const int16_t *samples, int count);
    // No more samples will come: readers get the end of the data.
    void finish();
    // Readers stop waiting and get the end of the data at once.
    void cancel();

    // Copies up to maxBytes into buffer, waiting for data; 0 at the end.
    int64_t read(char *buffer, uint64_t maxBytes);

    // Samples appended so far.
    qint64 sampleCount() const;

    // The stream's address for the audio player ("lirabelpcm://<n>"); the
    // stream stays reachable there while someone holds it.
    QString url() const { return m_url; }

    // The stream registered under url, if it still exists.
    static std::shared_ptr<PcmStream> lookup(const QString &url);
    // Makes a stream and registers it under a fresh address.
    static std::shared_ptr<PcmStream> create(int sampleRate);

private:
    const int m_sampleRate;
    QString m_url;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArray m_data;
    qsizetype m_readOffset = 0;
    bool m_finished = false;
    bool m_cancelled = false;
};

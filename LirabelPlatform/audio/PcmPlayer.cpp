#include "LirabelPlatform/audio/PcmPlayer.h"

#include "LirabelPlatform/audio/MpvHandle.h"
#include "LirabelPlatform/audio/PcmStream.h"

#include <mpv/client.h>
#include <mpv/stream_cb.h>

#include <cmath>

namespace {

// mpv reports the time played a few times a second; between two reports the
// time runs on with the clock, but never further than this past the last one.
constexpr qint64 maximumMillisecondsPastReport = 250;

// mpv owns one of these per opened stream; it keeps the stream alive until mpv closes it.
struct OpenStream {
    std::shared_ptr<PcmStream> stream;
};

int64_t readStream(void *cookie, char *buffer, uint64_t bytes)
{
    return static_cast<OpenStream *>(cookie)->stream->read(buffer, bytes);
}

void cancelStream(void *cookie)
{
    static_cast<OpenStream *>(cookie)->stream->cancel();
}

void closeStream(void *cookie)
{
    delete static_cast<OpenStream *>(cookie);
}

int openStream(void *, char *uri, mpv_stream_cb_info *info)
{
    auto stream = PcmStream::lookup(QString::fromUtf8(uri));
    if (!stream)
        return MPV_ERROR_LOADING_FAILED;
    info->cookie = new OpenStream { std::move(stream) };
    info->read_fn = readStream;
    info->seek_fn = nullptr;
    info->size_fn = nullptr;
    info->close_fn = closeStream;
    info->cancel_fn = cancelStream;
    return 0;
}

} // namespace

PcmPlayer::PcmPlayer(QObject *parent)
    : QObject(parent)
    , m_mpv(new MpvHandle(this))
{
    if (m_mpv->isValid()) {
        mpv_stream_cb_add_ro(m_mpv->raw(), "lirabelpcm", nullptr, openStream);
        // Gapless audio ends each stream as soon as its data is read and
        // plays its last ~0.4 s out in a drain that takes no request: a pause
        // or a stop in a sentence's last words would wait for its end, and
        // mpv would say it is idle while they are still heard. Without it a
        // stream ends once its last sound has played, and a pause is taken at once.
        mpv_set_option_string(m_mpv->raw(), "gapless-audio", "no");
    }
    // Each utterance is its own playlist entry; the end of an older one (it may
    // still be on its way when the next starts) is told apart by its entry id.
    m_mpv->observeDouble("time-pos");
    // mpv goes idle once it has played out the last of a stream it read to its end.
    m_mpv->observeFlag("idle-active");
    connect(m_mpv, &MpvHandle::requestReplied, this, &PcmPlayer::onLoadReplied);
    connect(m_mpv, &MpvHandle::fileStarted, this, [this](qint64 entryId) { m_startedEntryId = entryId; });
    connect(m_mpv, &MpvHandle::fileEnded, this, &PcmPlayer::onFileEnded);
    connect(m_mpv, &MpvHandle::propertyChanged, this, &PcmPlayer::onPropertyChanged);
}

PcmPlayer::~PcmPlayer()
{
    if (m_stream)
        m_stream->cancel();
}

void PcmPlayer::play(const std::shared_ptr<PcmStream> &stream)
{
    if (m_stream)
        m_stream->cancel();
    m_stream = stream;
    m_paused = false;
    m_active = true;
    m_entryId = -1;
    m_dataEnded = false;
    m_time = 0;
    m_sinceTimeReport.invalidate();
    const QString options = QStringLiteral("demuxer=rawaudio,demuxer-rawaudio-rate=%1,"
                                           "demuxer-rawaudio-channels=mono,demuxer-rawaudio-format=s16le,"
                                           "cache=no,demuxer-readahead-secs=0.2")
                                .arg(stream->sampleRate());
    m_mpv->setPaused(false);
    if (!m_mpv->command(
            { QStringLiteral("loadfile"), stream->url(), QStringLiteral("replace"), options }, ++m_loadTag))
        fail(AudioFailure::unplayable, QStringLiteral("loadfile refused"));
}

void PcmPlayer::stop()
{
    m_active = false;
    if (m_stream) {
        m_stream->cancel();
        m_stream.reset();
    }
    m_mpv->command({ QStringLiteral("stop") });
}

void PcmPlayer::setPaused(bool paused)
{
    m_time = currentTime();
    m_sinceTimeReport.invalidate();
    m_paused = paused;
    m_mpv->setPaused(paused);
}

double PcmPlayer::currentTime() const
{
    if (m_paused || !m_sinceTimeReport.isValid())
        return m_time;
    return m_time + double(std::min(m_sinceTimeReport.elapsed(), maximumMillisecondsPastReport)) / 1000.0;
}

void PcmPlayer::setVolume(float volume)
{
    m_mpv->setDouble("volume", std::isfinite(volume) ? std::clamp(double(volume), 0.0, 1.0) * 100.0 : 0.0);
}

void PcmPlayer::onLoadReplied(quint64 tag, bool succeeded, const QVariant &result)
{
    if (!m_active || tag != m_loadTag)
        return;
    if (!succeeded)
        fail(AudioFailure::unplayable, QStringLiteral("loadfile refused"));
    else
        m_entryId = result.toMap().value(QStringLiteral("playlist_entry_id"), -1).toLongLong();
}

void PcmPlayer::onFileEnded(qint64 entryId, MpvHandle::End end, const QString &reason)
{
    if (!m_active || entryId != m_entryId)
        return;
    if (end == MpvHandle::End::failed || end == MpvHandle::End::noOutput)
        fail(end == MpvHandle::End::noOutput ? AudioFailure::noOutput : AudioFailure::unplayable, reason);
    else if (end == MpvHandle::End::reachedEnd || end == MpvHandle::End::nothingPlayed)
        m_dataEnded = true; // a stream without sound (a lone punctuation mark) ends like any other
}

void PcmPlayer::onPropertyChanged(const QString &name, const QVariant &value)
{
    if (!m_active)
        return;
    if (name == QLatin1String("time-pos")) {
        const double t = value.toDouble();
        if (value.isValid() && m_startedEntryId == m_entryId && m_entryId >= 0 && std::isfinite(t)) {
            m_time = std::max(t, 0.0);
            m_sinceTimeReport.start();
        }
    } else if (name == QLatin1String("idle-active") && value.toBool() && m_dataEnded) {
        m_active = false;
        emit finished();
    }
}

void PcmPlayer::fail(AudioFailure failure, const QString &reason)
{
    m_active = false;
    emit failed(failure, reason);
}

bool PcmPlayer::isSounding() const
{
    return m_mpv->isSounding();
}

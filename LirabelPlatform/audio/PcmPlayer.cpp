#include "LirabelPlatform/audio/PcmPlayer.h"

#include "LirabelPlatform/audio/MpvHandle.h"
#include "LirabelPlatform/audio/PcmStream.h"

#include <mpv/client.h>
#include <mpv/stream_cb.h>

#include <cmath>

namespace {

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
    info->cookie = new OpenStream{std::move(stream)};
    info->read_fn = readStream;
    info->seek_fn = nullptr;
    info->size_fn = nullptr;
    info->close_fn = closeStream;
    info->cancel_fn = cancelStream;
    return 0;
}

} // namespace

PcmPlayer::PcmPlayer(QObject *parent)
    : QObject(parent), m_mpv(new MpvHandle(this))
{
    if (m_mpv->isValid())
        mpv_stream_cb_add_ro(m_mpv->raw(), "lirabelpcm", nullptr, openStream);
    // Each utterance is its own playlist entry; the end of an older one (it may
    // still be on its way when the next starts) is told apart by its entry id.
    m_mpv->setString("keep-open", QStringLiteral("no"));
    connect(m_mpv, &MpvHandle::fileEnded, this,
            [this](bool isFailure, const QString &reason, qint64 entryId, bool reachedEnd) {
                if (!m_active || entryId != m_entryId)
                    return;
                if (isFailure) {
                    m_active = false;
                    emit failed(reason);
                } else if (reachedEnd) {
                    m_active = false;
                    emit finished();
                }
            });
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
    const QString options = QStringLiteral("demuxer=rawaudio,demuxer-rawaudio-rate=%1,"
                                           "demuxer-rawaudio-channels=mono,demuxer-rawaudio-format=s16le,"
                                           "cache=no,demuxer-readahead-secs=0.2")
                                .arg(stream->sampleRate());
    m_mpv->setFlag("pause", false);
    if (!m_mpv->command({QStringLiteral("loadfile"), stream->url(), QStringLiteral("replace"), options})) {
        m_active = false;
        emit failed(QStringLiteral("loadfile refused"));
        return;
    }
    // "replace" leaves the new entry alone in the playlist.
    m_entryId = m_mpv->getInt("playlist/0/id");
}

void PcmPlayer::stop()
{
    m_active = false;
    if (m_stream) {
        m_stream->cancel();
        m_stream.reset();
    }
    m_mpv->command({QStringLiteral("stop")});
}

void PcmPlayer::setPaused(bool paused)
{
    m_paused = paused;
    m_mpv->setFlag("pause", paused);
}

double PcmPlayer::currentTime() const
{
    const double t = m_mpv->getDouble("time-pos");
    return std::isfinite(t) && t > 0 ? t : 0.0;
}

void PcmPlayer::setVolume(float volume)
{
    m_mpv->setDouble("volume", std::isfinite(volume) ? std::clamp(double(volume), 0.0, 1.0) * 100.0 : 0.0);
}

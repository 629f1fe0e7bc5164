/*
 * Publishes the current narration item to the shared MediaSession and routes the session's
 * commands back to the handlers last registered. Registering stores the handlers and activates the
 * session with small forwarding callbacks. Each update builds a fresh record from the item, play
 * state and rate, with cover art passed as the path of a cached PNG. Clearing or destroying the
 * controller deactivates it in the session.
 */
#include "LirabelUI/narration/NowPlayingController.h"

#include "LirabelPlatform/files/WholeFileWrite.h"
#include "LirabelPlatform/mediasession/MediaSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QStandardPaths>

#include <cmath>

NowPlayingController::NowPlayingController(QObject *parent)
    : QObject(parent)
{
}

NowPlayingController::~NowPlayingController()
{
    MediaSession::shared().deactivate(this);
}

void NowPlayingController::registerHandlers(const Handlers &handlers)
{
    m_handlers = handlers;
    m_isRegistered = true;
    // Each command looks the handlers up when it arrives, holding the controller weakly.
    QPointer<NowPlayingController> self(this);
    // The member pointer selects the handler when the command arrives, so one that comes after
    // clear() or after this object is gone does nothing.
    auto call = [self](auto member) {
        return [self, member] {
            if (self && self->m_handlers && (*self->m_handlers).*member)
                ((*self->m_handlers).*member)();
        };
    };
    auto callWithSeconds = [self](auto member) {
        return [self, member](double seconds) {
            if (self && self->m_handlers && (*self->m_handlers).*member)
                ((*self->m_handlers).*member)(seconds);
        };
    };
    MediaSessionCommands commands;
    commands.play = call(&Handlers::play);
    commands.pause = call(&Handlers::pause);
    commands.toggle = call(&Handlers::toggle);
    commands.next = call(&Handlers::next);
    commands.previous = call(&Handlers::previous);
    // Skip and seek stay unset without a handler, while the five above are set regardless and do
    // nothing when theirs is empty.
    if (handlers.skip)
        commands.skip = callWithSeconds(&Handlers::skip);
    if (handlers.seek)
        commands.seek = callWithSeconds(&Handlers::seek);
    MediaSession::shared().activate(this, commands);
}

void NowPlayingController::update(const Item &item, bool isPlaying, double rate)
{
    MediaSession::shared().publish(this, record(item, isPlaying, rate));
}

void NowPlayingController::clear()
{
    MediaSession::shared().deactivate(this);
    m_isRegistered = false;
    m_handlers.reset();
}

MediaSessionInfo NowPlayingController::record(const Item &item, bool isPlaying, double rate)
{
    MediaSessionInfo info;
    info.title = item.title;
    // Pausing at speed 1.5 gives playbackRate 0 but chosenRate 1.5, so the chosen speed is still
    // published.
    info.playbackRate = isPlaying ? rate : 0.0;
    if (std::isfinite(rate) && rate > 0)
        info.chosenRate = rate;
    // Without a positive duration the item goes out as a live stream, and its elapsed time is left
    // out even when it has one.
    if (item.duration && *item.duration > 0) {
        info.duration = item.duration;
        info.elapsed = item.elapsed.value_or(0.0);
        info.defaultRate = 1.0;
    } else {
        info.isLiveStream = true;
    }
    info.artist = item.author;
    info.album = item.chapter;
    if (item.artwork)
        info.artworkFile = artworkFile(*item.artwork);
    return info;
}

std::optional<QString> NowPlayingController::artworkFile(const QByteArray &bytes)
{
    // The media controls read the cover from a file; one file per distinct
    // image, decoded and written only the first time it is shown.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                           + QStringLiteral("/Lirabel/NowPlaying");
    // Naming the file by the hash of the image bytes means a changed cover gets a new path.
    const QString path = folder + u'/'
                         + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
                         + QStringLiteral(".png");
    if (QFileInfo::exists(path))
        return path;
    // Bytes that do not decode leave no file, so they are tried again at the next update.
    const QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return std::nullopt;
    QDir().mkpath(folder);
    // A cover cut short by the disk is never left where the next call would offer it.
    if (!WholeFileWrite::write(path, [&image](QFileDevice &file) { return image.save(&file, "PNG"); }))
        return std::nullopt;
    return path;
}

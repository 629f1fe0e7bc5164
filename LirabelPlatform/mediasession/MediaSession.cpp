/*
 * Keeps an ordered list of owners with their commands and info, and sends each media command to
 * the last one still alive. activate() puts an owner at the end of the list, publish() moves one
 * there when it plays, and current() searches from the back. Commands look up their target afresh
 * on each call, so when an owner leaves, the one before it takes over without further bookkeeping.
 * Listeners learn of changes through currentChanged() and then read the current values.
 */
#include "LirabelPlatform/mediasession/MediaSession.h"

#include "LirabelPlatform/mediasession/MprisService.h"

MediaSession &MediaSession::shared()
{
    static MediaSession *session = new MediaSession; // lives as long as the process
    return *session;
}

MediaSession::MediaSession() = default;
MediaSession::~MediaSession() = default;

void MediaSession::prune()
{
    m_entries.removeIf([](const Entry &e) { return e.owner.isNull(); });
}

const MediaSession::Entry *MediaSession::current() const
{
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        if (!it->owner.isNull())
            return &*it;
    return nullptr;
}

void MediaSession::ensureService()
{
    if (!m_service)
        m_service = new MprisService(this);
}

void MediaSession::activate(QObject *owner, const MediaSessionCommands &commands)
{
    if (!owner)
        return;
    prune();
    std::optional<MediaSessionInfo> info;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].owner == owner) {
            // Activating again replaces the commands and the place in the order, but keeps the
            // info already published.
            info = m_entries[i].info;
            m_entries.removeAt(i);
            break;
        }
    }
    m_entries.append({owner, commands, info});
    // A destroyed owner drops out by itself.
    connect(owner, &QObject::destroyed, this, &MediaSession::ownerDestroyed, Qt::UniqueConnection);
    ensureService();
    emit currentChanged();
}

void MediaSession::publish(QObject *owner, const std::optional<MediaSessionInfo> &info)
{
    // An owner that was never activated matches no entry, so its info is dropped silently.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].owner != owner)
            continue;
        m_entries[i].info = info;
        // What plays is what the controls show and command, even when another
        // owner was activated after it.
        const bool plays = info && info->playbackRate > 0;
        if (plays && current() != &m_entries[i]) {
            // With entries A and B, A publishing a rate of 1 moves it from index 0 to 1. The index
            // follows, so the check below still looks at A and announces it.
            m_entries.move(i, m_entries.size() - 1);
            i = m_entries.size() - 1;
        }
        if (current() == &m_entries[i])
            emit currentChanged();
        return;
    }
}

void MediaSession::deactivate(QObject *owner)
{
    const qsizetype before = m_entries.size();
    // Entries of dead owners go too, so a null owner simply clears those out.
    m_entries.removeIf([owner](const Entry &e) { return e.owner == owner || e.owner.isNull(); });
    if (owner)
        disconnect(owner, &QObject::destroyed, this, nullptr);
    // The signal also fires when the entry removed was not the current one.
    if (m_entries.size() != before)
        emit currentChanged();
}

void MediaSession::ownerDestroyed()
{
    // QPointers are already null when destroyed() is emitted, so prune() finds the entry without
    // being told which owner went.
    prune();
    emit currentChanged();
}

QObject *MediaSession::currentOwner() const
{
    const Entry *entry = current();
    return entry ? entry->owner.data() : nullptr;
}

std::optional<MediaSessionCommands> MediaSession::currentCommands() const
{
    const Entry *entry = current();
    return entry ? std::optional(entry->commands) : std::nullopt;
}

std::optional<MediaSessionInfo> MediaSession::currentInfo() const
{
    const Entry *entry = current();
    // Empty both when there is no owner and when the current one has published nothing.
    return entry ? entry->info : std::nullopt;
}

QString MediaSession::serviceName() const
{
    return m_service ? m_service->serviceName() : QString();
}

// Handlers are copied before the call: one may well deactivate its owner.
void MediaSession::play()
{
    if (auto c = currentCommands(); c && c->play)
        c->play();
}

void MediaSession::pause()
{
    if (auto c = currentCommands(); c && c->pause)
        c->pause();
}

void MediaSession::playPause()
{
    if (auto c = currentCommands(); c && c->toggle)
        c->toggle();
}

void MediaSession::next()
{
    if (auto c = currentCommands(); c && c->next)
        c->next();
}

void MediaSession::previous()
{
    if (auto c = currentCommands(); c && c->previous)
        c->previous();
}

void MediaSession::skip(double seconds)
{
    if (auto c = currentCommands(); c && c->skip)
        c->skip(seconds);
}

void MediaSession::setPosition(double seconds)
{
    if (auto c = currentCommands(); c && c->seek)
        c->seek(seconds);
}

/*
 * Drives one libmpv handle without blocking: requests are queued with a reply tag, and mpv's
 * wakeup posts drainEvents to the object's own thread, where handle turns each event it knows into
 * a signal. The handle also observes two properties for itself and reports through AudioOutputs
 * whether it sounds. That shared state decides when an unpause may go out: while another output
 * sounds, the play is held until silence or a time limit. Without a working mpv handle, requests
 * return false and observations do nothing.
 */
#include "LirabelPlatform/audio/MpvHandle.h"

#include "LirabelPlatform/audio/AudioOutputs.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QtGlobal>

#include <mpv/client.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// libmpv refuses to start unless numbers are formatted the C way.
void ensureCNumericLocale()
{
    // The numeric locale belongs to the whole process, so other code can change it between two
    // handles; each constructor sets it again just before mpv_create.
    std::setlocale(LC_NUMERIC, "C");
}

// Owns the UTF-8 bytes its pointers refer to, so it must stay alive until the mpv call that reads
// them returns.
struct CArguments {
    explicit CArguments(const QStringList &arguments)
    {
        for (const QString &argument : arguments)
            utf8.push_back(argument.toUtf8());
        for (const QByteArray &bytes : utf8)
            pointers.push_back(bytes.constData());
        // mpv finds the end of the arguments by this null: a lone "stop" becomes two pointers,
        // "stop" and null.
        pointers.push_back(nullptr);
    }
    std::vector<QByteArray> utf8;
    std::vector<const char *> pointers;
};

// An mpv result node as the matching Qt value.
QVariant toVariant(const mpv_node &node)
{
    // Copies deeply, calling itself for arrays and maps, because the node's memory belongs to the
    // event and goes with the next mpv_wait_event. A loadfile reply, for instance, becomes a map
    // holding playlist_entry_id; a format not listed gives an invalid value.
    switch (node.format) {
    case MPV_FORMAT_FLAG:
        return node.u.flag != 0;
    case MPV_FORMAT_INT64:
        return qint64(node.u.int64);
    case MPV_FORMAT_DOUBLE:
        return node.u.double_;
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        for (int i = 0; i < node.u.list->num; ++i)
            list.append(toVariant(node.u.list->values[i]));
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        for (int i = 0; i < node.u.list->num; ++i)
            map.insert(QString::fromUtf8(node.u.list->keys[i]), toVariant(node.u.list->values[i]));
        return map;
    }
    default:
        return {};
    }
}

// Observations of the handle's own, told apart from its owner's by their id.
constexpr quint64 ownObservation = 1;

} // namespace

MpvHandle::MpvHandle(QObject *parent)
    : QObject(parent)
{
    m_waitForSilence.setSingleShot(true);
    m_waitForSilence.setInterval(longestWaitForSilence);
    // The timeout releases the play even if another output still sounds, so a held play cannot
    // wait for ever.
    connect(&m_waitForSilence, &QTimer::timeout, this, &MpvHandle::releaseWaitingPlay);
    connect(&AudioOutputs::shared(), &AudioOutputs::soundingChanged, this, &MpvHandle::playIfOthersSilent);
    ensureCNumericLocale();
    m_handle = mpv_create();
    if (!m_handle)
        return;
    const QByteArray output = qgetenv("LIRABEL_AUDIO_OUTPUT");
    if (!output.isEmpty()) {
        // "driver/device" names a device of the driver, as mpv's audio-device does.
        const qsizetype slash = output.indexOf('/');
        // With "alsa/hw", ao gets "alsa" and audio-device the whole "alsa/hw"; with plain "alsa"
        // only ao is set.
        mpv_set_option_string(m_handle, "ao", (slash < 0 ? output : output.left(slash)).constData());
        if (slash > 0)
            mpv_set_option_string(m_handle, "audio-device", output.constData());
    }
    mpv_set_option_string(m_handle, "vid", "no");
    mpv_set_option_string(m_handle, "video", "no");
    mpv_set_option_string(m_handle, "audio-display", "no");
    // Each file ends with an event of its own (a held end is told by no event
    // when a seek takes the file to its end again); idle keeps mpv for the next one.
    mpv_set_option_string(m_handle, "keep-open", "no");
    mpv_set_option_string(m_handle, "idle", "yes");
    mpv_set_option_string(m_handle, "hr-seek", "yes");
    mpv_set_option_string(m_handle, "audio-pitch-correction", "yes");
    mpv_set_option_string(m_handle, "input-default-bindings", "no");
    mpv_set_option_string(m_handle, "input-terminal", "no");
    mpv_set_option_string(m_handle, "terminal", "no");
    // config and load-scripts count only if set before mpv_initialize, so the user's own mpv setup
    // cannot alter this player.
    mpv_set_option_string(m_handle, "config", "no");
    mpv_set_option_string(m_handle, "load-scripts", "no");
    mpv_set_option_string(m_handle, "ytdl", "no");
    mpv_set_option_string(m_handle, "pause", "yes");
    // A failed start leaves the same state as a failed mpv_create: a null handle, which the other
    // methods check for.
    if (mpv_initialize(m_handle) < 0) {
        mpv_terminate_destroy(m_handle);
        m_handle = nullptr;
        return;
    }
    // mpv reports each observed property once at the start and again on changes, so the sound
    // state needs no polling.
    mpv_observe_property(m_handle, ownObservation, "current-ao", MPV_FORMAT_STRING);
    mpv_observe_property(m_handle, ownObservation, "core-idle", MPV_FORMAT_FLAG);
    // mpv calls this from its own threads; the events are read on ours.
    mpv_set_wakeup_callback(
        m_handle,
        [](void *context) {
            auto *self = static_cast<MpvHandle *>(context);
            // mpv forbids calling its API inside this callback, so it only queues the draining.
            QMetaObject::invokeMethod(self, &MpvHandle::drainEvents, Qt::QueuedConnection);
        },
        this);
}

MpvHandle::~MpvHandle()
{
    // Must come before setSounding below, whose signal would otherwise call back into this object
    // while it is being destroyed.
    disconnect(&AudioOutputs::shared(), nullptr, this, nullptr);
    m_waitingPlay.reset();
    // Other handles holding a play hear of this and may start.
    AudioOutputs::shared().setSounding(this, false);
    if (!m_handle)
        return;
    // From here on mpv's threads no longer get a pointer to this object.
    mpv_set_wakeup_callback(m_handle, nullptr, nullptr);
    // Silence now; the shutdown (the output closed, mpv's threads joined) may
    // take a while and never holds the caller.
    const char *stop[] = { "stop", nullptr };
    mpv_command_async(m_handle, 0, stop);
    // The task captures the bare mpv pointer and never touches this object, which is gone by the
    // time it may run.
    mpv_handle *handle = std::exchange(m_handle, nullptr);
    QThreadPool::globalInstance()->start([handle] { mpv_terminate_destroy(handle); });
}

bool MpvHandle::command(const QStringList &arguments, quint64 replyTag)
{
    // False means mpv did not take the command and no reply will follow; true means only that it
    // is queued, its outcome coming later through requestReplied with the same tag.
    if (!m_handle)
        return false;
    CArguments c(arguments);
    return mpv_command_async(m_handle, replyTag, const_cast<const char **>(c.pointers.data())) >= 0;
}

bool MpvHandle::setFlag(const char *name, bool value, quint64 replyTag)
{
    // mpv's flag format is an int, not a bool; mpv copies the value during the call, so a local is
    // enough.
    int flag = value ? 1 : 0;
    return m_handle && mpv_set_property_async(m_handle, replyTag, name, MPV_FORMAT_FLAG, &flag) >= 0;
}

bool MpvHandle::setPaused(bool paused, quint64 replyTag)
{
    // The newest request wins: a play still held is dropped, and its tag never gets a reply.
    m_waitingPlay.reset();
    m_waitForSilence.stop();
    if (paused || !m_handle || !AudioOutputs::shared().othersSounding(this))
        return setFlag("pause", paused, replyTag);
    // Held paused (a file loaded next opens paused) until the others are silent.
    if (!setFlag("pause", true))
        return false;
    // The pause just sent does not carry the caller's tag. The tag is kept for the later unpause,
    // so its reply tells of the play itself and not of the hold.
    m_waitingPlay = replyTag;
    m_waitForSilence.start();
    return true;
}

void MpvHandle::playIfOthersSilent()
{
    if (m_waitingPlay && !AudioOutputs::shared().othersSounding(this))
        releaseWaitingPlay();
}

void MpvHandle::releaseWaitingPlay()
{
    if (!m_waitingPlay)
        return;
    // Emptied before the request goes out, so silence and timeout cannot both release the same
    // play.
    const quint64 replyTag = *std::exchange(m_waitingPlay, std::nullopt);
    m_waitForSilence.stop();
    setFlag("pause", false, replyTag);
}

bool MpvHandle::setDouble(const char *name, double value, quint64 replyTag)
{
    return m_handle && mpv_set_property_async(m_handle, replyTag, name, MPV_FORMAT_DOUBLE, &value) >= 0;
}

void MpvHandle::observeFlag(const char *name)
{
    // Id 0 differs from ownObservation, which is how handle knows to pass these reports on as
    // propertyChanged.
    if (m_handle)
        mpv_observe_property(m_handle, 0, name, MPV_FORMAT_FLAG);
}

void MpvHandle::observeDouble(const char *name)
{
    if (m_handle)
        mpv_observe_property(m_handle, 0, name, MPV_FORMAT_DOUBLE);
}

void MpvHandle::drainEvents()
{
    // A slot run by handle may delete this object; the guard is tested before m_handle is read
    // again.
    QPointer<MpvHandle> guard(this);
    while (guard && m_handle) {
        // One wakeup can stand for several events, so the queue is read until it is empty; the
        // timeout of 0 keeps the thread from waiting. An event is valid only until the next call.
        mpv_event *event = mpv_wait_event(m_handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            return;
        handle(*event);
    }
}

void MpvHandle::setSoundState(bool outputOpen, bool coreIdle)
{
    // Taken before the flags change, to tell whether the result differs. AudioOutputs is updated
    // first, so whoever receives this handle's signal already finds the shared count right.
    const bool was = isSounding();
    m_outputOpen = outputOpen;
    m_coreIdle = coreIdle;
    AudioOutputs::shared().setSounding(this, isSounding());
    if (was != isSounding())
        emit soundingChanged(isSounding());
}

void MpvHandle::handle(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE: {
        const auto *start = static_cast<const mpv_event_start_file *>(event.data);
        emit fileStarted(start ? start->playlist_entry_id : -1);
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        emit fileLoaded();
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (!end)
            break;
        // Ends other than end of file or an error, such as a stop or a replacement, stay stopped
        // with an empty reason.
        End kind = End::stopped;
        QString reason;
        if (end->reason == MPV_END_FILE_REASON_EOF) {
            kind = End::reachedEnd;
        } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
            kind = end->error == MPV_ERROR_AO_INIT_FAILED ? End::noOutput
                : end->error == MPV_ERROR_NOTHING_TO_PLAY ? End::nothingPlayed
                                                          : End::failed;
            reason = QString::fromUtf8(mpv_error_string(end->error));
        }
        emit fileEnded(end->playlist_entry_id, kind, reason);
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        emit playbackRestarted();
        break;
    case MPV_EVENT_COMMAND_REPLY: {
        const auto *reply = static_cast<const mpv_event_command *>(event.data);
        // Negative error codes mean failure; the tag lets the owner match the reply to its
        // request.
        emit requestReplied(
            event.reply_userdata, event.error >= 0, reply ? toVariant(reply->result) : QVariant());
        break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
        emit requestReplied(event.reply_userdata, event.error >= 0, QVariant());
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        // Stays invalid when mpv has no value for the property, such as a duration not known yet.
        QVariant value;
        if (property->format == MPV_FORMAT_FLAG && property->data)
            value = *static_cast<int *>(property->data) != 0;
        else if (property->format == MPV_FORMAT_DOUBLE && property->data)
            value = *static_cast<double *>(property->data);
        else if (property->format == MPV_FORMAT_STRING && property->data)
            value = QString::fromUtf8(*static_cast<char **>(property->data));
        const QString name = QString::fromUtf8(property->name);
        if (event.reply_userdata == ownObservation) {
            // Only whether an output driver is named matters here, not which one. Each branch
            // passes the other flag on unchanged, and a missing core-idle counts as idle.
            if (name == QLatin1String("current-ao"))
                setSoundState(value.isValid(), m_coreIdle);
            else if (name == QLatin1String("core-idle"))
                setSoundState(m_outputOpen, !value.isValid() || value.toBool());
            break;
        }
        emit propertyChanged(name, value);
        break;
    }
    default:
        break;
    }
}

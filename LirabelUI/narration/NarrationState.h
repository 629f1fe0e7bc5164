#pragma once

#include "LirabelUI/core/TextRange.h"

#include <QMetaType>
#include <QString>

#include <optional>

// What a narrator is doing. Only speaking and paused carry an utterance and only
// failed carries a message; the factories keep the unused payloads empty.
class NarrationState
{
public:
    enum class Kind { speaking, paused, failed, idle, preparing, finished };

    // What is being narrated right now.
    struct Utterance {
        QString text;
        std::optional<QString> locator;       // position to save while this plays
        std::optional<double> progression;    // fraction of the work, 0 to 1
        std::optional<TextRange> spokenRange; // part of text being spoken (speech only)
        std::optional<double> elapsed;        // seconds into the current part (audio only)
        std::optional<double> duration;       // length of the current part (audio only)

        bool operator==(const Utterance &) const = default;
    };

    // A new state is idle.
    NarrationState() = default;

    static NarrationState speaking(Utterance utterance) { return {Kind::speaking, std::move(utterance), {}}; }
    static NarrationState paused(Utterance utterance) { return {Kind::paused, std::move(utterance), {}}; }
    static NarrationState failed(QString message) { return {Kind::failed, {}, std::move(message)}; }
    static NarrationState idle() { return {}; }
    static NarrationState preparing() { return {Kind::preparing, {}, {}}; }
    static NarrationState finished() { return {Kind::finished, {}, {}}; }

    Kind kind() const { return m_kind; }
    bool isSpeaking() const { return m_kind == Kind::speaking; }
    bool isPaused() const { return m_kind == Kind::paused; }

    // The utterance of a speaking or paused state, else nullptr.
    const Utterance *utterance() const
    {
        return m_kind == Kind::speaking || m_kind == Kind::paused ? &m_utterance : nullptr;
    }

    // The text of a failed state, else an empty text.
    QString failureMessage() const { return m_kind == Kind::failed ? m_message : QString(); }

    bool operator==(const NarrationState &other) const
    {
        if (m_kind != other.m_kind)
            return false;
        switch (m_kind) {
        case Kind::speaking:
        case Kind::paused:
            return m_utterance == other.m_utterance;
        case Kind::failed:
            return m_message == other.m_message;
        default:
            return true;
        }
    }

private:
    NarrationState(Kind kind, Utterance utterance, QString message)
        : m_kind(kind), m_utterance(std::move(utterance)), m_message(std::move(message))
    {
    }

    Kind m_kind = Kind::idle;
    Utterance m_utterance;
    QString m_message;
};

Q_DECLARE_METATYPE(NarrationState)

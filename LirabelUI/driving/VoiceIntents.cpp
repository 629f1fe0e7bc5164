#include "LirabelUI/driving/VoiceIntents.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/driving/LirabelIntentBridge.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTimer>

namespace VoiceIntents {
namespace {

using Handlers = LirabelIntentBridge::Handlers;
using Outcome = Handlers::Outcome;

std::optional<QString> titleOf(const Handlers &handlers)
{
    return handlers.nowPlayingTitle ? handlers.nowPlayingTitle() : std::nullopt;
}

std::optional<QString> failureOf(const Handlers &handlers)
{
    return handlers.failure ? handlers.failure() : std::nullopt;
}

// A title that ends a sentence ("Page 1.") ends the answer too: no stray second stop.
QString endedOnce(QString answer)
{
    static const QRegularExpression doubled(
        QStringLiteral("([.!?…])\\.$"), QRegularExpression::UseUnicodePropertiesOption);
    return answer.replace(doubled, QStringLiteral("\\1"));
}

bool heard(const Handlers &handlers)
{
    const bool listening = handlers.isListening && handlers.isListening();
    return listening && (!handlers.isSounding || handlers.isSounding());
}

QString resumedAnswer(const Handlers &handlers)
{
    if (const auto title = titleOf(handlers))
        return endedOnce(L10n::string(QStringLiteral("C'est reparti : %1$@."), *title));
    return L10n::string(QStringLiteral("C'est reparti."));
}

// Answers once the sound started by resume is heard, or has failed, or the wait is over.
void answerOnceHeard(const Handlers &handlers, std::chrono::milliseconds wait, const Answer &answer)
{
    const auto settled = [handlers]() -> std::optional<QString> {
        if (const auto failure = failureOf(handlers))
            return failure;
        if (heard(handlers))
            return resumedAnswer(handlers);
        return std::nullopt;
    };
    if (const auto now = settled()) {
        answer(*now);
        return;
    }
    // Polled: the sound starts on libmpv's threads and the narrator tells no one in particular.
    auto *poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(50);
    const QDeadlineTimer deadline(wait);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, settled, answer] {
        std::optional<QString> result = settled();
        if (!result && deadline.hasExpired())
            result = L10n::string(QStringLiteral("La lecture n'a pas démarré : aucun son n'est venu."));
        if (!result)
            return;
        poll->stop();
        poll->deleteLater();
        answer(*result);
    });
    poll->start();
}

void resume(const Handlers &handlers, std::chrono::milliseconds wait, const Answer &answer)
{
    // Listening already under way goes on untouched.
    if (handlers.isListening && handlers.isListening()) {
        answer(resumedAnswer(handlers));
        return;
    }
    if (handlers.resume() == Outcome::nothingLoaded) {
        answer(L10n::string(QStringLiteral("Il n'y a rien à reprendre. Ouvre un livre d'abord.")));
        return;
    }
    answerOnceHeard(handlers, wait, answer);
}

QString pause(const Handlers &handlers)
{
    if (handlers.pause() != Outcome::done)
        return L10n::string(QStringLiteral("Rien n'est en lecture : il n'y a rien à mettre en pause."));
    return L10n::string(QStringLiteral("En pause."));
}

QString next(const Handlers &handlers)
{
    // What plays cannot be heard (no audio output…): a move would be a silent
    // one, so the answer is why, as resume's is, and the place stays.
    if (const auto failure = failureOf(handlers))
        return *failure;
    switch (handlers.next()) {
    case Outcome::nothingLoaded:
        return L10n::string(QStringLiteral("Rien n'est en lecture : il n'y a rien à passer."));
    case Outcome::atEdge:
        return L10n::string(QStringLiteral("C'était le dernier : il n'y a rien après."));
    case Outcome::stopped:
        return L10n::string(QStringLiteral("C'était le dernier : il n'y a rien après, la lecture s'arrête."));
    case Outcome::done:
        break;
    }
    // The title asked after the move names what plays now.
    if (const auto title = titleOf(handlers))
        return endedOnce(L10n::string(QStringLiteral("Au suivant : %1$@."), *title));
    return QStringLiteral("Il n'y a rien dans la file. Ouvre un livre d'abord.");
}

QString previous(const Handlers &handlers)
{
    if (const auto failure = failureOf(handlers))
        return *failure;
    switch (handlers.previous()) {
    case Outcome::nothingLoaded:
        return L10n::string(QStringLiteral("Rien n'est en lecture : je ne peux pas revenir en arrière."));
    case Outcome::atEdge:
    case Outcome::stopped:
        return L10n::string(QStringLiteral("Il n'y a rien avant : je ne peux pas revenir en arrière."));
    case Outcome::done:
        break;
    }
    return L10n::string(QStringLiteral("Je reviens en arrière."));
}

} // namespace

QString nothingPlayingAnswer()
{
    // Lirabel runs (it is the one answering): only the playing screen is missing.
    return QStringLiteral("Rien n'est en lecture dans Lirabel. Ouvre un livre, puis redemande-moi.");
}

void perform(
    VoiceCommand command, const LirabelIntentBridge &bridge, Answer answer, std::chrono::milliseconds wait)
{
    // A copy: a handler may replace the bridge's contents while it runs.
    const Handlers handlers = bridge.handlers();
    switch (command) {
    case VoiceCommand::resume:
        if (!handlers.resume)
            return answer(nothingPlayingAnswer());
        return resume(handlers, wait, answer);
    case VoiceCommand::pause:
        return answer(handlers.pause ? pause(handlers) : nothingPlayingAnswer());
    case VoiceCommand::next:
        return answer(handlers.next ? next(handlers) : nothingPlayingAnswer());
    case VoiceCommand::previous:
        break;
    }
    answer(handlers.previous ? previous(handlers) : nothingPlayingAnswer());
}

} // namespace VoiceIntents

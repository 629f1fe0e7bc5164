/*
 * Builds a row with a text and a retry button, and turns a failure and its meaning into the words
 * shown. The row starts hidden; tell() composes the text, sets it and reveals the row. A click is
 * only passed on as retryRequested(), so trying the server again and hiding the line are up to the
 * owner.
 */
#include "LirabelUI/library/widgets/ServerUnreachableLine.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/widgets/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ServerUnreachableLine::ServerUnreachableLine(QWidget *parent)
    : QWidget(parent)
    , m_text(CoreWidgets::plainLabel(QString(), this, QStringLiteral("serverUnreachableText")))
    , m_retry(new QPushButton(L10n::string(QStringLiteral("Réessayer")), this))
{
    setObjectName(QStringLiteral("serverUnreachableLine"));
    m_retry->setObjectName(QStringLiteral("serverUnreachableRetry"));
    m_retry->setAccessibleName(m_retry->text());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 0);
    // The stretch gives the text the spare width, while the button keeps its own size.
    row->addWidget(m_text, 1);
    row->addWidget(m_retry);
    connect(m_retry, &QPushButton::clicked, this, &ServerUnreachableLine::retryRequested);
    hide();
}

namespace {

// Picks the sentence that leads the message; the meanings ending in PositionsWait also say that
// the kept positions will be sent later.
QString leadOf(ServerUnreachableLine::Meaning meaning)
{
    using Meaning = ServerUnreachableLine::Meaning;
    switch (meaning) {
    case Meaning::outOfReachPositionsWait:
        return L10n::string(
            QStringLiteral("Serveur injoignable : les livres de cet ordinateur restent lisibles, et "
                           "les positions de lecture seront envoyées à son retour."));
    case Meaning::outOfReach:
        return L10n::string(
            QStringLiteral("Serveur injoignable : les livres de cet ordinateur restent lisibles."));
    case Meaning::connectionRefused:
        return L10n::string(QStringLiteral("Connexion au serveur impossible."));
    case Meaning::accountNeededPositionsWait:
        return L10n::string(
            QStringLiteral("Les positions de lecture gardées sur cet ordinateur ne sont pas envoyées au "
                           "serveur : il demande un compte. Elles lui seront envoyées une fois le compte "
                           "saisi."));
    case Meaning::positionRefused:
        return L10n::string(
            QStringLiteral("Le serveur n'a pas pris la dernière position de lecture ; elle lui "
                           "sera envoyée de nouveau."));
    }
    // The switch has no default, so a compiler can warn when a Meaning is added without its
    // sentence; such a value would get an empty lead.
    return {};
}

} // namespace

void ServerUnreachableLine::tell(const QString &failure, Meaning meaning)
{
    // What it means for the user first, then what failed.
    const QString text = leadOf(meaning) + QLatin1Char('\n') + failure;
    m_text->setText(text);
    m_text->setAccessibleName(text);
    show();
}

QString ServerUnreachableLine::text() const
{
    return m_text->text();
}

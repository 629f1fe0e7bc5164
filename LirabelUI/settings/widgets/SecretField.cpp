#include "LirabelUI/settings/widgets/SecretField.h"

#include "LirabelPlatform/concurrency/WhenFinished.h"

#include <QLineEdit>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Long enough that typing an address reads the keychain once, at its end.
constexpr int typingPauseMs = 300;

} // namespace

SecretField::SecretField(QLineEdit *field, MakeLookup makeLookup, Store store, QObject *parent)
    : QObject(parent)
    , m_field(field)
    , m_makeLookup(std::move(makeLookup))
    , m_store(std::move(store))
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(typingPauseMs);
    connect(&m_debounce, &QTimer::timeout, this, &SecretField::load);
}

void SecretField::load()
{
    m_debounce.stop();
    // A later read supersedes this one: only the newest answer is shown.
    const quint64 generation = ++m_generation;
    m_awaited = generation;
    whenFinished(QtConcurrent::run(m_makeLookup()), this,
        [this, generation](const std::optional<QString> &secret) { show(generation, secret); });
}

void SecretField::reloadSoon()
{
    m_debounce.start();
}

void SecretField::show(quint64 generation, const std::optional<QString> &secret)
{
    if (generation != m_generation)
        return;
    m_awaited = 0;
    if (!isEdited()) {
        m_known = secret.value_or(QString());
        m_field->setText(m_known);
    }
    emit loaded();
}

void SecretField::store()
{
    if (isLoading() && !isEdited())
        return;
    m_known = m_field->text();
    // An answer still on its way belongs to the account as it was.
    ++m_generation;
    m_debounce.stop();
    m_store(m_known);
}

void SecretField::storeIfEdited()
{
    if (isEdited())
        store();
}

bool SecretField::isEdited() const
{
    return m_field->text() != m_known;
}

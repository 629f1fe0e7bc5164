/*
 * Settles in the constructor whether this process goes on: the bus name is tried first, then the
 * folder lock, and the answer stays in m_outcome and m_refusal. claimName() returns false only
 * once it has set handedOver or refused, so the constructor can simply return. The outcome starts
 * as refused and turns to first only after both steps have let this start through.
 */
#include "Lirabel/InstanceClaim.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/LibraryLock.h"

#include <QDBusConnectionInterface>
#include <QDir>

InstanceClaim::InstanceClaim(const QStringList &files, const QString &libraryFolder,
    const QDBusConnection &bus, std::chrono::milliseconds wait)
    : m_instance(std::make_unique<SingleInstance>())
{
    if (!claimName(files, bus, wait))
        return;
    m_lock = LibraryLock::take(libraryFolder);
    if (!m_lock) {
        refuse(
            L10n::string(QStringLiteral("Lirabel est déjà ouvert sur la bibliothèque « %1$@ », peut-être "
                                        "dans une autre session : un second Lirabel écrirait sur les mêmes "
                                        "fichiers. Ferme le premier, puis réessaie."),
                QDir::toNativeSeparators(libraryFolder)));
        return;
    }
    m_outcome = Outcome::first;
}

// Defaulted here because destroying the unique_ptr needs LibraryLock as a complete type.
InstanceClaim::~InstanceClaim() = default;

bool InstanceClaim::claimName(
    const QStringList &files, const QDBusConnection &bus, std::chrono::milliseconds wait)
{
    // Twice: the running one may quit between the claim and the hand-over.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The tests run left to right, so registerOn() and the later bus.interface() calls never
        // run without a connected bus.
        if (!bus.isConnected() || !bus.interface() || m_instance->registerOn(bus))
            return true;
        if (SingleInstance::handOverAndWait(files, bus, wait)) {
            m_outcome = Outcome::handedOver;
            return false;
        }
        // Name still owned after a failed hand-over: the other instance is alive but silent. Name
        // free: the loop tries to claim it again.
        if (bus.interface()->isServiceRegistered(SingleInstance::serviceName())) {
            refuse(L10n::string(QStringLiteral(
                "Lirabel est déjà ouvert, mais ne répond pas : il n'a pas pu prendre ce qui lui était "
                "demandé. Attends qu'il réponde, ou ferme-le, puis réessaie.")));
            return false;
        }
    }
    // A bus that gives the name to no one: the library's lock still guards it.
    return true;
}

void InstanceClaim::refuse(const QString &why)
{
    m_outcome = Outcome::refused;
    m_refusal = why;
}

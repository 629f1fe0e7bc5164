#pragma once

#include "Lirabel/SingleInstance.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class LibraryLock;

// Whether this start may open Lirabel, decided before anything is built.
// The session's instance name is claimed first, so a second start meanwhile
// (a double click, a file opened twice) hands its files to this one; then
// the library folder is locked, so no second Lirabel runs on the same files
// from another session. A start that finds a Lirabel that does not take its
// files in time says so and starts nothing.
class InstanceClaim
{
public:
    enum class Outcome { first, handedOver, refused };
    // Claims the name on bus and the lock of libraryFolder, or hands files
    // to the Lirabel that has the name. Without a session bus, the lock
    // alone decides.
    InstanceClaim(const QStringList &files, const QString &libraryFolder,
        const QDBusConnection &bus = QDBusConnection::sessionBus(),
        std::chrono::milliseconds wait = SingleInstance::handOverWait);
    ~InstanceClaim();

    Outcome outcome() const { return m_outcome; }
    // Why this start was refused, in French; empty otherwise.
    QString refusal() const { return m_refusal; }
    // For the first start: where later starts hand their files
    // (SingleInstance::setReceiver() gives them to the window once made).
    SingleInstance &instance() { return *m_instance; }

private:
    // Takes the name, or hands files over; true when the name is this start's
    // or no bus can tell.
    bool claimName(const QStringList &files, const QDBusConnection &bus, std::chrono::milliseconds wait);
    void refuse(const QString &why);

    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<LibraryLock> m_lock;
    Outcome m_outcome = Outcome::refused;
    QString m_refusal;
};

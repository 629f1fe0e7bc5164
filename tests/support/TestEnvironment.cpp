/*
 * Points the process's home and XDG folders into a temporary directory for the lifetime of one
 * object, and offers helpers to write and read files. The constructor saves the four variables
 * before overwriting them and the destructor puts them back; the folder goes afterwards, when
 * m_dir is destroyed. The environment belongs to the whole process, so overlapping instances must
 * end in reverse order.
 */
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>

TestEnvironment::TestEnvironment()
    : m_dir(std::make_unique<QTemporaryDir>())
{
    m_oldHome = qgetenv("HOME");
    m_oldData = qgetenv("XDG_DATA_HOME");
    m_oldCache = qgetenv("XDG_CACHE_HOME");
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    // In test mode QStandardPaths answers under $HOME/.qttest whatever the
    // XDG folders say: the home moves too, or every environment of a process
    // (and every run of a session) would share its files.
    const QString home = QDir(m_dir->path()).filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", QDir(m_dir->path()).filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(m_dir->path()).filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(m_dir->path()).filePath(QStringLiteral("config")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

TestEnvironment::~TestEnvironment()
{
    // qgetenv() gives a null array for an unset variable but an empty one for a variable set to
    // nothing, so an unset XDG_DATA_HOME is removed again, not left as "".
    auto restore = [](const char *name, const QByteArray &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("HOME", m_oldHome);
    restore("XDG_DATA_HOME", m_oldData);
    restore("XDG_CACHE_HOME", m_oldCache);
    restore("XDG_CONFIG_HOME", m_oldConfig);
}

QString TestEnvironment::root() const
{
    return m_dir->path();
}

QString TestEnvironment::path(const QString &relative) const
{
    return QDir(m_dir->path()).filePath(relative);
}

void writeTestFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // By default a failed check leaves only this function, so the caller's next steps still run.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readTestFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

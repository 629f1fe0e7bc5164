#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Per-test isolation: QStandardPaths in test mode, pointed at a fresh
// temporary folder, so stores never touch the user's files.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    // The throw-away folder that stands in for the user's home.
    QString root() const;

    // A path inside root().
    QString path(const QString &relative) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldData;
    QByteArray m_oldCache;
    QByteArray m_oldConfig;
};

// Writes bytes to a file, creating its folder; fails the test on error.
void writeTestFile(const QString &path, const QByteArray &bytes);

// The whole content of the file at path; empty when it cannot be read.
QByteArray readTestFile(const QString &path);

#include "LirabelUI/translation/VocabularyStore.h"

#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStringDecoder>

#include <algorithm>

namespace {
QString normalizedTerm(const QString &term)
{
    return term.toLower().normalized(QString::NormalizationForm_C);
}

// Book text as Anki shows it in a field read with HTML on: its own markup
// characters become entities, and a tab or a line break becomes a space.
QString ankiText(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// Anki reads the file as CSV: a quoted field keeps its quotation marks and
// can never open a comment line, whatever text it starts with.
QString ankiField(const QString &html)
{
    QString quoted = html;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}
} // namespace

VocabularyStore::VocabularyStore(const QString &file, QObject *parent)
    : QObject(parent)
    , m_file(file.isEmpty() ? defaultFile() : file)
{
    load();
}

QString VocabularyStore::defaultFile()
{
    return QDir(StoragePaths::applicationSupportRoot()).filePath(QStringLiteral("vocabulary.jsonl"));
}

QString VocabularyStore::file() const
{
    return m_file;
}
const QList<VocabularyEntry> &VocabularyStore::entries() const
{
    return m_entries;
}
bool VocabularyStore::lastWriteFailed() const
{
    return m_lastWriteFailed;
}

void VocabularyStore::setEntries(const QList<VocabularyEntry> &entries)
{
    if (entries == m_entries)
        return;
    m_entries = entries;
    emit entriesChanged();
}

void VocabularyStore::load()
{
    QFile input(m_file);
    if (!input.exists()) {
        setEntries({});
        return;
    }
    if (!input.open(QIODevice::ReadOnly)) {
        m_keepOldFile = true; // never replaced by what memory holds
        setEntries({});
        return;
    }
    QList<VocabularyEntry> loaded;
    // Line by line: a damaged line costs that line only, and is kept for the next rewrite.
    for (const QByteArray &line : input.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        std::optional<VocabularyEntry> entry;
        if (isValidUtf8(line)) {
            const QJsonDocument document = QJsonDocument::fromJson(line);
            if (document.isObject())
                entry = VocabularyEntry::fromJson(document.object());
        }
        if (entry)
            loaded.append(*entry);
        else
            m_unreadLines.append(line);
    }
    std::stable_sort(loaded.begin(), loaded.end(),
        [](const VocabularyEntry &a, const VocabularyEntry &b) { return a.addedAt > b.addedAt; });
    setEntries(loaded);
}

bool VocabularyStore::add(const VocabularyEntry &entry)
{
    const QString term = entry.term.trimmed();
    if (term.isEmpty() || contains(term))
        return false;
    VocabularyEntry kept = entry;
    kept.term = term;
    const QByteArray line = QJsonDocument(kept.toJson()).toJson(QJsonDocument::Compact) + '\n';
    m_lastWriteFailed = !appendLine(line);
    m_entries.prepend(kept);
    emit entriesChanged();
    return true;
}

bool VocabularyStore::contains(const QString &term) const
{
    const QString needle = normalizedTerm(term.trimmed());
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
        [&needle](const VocabularyEntry &entry) { return normalizedTerm(entry.term) == needle; });
}

void VocabularyStore::remove(const VocabularyEntry &entry)
{
    m_entries.removeIf([&entry](const VocabularyEntry &kept) { return kept.id == entry.id; });
    emit entriesChanged();
    m_lastWriteFailed = !rewriteFile();
}

bool VocabularyStore::appendLine(const QByteArray &line)
{
    QFile output(m_file);
    if (!output.exists())
        return JsonFile::writeAtomically(m_file, line);
    // Read-write, to see whether the last line was ended: a line is never glued to another.
    if (output.open(QIODevice::ReadWrite)) {
        QByteArray bytes = line;
        if (output.size() > 0 && output.seek(output.size() - 1) && output.read(1) != "\n")
            bytes.prepend('\n');
        return output.seek(output.size()) && output.write(bytes) == bytes.size() && output.flush();
    }
    if (!output.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    return output.write(line) == line.size() && output.flush();
}

bool VocabularyStore::rewriteFile()
{
    if (m_keepOldFile && QFile::exists(m_file)) {
        // The old file could not be read: keep it aside rather than lose it.
        if (JsonFile::moveAside(m_file).isEmpty())
            return false;
    }
    m_keepOldFile = false;
    QByteArray text;
    for (const VocabularyEntry &entry : std::as_const(m_entries))
        text += QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact) + '\n';
    for (const QByteArray &line : std::as_const(m_unreadLines))
        text += line + '\n';
    if (text.isEmpty())
        text = "\n";
    return JsonFile::writeAtomically(m_file, text);
}

QString VocabularyStore::tsvRow(const VocabularyEntry &entry)
{
    QStringList back;
    if (entry.translation)
        back << ankiText(*entry.translation);
    if (entry.sentence)
        back << ankiText(*entry.sentence);
    return ankiField(ankiText(entry.term)) + QLatin1Char('\t') + ankiField(back.join(QStringLiteral("<br>")));
}

QString VocabularyStore::ankiTSV() const
{
    if (m_entries.isEmpty())
        return QString();
    // Anki's file headers: without them it guesses the separator and whether
    // the fields hold HTML from the text itself.
    QStringList rows { QStringLiteral("#separator:tab"), QStringLiteral("#html:true") };
    rows.reserve(m_entries.size() + 2);
    for (const VocabularyEntry &entry : m_entries)
        rows << tsvRow(entry);
    return rows.join(QLatin1Char('\n'));
}

#include "LirabelUI/translation/VocabularyStore.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/files/FileErrorText.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>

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

// What the file holds, as the user is told about it.
QString vocabularyData()
{
    return L10n::string(QStringLiteral("Carnet de vocabulaire"));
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
    const JsonFile::BytesResult file = JsonFile::readBytes(m_file);
    if (file.status == JsonFile::ReadStatus::Unreadable) {
        m_fileUnreadable = true; // never replaced by what memory holds
        JsonFile::reportUnreadable(m_file, vocabularyData(), file.failure);
    }
    if (file.status != JsonFile::ReadStatus::Ok) {
        setEntries({});
        return;
    }
    QList<VocabularyEntry> loaded;
    // Line by line: a damaged line costs that line only, and is kept for the next rewrite.
    for (const QByteArray &line : file.bytes.split('\n')) {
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
    if (!m_unreadLines.isEmpty())
        JsonFile::reportKeptLines(m_file, vocabularyData(), m_unreadLines.size());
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
    // Never shown in the notebook unless it is in the file.
    if (m_lastWriteFailed)
        return false;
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
    const QList<VocabularyEntry> before = m_entries;
    m_entries.removeIf([&entry](const VocabularyEntry &kept) { return kept.id == entry.id; });
    m_lastWriteFailed = !rewriteFile();
    // An entry still in the file stays in view.
    if (m_lastWriteFailed)
        m_entries = before;
    emit entriesChanged();
}

bool VocabularyStore::appendLine(const QByteArray &line)
{
    QFile output(m_file);
    if (!output.exists())
        return write(line);
    if (m_fileUnreadable)
        return refuseUnreadable();
    // Read-write, to see whether the last line was ended: a line is never glued to another.
    errno = 0;
    if (output.open(QIODevice::ReadWrite)) {
        QByteArray bytes = line;
        if (output.size() > 0 && output.seek(output.size() - 1) && output.read(1) != "\n")
            bytes.prepend('\n');
        if (output.seek(output.size()) && output.write(bytes) == bytes.size() && output.flush())
            return true;
    } else if (output.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (output.write(line) == line.size() && output.flush())
            return true;
    }
    JsonFile::reportUnsaved(m_file, vocabularyData(), FileErrorText::describe(errno, output.error()));
    return false;
}

bool VocabularyStore::rewriteFile()
{
    if (m_fileUnreadable && QFileInfo::exists(m_file))
        return refuseUnreadable();
    m_fileUnreadable = false;
    QByteArray text;
    for (const VocabularyEntry &entry : std::as_const(m_entries))
        text += QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact) + '\n';
    for (const QByteArray &line : std::as_const(m_unreadLines))
        text += line + '\n';
    if (text.isEmpty())
        text = "\n";
    return write(text);
}

bool VocabularyStore::write(const QByteArray &bytes)
{
    return JsonFile::writeOrReport(m_file, bytes, vocabularyData());
}

bool VocabularyStore::refuseUnreadable()
{
    JsonFile::reportUnsaved(m_file, vocabularyData(), JsonFile::unreadableFileStays());
    return false;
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

/*
 * Walks C++ source text once, character by character, and collects the decoded string literals
 * with the line each starts on. The main loop first passes over comments and includes, then sends
 * a double quote to the literal reader and a single quote to the character skipper, and steps over
 * everything else. These helpers share one cursor, whose line count stays right because forward
 * moves go through advance(). The folder sweep runs a fresh scanner on each file and adds the
 * file's relative path to the results.
 */
#include "tests/localization/SourceLiterals.h"

#include <QDirIterator>
#include <QFile>

namespace SourceLiterals {
namespace {

class Scanner
{
public:
    explicit Scanner(const QString &source)
        : m_text(source)
    {
    }

    QList<Literal> run()
    {
        const qsizetype n = m_text.size();
        while (m_at < n) {
            if (skipNoise())
                continue;
            const QChar c = m_text.at(m_at);
            if (c == QLatin1Char('"')) {
                readJoinedLiteral();
                continue;
            }
            if (c == QLatin1Char('\'') && !digitSeparator()) {
                skipCharacterLiteral();
                continue;
            }
            advance();
        }
        return m_found;
    }

private:
    // Moves up to count characters and stops at the end of the text, so callers may overshoot.
    // White space leaves m_lineStart as it was, which is why an indented #include is still
    // recognised.
    void advance(qsizetype count = 1)
    {
        for (qsizetype i = 0; i < count && m_at < m_text.size(); ++i) {
            if (m_text.at(m_at) == QLatin1Char('\n')) {
                ++m_line;
                m_lineStart = true;
            } else if (!m_text.at(m_at).isSpace()) {
                m_lineStart = false;
            }
            ++m_at;
        }
    }

    bool startsWith(const char *what) const { return QStringView(m_text).mid(m_at).startsWith(QLatin1String(what)); }

    // Comments and preprocessor #include lines; true when something was skipped.
    bool skipNoise()
    {
        if (startsWith("//")) {
            while (m_at < m_text.size() && m_text.at(m_at) != QLatin1Char('\n'))
                advance();
            return true;
        }
        if (startsWith("/*")) {
            const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_at + 2);
            // A comment that is never closed runs to the end of the text. Otherwise the count
            // includes the two closing characters.
            advance((end < 0 ? m_text.size() : end + 2) - m_at);
            return true;
        }
        if (m_lineStart && startsWith("#include")) {
            while (m_at < m_text.size() && m_text.at(m_at) != QLatin1Char('\n'))
                advance();
            return true;
        }
        return false;
    }

    // Tells the quote in 1'000 from the start of a character literal: a digit stands before it and
    // a letter or digit after. Without this, the scanner would swallow code up to the next single
    // quote.
    bool digitSeparator() const
    {
        return m_at > 0 && m_at + 1 < m_text.size() && m_text.at(m_at - 1).isDigit()
            && m_text.at(m_at + 1).isLetterOrNumber();
    }

    void skipCharacterLiteral()
    {
        advance();
        while (m_at < m_text.size() && m_text.at(m_at) != QLatin1Char('\'')) {
            // A backslash takes the next character with it, so the escaped quote in '\'' doesn't
            // end the literal.
            if (m_text.at(m_at) == QLatin1Char('\\'))
                advance();
            advance();
        }
        advance();
    }

    // Looks back, because run() has already stepped over the R as ordinary code by the time it
    // meets the quote.
    bool rawPrefix() const { return m_at > 0 && m_text.at(m_at - 1) == QLatin1Char('R'); }

    QString readOneLiteral()
    {
        QString out;
        if (rawPrefix()) {
            const qsizetype open = m_text.indexOf(QLatin1Char('('), m_at);
            // For R"x(ab)x" the delimiter becomes )x" and the text ab. Nothing inside is decoded,
            // and advance() still counts the newlines in it.
            const QString delimiter = QLatin1Char(')') + m_text.mid(m_at + 1, open - m_at - 1) + QLatin1Char('"');
            const qsizetype close = m_text.indexOf(delimiter, open);
            out = m_text.mid(open + 1, close - open - 1);
            advance(close + delimiter.size() - m_at);
            return out;
        }
        advance(); // the opening quote
        while (m_at < m_text.size() && m_text.at(m_at) != QLatin1Char('"')) {
            const QChar c = m_text.at(m_at);
            if (c != QLatin1Char('\\')) {
                out.append(c);
                advance();
                continue;
            }
            const QChar escape = m_at + 1 < m_text.size() ? m_text.at(m_at + 1) : QChar();
            if (escape == QLatin1Char('n')) {
                out.append(QLatin1Char('\n'));
                advance(2);
            } else if (escape == QLatin1Char('t')) {
                out.append(QLatin1Char('\t'));
                advance(2);
            } else if (escape == QLatin1Char('u') || escape == QLatin1Char('U')) {
                const int digits = escape == QLatin1Char('u') ? 4 : 8;
                const char32_t code = m_text.mid(m_at + 2, digits).toUInt(nullptr, 16);
                out.append(QString::fromUcs4(&code, 1));
                advance(2 + digits);
            } else if (escape == QLatin1Char('x')) {
                qsizetype end = m_at + 2;
                while (end < m_text.size() && isxdigit(m_text.at(end).toLatin1()))
                    ++end;
                out.append(QChar(char16_t(m_text.mid(m_at + 2, end - m_at - 2).toUInt(nullptr, 16))));
                advance(end - m_at);
            } else {
                // Here the escaped character stands for itself, as in \" and \\.
                out.append(escape);
                advance(2);
            }
        }
        advance(); // the closing quote
        return out;
    }

    // A literal and the ones that follow it with only spaces or comments
    // between them, which the compiler joins into one.
    void readJoinedLiteral()
    {
        // Braced initialisers are evaluated left to right, so m_line is read before
        // readOneLiteral() moves past any newlines.
        Literal literal { QString(), m_line, readOneLiteral() };
        for (;;) {
            // Looking for a following literal may cross lines and comments. When none is found,
            // cursor, line and line-start flag go back together to just after the closing quote,
            // and run() reads that stretch again.
            const qsizetype mark = m_at;
            const int markLine = m_line;
            const bool markStart = m_lineStart;
            while (m_at < m_text.size() && (m_text.at(m_at).isSpace() || startsWith("//") || startsWith("/*"))) {
                if (!skipNoise())
                    advance();
            }
            if (m_at < m_text.size() && m_text.at(m_at) == QLatin1Char('"')) {
                literal.text += readOneLiteral();
                continue;
            }
            m_at = mark;
            m_line = markLine;
            m_lineStart = markStart;
            break;
        }
        m_found.append(literal);
    }

    const QString m_text;
    qsizetype m_at = 0;
    int m_line = 1;
    bool m_lineStart = true;
    QList<Literal> m_found;
};

} // namespace

QList<Literal> inText(const QString &source)
{
    return Scanner(source).run();
}

QList<Literal> inFolders(const QString &root, const QStringList &folders)
{
    QList<Literal> all;
    for (const QString &folder : folders) {
        QDirIterator files(root + QLatin1Char('/') + folder, { QStringLiteral("*.cpp"), QStringLiteral("*.h") },
            QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (Literal literal : inText(QString::fromUtf8(file.readAll()))) {
                // With root /src, the path /src/Lirabel/a.cpp becomes Lirabel/a.cpp; the 1 drops
                // the slash.
                literal.file = path.mid(root.size() + 1);
                all.append(literal);
            }
        }
    }
    return all;
}

} // namespace SourceLiterals

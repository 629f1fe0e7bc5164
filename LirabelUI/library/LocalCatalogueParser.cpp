/*
 * Parses a JSON array of book records in one forward pass and gives up whole at the first
 * departure from the expected shape. LocalCatalogueParser::parse strips the outer brackets, has
 * cut divide the rest into at most four parts, and runs parseRecords on each; that calls
 * parseBook, which drives a Cursor token by token. Each part has its own Cursor and FormatNames,
 * so workers share only the bytes being read. parse takes the result of every part before judging
 * any, because the parts are views into the caller's bytes and must not be in use after it
 * returns.
 */
#include "LirabelUI/library/LocalCatalogueParser.h"

#include "LirabelUI/core/JsonFile.h"

#include <QtConcurrent>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Each value serves twice: as an index into keyNames and as a bit position in parseBook's seen
// mask. The order here and in keyNames must stay the same.
enum Key { idKey, titleKey, authorsKey, formatKey, fileNameKey, byteCountKey, contentHashKey, addedOnKey };

constexpr std::array<std::string_view, 8> keyNames { "id", "title", "authors", "format", "fileName",
    "byteCount", "contentHash", "addedOn" };
// Eight names give (1 << 8) - 1 = 255, the mask of a record in which no key is missing.
constexpr unsigned allKeys = (1u << keyNames.size()) - 1;

// The largest whole number a double holds exactly, as the general path checks.
constexpr qint64 largestWholeNumber = qint64(1) << 53;

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF (the
// JSON reader refuses those, so they must reach it).
bool isValidUtf8(const unsigned char *at, const unsigned char *end)
{
    while (at < end) {
        const unsigned lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        int following = 0;
        char32_t code = 0;
        // 0xC0 and 0xC1 could only start overlong forms, so the range begins at 0xC2 and two-byte
        // sequences need no check on their code below.
        if (lead >= 0xC2 && lead <= 0xDF) {
            following = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            following = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            following = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        // The whole sequence must fit before at[i] is read: with two bytes left, a lead that wants
        // two more is refused.
        if (end - at <= following)
            return false;
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        for (int i = 1; i <= following; ++i) {
            if ((at[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (at[i] & 0x3F);
        }
        if (following == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)))
            return false;
        // The lead test alone is not enough here: F4 90 80 80 passes it but decodes to 0x110000.
        if (following == 3 && (code < 0x10000 || code > 0x10FFFF))
            return false;
        at += following + 1;
    }
    return true;
}

// A forward-only position in bytes it does not own. A refused read may leave m_at in the middle of
// a token, so callers give up after a failure instead of trying another read from there; only take
// can be tried again.
class Cursor
{
public:
    explicit Cursor(QByteArrayView bytes)
        : m_at(bytes.data())
        , m_end(bytes.data() + bytes.size())
    {
    }

    // On a mismatch only white space is consumed, so the same place can be tested for another
    // character. The loops rely on this: they try ',' first and then the closing bracket or brace.
    bool take(char expected)
    {
        skipSpace();
        if (m_at < m_end && *m_at == expected) {
            ++m_at;
            return true;
        }
        return false;
    }

    bool atEnd()
    {
        skipSpace();
        return m_at == m_end;
    }

    // A key among the eight, by its index.
    std::optional<Key> key()
    {
        if (!take('"'))
            return std::nullopt;
        const char *start = m_at;
        while (m_at < m_end && *m_at != '"') {
            // An escaped key might still spell a known name, but it is not decoded here; the
            // record is refused instead.
            if (*m_at == '\\')
                return std::nullopt;
            ++m_at;
        }
        if (m_at == m_end)
            return std::nullopt;
        const std::string_view name(start, size_t(m_at - start));
        ++m_at;
        for (size_t i = 0; i < keyNames.size(); ++i) {
            if (keyNames[i] == name)
                return Key(i);
        }
        return std::nullopt;
    }

    // A string; \u escapes and raw control characters are left to the
    // general path, which has its own rules for them.
    bool string(QString &out)
    {
        if (!take('"'))
            return false;
        const char *start = m_at;
        bool escaped = false;
        bool ascii = true;
        while (m_at < m_end && *m_at != '"') {
            const auto byte = static_cast<unsigned char>(*m_at);
            if (byte < 0x20)
                return false;
            if (byte >= 0x80)
                ascii = false;
            if (byte == '\\') {
                escaped = true;
                // Steps onto the escaped character so that an escaped quote does not end the
                // string. That character skips the control and ASCII tests above, which is
                // harmless: the switch below refuses any escape it does not know.
                if (++m_at == m_end)
                    return false;
            }
            ++m_at;
        }
        if (m_at == m_end)
            return false;
        const QByteArrayView raw(start, m_at - start);
        ++m_at;
        // Without escapes the bytes between the quotes are the text itself. Pure ASCII needs no
        // UTF-8 check and takes the cheaper conversion.
        if (!escaped) {
            if (!ascii
                && !isValidUtf8(reinterpret_cast<const unsigned char *>(raw.data()),
                    reinterpret_cast<const unsigned char *>(raw.data() + raw.size())))
                return false;
            out = ascii ? QString::fromLatin1(raw) : QString::fromUtf8(raw);
            return true;
        }
        QByteArray plain;
        plain.reserve(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            if (c == '\\') {
                // The index stays in range because the scan above accepted a backslash only with
                // another byte after it.
                switch (raw[++i]) {
                case '"':
                    c = '"';
                    break;
                case '\\':
                    c = '\\';
                    break;
                case '/':
                    c = '/';
                    break;
                case 'b':
                    c = '\b';
                    break;
                case 'f':
                    c = '\f';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                default:
                    return false;
                }
            }
            plain.append(c);
        }
        // The check can wait until the escapes are replaced: each one turns two ASCII bytes into
        // one, so it neither repairs nor breaks a multi-byte sequence around it.
        if (!isValidUtf8(reinterpret_cast<const unsigned char *>(plain.constData()),
                reinterpret_cast<const unsigned char *>(plain.constData() + plain.size())))
            return false;
        out = QString::fromUtf8(plain);
        return true;
    }

    // A plain integer ("12", "-3") that a double holds exactly.
    bool wholeNumber(qint64 &out)
    {
        skipSpace();
        const char *start = m_at;
        const bool negative = m_at < m_end && *m_at == '-';
        if (negative)
            ++m_at;
        const char *digits = m_at;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        const qsizetype count = m_at - digits;
        // No leading zero, no "-0", no fraction or exponent, at most 16 digits.
        if (count == 0 || count > 16 || (*digits == '0' && (count > 1 || negative)))
            return false;
        // Otherwise "12.5" would be read as 12, with ".5" left for the next token.
        if (m_at < m_end && (*m_at == '.' || *m_at == 'e' || *m_at == 'E'))
            return false;
        qint64 value = 0;
        // The text from start includes the minus sign. Sixteen digits always fit in a qint64, so
        // the digit limit above also rules out overflow.
        if (std::from_chars(start, m_at, value).ec != std::errc())
            return false;
        // The digit count does not settle this: 9007199254740993 has 16 digits but is one more
        // than 2^53.
        if (value > largestWholeNumber || value < -largestWholeNumber)
            return false;
        out = value;
        return true;
    }

    // A JSON number, read as the JSON reader reads it (correctly rounded).
    bool number(double &out)
    {
        skipSpace();
        const char *start = m_at;
        if (m_at < m_end && *m_at == '-')
            ++m_at;
        // The JSON grammar is walked by hand first because std::from_chars is more lenient: it
        // would take "01", "1." or "inf".
        if (!digitRun(true))
            return false;
        if (m_at < m_end && *m_at == '.') {
            ++m_at;
            if (!digitRun(false))
                return false;
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at < m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digitRun(false))
                return false;
        }
        double value = 0;
        const auto [end, error] = std::from_chars(start, m_at, value);
        // The conversion must end exactly where the grammar did. A value too large for a double,
        // such as 1e400, is refused here through the error code.
        if (error != std::errc() || end != m_at || !std::isfinite(value))
            return false;
        out = value;
        return true;
    }

private:
    void skipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    // One or more digits; an integer part takes no leading zero.
    bool digitRun(bool integerPart)
    {
        const char *start = m_at;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        if (m_at == start)
            return false;
        // "0" passes and "05" does not; after a point or in an exponent, leading zeros are
        // allowed, as in "1.05".
        return !(integerPart && *start == '0' && m_at - start > 1);
    }

    const char *m_at;
    const char *m_end;
};

// Books mostly share a handful of formats: one string for each.
class FormatNames
{
public:
    // The reference lasts only until the next call, since push_back may move the stored strings;
    // parseBook copies from it at once. The linear search relies on the formats being few.
    const QString &shared(const QString &format)
    {
        for (const QString &known : m_known) {
            if (known == format)
                return known;
        }
        m_known.push_back(format);
        return m_known.back();
    }

private:
    std::vector<QString> m_known;
};

// "[]" is accepted and leaves the list empty. A trailing comma fails, because a string must follow
// each one.
bool parseAuthors(Cursor &cursor, QStringList &authors)
{
    if (!cursor.take('['))
        return false;
    if (cursor.take(']'))
        return true;
    do {
        QString author;
        if (!cursor.string(author))
            return false;
        authors.append(std::move(author));
    } while (cursor.take(','));
    return cursor.take(']');
}

bool parseBook(Cursor &cursor, FormatNames &formats, LocalBook &book)
{
    if (!cursor.take('{'))
        return false;
    // One bit per key met, so keys may come in any order but not twice: after "id" and "title"
    // seen is 3, and a second "id" finds bit 0 already set.
    unsigned seen = 0;
    do {
        const std::optional<Key> key = cursor.key();
        if (!key || (seen & (1u << *key)) || !cursor.take(':'))
            return false;
        seen |= 1u << *key;
        bool read = false;
        switch (*key) {
        case idKey:
            read = cursor.wholeNumber(book.id);
            break;
        case titleKey:
            read = cursor.string(book.title);
            break;
        case authorsKey:
            read = parseAuthors(cursor, book.authors);
            break;
        case formatKey: {
            QString format;
            read = cursor.string(format);
            book.format = formats.shared(format);
            break;
        }
        case fileNameKey:
            read = cursor.string(book.fileName);
            break;
        case byteCountKey:
            read = cursor.wholeNumber(book.byteCount);
            break;
        case contentHashKey:
            read = cursor.string(book.contentHash);
            break;
        case addedOnKey: {
            double seconds = 0;
            read = cursor.number(seconds);
            book.addedOn = JsonFile::dateFromReferenceSeconds(seconds);
            break;
        }
        }
        if (!read)
            return false;
    } while (cursor.take(','));
    // A record that closes properly but lacks a key is refused too, so no book leaves here with a
    // field merely left at its default.
    return cursor.take('}') && seen == allKeys;
}

// The records of piece, objects separated by commas, without the brackets.
std::optional<QList<LocalBook>> parseRecords(QByteArrayView piece)
{
    Cursor cursor(piece);
    QList<LocalBook> books;
    // Each record opens with a brace: growing the list past a guess would
    // move thousands of records once more.
    books.reserve(std::count(piece.begin(), piece.end(), '{'));
    FormatNames formats;
    // At least one record is required, which is why parse answers an empty array itself and never
    // passes blank text here.
    do {
        LocalBook book;
        if (!parseBook(cursor, formats, book))
            return std::nullopt;
        books.append(std::move(book));
    } while (cursor.take(','));
    // Anything left after the last record refuses the whole part, so stray text is not silently
    // dropped.
    if (!cursor.atEnd())
        return std::nullopt;
    return books;
}

// The same four characters as Cursor::skipSpace; the two must agree on what counts as blank.
bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The records cut into up to pieces parts, each ending with a record's closing
// brace. Records hold no object, and a string cannot hold a quote unescaped,
// so "},{\"" is found only between two records of the written shape; where a
// part would break anything else, that part does not parse and neither does
// the whole, as in one piece.
QList<QByteArrayView> cut(QByteArrayView records, qsizetype pieces)
{
    QList<QByteArrayView> parts;
    qsizetype start = 0;
    for (qsizetype i = 1; i < pieces; ++i) {
        // Looks for a boundary from an even share onwards: 600 bytes in 3 pieces are searched from
        // 200 and from 400. When a long record has pushed start beyond that share, the search
        // begins at start, so parts never overlap.
        const qsizetype from = std::max(start, records.size() * i / pieces);
        const qsizetype boundary = records.indexOf(QByteArrayView("},{\""), from);
        // Records separated by white space have no such boundary; the rest then stays in one part,
        // which still parses.
        if (boundary < 0)
            break;
        // The closing brace stays with this part, and the comma after it belongs to neither: the
        // next part starts two bytes on, at its opening brace.
        parts.append(records.sliced(start, boundary + 1 - start));
        start = boundary + 2;
    }
    parts.append(records.sliced(start));
    return parts;
}

} // namespace

std::optional<QList<LocalBook>> LocalCatalogueParser::parse(QByteArrayView json)
{
    qsizetype open = 0;
    while (open < json.size() && isSpace(json[open]))
        ++open;
    qsizetype close = json.size() - 1;
    while (close > open && isSpace(json[close]))
        --close;
    // Also covers short input: empty bytes give close = -1, and a lone "[" gives open equal to
    // close.
    if (open >= close || json[open] != '[' || json[close] != ']')
        return std::nullopt;
    const QByteArrayView records = json.sliced(open + 1, close - open - 1);
    if (std::all_of(records.begin(), records.end(), isSpace))
        return QList<LocalBook> {};
    // A large catalogue is read in parts on several workers at once: the
    // window waits for it.
    constexpr qsizetype pieceBytes = 128 * 1024;
    // The quotient is rounded down: 100 KiB gives 0, raised to 1; 300 KiB gives 2; 1 MiB gives 8,
    // held to 4. Below 256 KiB no worker is started.
    const QList<QByteArrayView> parts
        = cut(records, std::clamp<qsizetype>(records.size() / pieceBytes, 1, 4));
    QList<QFuture<std::optional<QList<LocalBook>>>> others;
    // The first part is left out because this thread reads it itself while the workers take the
    // others.
    for (qsizetype i = 1; i < parts.size(); ++i)
        others.append(QtConcurrent::run(parseRecords, parts[i]));
    QList<std::optional<QList<LocalBook>>> read { parseRecords(parts.first()) };
    // A part no worker has taken yet is read here.
    for (auto &other : others)
        read.append(other.takeResult());
    // One refused part refuses the catalogue: a partial list must not pass for the whole.
    qsizetype count = 0;
    for (const std::optional<QList<LocalBook>> &part : std::as_const(read)) {
        if (!part)
            return std::nullopt;
        count += part->size();
    }
    std::optional<QList<LocalBook>> books = std::move(read.first());
    books->reserve(count);
    // Parts are joined by their place in the file, not by which worker finished first, so the
    // records keep their order.
    for (qsizetype i = 1; i < read.size(); ++i)
        books->append(std::move(*read[i]));
    return books;
}

#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// What Anki makes of an exported notebook: its importer reads the text as
// CSV (quotes open a field only at its start, "" inside one is a quotation
// mark, a line opening with "#" outside a field is a comment or a file
// header) with HTML on unless "#html:false" says otherwise. Each note is the
// list of its fields as Anki shows them: markup gone, "<br>" a line break,
// entities decoded.
namespace AnkiNotes {

inline QString shownText(QString html)
{
    static const QRegularExpression lineBreak(
        QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    html.replace(lineBreak, QStringLiteral("\n"));
    html.remove(tag);
    html.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    html.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    html.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    html.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return html;
}

inline QList<QStringList> read(const QString &text)
{
    enum class State { recordStart, fieldStart, inField, inQuotes, quoteInQuotes, comment };
    QList<QStringList> records;
    QStringList record;
    QString field;
    QStringList comments;
    State state = State::recordStart;
    auto endField = [&] {
        record << field;
        field.clear();
    };
    auto endRecord = [&] {
        endField();
        records << record;
        record.clear();
    };
    for (const QChar c : text) {
        switch (state) {
        case State::recordStart:
            if (c == u'#') {
                state = State::comment;
                field.clear();
                continue;
            }
            [[fallthrough]];
        case State::fieldStart:
            if (c == u'"') {
                state = State::inQuotes;
                continue;
            }
            state = State::inField;
            [[fallthrough]];
        case State::inField:
            if (c == u'\t') {
                endField();
                state = State::fieldStart;
            } else if (c == u'\n') {
                endRecord();
                state = State::recordStart;
            } else {
                field += c;
            }
            break;
        case State::inQuotes:
            if (c == u'"')
                state = State::quoteInQuotes;
            else
                field += c;
            break;
        case State::quoteInQuotes:
            if (c == u'"') {
                field += c;
                state = State::inQuotes;
            } else if (c == u'\t') {
                endField();
                state = State::fieldStart;
            } else if (c == u'\n') {
                endRecord();
                state = State::recordStart;
            } else {
                field += c;
                state = State::inField;
            }
            break;
        case State::comment:
            if (c == u'\n') {
                comments << field;
                field.clear();
                state = State::recordStart;
            } else {
                field += c;
            }
            break;
        }
    }
    if (state == State::comment)
        comments << field;
    else if (state != State::recordStart)
        endRecord();

    if (comments.contains(QStringLiteral("html:false")))
        return records;
    for (QStringList &fields : records) {
        for (QString &value : fields)
            value = shownText(value);
    }
    return records;
}

} // namespace AnkiNotes

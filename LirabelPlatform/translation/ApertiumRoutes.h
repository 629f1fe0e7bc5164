#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The installed Apertium modes read as routes between languages. Pairs are
// named with two- or three-letter codes ("fr-es", "eng-spa", "spa-eng_US"),
// so every language is compared by its three-letter Apertium name. Where no
// installed mode goes straight from one language to another, two modes are
// chained through a language they share ("eng-spa" then "es-fr").
class ApertiumRoutes
{
public:
    // The routes of the modes as "apertium -l" lists them; others are ignored.
    explicit ApertiumRoutes(const QStringList &modes = {});

    // The three-letter Apertium name of a language code ("en-US" and "eng"
    // give "eng", "fr" gives "fra"); empty when the language has none.
    static QString apertiumLanguage(const QString &code);
    // The two-letter code of an Apertium name ("eng" gives "en"), or the
    // primary subtag itself when the table does not know it.
    static QString isoLanguage(const QString &name);

    // The modes that carry text from the Apertium language from into the
    // target code, in the order they run: one direct mode when installed
    // (which always wins), else two chained ones; empty when there is none.
    QStringList route(const QString &from, const QString &target) const;

    // The Apertium languages that have a route into the target code.
    QStringList sourcesInto(const QString &target) const;

    // True when an installed mode goes straight from one Apertium language to the other.
    bool hasDirect(const QString &from, const QString &to) const;

private:
    struct Mode {
        QString name;
        QString from;
        QString to;
        QString variant; // "US" in "spa-eng_US"
    };

    // The direct mode from one language to another, the regional variant first.
    QString direct(const QString &from, const QString &to, const QString &region) const;

    QList<Mode> m_modes;
};

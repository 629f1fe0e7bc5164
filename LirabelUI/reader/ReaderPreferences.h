#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// How the reader presents a book. Only theme and layout change the PDF view;
// the rest is kept for formats that flow text.
struct ReaderPreferences {
    enum class Theme { light, sepia, dark };
    enum class Layout { paginated, scrolled };
    enum class Typeface { publisher, iowanOldStyle, georgia, palatino, seravek, helveticaNeue, openDyslexic };
    enum class Alignment { publisher, justify, start };

    static constexpr double fontSizeMinimum = 0.6;
    static constexpr double fontSizeMaximum = 2.5;
    static constexpr double fontSizeStep = 0.1;
    static constexpr double lineHeightMinimum = 1.0;
    static constexpr double lineHeightMaximum = 2.2;
    static constexpr double pageMarginsMinimum = 0.5;
    static constexpr double pageMarginsMaximum = 2.0;
    static constexpr double paragraphSpacingMinimum = 0.0;
    static constexpr double paragraphSpacingMaximum = 2.0;

    Theme theme = Theme::light;
    Layout layout = Layout::paginated;
    Typeface typeface = Typeface::publisher;
    double fontSize = 1.0;
    double lineHeight = 1.4;
    double pageMargins = 1.0;
    double paragraphSpacing = 0.0;
    Alignment alignment = Alignment::publisher;
    bool hyphens = true;
    bool usesPublisherStyles = true;

    bool operator==(const ReaderPreferences &) const = default;

    // fontSize × 100, rounded half away from zero.
    int fontSizePercentage() const;
    // One step larger, at most 2.5.
    void enlarge();
    // One step smaller, at least 0.6.
    void shrink();
    bool canEnlarge() const { return fontSize < 2.499; }
    bool canShrink() const { return fontSize > 0.601; }
    // The fine controls apply only without the publisher's styles.
    bool fineControlsApply() const { return !usesPublisherStyles; }

    // The JSON object with the ten keys.
    QByteArray toJson() const;
    // The preferences of a JSON object with all ten keys and known values; none otherwise.
    static std::optional<ReaderPreferences> fromJson(const QByteArray &json);

    // Raw texts and display labels of the enumerations.
    static QString rawValue(Theme value);
    static QString rawValue(Layout value);
    static QString rawValue(Typeface value);
    static QString rawValue(Alignment value);
    static QString label(Theme value);
    static QString label(Layout value);
    static QString label(Typeface value);
    static QString label(Alignment value);
    static bool isAccessibility(Typeface value) { return value == Typeface::openDyslexic; }

    static QList<Theme> allThemes();
    static QList<Layout> allLayouts();
    static QList<Typeface> allTypefaces();
    static QList<Alignment> allAlignments();
};

#include "Lirabel/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace QtTranslations {

bool install(const QLocale &locale)
{
    static QTranslator *installed = nullptr;
    if (installed)
        return true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    // "qtbase" covers the widgets' dialogs; the "qt" meta catalogue also
    // pulls in the modules installed beside it.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const bool loaded = translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder)
        || translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder);
    if (!loaded || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

} // namespace QtTranslations

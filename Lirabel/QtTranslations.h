#pragma once

#include <QLocale>

// Qt's own texts (file dialogs, standard buttons, context menus) in the
// interface's language, so they match the rest of the window.
namespace QtTranslations {

// Installs Qt's catalogue for that locale into the running application,
// once per process; true when Qt's texts are translated afterwards.
bool install(const QLocale &locale);

} // namespace QtTranslations

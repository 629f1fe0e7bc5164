#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <optional>
#include <type_traits>

// What the main-window tests and screenshots share: the calibre-server
// fixture's description, the dialogs the window opens and its controls.
namespace AppTestSupport {

// The servers.json the CalibreServers fixture writes (LIRABEL_CALIBRE_SERVERS), or none.
inline std::optional<QJsonObject> fixtureServers(
    const QString &path = qEnvironmentVariable("LIRABEL_CALIBRE_SERVERS"))
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

// The visible top-level dialog of type Dialog, the newest first.
template <typename Dialog> Dialog *visibleDialog()
{
    const auto windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (auto *dialog = qobject_cast<Dialog *>(*it); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The visible control under root whose text or accessible name is name.
template <typename Control = QAbstractButton> Control *control(QWidget *root, const QString &name)
{
    if (!root)
        return nullptr;
    const auto found = root->findChildren<Control *>();
    for (Control *candidate : found) {
        if (!candidate->isVisible())
            continue;
        if (candidate->accessibleName() == name)
            return candidate;
        if constexpr (std::is_base_of_v<QAbstractButton, Control>) {
            if (candidate->text() == name)
                return candidate;
        }
    }
    return nullptr;
}

} // namespace AppTestSupport

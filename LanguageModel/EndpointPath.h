#pragma once

#include <QString>
#include <QUrl>

namespace LanguageModel {

// base with one path component appended after a single "/": "/v1" and
// "chat/completions" give "/v1/chat/completions".
QUrl appendingPath(const QUrl &base, const QString &component);

} // namespace LanguageModel

#pragma once

#include <QString>

#include <exception>

namespace LanguageModel {

// The French text a screen shows for a failed language-model call: the
// description of the client's own error, of the transport's, or of any
// other exception; fallback when the failure carries no text at all.
// Callers deal with cancellation before asking.
QString failureText(const std::exception_ptr &error, const QString &fallback);

} // namespace LanguageModel

#pragma once

#include <QString>
#include <QUrl>

// The language models that answered a request in this run, by server and
// model name: only those may be called ready. Safe from any thread.
namespace LanguageModel::ReachedModels {

// Notes that the model named model, on the server of url, answered.
void note(const QUrl &url, const QString &model);

// True once the model named model, on the server of url, has answered in this run.
bool answered(const QUrl &url, const QString &model);

} // namespace LanguageModel::ReachedModels

#include "LanguageModel/ReachedModels.h"

#include <QSet>

#include <mutex>

namespace LanguageModel::ReachedModels {
namespace {

std::mutex mutex;
QSet<QString> &reached()
{
    static QSet<QString> models;
    return models;
}

// A server and a model: the path differs between the address typed and the
// endpoint asked, the server does not.
QString key(const QUrl &url, const QString &model)
{
    const QUrl server = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
        | QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
    return server.toString() + QLatin1Char('\n') + model.trimmed();
}

} // namespace

void note(const QUrl &url, const QString &model)
{
    std::lock_guard lock(mutex);
    reached().insert(key(url, model));
}

bool answered(const QUrl &url, const QString &model)
{
    std::lock_guard lock(mutex);
    return reached().contains(key(url, model));
}

} // namespace LanguageModel::ReachedModels

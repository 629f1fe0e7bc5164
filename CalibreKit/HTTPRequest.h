#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace CalibreKit {

// One HTTP request described as a plain value. Header names are sent exactly
// as written here.
struct HTTPRequest
{
    // Replies larger than this fail, so a hostile peer cannot exhaust memory;
    // downloads lift the cap with unlimitedResponse.
    static constexpr qint64 defaultMaxResponseBytes = 64 * 1024 * 1024;
    static constexpr qint64 unlimitedResponse = 0;

    QString method = QStringLiteral("GET");
    QUrl url;
    QMap<QString, QString> headers;
    std::optional<QByteArray> body;
    // Largest accepted reply body in bytes; unlimitedResponse for no cap.
    qint64 maxResponseBytes = defaultMaxResponseBytes;

    friend bool operator==(const HTTPRequest &, const HTTPRequest &) = default;
};

} // namespace CalibreKit

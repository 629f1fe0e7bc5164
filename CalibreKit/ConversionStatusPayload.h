#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace CalibreKit {

// The reply of /conversion/status: the state of one job.
struct ConversionStatusPayload
{
    bool running = false;
    std::optional<double> percent;
    std::optional<QString> msg;
    std::optional<bool> ok;
    std::optional<bool> wasAborted;
    std::optional<QString> traceback;
    std::optional<QString> log;
    std::optional<qint64> size;
    std::optional<QString> fmt;

    // Throws WireDecodingError without "running" or for a mistyped key.
    static ConversionStatusPayload fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const ConversionStatusPayload &, const ConversionStatusPayload &) = default;
};

} // namespace CalibreKit

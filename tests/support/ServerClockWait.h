#pragma once

#include "CalibreKit/CalibreClient.h"
#include "LirabelUI/core/ServerTimeLine.h"

#include <QTest>

#include <optional>

// Waits until the server's clock (the "Date" of its answers) reads at least
// seconds past what it read when called, asking it again meanwhile: two
// readings on either side are then ordered alike on every computer, whose
// time lines know the server's clock to the second. False when it does not
// within ten seconds.
inline bool serverClockPasses(const CalibreKit::CalibreClient &client, int seconds = 2)
{
    const auto serverNow = [&client]() -> std::optional<QDateTime> {
        CalibreKit::HTTPRequest request;
        request.url = client.makeURL(QStringLiteral("/ajax/library-info"));
        try {
            return ServerTimeLine::parseHttpDate(client.send(request).headers.value(QStringLiteral("date")));
        } catch (...) {
            return std::nullopt;
        }
    };
    const auto start = serverNow();
    if (!start)
        return false;
    return QTest::qWaitFor(
        [&] {
            const auto now = serverNow();
            return now && *now >= start->addSecs(seconds);
        },
        10000);
}

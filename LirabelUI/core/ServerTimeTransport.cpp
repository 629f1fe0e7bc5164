/*
 * Brackets each exchange of the wrapped transport between two readings of the steady clock and
 * passes the reply's date with them to the time line; an exception from the wrapped transport goes
 * through with nothing measured.
 */
#include "LirabelUI/core/ServerTimeTransport.h"

#include "CalibreKit/URLOrigin.h"

ServerTimeTransport::ServerTimeTransport(
    std::shared_ptr<CalibreKit::HTTPTransport> inner, std::shared_ptr<ServerTimeLine> timeLine)
    : m_inner(std::move(inner))
    , m_timeLine(std::move(timeLine))
{
}

CalibreKit::HTTPResponse ServerTimeTransport::send(
    const CalibreKit::HTTPRequest &request, std::stop_token stop)
{
    const auto sentAt = m_timeLine->clocks().steady();
    CalibreKit::HTTPResponse response = m_inner->send(request, stop);
    observe(request, response, sentAt);
    return response;
}

CalibreKit::HTTPResponse ServerTimeTransport::sendInto(
    const CalibreKit::HTTPRequest &request, QIODevice &destination, std::stop_token stop)
{
    // The second reading is taken after sendInto() returns, so a 30 s download gives bounds 30,999
    // ms apart; overlapping bounds already known stay at least as narrow.
    const auto sentAt = m_timeLine->clocks().steady();
    CalibreKit::HTTPResponse response = m_inner->sendInto(request, destination, stop);
    observe(request, response, sentAt);
    return response;
}

void ServerTimeTransport::observe(const CalibreKit::HTTPRequest &request,
    const CalibreKit::HTTPResponse &response, ServerTimeLine::SteadyTime sentAt) const
{
    // A reply without a readable date leaves the time line as it was.
    const auto date = ServerTimeLine::parseHttpDate(response.headers.value(QStringLiteral("date")));
    if (date)
        m_timeLine->observe(CalibreKit::originOf(request.url), *date, sentAt, m_timeLine->clocks().steady());
}

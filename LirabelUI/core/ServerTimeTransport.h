#pragma once

#include "LirabelUI/core/ServerTimeLine.h"

#include "CalibreKit/HTTPTransport.h"

#include <memory>

// A transport that tells the time line what time each reply says it is on
// its server, and otherwise sends as the transport it wraps.
class ServerTimeTransport : public CalibreKit::HTTPTransport
{
public:
    ServerTimeTransport(
        std::shared_ptr<CalibreKit::HTTPTransport> inner, std::shared_ptr<ServerTimeLine> timeLine);

    CalibreKit::HTTPResponse send(const CalibreKit::HTTPRequest &request, std::stop_token stop = {}) override;
    CalibreKit::HTTPResponse sendInto(
        const CalibreKit::HTTPRequest &request, QIODevice &destination, std::stop_token stop = {}) override;

private:
    void observe(const CalibreKit::HTTPRequest &request, const CalibreKit::HTTPResponse &response,
        ServerTimeLine::SteadyTime sentAt) const;

    std::shared_ptr<CalibreKit::HTTPTransport> m_inner;
    std::shared_ptr<ServerTimeLine> m_timeLine;
};

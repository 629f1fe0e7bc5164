#pragma once

#include "CalibreKit/HTTPRequest.h"
#include "CalibreKit/HTTPResponse.h"
#include "CalibreKit/HTTPTransport.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <stop_token>

// The sending, timeout and status rules shared by the language-model clients.
// Stateless: any number of calls may run at once on worker threads.
namespace LanguageModel::LLMTransport {

// Seconds an OpenAI-compatible exchange may take on the local network (a
// non-streamed local generation can stay silent for many minutes) and
// elsewhere; the Anthropic client always uses remoteTimeout.
inline constexpr double localTimeout = 2400;
inline constexpr double remoteTimeout = 300;

// Largest answer accepted from a model server; a larger one fails clearly.
inline constexpr qint64 maxAnswerBytes = 8 * 1024 * 1024;

// Bytes of a rejected answer kept for the error message.
inline constexpr qsizetype errorTextBytes = 2048;

// True when the URL's host is on the local network (loopback, a private
// address, "localhost", a ".local" name...): the house-wide local-host rule.
bool isLocalNetworkHost(const QUrl &url);

// The URL as error messages name it: never with its user information.
QString endpointText(const QUrl &url);

// Throws LLMError::insecureKey unless a key may travel to url: over https, or
// to a host on the local network.
void ensureKeyMayTravel(const QUrl &url);

// Sends the request and gives the reply whatever its status. The whole
// exchange is limited to timeout seconds; a time-out, an unreachable host or a
// lost connection becomes an LLMError naming the endpoint (and the model and
// the limit for a time-out); other errors, cancellation included, pass on.
CalibreKit::HTTPResponse sendLLMRequest(const CalibreKit::HTTPRequest &request,
    CalibreKit::HTTPTransport &transport, const QString &model, double timeout, std::stop_token stop = {});

// A POST of a JSON body to url, with "Content-Type" and the answer size cap;
// each client adds its own headers.
CalibreKit::HTTPRequest jsonPost(const QUrl &url, const QByteArray &body);

// sendLLMRequest, then validateLLMStatus: the body of an accepted answer.
QByteArray exchange(const CalibreKit::HTTPRequest &request, CalibreKit::HTTPTransport &transport,
    const QString &model, double timeout, std::stop_token stop);

// Returns for a status from 200 to 299; throws the LLMError of the status
// otherwise, with at most errorTextBytes of the body as its text.
void validateLLMStatus(int status, const QByteArray &body);

// The body's first errorTextBytes decoded as UTF-8, cut before a character
// the limit would split; empty when those bytes are not UTF-8.
QString errorText(const QByteArray &body);

} // namespace LanguageModel::LLMTransport

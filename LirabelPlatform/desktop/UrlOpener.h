#pragma once

#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

// Hands an address to whatever application the desktop chooses for it (the
// mail program for "mailto:", the browser for "https:"). Screens get one
// through their constructor so tests can put a recorder in its place.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    // True when an application accepted the address.
    virtual bool open(const QUrl &url) = 0;

    // Hands the address over without waiting, then calls done on context's
    // thread with whether an application accepted it; never once context is
    // gone. By default open()'s answer, given before returning.
    virtual void openAsync(const QUrl &url, QObject *context, std::function<void(bool accepted)> done);

    // The desktop's opener: xdg-open, whose exit status says whether an
    // application took the address (Qt's own opener only says it started).
    static std::shared_ptr<UrlOpener> desktop();
};

// An opener made of a function, for tests and small adapters.
class FunctionUrlOpener : public UrlOpener
{
public:
    explicit FunctionUrlOpener(std::function<bool(const QUrl &)> open)
        : m_open(std::move(open))
    {
    }
    bool open(const QUrl &url) override { return m_open(url); }

private:
    std::function<bool(const QUrl &)> m_open;
};

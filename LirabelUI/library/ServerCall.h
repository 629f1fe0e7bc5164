#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <variant>

// How one blocking server call ended: its value, or the exception it threw.
template <typename T>
class ServerCallResult
{
public:
    explicit ServerCallResult(T value) : m_outcome(std::move(value)) {}
    explicit ServerCallResult(std::exception_ptr error) : m_outcome(std::move(error)) {}

    // True when the call returned a value.
    bool ok() const { return std::holds_alternative<T>(m_outcome); }
    // The value of a call that returned one.
    const T &value() const { return std::get<T>(m_outcome); }
    T &value() { return std::get<T>(m_outcome); }
    // The exception of a call that threw.
    std::exception_ptr error() const
    {
        return ok() ? std::exception_ptr{} : std::get<std::exception_ptr>(m_outcome);
    }

private:
    std::variant<T, std::exception_ptr> m_outcome;
};

// Nothing returned, for calls run only for their effect.
struct ServerCallDone {
};

// True when an exception is the cancellation of the work that threw it.
bool isCancellation(const std::exception_ptr &error);

// The error a stopped call reports: a transport failure caused by the stop
// counts as a cancellation, not as a failure of the server.
std::exception_ptr cancellationAware(std::exception_ptr error, const std::stop_token &stop);

// Runs a blocking call on the shared thread pool and hands its outcome to
// done on context's thread. The outcome is dropped when context is gone;
// the stores compare generations in done to drop superseded outcomes.
template <typename Work, typename Done>
void runServerCall(QObject *context, std::stop_token stop, Work work, Done done)
{
    using Raw = std::invoke_result_t<Work, std::stop_token>;
    using T = std::conditional_t<std::is_void_v<Raw>, ServerCallDone, Raw>;
    QPointer<QObject> receiver(context);
    // The pool never runs a function object twice; shared_ptr keeps move-only
    // callables copyable for QtConcurrent.
    auto job = std::make_shared<Work>(std::move(work));
    auto finish = std::make_shared<Done>(std::move(done));
    (void)QtConcurrent::run([receiver, stop, job, finish]() mutable {
        std::optional<ServerCallResult<T>> result;
        try {
            if constexpr (std::is_void_v<Raw>) {
                (*job)(stop);
                result.emplace(ServerCallDone{});
            } else {
                result.emplace((*job)(stop));
            }
        } catch (...) {
            result.emplace(cancellationAware(std::current_exception(), stop));
        }
        job.reset();
        if (!receiver)
            return;
        QMetaObject::invokeMethod(
            receiver.data(),
            [finish, outcome = std::move(*result)]() mutable { (*finish)(std::move(outcome)); },
            Qt::QueuedConnection);
    });
}

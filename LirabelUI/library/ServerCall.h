#pragma once

#include <QMetaObject>
#include <QObject>
#include <QCoreApplication>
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
    ServerCallResult() : m_outcome(std::exception_ptr{}) {}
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
// done on the GUI thread, always later than the call, never from within it.
// context must live on the GUI thread; the outcome is dropped when it is
// gone, and the stores compare generations in done to drop superseded ones.
template <typename Work, typename Done>
void runServerCall(QObject *context, std::stop_token stop, Work work, Done done)
{
    using Raw = std::invoke_result_t<Work, std::stop_token>;
    using T = std::conditional_t<std::is_void_v<Raw>, ServerCallDone, Raw>;
    Q_ASSERT(context && context->thread() == QCoreApplication::instance()->thread());
    QPointer<QObject> receiver(context);
    // QtConcurrent copies its callable; shared_ptr keeps move-only ones usable.
    auto job = std::make_shared<Work>(std::move(work));
    auto finish = std::make_shared<Done>(std::move(done));
    (void)QtConcurrent::run([receiver, stop, job, finish]() mutable {
        auto outcome = std::make_shared<ServerCallResult<T>>();
        try {
            if constexpr (std::is_void_v<Raw>) {
                (*job)(stop);
                *outcome = ServerCallResult<T>(ServerCallDone{});
            } else {
                *outcome = ServerCallResult<T>((*job)(stop));
            }
        } catch (...) {
            *outcome = ServerCallResult<T>(cancellationAware(std::current_exception(), stop));
        }
        job.reset();
        // The application object outlives every store: the receiver is
        // checked on the GUI thread, where it can be destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, finish, outcome] {
                if (receiver)
                    (*finish)(std::move(*outcome));
            },
            Qt::QueuedConnection);
    });
}

#pragma once

#include <QPointer>
#include <QString>

#include <exception>
#include <optional>
#include <utility>
#include <variant>

// What a failed operation hands back: the text the user is shown and, when the failure came from
// an exception (a backend call), that exception, for callers that need its kind or another text form.
struct Failure {
    QString text;
    std::exception_ptr exception;
};

// A value or the failure that stopped it: the one way our own operations and awaited backend calls
// report an outcome. `if (!result)` tests for failure; `*result` / `->` reach the value;
// `error().text` is the display text.
template <typename T>
class [[nodiscard]] Result {
public:
    // An empty failure; exists because coroutine tasks need their result type default-constructible.
    Result() : m_state(std::in_place_index<1>) {}
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    static Result failure(QString text) { return Result(Failure{std::move(text), {}}); }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() & { return std::get<0>(m_state); }
    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    const Failure &error() const { return std::get<1>(m_state); }

private:
    std::variant<T, Failure> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : m_failure(std::move(failure)) {}

    static Result failure(QString text) { return Result(Failure{std::move(text), {}}); }

    bool ok() const { return !m_failure.has_value(); }
    explicit operator bool() const { return ok(); }
    const Failure &error() const { return *m_failure; }

private:
    std::optional<Failure> m_failure;
};

// A plain success, for operations that return Result<void>.
inline Result<void> success() { return {}; }

// Whether the object that started a coroutine still exists after an await:
//     const auto alive = aliveGuard(this);
//     auto reply = co_await attempt(...);
//     if (!alive) co_return;
template <typename T>
QPointer<T> aliveGuard(T *object)
{
    return QPointer<T>(object);
}

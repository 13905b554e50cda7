#pragma once

#include "core/result.h"
#include "server_error.h"

#include <QCoro/QCoroTask>

#include <utility>

// Awaits a backend call and hands back its value or its failure, so a coroutine reads as a list of
// steps instead of try/catch blocks (C++ allows no co_await inside a catch handler). The failure's
// text is `describe()` of the error; `defaultText(failure.exception)` gives the other form.
template <typename T>
QCoro::Task<Result<T>> attempt(QCoro::Task<T> task)
{
    std::exception_ptr thrown;
    try {
        T value = co_await std::move(task);
        co_return Result<T>(std::move(value));
    } catch (...) {
        thrown = std::current_exception();
    }
    co_return Result<T>(Failure{describe(thrown), thrown});
}

inline QCoro::Task<Result<void>> attempt(QCoro::Task<void> task)
{
    std::exception_ptr thrown;
    try {
        co_await std::move(task);
        co_return success();
    } catch (...) {
        thrown = std::current_exception();
    }
    co_return Result<void>(Failure{describe(thrown), thrown});
}

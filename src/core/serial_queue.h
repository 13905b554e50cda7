#pragma once

#include <QCoroTask>

#include <coroutine>
#include <deque>

// Runs coroutine sections one after another, in the order they asked, without blocking the thread:
//
//     auto turn = co_await queue.acquire();
//     ... // nobody else holds the queue until `turn` goes out of scope
//
// Confined to one thread (the GUI thread).
class SerialQueue {
public:
    class Turn {
    public:
        Turn() = default;
        explicit Turn(SerialQueue *queue) : m_queue(queue) {}
        Turn(Turn &&other) noexcept : m_queue(other.m_queue) { other.m_queue = nullptr; }
        Turn &operator=(Turn &&other) noexcept;
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn() { release(); }
        void release();

    private:
        SerialQueue *m_queue = nullptr;
    };

    class Awaiter {
    public:
        explicit Awaiter(SerialQueue *queue) : m_queue(queue) {}
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle);
        Turn await_resume() noexcept { return Turn(m_queue); }

    private:
        SerialQueue *m_queue;
    };

    Awaiter acquire() { return Awaiter(this); }
    bool busy() const { return m_busy; }

private:
    void handOver();

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

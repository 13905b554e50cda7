#include "core/serial_queue.h"

#include <QTimer>

SerialQueue::Turn &SerialQueue::Turn::operator=(Turn &&other) noexcept
{
    if (this != &other) {
        release();
        m_queue = other.m_queue;
        other.m_queue = nullptr;
    }
    return *this;
}

void SerialQueue::Turn::release()
{
    if (m_queue) {
        SerialQueue *queue = m_queue;
        m_queue = nullptr;
        queue->handOver();
    }
}

bool SerialQueue::Awaiter::await_ready() const noexcept
{
    if (!m_queue->m_busy) {
        m_queue->m_busy = true;
        return true;
    }
    return false;
}

void SerialQueue::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_queue->m_waiting.push_back(handle);
}

void SerialQueue::handOver()
{
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    // The queue stays busy: the turn passes straight to the next waiter. It resumes from the event
    // loop, not from inside the releasing coroutine, so deep chains never nest on the stack.
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}

#include "LirabelPlatform/pdf/PdfDocumentLock.h"

PdfDocumentLock::Ahead::Ahead(PdfDocumentLock &lock)
    : m_lock(lock)
{
    // Counted before waiting: the render in progress sees it at its next step.
    ++m_lock.m_wanting;
    m_held = std::unique_lock(m_lock.m_mutex);
}

PdfDocumentLock::Ahead::~Ahead()
{
    m_held.unlock();
    if (--m_lock.m_wanting == 0)
        m_lock.m_wanting.notify_all();
}

void PdfDocumentLock::waitWhileWanted() const
{
    for (int wanting = m_wanting.load(); wanting != 0; wanting = m_wanting.load())
        m_wanting.wait(wanting);
}

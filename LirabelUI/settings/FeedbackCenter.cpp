/*
 * Holds the pending feedback kind in one shared object, where nullopt means that no request is
 * open.
 */
#include "LirabelUI/settings/FeedbackCenter.h"

FeedbackCenter::FeedbackCenter(QObject *parent)
    : QObject(parent)
{
}

FeedbackCenter &FeedbackCenter::shared()
{
    // A function-local static: its first use is thread-safe.
    static FeedbackCenter center;
    return center;
}

void FeedbackCenter::present(Feedback::Kind kind)
{
    shared().setKind(kind);
}

void FeedbackCenter::setKind(std::optional<Feedback::Kind> kind)
{
    if (m_kind == kind)
        return;
    // Stored before the signal, so a slot calling kind() reads the new value.
    m_kind = kind;
    emit kindChanged();
}

#pragma once

#include <QWidget>

// One capability of the server or of this build, with its mark.
class CapabilityRow : public QWidget
{
    Q_OBJECT

public:
    // title is already localized and shown as it is.
    CapabilityRow(const QString &title, bool available, QWidget *parent = nullptr);

    bool isAvailable() const { return m_available; }

private:
    bool m_available;
};

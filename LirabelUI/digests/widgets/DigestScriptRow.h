#pragma once

#include "LirabelUI/digests/DigestScript.h"

#include <QWidget>

// One stored digest in the digest screen's list: the format's title, the
// angle, length, model and language, the cost when there is one, and the
// buttons to listen to it or delete it.
class DigestScriptRow : public QWidget
{
    Q_OBJECT

public:
    DigestScriptRow(const DigestScript &script, const QString &details, QWidget *parent = nullptr);

    const DigestScript &script() const { return m_script; }

signals:
    void listenRequested(const DigestScript &script);
    void deleteRequested(const DigestScript &script);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    DigestScript m_script;
};

#pragma once

#include <QLineEdit>

// The library's search field: it asks for no more than its placeholder
// needs, whole, and takes whatever room its row has left beyond that.
class SearchField : public QLineEdit
{
    Q_OBJECT
public:
    explicit SearchField(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

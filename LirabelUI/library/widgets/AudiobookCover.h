#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QWidget>

#include <optional>

// The book's cover in a rounded frame, or a headphones placeholder without one.
class AudiobookCover : public QWidget
{
    Q_OBJECT

public:
    explicit AudiobookCover(QWidget *parent = nullptr);

    // Image bytes of any format Qt reads; none or unreadable bytes show the placeholder.
    void setArtwork(const std::optional<QByteArray> &bytes);
    bool hasImage() const { return !m_image.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_image;
};

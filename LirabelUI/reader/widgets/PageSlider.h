#pragma once

#include <QSlider>

// The page bar's slider. It moves over zero-based page indexes, but a screen
// reader hears (and sets) the page number a reader reads, from 1.
class PageSlider : public QSlider
{
    Q_OBJECT
public:
    explicit PageSlider(QWidget *parent = nullptr);
};

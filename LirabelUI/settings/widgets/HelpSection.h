#pragma once

#include "LirabelUI/settings/Feedback.h"

#include <QWidget>

// "Aide et retour" and "À propos" of the settings form.
class HelpSection : public QWidget
{
    Q_OBJECT

public:
    explicit HelpSection(QWidget *parent = nullptr);

signals:
    // The user wants to write a message of that kind.
    void feedbackRequested(Feedback::Kind kind);
};

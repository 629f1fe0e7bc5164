#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class UnifiedLibrary;

// The welcome's step "Ta bibliothèque": the device source, always on, the
// Calibre source to pick, and the books already on the device.
class WelcomeLibraryPage : public QWidget
{
    Q_OBJECT

public:
    WelcomeLibraryPage(UnifiedLibrary *library, QWidget *parent = nullptr);

    void setWantsCalibre(bool wants);
    QPushButton *calibreCard() const { return m_calibreCard; }
    QPushButton *addBookButton() const { return m_addBook; }

signals:
    // The Calibre card was checked or unchecked, by any means.
    void calibreToggled(bool wants);

private:
    void showBookCount();
    void pickFiles();

    UnifiedLibrary *m_library;
    QPushButton *m_calibreCard;
    QWidget *m_calibreRow;
    QWidget *m_bookCount;
    QLabel *m_bookCountText;
    QPushButton *m_addBook;
};

#pragma once

#include <QWidget>

class AppSettings;
class QLineEdit;

// The language model used for spoken digests: provider, endpoint, model and
// API key. The key is typed here and stored only when its field is submitted.
class LLMSection : public QWidget
{
    Q_OBJECT

public:
    LLMSection(AppSettings *settings, QWidget *parent = nullptr);

    // Fills the key field with the key stored for the current provider.
    void loadKey();
    // Stores the field's text as the current provider's key (empty deletes it).
    void saveKey();

    QLineEdit *keyField() const { return m_key; }

private:
    AppSettings *m_settings;
    QWidget *m_baseURLRow;
    QLineEdit *m_key;
};

#pragma once

#include <QWidget>

class AppSettings;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class SecretField;

namespace LanguageModel {
class UsageMeter;
}

// The language model used for spoken digests: provider, endpoint, model and
// API key. The key is typed here and stored when its field is submitted, or
// when the form closes with a key the user changed.
class LLMSection : public QWidget
{
    Q_OBJECT

public:
    // Without a meter the spending rows are left out.
    LLMSection(AppSettings *settings, LanguageModel::UsageMeter *usage, QWidget *parent = nullptr);

    // Fills the key field with the key stored for the current provider as
    // soon as it is read, off the GUI thread.
    void loadKey();
    // Stores the field's text as the current provider's key (empty deletes it).
    void saveKey();
    // Stores the key when the user changed it: the form is closing.
    void keepTypedKey();

    QLineEdit *keyField() const { return m_key; }
    SecretField *keySecret() const { return m_secret; }
    QDoubleSpinBox *capStepper() const { return m_cap; }
    QLabel *capLabel() const { return m_capLabel; }
    QLabel *spentLabel() const { return m_spent; }

private:
    void addUsageRows(QWidget *section, class QVBoxLayout *rows);
    void showUsage();
    void showKeychainFailure();

    AppSettings *m_settings;
    LanguageModel::UsageMeter *m_usage;
    QWidget *m_baseURLRow;
    QLineEdit *m_key;
    SecretField *m_secret;
    QWidget *m_keychainRow;
    QLabel *m_spent = nullptr;
    QLabel *m_capLabel = nullptr;
    QDoubleSpinBox *m_cap = nullptr;
};

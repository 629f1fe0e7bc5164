#pragma once

#include <QWidget>

class AppSettings;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

namespace LanguageModel {
class UsageMeter;
}

// The language model used for spoken digests: provider, endpoint, model and
// API key. The key is typed here and stored only when its field is submitted.
class LLMSection : public QWidget
{
    Q_OBJECT

public:
    // Without a meter the spending rows are left out.
    LLMSection(AppSettings *settings, LanguageModel::UsageMeter *usage, QWidget *parent = nullptr);

    // Fills the key field with the key stored for the current provider.
    void loadKey();
    // Stores the field's text as the current provider's key (empty deletes it).
    void saveKey();

    QLineEdit *keyField() const { return m_key; }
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
    QWidget *m_keychainRow;
    QLabel *m_spent = nullptr;
    QLabel *m_capLabel = nullptr;
    QDoubleSpinBox *m_cap = nullptr;
};

#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

// A sheet shown exactly while a value is set: setting a value presents it
// (replacing a value rebuilds it in place), clearing the value closes it,
// and closing it by hand clears the value. The sheet is window-modal.
template <typename T> class OptionalItemSheet
{
public:
    // Builds the sheet's dialog for a value, as a child of parent.
    using Builder = std::function<QDialog *(const T &value, QWidget *parent)>;

    OptionalItemSheet(QWidget *parent, Builder builder)
        : m_parent(parent)
        , m_builder(std::move(builder))
    {
    }
    ~OptionalItemSheet() { close(); }
    OptionalItemSheet(const OptionalItemSheet &) = delete;
    OptionalItemSheet &operator=(const OptionalItemSheet &) = delete;

    const std::optional<T> &value() const { return m_value; }
    QDialog *dialog() const { return m_dialog.data(); }
    // Runs after the value was cleared by a dismissal.
    void setOnDismiss(std::function<void()> action) { m_onDismiss = std::move(action); }

    void set(std::optional<T> value)
    {
        if (!value) {
            m_value.reset();
            close();
            return;
        }
        m_value = std::move(value);
        QDialog *previous = m_dialog.data();
        QDialog *built = m_builder ? m_builder(*m_value, m_parent) : nullptr;
        m_dialog = built;
        if (previous) {
            previous->disconnect(m_parent);
            previous->deleteLater();
            previous->hide();
        }
        if (!built)
            return;
        built->setWindowModality(Qt::WindowModal);
        built->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(built, &QDialog::finished, m_parent, [this, built] {
            if (m_dialog != built)
                return;
            m_dialog.clear();
            m_value.reset();
            if (m_onDismiss)
                m_onDismiss();
        });
        built->show();
    }

private:
    void close()
    {
        if (QDialog *open = m_dialog.data()) {
            m_dialog.clear();
            open->disconnect(m_parent);
            open->close();
            open->deleteLater();
        }
    }

    QWidget *m_parent;
    Builder m_builder;
    std::optional<T> m_value;
    QPointer<QDialog> m_dialog;
    std::function<void()> m_onDismiss;
};

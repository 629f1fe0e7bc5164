/*
 * Lets a screen reader work with page numbers from 1 while the slider keeps zero-based indexes.
 * Creating a slider registers a factory with Qt's accessibility layer, which calls it when it
 * needs an interface for an object. The factory answers for the PageSlider class only, and its
 * interface adds one on reading and subtracts one on setting.
 */
#include "LirabelUI/reader/widgets/PageSlider.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace {

class PageSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit PageSliderAccessible(QSlider *slider)
        : QAccessibleWidget(slider, QAccessible::Slider)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return QString::number(slider()->value() + 1);
        return QAccessibleWidget::text(type);
    }

    QVariant currentValue() const override { return slider()->value() + 1; }
    // Page 5 sets value 4. A request for page 0 gives -1, which QSlider clamps to its minimum.
    void setCurrentValue(const QVariant &value) override { slider()->setValue(value.toInt() - 1); }
    QVariant maximumValue() const override { return slider()->maximum() + 1; }
    QVariant minimumValue() const override { return slider()->minimum() + 1; }
    QVariant minimumStepSize() const override { return 1; }

private:
    QSlider *slider() const { return static_cast<QSlider *>(widget()); }
};

QAccessibleInterface *pageSliderFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("PageSlider") && object && object->isWidgetType())
        return new PageSliderAccessible(static_cast<QSlider *>(object));
    // Null tells Qt to go on to its other factories.
    return nullptr;
}

} // namespace

PageSlider::PageSlider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    // The static's initializer runs once per process, however many sliders are made.
    static const bool installed = [] {
        QAccessible::installFactory(pageSliderFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

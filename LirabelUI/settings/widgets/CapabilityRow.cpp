/*
 * Lays out a mark and a title in one line and gives the row itself an accessible name and
 * description, so that the state is also available as words and not just as a coloured icon.
 */
#include "LirabelUI/settings/widgets/CapabilityRow.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/settings/widgets/FormParts.h"

#include <QHBoxLayout>
#include <QLabel>

CapabilityRow::CapabilityRow(const QString &title, bool available, QWidget *parent)
    : QWidget(parent)
    , m_available(available)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FormParts::markLabel(available, this));
    layout->addWidget(FormParts::plainLabel(title, this), 1);
    setAccessibleName(title);
    setAccessibleDescription(available ? L10n::string(QStringLiteral("Disponible"))
                                       : L10n::string(QStringLiteral("Indisponible")));
}

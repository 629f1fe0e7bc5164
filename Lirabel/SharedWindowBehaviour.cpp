/*
 * Switches on the application-wide widget behaviours by running their separate installers in turn,
 * once a QApplication exists; it keeps no state of its own.
 */
#include "Lirabel/SharedWindowBehaviour.h"

#include "LirabelPlatform/accessibility/UnseenWindowsQuiet.h"
#include "LirabelUI/core/widgets/AccessibleComboBox.h"
#include "LirabelUI/core/widgets/CheckBoxEdge.h"
#include "LirabelUI/core/widgets/FocusReturnsToOpener.h"
#include "LirabelUI/core/widgets/MenuOpensOnCurrentEntry.h"
#include "LirabelUI/core/widgets/QtChromeNames.h"
#include "LirabelUI/core/widgets/ReturnPressesFocusedButton.h"
#include "LirabelUI/core/widgets/SecondaryTextContrast.h"
#include "LirabelUI/core/widgets/TriggeredMenuCloser.h"

#include <QApplication>

namespace SharedWindowBehaviour {

// No flag here remembers an earlier call: a second one runs every installer again, so each must
// itself tolerate being repeated.
void install()
{
    // The cast gives null for a plain QCoreApplication and also before any application object
    // exists, so a call made too early installs nothing.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // The style first: replacing it lays the palette out anew.
    CheckBoxEdge::install();
    AccessibleComboBox::install();
    ReturnPressesFocusedButton::install();
    TriggeredMenuCloser::install();
    MenuOpensOnCurrentEntry::install();
    FocusReturnsToOpener::install();
    SecondaryTextContrast::install();
    QtChromeNames::install();
    UnseenWindowsQuiet::install();
}

} // namespace SharedWindowBehaviour

#include "LirabelPlatform/desktop/UrlOpener.h"

#include <QDesktopServices>

namespace {

class DesktopUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

std::shared_ptr<UrlOpener> UrlOpener::desktop()
{
    static const auto opener = std::make_shared<DesktopUrlOpener>();
    return opener;
}

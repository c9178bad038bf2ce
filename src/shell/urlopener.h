#pragma once

#include <QUrl>

namespace veltrane {

// Opens an address outside the client (the browser or the platform's installer).
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl& url) = 0;
};

class DesktopUrlOpener final : public UrlOpener
{
public:
    void open(const QUrl& url) override;
};

} // namespace veltrane

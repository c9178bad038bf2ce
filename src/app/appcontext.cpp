/*
 * Builds the app's long-lived services once, in member declaration order, with each taking
 * references to the ones built before it, and hands view models to QML. The constructor sizes
 * three thread pools and shares the stores with User. It then asks the secret store to preload
 * User's secret keys, and when that answers, secretsLoaded reloads them into the app state and
 * raises ready. Each create* method builds a view model over the shared services and parents it to
 * the QML item passed in. The destructor drains the pools before any member is destroyed.
 */
#include "app/appcontext.h"

#include "account/bindphoneviewmodel.h"
#include "account/changepasswordviewmodel.h"
#include "account/loginviewmodel.h"
#include "capture/photolist.h"
#include "drafts/draft.h"
#include "hazard/shazarddescriptorviewmodel.h"
#include "inspection/detailedinspectionlistviewmodel.h"
#include "inspection/inspectionitemdetailviewmodel.h"
#include "inspection/inspectionlistviewmodel.h"
#include "inspection/photocache.h"
#include "inspection/photoimageprovider.h"
#include "onsite/detailedonspectionlistviewmodel.h"
#include "onsite/oninspectionlistviewmodel.h"
#include "shell/contentviewmodel.h"
#include "shell/homeviewmodel.h"
#include "shell/riskannouncementviewmodel.h"
#include "shell/settingsviewmodel.h"

#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QSvgRenderer>
#include <QThread>

#include <utility>

namespace veltrane {

namespace {

// The app's own SVG artwork, drawn at the requested size. A plain Image of a resource file
// would make Qt Quick load every image format plugin on the way to the first frame.
class AssetImageProvider final : public QQuickImageProvider
{
public:
    AssetImageProvider()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {
    }

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        // Only names straight under the assets folder.
        if (QFileInfo(id).fileName() != id || !id.endsWith(QLatin1String(".svg")))
            return {};
        QSvgRenderer renderer(QStringLiteral(":/Veltrane/assets/") + id);
        // A resource that is missing or is not a readable SVG leaves the renderer invalid, and the
        // source shows nothing.
        if (!renderer.isValid())
            return {};
        // The natural size is reported through `size` whatever size is drawn, so QML sees the
        // artwork's own dimensions as the implicit size.
        const QSize natural = renderer.defaultSize();
        if (size)
            *size = natural;
        // With a natural size of 100x50 and a requested 40x40, the image is 40x20. A request with
        // a zero side, such as 40x0 from a width-only sourceSize, counts as empty and gives
        // 100x50.
        const QSize target =
            requestedSize.isEmpty() ? natural : natural.scaled(requestedSize, Qt::KeepAspectRatio);
        // Premultiplied ARGB cleared to transparent, so anything the SVG leaves unpainted stays
        // see-through; render() stretches the drawing over the whole target.
        QImage image(target, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }
};

// Returns the pointer it was given, so each create* method stays a single expression.
template <typename T>
T* ownedBy(T* viewModel, QObject* owner)
{
    // Parented to its view, so it is neither collected while the view lives nor kept after.
    viewModel->setParent(owner);
    QQmlEngine::setObjectOwnership(viewModel, QQmlEngine::CppOwnership);
    return viewModel;
}

} // namespace

// Members are built in declaration order, not the order of this list. The client needs the
// network, the device info and the reply-parsing pool; the account operations and version checker
// need the client and bundle. Platform parts left empty get desktop or built-in defaults, and no
// draft directory means no DraftStore at all.
AppContext::AppContext(Configuration configuration, std::shared_ptr<KeyValueStore> store,
                       std::shared_ptr<SecretStore> secrets, Platform platform, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_secrets(std::move(secrets))
    , m_urlOpener(platform.urlOpener ? std::move(platform.urlOpener)
                                     : std::make_unique<DesktopUrlOpener>())
    , m_bundle(platform.bundle ? std::move(platform.bundle) : std::make_unique<BuiltInBundleInfo>())
    , m_network(std::move(configuration))
    , m_client(m_network, m_device, ServiceClient::defaultSession(), &m_replyParsing)
    , m_account(m_client, *m_bundle)
    , m_versionChecker(m_client, *m_bundle, *m_urlOpener)
    , m_appState(std::make_unique<User>(*m_store, *m_secrets))
    , m_drafts(platform.draftDirectory.isEmpty()
                   ? nullptr
                   : std::make_unique<DraftStore>(platform.draftDirectory, &m_draftDecoding))
    , m_photoCache(std::make_unique<PhotoCache>(m_network))
    , m_capture(platform.capture ? std::move(*platform.capture) : CaptureServices::platform())
{
    // A batch of photos or a restored draft keeps every core busy for a moment (their threads
    // lower their own priority, so the main thread still draws); long replies are rarer.
    const int cores = QThread::idealThreadCount();
    // All three pools get the same ceiling, for example 8 threads each on an eight-core device.
    for (QThreadPool* pool : {&m_replyParsing, &m_photoStaging, &m_draftDecoding})
        pool->setMaxThreadCount(cores);
    m_replyParsing.setObjectName(QStringLiteral("reply parsing"));
    m_photoStaging.setObjectName(QStringLiteral("photo staging"));
    m_draftDecoding.setObjectName(QStringLiteral("draft photos"));
    // The shared User reads and writes the same stores as the app state built above.
    User::setSharedStorage(m_store, m_secrets);
    // The window comes up at once; the first screen waits for the secrets, which a keyring may
    // take a while to hand over.
    m_secrets->preload(User::secretKeys(), [self = QPointer<AppContext>(this)] {
        // The context may be gone before a slow keyring answers; the QPointer is then null and the
        // answer is dropped.
        if (self)
            self->secretsLoaded();
    });
}

// Runs once, when the secret preload ends.
void AppContext::secretsLoaded()
{
    // The secrets are reloaded first, so the sign-out check below sees them.
    m_appState->reloadSecrets();
    // An account only comes back when User::signOutWithoutToken returns one; it waits for the next
    // sign-in screen.
    if (const std::optional<QString> account =
            User::signOutWithoutToken(*m_appState, User::shared()))
        m_lastAccount = *account;
    // Ready is raised last, so QML's handler already finds lastAccount and the app state settled.
    m_ready = true;
    Q_EMIT readyChanged();
}

AppContext::~AppContext()
{
    // Their work may still report to the services; let it end before any service goes.
    for (QThreadPool* pool : {&m_replyParsing, &m_photoStaging, &m_draftDecoding})
        pool->waitForDone();
}

ContentViewModel* AppContext::createContentViewModel(QObject* owner)
{
    return ownedBy(new ContentViewModel(m_versionChecker), owner);
}

HomeViewModel* AppContext::createHomeViewModel(QObject* owner)
{
    return ownedBy(new HomeViewModel(*m_appState), owner);
}

SettingsViewModel* AppContext::createSettingsViewModel(QObject* owner)
{
    return ownedBy(new SettingsViewModel(*m_appState, *m_bundle), owner);
}

RiskAnnouncementViewModel* AppContext::createRiskAnnouncementViewModel(const QString& key,
                                                                       QObject* owner)
{
    return ownedBy(new RiskAnnouncementViewModel(key), owner);
}

LoginViewModel* AppContext::createLoginViewModel(QObject* owner)
{
    // The account is offered once: a later sign-in screen starts empty as usual.
    return ownedBy(new LoginViewModel(*m_appState, m_account, m_versionChecker,
                                      configuration().companyWebsite,
                                      std::exchange(m_lastAccount, QString())),
                   owner);
}

BindPhoneViewModel* AppContext::createBindPhoneViewModel(const QString& username,
                                                         const QString& password, QObject* owner)
{
    return ownedBy(new BindPhoneViewModel(*m_appState, m_account, username, password), owner);
}

ChangePasswordViewModel* AppContext::createChangePasswordViewModel(bool ispassword, QObject* owner)
{
    return ownedBy(new ChangePasswordViewModel(*m_appState, m_account, ispassword), owner);
}

SHazardDescriptorViewModel* AppContext::createSHazardDescriptorViewModel(QObject* owner)
{
    // m_drafts.get() is null when the platform gave no draft directory, and the view model gets
    // that null as it is.
    return ownedBy(new SHazardDescriptorViewModel(m_client, nullptr, m_drafts.get(),
                                                  draftAccount(User::shared()), &m_photoStaging),
                   owner);
}

OnInspectionListViewModel* AppContext::createOnInspectionListViewModel(QObject* owner)
{
    return ownedBy(new OnInspectionListViewModel(m_client), owner);
}

DetailedOnspectionListViewModel*
AppContext::createDetailedOnspectionListViewModel(const QString& key, PhotoList* placePhotos,
                                                  bool isAnimating, QObject* owner)
{
    // A null photo list gives an empty list; the photos are read once, when the sheet is made.
    return ownedBy(new DetailedOnspectionListViewModel(
                       m_client, key, placePhotos ? placePhotos->images() : QList<QImage>(),
                       isAnimating, m_drafts.get(), draftAccount(User::shared()), nullptr,
                       &m_photoStaging),
                   owner);
}

InspectionListViewModel* AppContext::createInspectionListViewModel(QObject* owner)
{
    return ownedBy(new InspectionListViewModel(m_client), owner);
}

InspectionItemDetailViewModel* AppContext::createInspectionItemDetailViewModel(const QString& key,
                                                                               QObject* owner)
{
    return ownedBy(new InspectionItemDetailViewModel(m_client, key), owner);
}

DetailedInspectionListViewModel*
AppContext::createDetailedInspectionListViewModel(const QString& key, QObject* owner)
{
    return ownedBy(new DetailedInspectionListViewModel(m_client, key), owner);
}

QString AppContext::photoSource(const QUrl& url) const
{
    // The URL is only turned into a source string here; fetching and caching happen when the
    // engine asks the photo provider.
    return PhotoImageProvider::sourceFor(url);
}

// Must run before the first screen loads, as main() does. The photo provider keeps a reference to
// this context's cache, so the engine has to go first; main() declares the context before the
// engine for that reason.
void AppContext::installImageProviders(QQmlEngine& engine)
{
    engine.addImageProvider(PhotoImageProvider::providerId, new PhotoImageProvider(*m_photoCache));
    engine.addImageProvider(QStringLiteral("asset"), new AssetImageProvider);
}

} // namespace veltrane

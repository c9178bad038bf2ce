#include "app/appcontext.h"
#include "app/qmlregistration.h"
#include "capture/photolist.h"
#include "screenrig.h"
#include "shell/version.h"

#include <QAccessible>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <QtWebView>

Q_IMPORT_QML_PLUGIN(VeltranePlugin)

using namespace veltrane;

// What the QML tests reach behind the screens, as the singleton TestRig in "Veltrane.Testing":
// replies of the in-test service, the sessions' flags, the URL opener and the version prompt.
class TestRig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList openedUrls READ openedUrls)

public:
    TestRig()
        : m_config([this] {
            Configuration config;
            config.servicePort = m_responder.port();
            config.caFile = m_responder.caFile();
            return config;
        }())
    {
        auto opener = std::make_unique<RecordingUrlOpener>();
        m_opener = opener.get();
        auto bundle = std::make_unique<FakeBundleInfo>();
        m_bundle = bundle.get();
        m_context = std::make_unique<AppContext>(
            m_config, m_session.store(), m_session.secrets(),
            AppContext::Platform{std::move(opener), std::move(bundle),
                                 m_drafts.filePath(QStringLiteral("drafts"))});
        m_responder.setHandler([this](const TestResponder::Request& request) {
            // Service paths are named without the context path; the file store's as they are.
            QString path = QString::fromUtf8(request.path);
            if (path.startsWith(Configuration::contextPath))
                path = path.mid(Configuration::contextPath.size());
            m_requestCounts[path] += 1;
            return TestResponder::Response{200,
                                           m_replies.value(path, QByteArrayLiteral("{\"code\":1}")),
                                           "application/json", false, m_delays.value(path)};
        });
    }

    [[nodiscard]] AppContext* context() { return m_context.get(); }
    [[nodiscard]] QStringList openedUrls() const
    {
        QStringList urls;
        for (const QUrl& url : m_opener->opened)
            urls.append(url.toString());
        return urls;
    }

    Q_INVOKABLE void respondWith(const QString& path, const QString& json)
    {
        m_replies.insert(path, json.toUtf8());
    }
    // Requests to `path` are answered only after `ms` milliseconds.
    Q_INVOKABLE void delayReplies(const QString& path, int ms) { m_delays.insert(path, ms); }
    Q_INVOKABLE int requestCount(const QString& path) const { return m_requestCounts.value(path); }
    // A photo, as the camera would add it.
    Q_INVOKABLE void addPhoto(veltrane::PhotoList* list)
    {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        list->append(image);
    }
    // Starts each test from a first start: both flags absent, nothing in the shared session.
    Q_INVOKABLE void reset()
    {
        m_replies.clear();
        m_delays.clear();
        m_requestCounts.clear();
        m_opener->opened.clear();
        for (User::Field field : User::allFields()) {
            m_context->appState()->setValue(field, std::nullopt);
            User::shared().setValue(field, std::nullopt);
        }
    }
    Q_INVOKABLE void setInterfaceFlags(const QVariant& islogin, const QVariant& isGuest)
    {
        const auto text = [](const QVariant& v) {
            return v.isValid() && !v.isNull() ? std::optional<QString>(v.toString()) : std::nullopt;
        };
        m_context->appState()->setIsGuest(text(isGuest));
        m_context->appState()->setIslogin(text(islogin));
    }
    Q_INVOKABLE void setSharedUsername(const QString& name) { User::shared().setUsername(name); }
    Q_INVOKABLE void setSharedMobile(const QString& mobile) { User::shared().setMobile(mobile); }
    Q_INVOKABLE QString sharedIslogin() const
    {
        return User::shared().islogin().value_or(QString());
    }
    // What assistive technology is told about `item`: whether it is disabled or a password
    // entry, and every text it can read from it.
    Q_INVOKABLE QVariantMap accessible(QObject* item) const
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
        if (!iface)
            return {};
        QStringList texts{iface->text(QAccessible::Name), iface->text(QAccessible::Value),
                          iface->text(QAccessible::Description)};
        if (QAccessibleTextInterface* text = iface->textInterface())
            texts.append(text->text(0, text->characterCount()));
        return {{QStringLiteral("disabled"), bool(iface->state().disabled)},
                {QStringLiteral("passwordEdit"), bool(iface->state().passwordEdit)},
                {QStringLiteral("texts"), texts.join(QLatin1Char('|'))}};
    }
    // A release one build newer than the installed one, as the version query would report it.
    Q_INVOKABLE void announceNewerBuild(const QString& memo, const QString& address)
    {
        Version newer;
        newer.v_number = parseBuildNumber(*m_bundle->value(BundleInfo::buildNumberKey)).value() + 1;
        newer.v_memo = memo;
        newer.v_address = address;
        m_context->versionChecker()->compareAndPrompt(newer);
    }
    Q_INVOKABLE int reraiseInterval()
    {
        return m_context->versionChecker()->reraiseTimer().interval();
    }
    Q_INVOKABLE bool reraisePending()
    {
        return m_context->versionChecker()->reraiseTimer().isActive();
    }
    Q_INVOKABLE void fireReraise()
    {
        QMetaObject::invokeMethod(&m_context->versionChecker()->reraiseTimer(), "timeout");
    }

private:
    QTemporaryDir m_drafts;
    TestSession m_session;
    TestResponder m_responder;
    Configuration m_config;
    RecordingUrlOpener* m_opener = nullptr;
    FakeBundleInfo* m_bundle = nullptr;
    std::unique_ptr<AppContext> m_context;
    QHash<QString, QByteArray> m_replies;
    QHash<QString, int> m_delays;
    QHash<QString, int> m_requestCounts;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_rig = std::make_unique<TestRig>();
        AppForeign::setInstance(m_rig->context());
        qmlRegisterSingletonInstance("Veltrane.Testing", 1, 0, "TestRig", m_rig.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // The app's module is linked in statically and lives under qrc:/Veltrane.
        engine->addImportPath(QStringLiteral("qrc:/"));
        m_rig->context()->installImageProviders(*engine);
    }
    void cleanupTestCase() { m_rig.reset(); }

private:
    std::unique_ptr<TestRig> m_rig;
};

int main(int argc, char** argv)
{
    // The web page component needs this before the application object exists.
    QtWebView::initialize();
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "veltrane_qml", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_qml.moc"

/*
 * Tests that AppContext decides the sign-in state only after the secret store has finished
 * preloading. LateSecretStore keeps the preload's completion in pending until the test calls it,
 * so the test sees the context before and after the secrets arrive. Both rows start from a stored
 * session signed in as liming. With the token kept the user stays signed in; with it gone the
 * session ends and the sign-in screen offers the account once.
 */
#include "account/loginviewmodel.h"
#include "app/appcontext.h"
#include "fakes.h"
#include "testsession.h"

#include <QSignalSpy>
#include <QTest>

using namespace veltrane;

namespace {

// A secret store that holds its answer back until the test releases it, like a keyring that
// is slow to answer over D-Bus.
class LateSecretStore final : public SecretStore
{
public:
    // stored is what the keyring holds, loaded is what reads can see, and pending is the preload
    // completion waiting to be released.
    QHash<QString, QString> stored;
    QHash<QString, QString> loaded;
    std::function<void()> pending;

    // Reads see only loaded, so until pending runs even a stored token reads as missing.
    [[nodiscard]] std::optional<QString> read(const QString& key) const override
    {
        const auto it = loaded.constFind(key);
        return it == loaded.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    void write(const QString& key, const std::optional<QString>& value) override
    {
        if (value)
            loaded.insert(key, *value);
        else
            loaded.remove(key);
    }
    void preload(const QStringList& keys, std::function<void()> done) override
    {
        // Copies only the requested keys that are stored, then reports completion through done.
        pending = [this, keys, done = std::move(done)] {
            for (const QString& key : keys) {
                if (stored.contains(key))
                    loaded.insert(key, stored.value(key));
            }
            done();
        };
    }
};

} // namespace

class TestAppContext : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theFirstScreenWaitsForTheSecrets_data()
    {
        QTest::addColumn<bool>("tokenStored");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("account");
        QTest::newRow("token kept") << true << true << "";
        QTest::newRow("token gone") << false << false << "liming";
    }
    void theFirstScreenWaitsForTheSecrets()
    {
        QFETCH(bool, tokenStored);
        QFETCH(bool, signedIn);
        QFETCH(QString, account);

        TestSession session;
        {
            auto before = session.reload();
            before->setIslogin(QStringLiteral("true"));
            before->setIsGuest(QStringLiteral("false"));
            before->setUsername(QStringLiteral("liming"));
        }
        auto secrets = std::make_shared<LateSecretStore>();
        if (tokenStored)
            secrets->stored.insert(QStringLiteral("token"), QStringLiteral("t0k"));

        AppContext::Platform platform;
        platform.bundle = std::make_unique<FakeBundleInfo>();
        AppContext context(Configuration(), session.store(), secrets, std::move(platform));
        // Nothing waited for the store: the context is there, undecided.
        QVERIFY(!context.ready());
        QVERIFY(secrets->pending);

        QSignalSpy ready(&context, &AppContext::readyChanged);
        // Releasing the preload makes the context ready, and readyChanged fires exactly once.
        secrets->pending();
        QCOMPARE(ready.size(), 1);
        QVERIFY(context.ready());
        QCOMPARE(context.appState()->isSignedIn(), signedIn);
        QCOMPARE(User::shared().isSignedIn(), signedIn);
        QCOMPARE(context.appState()->token(),
                 tokenStored ? std::optional<QString>("t0k") : std::nullopt);

        // The sign-in screen offers the account once.
        QObject owner;
        // The first login screen is given the remembered account, and the second gets an empty
        // one. In the token-kept row the user is still signed in, so there is no account to offer.
        QCOMPARE(context.createLoginViewModel(&owner)->phoneNumber(), account);
        QCOMPARE(context.createLoginViewModel(&owner)->phoneNumber(), QString());
    }
};

QTEST_MAIN(TestAppContext)
#include "tst_appcontext.moc"

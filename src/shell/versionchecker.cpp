/*
 * Runs the update check shared by every screen. checkIfNeeded() either queries or, while checks
 * are held, notes one pending check for releaseChecks(). A good reply is written into m_latest and
 * passed on by copy to compareAndPrompt(). That method compares the bundle's build number and sets
 * the message, address and alert flag. confirmUpdate() hides the alert, opens the address and
 * starts a single-shot timer that raises the alert again, so the prompt keeps coming back.
 */
#include "shell/versionchecker.h"

#include "service/bundleinfo.h"
#include "service/serviceclient.h"
#include "shell/urlopener.h"
#include "shell/webaddress.h"

#include <QLoggingCategory>

#include <utility>

namespace veltrane {

Q_LOGGING_CATEGORY(lcVersion, "veltrane.version")

VersionChecker::VersionChecker(ServiceClient& client, const BundleInfo& bundle, UrlOpener& opener,
                               QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_bundle(bundle)
    , m_opener(opener)
{
    // One shot per confirmation: each confirmUpdate() restarts it, so taps in quick succession
    // still produce a single re-raise 100 ms after the last.
    m_reraise.setSingleShot(true);
    m_reraise.setTimerType(Qt::PreciseTimer);
    m_reraise.setInterval(reraiseDelayMs);
    // Only raises the flag; message and address stay as compareAndPrompt() last set them.
    connect(&m_reraise, &QTimer::timeout, this, [this] { setShowAlert(true); });
}

void VersionChecker::setUpdateCompleted(bool completed)
{
    if (m_updateCompleted == completed)
        return;
    m_updateCompleted = completed;
    Q_EMIT updateCompletedChanged();
}

void VersionChecker::queryVersion(const std::function<void(const Version&)>& success,
                                  const std::function<void(qint64, const QString&)>& failure)
{
    m_client.request(
        queryPath, HttpMethod::Post, QJsonObject{{QStringLiteral("edition"), edition}},
        [this, success, failure](const AppResponse& response) {
            // The record is written before success runs, so latestVersion() already reflects this
            // reply when the callback reads it.
            if (!readVersionReply(response.json, m_latest)) {
                // A reply with no "version" object reaches the same failure callback as a
                // transport error, with code -1.
                failure(-1, badVersionReply);
                return;
            }
            success(Version(m_latest));
        },
        failure);
}

void VersionChecker::checkIfNeeded()
{
    // Once completed, no screen queries again for the rest of the run.
    if (m_updateCompleted)
        return;
    if (m_checksHeld) {
        // Several checks while held collapse into this one flag, so release sends at most one
        // query.
        m_checkKept = true;
        return;
    }
    // A failed query is only logged at info level; no prompt appears and the next screen's
    // appearance tries again.
    queryVersion([this](const Version& version) { compareAndPrompt(version); },
                 [](qint64, const QString& message) { qCInfo(lcVersion).noquote() << message; });
}

void VersionChecker::holdChecks()
{
    m_checksHeld = true;
}

void VersionChecker::releaseChecks()
{
    m_checksHeld = false;
    // The flag is cleared before the call, so a check held again during it can be kept afresh.
    if (std::exchange(m_checkKept, false))
        checkIfNeeded();
}

void VersionChecker::compareAndPrompt(const Version& version)
{
    const std::optional<QString> buildText = m_bundle.value(BundleInfo::buildNumberKey);
    // A missing build key becomes an empty text, which parseBuildNumber rejects.
    const std::optional<qint64> installed = parseBuildNumber(buildText.value_or(QString()));
    if (!installed) {
        // A package without a proper build number cannot be compared; better no prompt than a
        // prompt that can never go away.
        qCWarning(lcVersion, "The installed build number is not an integer; no version check");
        return;
    }
    // A missing release number counts as 0. Installed 12 against release 13 prompts; installed 13
    // against 13 or 12 does not.
    if (*installed >= version.v_number.value_or(0))
        return;

    // A release without a memo gets the fixed default request to update.
    setAlertMessage(version.v_memo.value_or(defaultMessage));
    // Only a web page goes to the platform's opener: a file, share or app address from the
    // reply could make it open anything on the device.
    setUpdateURL(webAddress(version.v_address.value_or(QString())).value_or(QUrl()));
    setShowAlert(true);
}

void VersionChecker::confirmUpdate()
{
    setShowAlert(false);
    // With no usable address the prompt still closes and returns, just without opening anything.
    if (!m_updateURL.isEmpty())
        m_opener.open(m_updateURL);
    m_reraise.start();
}

void VersionChecker::setShowAlert(bool show)
{
    // Each setter emits only on a real change, so repeated prompts for the same release do not
    // re-notify bindings.
    if (m_showAlert == show)
        return;
    m_showAlert = show;
    Q_EMIT showAlertChanged();
}

void VersionChecker::setAlertMessage(const QString& message)
{
    if (m_alertMessage == message)
        return;
    m_alertMessage = message;
    Q_EMIT alertMessageChanged();
}

void VersionChecker::setUpdateURL(const QUrl& url)
{
    if (m_updateURL == url)
        return;
    m_updateURL = url;
    Q_EMIT updateURLChanged();
}

} // namespace veltrane

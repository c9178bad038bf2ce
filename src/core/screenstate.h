#pragma once

#include <QObject>
#include <QString>

namespace veltrane {

// What every screen with a message box and a busy overlay shares: the alert it shows and
// whether a request is under way. A screen's view model derives from it and decides when.
// Derive as `public veltrane::ScreenState`: Qt 6.4's QML type registrar drops a base class
// named without its namespace, and QML then cannot use the view model as its own type.
class ScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showAlert READ showAlert NOTIFY showAlertChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertMessageChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    [[nodiscard]] bool showAlert() const { return m_showAlert; }
    [[nodiscard]] QString alertMessage() const { return m_alertMessage; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }

    // The alert's button; screens that lead on from an alert do so here.
    Q_INVOKABLE virtual void dismissAlert();

Q_SIGNALS:
    void showAlertChanged();
    void alertMessageChanged();
    void isLoadingChanged();

protected:
    explicit ScreenState(QObject* parent = nullptr, bool loading = false);

    // Shows `message`.
    void alert(const QString& message);
    void setShowAlert(bool show);
    void setAlertMessage(const QString& message);
    void setIsLoading(bool loading);

private:
    bool m_showAlert = false;
    bool m_isLoading = false;
    QString m_alertMessage;
};

} // namespace veltrane

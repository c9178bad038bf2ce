#pragma once

#include <QDir>
#include <QString>

#include <functional>

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

namespace veltrane {

class AppContext;

// Walks through the screens the way a user would (taps on the real controls) and saves each
// one as a PNG. Used with a throwaway session store, so nothing of the user's own is touched.
class Tour
{
public:
    Tour(QQmlApplicationEngine& engine, AppContext& context, const QString& outputDirectory);

    // 0 when every picture was written.
    [[nodiscard]] int run();

private:
    [[nodiscard]] QQuickWindow* window() const;
    [[nodiscard]] QQuickItem* find(const QString& objectName) const;
    bool tap(const QString& objectName, int settleMs = 700);
    bool type(const QString& objectName, const QString& text);
    bool emitSignal(const QString& objectName, const char* signal, const QString& argument);
    void settle(int milliseconds = 700);
    bool shoot(const QString& name);
    bool turnWheelTo(int row);
    void hazardReport();
    // Waits until an item of that name is visible; false after `timeoutMs`.
    bool waitFor(const QString& objectName, int timeoutMs);
    // The on-site inspection against a demo server that answers, from the list to the outcome.
    void onsiteInspection();
    // Today's inspections down to a check's photographs, when a demo server answers.
    void inspections();
    // Waits until `condition` holds or `milliseconds` pass; says which.
    bool settleUntil(const std::function<bool()>& condition, int milliseconds = 8000);
    // A condition for settleUntil: an item of that name is visible.
    [[nodiscard]] std::function<bool()> shown(const QString& objectName) const;
    // Signs in as the demo inspector; false when no demo server answers or it refuses.
    bool signIn();

    QQmlApplicationEngine& m_engine;
    AppContext& m_context;
    QDir m_output;
    bool m_ok = true;
};

} // namespace veltrane

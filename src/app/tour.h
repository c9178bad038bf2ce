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
    bool tap(const QString& objectName);
    bool type(const QString& objectName, const QString& text);
    bool emitSignal(const QString& objectName, const char* signal, const QString& argument);
    void settle(int milliseconds = 700);
    bool shoot(const QString& name);
    bool turnWheelTo(int row);
    void hazardReport();
    // Today's inspections down to a check's photographs, when a demo server answers.
    void inspections();
    // Waits until `condition` holds or `milliseconds` pass; says which.
    bool settleUntil(const std::function<bool()>& condition, int milliseconds = 8000);

    QQmlApplicationEngine& m_engine;
    AppContext& m_context;
    QDir m_output;
    bool m_ok = true;
};

} // namespace veltrane

/*
 * Holds the fixed option lists for the hazard report's wheels as inline constants, and links a
 * first-level type to its list of second-level types by exact text. This is how the two type
 * wheels stay tied to each other.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace veltrane::HazardOptions {

// The fixed choices of a hazard report, in the order the wheels show them.

inline const QStringList SourceOptions{
    QStringLiteral("岗位隐患排查"), QStringLiteral("班组隐患排查"),
    QStringLiteral("车间隐患排查"), QStringLiteral("公司隐患排查"),
    QStringLiteral("专项检查"),     QStringLiteral("重大活动和节假日检查"),
    QStringLiteral("季节检查"),     QStringLiteral("其它"),
};

inline const QStringList LiveOptions{QStringLiteral("一般隐患"), QStringLiteral("重大隐患")};

// The two first-level texts are named on their own so that OneTypeOptions and secondaryTypesOf()
// compare against the very same strings. Renaming one here changes both the wheel and the lookup.
inline const QString basicManagement = QStringLiteral("基础管理");
inline const QString onSiteManagement = QStringLiteral("现场管理");
inline const QStringList OneTypeOptions{basicManagement, onSiteManagement};

// Order matters: the wheel shows these in this order, and a row index picked on the wheel maps
// back to this list.
inline const QStringList basicManagementTypes{
    QStringLiteral("资质证照"),       QStringLiteral("安全生产管理机构"),
    QStringLiteral("安全规章制度"),   QStringLiteral("安全教育培训"),
    QStringLiteral("安全投入"),       QStringLiteral("相关方面管理"),
    QStringLiteral("重大危险源管理"), QStringLiteral("个体防护装备"),
    QStringLiteral("职业健康"),       QStringLiteral("应急管理"),
    QStringLiteral("隐患排查治理"),   QStringLiteral("事故报告、调查和处理"),
    QStringLiteral("其他基础管理"),
};

inline const QStringList onSiteManagementTypes{
    QStringLiteral("作业场所"),
    QStringLiteral("设备设施"),
    QStringLiteral("防护、保险、信号等装置装备"),
    QStringLiteral("原辅料、产品"),
    QStringLiteral("职业病危害"),
    QStringLiteral("相关方作业"),
    QStringLiteral("安全技能"),
    QStringLiteral("个体防护"),
    QStringLiteral("作业许可"),
    QStringLiteral("其他现场管理"),
};

inline const QStringList WeatherOptions{QStringLiteral("晴"), QStringLiteral("雨"),
                                        QStringLiteral("雪")};

// The second-level types under a first-level type; nothing for any other text.
[[nodiscard]] inline const QStringList* secondaryTypesOf(const QString& primaryType)
{
    // Matching is exact text equality. Any first-level text that differs at all, even by a space,
    // finds no list.
    if (primaryType == basicManagement)
        return &basicManagementTypes;
    if (primaryType == onSiteManagement)
        return &onSiteManagementTypes;
    // Callers must handle null. For example, before a first-level type is chosen (text() gives an
    // empty string), this is what they get.
    return nullptr;
}

} // namespace veltrane::HazardOptions

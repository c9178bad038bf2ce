/*
 * Collects fixed names, the user-facing messages and the allowed option lists used in requests and
 * replies, with contains() to test a submitted value against one list. Everything is constexpr, so
 * the lists cost nothing at run time.
 */
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

// Names and option lists shared by the client and this service.
namespace demo::vocabulary {

// Passed along as fixed text; the value is used exactly as written.
inline constexpr std::string_view kDatabase = "APDB13/vezira/SafetyCheck.nsf";
inline constexpr std::string_view kViewTodayInspections = "vw-ProjectByQzdept";
inline constexpr std::string_view kViewInspectionChecks = "vw-ByTodayCheckByQzdeptForApp";
inline constexpr std::string_view kViewCheckByNumber = "vw-ByTodayCheckByNo";
inline constexpr std::string_view kViewInspectionItems = "vw-ProjectByKey";
inline constexpr std::string_view kViewStandardPlaces = "vw-StandardPlace";

// Message texts returned to the client as they stand.
inline constexpr std::string_view kNoPhoneBound = "此账号未绑定手机号，请绑定手机号";
inline constexpr std::string_view kPasswordsDiffer = "Notes与APP密码不一致，请前往修改密码";

// Each std::array size must equal its entry count. More entries fail to compile, and fewer would
// leave empty views in the list.
inline constexpr std::array<std::string_view, 8> kHazardSources = {
    "岗位隐患排查", "班组隐患排查", "车间隐患排查", "公司隐患排查",
    "专项检查", "重大活动和节假日检查", "季节检查", "其它"};
inline constexpr std::array<std::string_view, 2> kHazardLevels = {"一般隐患", "重大隐患"};
inline constexpr std::array<std::string_view, 2> kHazardTypes = {"基础管理", "现场管理"};
// The first 13 entries belong to the first type in kHazardTypes, the remaining 10 to the second.
inline constexpr std::array<std::string_view, 23> kHazardSubtypes = {
    // 基础管理
    "资质证照", "安全生产管理机构", "安全规章制度", "安全教育培训", "安全投入", "相关方面管理",
    "重大危险源管理", "个体防护装备", "职业健康", "应急管理", "隐患排查治理", "事故报告、调查和处理",
    "其他基础管理",
    // 现场管理
    "作业场所", "设备设施", "防护、保险、信号等装置装备", "原辅料、产品", "职业病危害", "相关方作业",
    "安全技能", "个体防护", "作业许可", "其他现场管理"};
inline constexpr std::array<std::string_view, 3> kWeathers = {"晴", "雨", "雪"};

// Linear scan with exact, case-sensitive byte comparison. Works for any of the lists through N.
template <std::size_t N>
[[nodiscard]] bool contains(const std::array<std::string_view, N> &list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace demo::vocabulary

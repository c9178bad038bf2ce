#include "seed.h"

#include "images.h"

#include <nlohmann/json.hpp>

namespace demo {

namespace {

Account account(std::string username, std::optional<std::string> mobile, std::string jobnumber,
                std::string ou1, std::string ou2, std::string position, std::string grade,
                std::string level, bool passwordsDiffer, int iterations)
{
    Account a;
    a.username = std::move(username);
    a.mobile = std::move(mobile);
    a.jobnumber = std::move(jobnumber);
    a.dept = ou2;
    a.ou1 = std::move(ou1);
    a.ou2 = std::move(ou2);
    a.position = std::move(position);
    a.positiongrade = std::move(grade);
    a.level = std::move(level);
    a.notesPasswordDiffers = passwordsDiffer;
    a.password = hashPassword(kDemoPassword, iterations);
    return a;
}

const char *kMineOu1 = "矿山公司";
const char *kMineOu2 = "采矿车间";
const char *kMillOu1 = "选矿厂";
const char *kMillOu2 = "破碎车间";

std::vector<Inspection> inspections()
{
    return {
        {"KS-A01", "采场边坡安全检查", kMineOu1, kMineOu2, "采场边坡日检", "日检", "一号采场", "岗位隐患排查",
         {{"1", "边坡有无裂缝、浮石和滑塌迹象", "现场管理", "作业场所", "重大隐患"},
          {"2", "安全警示标志是否齐全、清晰", "现场管理", "防护、保险、信号等装置装备", "一般隐患"},
          {"3", "作业人员是否正确佩戴安全帽", "现场管理", "个体防护", "一般隐患"}}},
        {"KS-A02", "矿区运输道路检查", kMineOu1, kMineOu2, "运输道路日检", "日检", "主运输道路", "班组隐患排查",
         {{"1", "路面有无坑洼、积水和落石", "现场管理", "作业场所", "一般隐患"},
          {"2", "限速及会车标志是否完好", "现场管理", "防护、保险、信号等装置装备", "一般隐患"},
          {"3", "车辆驾驶员是否持证上岗", "基础管理", "资质证照", "一般隐患"},
          {"4", "挡车墙是否完整牢固", "现场管理", "设备设施", "重大隐患"}}},
        {"XK-B01", "破碎机安全防护检查", kMillOu1, kMillOu2, "破碎机日检", "日检", "破碎车间一楼", "车间隐患排查",
         {{"1", "转动部位防护罩是否完好", "现场管理", "设备设施", "一般隐患"},
          {"2", "急停装置是否灵敏可靠", "现场管理", "防护、保险、信号等装置装备", "重大隐患"},
          {"3", "电气柜是否上锁并有警示标识", "现场管理", "设备设施", "一般隐患"}}},
        {"XK-B02", "皮带输送机巡检", kMillOu1, kMillOu2, "皮带机巡检", "班检", "皮带廊道", "岗位隐患排查",
         {{"1", "拉绳开关是否有效", "现场管理", "防护、保险、信号等装置装备", "一般隐患"},
          {"2", "托辊及滚筒有无异响", "现场管理", "设备设施", "一般隐患"},
          {"3", "廊道照明和通道是否畅通", "现场管理", "作业场所", "一般隐患"}}},
    };
}

CheckItem judged(const InspectionItem &item, bool qualified, std::string distription = {})
{
    CheckItem c;
    c.id = item.id;
    c.projectitem = item.projectitem;
    c.yhlevel = item.yhlevel;
    c.yhtype = item.yhtype;
    c.yhtypes = item.yhtypes;
    c.isapprove = qualified ? "0" : "1";
    c.distription = qualified ? std::string() : (distription.empty() ? item.projectitem + " 不合格" : distription);
    return c;
}

CheckRecord completedCheck(const Inspection &in, const std::string &inspector, std::vector<CheckItem> items,
                           std::string openimageurl, std::string image)
{
    CheckRecord r;
    r.kind = CheckKind::Inspection;
    r.inspectionKey = in.key;
    r.checkpeople = inspector;
    r.username = inspector;
    r.checkname = in.checkname;
    r.checkdept = in.departmentPath();
    r.checkpl = in.checkpl;
    r.ou1 = in.ou1;
    r.ou2 = in.ou2;
    r.weather = "晴";
    r.yhfrom = in.yhfrom;
    r.server = "demo";
    r.rowcount = static_cast<std::int64_t>(items.size());
    r.allapprove = "1";
    for (const auto &item : items) {
        if (item.isapprove == "1") r.allapprove = "0";
    }
    r.items = std::move(items);
    r.openimageurl = std::move(openimageurl);
    r.image = std::move(image);
    return r;
}

} // namespace

void seedDemoData(Store &store, FileStore &files, int pbkdf2Iterations, std::int64_t versionNumber,
                  std::int64_t now)
{
    SeedData data;
    const int it = pbkdf2Iterations;
    data.accounts = {
        account("liming", "13800000001", "VZ1001", kMineOu1, kMineOu2, "安全员", "主管", "2", false, it),
        account("wangfang", "13800000002", "VZ1002", kMillOu1, kMillOu2, "设备点检员", "专员", "3", false, it),
        account("zhaolei", std::nullopt, "VZ1003", kMineOu1, kMineOu2, "班组长", "专员", "3", false, it),
        account("chenjing", "13800000004", "VZ1004", kMillOu1, kMillOu2, "安全主任", "经理", "1", true, it),
    };
    data.inspections = inspections();

    // Stored as paths on the file port; the service turns them into full URLs.
    const auto photo = [&](unsigned seed) {
        return "/files/" + files.store(encodePng(renderPlacePhoto(480, 360, seed)), "png");
    };
    const auto &slope = data.inspections[0];
    const auto &crusher = data.inspections[2];
    data.checks.push_back(completedCheck(
        slope, "liming",
        {judged(slope.items[0], true), judged(slope.items[1], true), judged(slope.items[2], true)},
        photo(1), ""));
    data.checks.push_back(completedCheck(
        crusher, "wangfang",
        {judged(crusher.items[0], false, "二号破碎机皮带轮防护罩缺失一块"), judged(crusher.items[1], true),
         judged(crusher.items[2], false)},
        photo(2) + "----" + photo(3), photo(4) + "----" + photo(5)));

    data.places = {"一号采场", "主运输道路", "破碎车间一楼", "皮带廊道", "配电室", "尾矿库", "机修车间", "办公楼"};
    for (const char *edition : {"ios", "android"}) {
        data.versions.emplace_back(edition, VersionInfo{"Veltrane 新版本", versionNumber, "/downloads/index.html",
                                                        "发现新版本，请更新后继续使用。"});
    }
    store.seed(data, now);
}

int writeQrCodes(Store &store, const std::filesystem::path &directory, const std::string &announcementUrl)
{
    std::filesystem::create_directories(directory);
    int written = 0;
    const auto keys = store.inspectionKeys();
    for (const auto &key : keys) {
        // Keys double as file names here; anything unusual is simply not written.
        if (key.empty() || key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") != std::string::npos) {
            continue;
        }
        const std::string text = nlohmann::json{{"key", key}}.dump();
        writeFileAtomically(directory / (key + ".png"), encodePng(renderQrCode(text)));
        ++written;
    }
    writeFileAtomically(directory / "announcement.png", encodePng(renderQrCode(announcementUrl)));
    return written + 1;
}

} // namespace demo

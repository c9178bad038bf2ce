/*
 * Builds the demo data set in memory and hands it to Store::seed in one call, and renders QR code
 * images for the stored inspections. inspections() supplies the fixed inspection templates. judged
 * turns one template item into a filled-in check item, and completedCheck wraps a list of those
 * into a finished inspection record. seedDemoData first renders eight photographs into the file
 * store, because the check records refer to them by path. It then collects accounts, inspections,
 * checks, places and version records into one SeedData. writeQrCodes reads the inspection keys
 * back from the store, so it only has something to draw after seeding.
 */
#include "seed.h"

#include "images.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <stdexcept>

namespace demo {

namespace {

// Builds one demo account whose password is kDemoPassword hashed with `iterations` rounds;
// `mobile` may be nullopt for an account with no bound number. dept is copied from ou2 before ou2
// is moved into its own field, because after the move the source string's contents are
// unspecified.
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

// Department names shared by the accounts and the inspections. Store::seed creates one departments
// row per distinct (ou1, ou2) pair, so these two pairs give exactly two departments.
const char *kMineOu1 = "矿山公司";
const char *kMineOu2 = "采矿车间";
const char *kMillOu1 = "选矿厂";
const char *kMillOu2 = "破碎车间";

// Each entry gives key, project, ou1, ou2, checkname, checkpl, place and yhfrom, followed by its
// items as (id, projectitem, yhtype, yhtypes, yhlevel). Keys must stay unique: the inspections
// table declares key UNIQUE, and seedDemoData looks entries up by key.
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
        {"KS-A03", "井下通风系统检查", kMineOu1, kMineOu2, "通风系统日检", "日检", "主斜井", "班组隐患排查",
         {{"1", "主扇风机运行是否正常、有无异响", "现场管理", "设备设施", "重大隐患"},
          {"2", "风门、风窗是否完好并关闭严密", "现场管理", "作业场所", "一般隐患"},
          {"3", "有毒有害气体检测仪是否在检定有效期内", "基础管理", "安全设施", "一般隐患"}}},
        {"KS-A04", "爆破器材库安全检查", kMineOu1, kMineOu2, "器材库周检", "周检", "爆破器材库", "车间隐患排查",
         {{"1", "库房门锁及防盗报警是否完好", "现场管理", "防护、保险、信号等装置装备", "重大隐患"},
          {"2", "出入库登记台账是否账物相符", "基础管理", "安全管理制度", "一般隐患"},
          {"3", "消防器材是否齐全有效", "现场管理", "消防设施", "一般隐患"},
          {"4", "防雷接地设施是否完好", "现场管理", "设备设施", "一般隐患"}}},
        {"XK-B03", "配电室安全检查", kMillOu1, kMillOu2, "配电室日检", "日检", "配电室", "岗位隐患排查",
         {{"1", "绝缘垫、绝缘手套是否齐全合格", "现场管理", "个体防护", "一般隐患"},
          {"2", "配电柜有无异常发热和放电声", "现场管理", "设备设施", "重大隐患"},
          {"3", "防鼠挡板是否安装到位", "现场管理", "作业场所", "一般隐患"}}},
        {"XK-B04", "除尘设备运行检查", kMillOu1, kMillOu2, "除尘设备巡检", "班检", "破碎车间二楼", "班组隐患排查",
         {{"1", "除尘器压差是否在正常范围", "现场管理", "设备设施", "一般隐患"},
          {"2", "除尘管道有无破损漏风", "现场管理", "设备设施", "一般隐患"},
          {"3", "作业人员是否佩戴防尘口罩", "现场管理", "个体防护", "一般隐患"}}},
    };
}

// Copies one template item into a check item and records the verdict: isapprove is "0" for a
// qualified item and "1" for one that is not. A qualified item gets an empty distription. An
// unqualified one gets the given text or, when none is given, the item's projectitem followed by a
// fixed suffix.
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

// Wraps judged items into a finished inspection record for `in`, with `inspector` as both
// checkpeople and username. rowcount is the item count, and allapprove drops from "1" to "0" once
// any item has isapprove "1". For example, items judged true, false, true give rowcount 3 and
// allapprove "0". frmno, docid and checkdate stay unset here; Store::insertCheck fills them.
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

// Each account hashes its password with pbkdf2Iterations rounds, so a large setting slows seeding
// in proportion.
void seedDemoData(Store &store, FileStore &files, int pbkdf2Iterations, std::int64_t versionNumber,
                  std::int64_t now)
{
    SeedData data;
    const int it = pbkdf2Iterations;
    // Four accounts, two per department. zhaolei has no mobile, which is stored as NULL; the
    // UNIQUE mobile column allows any number of NULL rows. Only chenjing is marked with a
    // differing notes password.
    data.accounts = {
        account("liming", "13800000001", "VZ1001", kMineOu1, kMineOu2, "安全员", "主管", "2", false, it),
        account("wangfang", "13800000002", "VZ1002", kMillOu1, kMillOu2, "设备点检员", "专员", "3", false, it),
        account("zhaolei", std::nullopt, "VZ1003", kMineOu1, kMineOu2, "班组长", "专员", "3", false, it),
        account("chenjing", "13800000004", "VZ1004", kMillOu1, kMillOu2, "安全主任", "经理", "1", true, it),
    };
    data.inspections = inspections();

    // A few drawn photographs, stored once and shared by the checks below; stored as paths on
    // the file port, which the service turns into full URLs.
    std::vector<std::string> photos;
    // Seed n lands at photos[n - 1], which is the 1-based numbering joined relies on.
    for (unsigned seed = 1; seed <= 8; ++seed) {
        photos.push_back("/files/" + files.store(encodePng(renderPlacePhoto(480, 360, seed)), "png"));
    }
    // Joins the chosen photo paths with "----". Picks are 1-based, so joined({8, 1}) yields
    // photos[7] + "----" + photos[0], and each pick must lie between 1 and 8. An empty list gives
    // an empty string.
    const auto joined = [&](std::initializer_list<int> picks) {
        std::string text;
        for (const int pick : picks) {
            if (!text.empty()) text += "----";
            text += photos[static_cast<std::size_t>(pick - 1)];
        }
        return text;
    };
    const auto &ins = data.inspections;
    // Returns a reference into data.inspections, which stays valid because that vector is not
    // resized after this point. An unknown key throws logic_error and ends seeding before anything
    // is stored.
    const auto find = [&](const std::string &key) -> const Inspection & {
        for (const auto &in : ins) {
            if (in.key == key) return in;
        }
        throw std::logic_error("no seeded inspection " + key);
    };
    // Oldest first, so that every list shows the latest check on top; ages in hours.
    const auto add = [&](const Inspection &in, const std::string &inspector, std::vector<CheckItem> items,
                         std::string place, std::string image, int hoursAgo, std::string shift = {}) {
        // A non-empty shift is appended to checkname in full-width brackets. The age is stored in
        // seconds: hoursAgo 6 becomes 21600, which Store::seed subtracts from its `now`. The
        // fourth argument ends up in openimageurl and the fifth in image.
        CheckRecord record = completedCheck(in, inspector, std::move(items), std::move(place), std::move(image));
        if (!shift.empty()) record.checkname += "（" + shift + "）";
        record.seedAgeSeconds = static_cast<std::int64_t>(hoursAgo) * 3600;
        data.checks.push_back(std::move(record));
    };
    const auto &slope = find("KS-A01");
    const auto &road = find("KS-A02");
    const auto &air = find("KS-A03");
    const auto &magazine = find("KS-A04");
    const auto &crusher = find("XK-B01");
    const auto &belt = find("XK-B02");
    const auto &power = find("XK-B03");
    const auto &dust = find("XK-B04");

    // Mine department checks, with ages falling from 6 to 2 hours down this list. The air and
    // slope inspections each get two checks on different shifts, so their check lists hold more
    // than one entry.
    add(air, "zhaolei",
        {judged(air.items[0], true), judged(air.items[1], false, "3号风门关闭不严，漏风明显"), judged(air.items[2], true)},
        joined({6, 7}), joined({8}), 6, "早班");
    add(slope, "zhaolei",
        {judged(slope.items[0], false, "东侧边坡发现一条长约2米的裂缝，已设警戒线"), judged(slope.items[1], true),
         judged(slope.items[2], false, "两名作业人员未系安全帽下颏带")},
        joined({1, 2}), joined({3, 4}), 5, "早班");
    // Every item is qualified and the image string is empty, so this record keeps allapprove "1".
    add(road, "liming",
        {judged(road.items[0], true), judged(road.items[1], true), judged(road.items[2], true), judged(road.items[3], true)},
        joined({5, 6}), "", 4);
    add(magazine, "liming",
        {judged(magazine.items[0], true), judged(magazine.items[1], false, "11月台账与实物雷管数量相差2发，待核实"),
         judged(magazine.items[2], true), judged(magazine.items[3], true)},
        joined({7}), joined({8, 1}), 4);
    add(air, "liming",
        {judged(air.items[0], true), judged(air.items[1], true), judged(air.items[2], true)}, joined({2, 3, 4}), "", 3,
        "中班");
    add(slope, "liming", {judged(slope.items[0], true), judged(slope.items[1], true), judged(slope.items[2], true)},
        joined({1, 5}), "", 2, "中班");

    // Mill department checks, again from 6 hours old down to 1. judged(belt.items[1], false)
    // passes no text, so its distription falls back to the item text plus the fixed suffix.
    add(belt, "chenjing",
        {judged(belt.items[0], false, "5号拉绳开关拉动后皮带未停机"), judged(belt.items[1], false),
         judged(belt.items[2], true)},
        joined({2, 3}), joined({4, 5, 6, 7}), 6, "夜班");
    add(crusher, "chenjing", {judged(crusher.items[0], true), judged(crusher.items[1], true), judged(crusher.items[2], true)},
        joined({8, 1}), "", 5, "早班");
    add(power, "wangfang",
        {judged(power.items[0], true), judged(power.items[1], true), judged(power.items[2], false, "1号配电柜下方防鼠挡板缺失")},
        joined({3}), joined({4}), 4);
    add(dust, "chenjing",
        {judged(dust.items[0], false, "除尘器压差超过1800Pa，滤袋疑似堵塞"), judged(dust.items[1], false, "二楼转运点管道法兰处漏风"),
         judged(dust.items[2], true)},
        joined({5, 6}), joined({7, 8, 1, 2}), 3);
    add(belt, "wangfang", {judged(belt.items[0], true), judged(belt.items[1], true), judged(belt.items[2], true)},
        joined({6, 7}), "", 2, "早班");
    // The latest check of XK-B01: two items not qualified, one with its own defect text.
    add(crusher, "wangfang",
        {judged(crusher.items[0], false, "二号破碎机皮带轮防护罩缺失一块"), judged(crusher.items[1], true),
         judged(crusher.items[2], false)},
        joined({2, 3}), joined({4, 5}), 1, "中班");

    // Store::seed inserts places with INSERT OR IGNORE, so a name listed twice would be kept once.
    data.places = {"一号采场", "主运输道路", "破碎车间一楼", "皮带廊道", "配电室", "尾矿库", "机修车间", "办公楼"};
    // Both editions get the same title, number, download path and message; versionNumber is the
    // only value here that the caller supplies.
    for (const char *edition : {"ios", "android"}) {
        data.versions.emplace_back(edition, VersionInfo{"Veltrane 新版本", versionNumber, "/downloads/index.html",
                                                        "发现新版本，请更新后继续使用。"});
    }
    // Everything is stored in a single transaction. Seeding the same database twice fails on the
    // unique usernames, and the whole second attempt is rolled back.
    store.seed(data, now);
}

// Creates the directory if needed and writes every image through writeFileAtomically. Keys that
// are empty or contain characters other than letters, digits, '-' and '_' are skipped and not
// counted. The announcement code is always written, so the result is the number of inspection
// codes plus one: 8 usable keys give 9.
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
        // The QR payload is a JSON object such as {"key":"KS-A01"}, built by nlohmann::json so the
        // key is quoted and escaped properly.
        const std::string text = nlohmann::json{{"key", key}}.dump();
        writeFileAtomically(directory / (key + ".png"), encodePng(renderQrCode(text)));
        ++written;
    }
    writeFileAtomically(directory / "announcement.png", encodePng(renderQrCode(announcementUrl)));
    return written + 1;
}

} // namespace demo

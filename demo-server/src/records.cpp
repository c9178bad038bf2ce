// The records half of the service: today's inspections, their checks, check submissions,
// hazard reports and the standard places.

#include "service.h"

#include "log.h"
#include "params.h"
#include "service_replies.h"
#include "vocabulary.h"

#include <algorithm>
#include <set>
#include <regex>

namespace demo {

using nlohmann::json;
namespace voc = vocabulary;
using namespace service_detail;

namespace {

// Length limits in code points for Fields::text: kLongText for free text such as item
// descriptions, kUrlListText for "----"-joined photo lists.
constexpr std::size_t kLongText = 2000;
constexpr std::size_t kUrlListText = 20000;
// At most 32 photo URLs per list, enforced by isUrlList, and at most 500 items in one submitted
// check.
constexpr std::size_t kMaxUrlsPerList = 32;
constexpr std::size_t kMaxCheckItems = 500;

// Splits on "----" and drops empty pieces. "" gives no URLs, and "a--------b" or "----a" give only
// the non-empty pieces.
std::vector<std::string> splitUrls(std::string_view list)
{
    std::vector<std::string> out;
    constexpr std::string_view separator = "----";
    std::size_t pos = 0;
    while (pos <= list.size()) {
        const auto next = list.find(separator, pos);
        const auto piece = list.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        if (!piece.empty()) out.emplace_back(piece);
        if (next == std::string_view::npos) break;
        pos = next + separator.size();
    }
    return out;
}

// Photo lists hold addresses the file store gave out: http(s) URLs joined by "----".
bool isUrlList(std::string_view list)
{
    // Built once, on first use. A URL must start with http or https and contain no whitespace,
    // quotes, angle brackets or backslash. An empty list has no pieces and passes, which is why
    // the handlers test separately for missing photos.
    static const std::regex url("^https?://[^\\s\"'<>\\\\]+$");
    const auto urls = splitUrls(list);
    if (urls.size() > kMaxUrlsPerList) return false;
    return std::all_of(urls.begin(), urls.end(),
                       [](const std::string &u) { return std::regex_match(u, url); });
}

// Seeded photos are kept as paths on the file port ("/files/…"), since that port may
// change between runs; they become full URLs when they leave the service.
std::string publicPhotoList(const std::vector<std::string> &lists, const RequestContext &context)
{
    // Joins the pieces of all lists in order with "----". A piece starting with "/" gets
    // context.fileBaseUrl in front, so "/files/a.jpg" becomes fileBaseUrl + "/files/a.jpg"; full
    // URLs pass unchanged.
    std::string out;
    for (const auto &list : lists) {
        for (const auto &piece : splitUrls(list)) {
            if (!out.empty()) out += "----";
            out += piece.starts_with("/") ? context.fileBaseUrl + piece : piece;
        }
    }
    return out;
}

void addIfPresent(json &object, const char *key, const std::optional<std::string> &value)
{
    if (value) object[key] = *value;
}

// The Notes location every data request names: the database and the view it reads.
bool checkLocation(Fields &f, std::string_view view, std::string &server)
{
    // All three members are read before f.ok() is checked. db_vw is required only when a view is
    // named; the create handlers pass an empty view. The server value is handed back to the caller
    // for echoing in replies, not compared against anything.
    const std::string db = f.text("db", kShortText);
    const std::string dbView = view.empty() ? std::string() : f.text("db_vw", kShortText);
    server = f.text("server", kShortText);
    if (!f.ok()) return false;
    // A wrong database or view name fails through f, so callers that ignore the return value still
    // see the failure in f.ok().
    if (db != voc::kDatabase) {
        f.fail("数据库不存在：" + db);
        return false;
    }
    if (!view.empty() && dbView != view) {
        f.fail("视图不存在：" + dbView);
        return false;
    }
    return true;
}

} // namespace

// ---- inspections ----

json Service::todayInspections(const Call &call)
{
    // checkLocation's return value need not be tested here: its failures land in f, and the single
    // f.ok() check below covers them together with qzDept.
    Fields f(call.params);
    std::string server;
    checkLocation(f, voc::kViewTodayInspections, server);
    const std::string department = f.text("qzDept", kShortText);
    if (!f.ok()) return invalid(f.error());

    // The account decides the department; naming another one in "qzDept" shows nothing.
    json items = json::array();
    const auto own = department == departmentOf(*call.account) ? store_.inspectionsOfDepartment(department)
                                                               : std::vector<Inspection>();
    for (const auto &in : own) {
        items.push_back({{"id", in.key}, {"key", in.key}, {"project", in.project}, {"qzdept", in.departmentPath()}});
    }
    json out = reply(1, "查询成功");
    out["server"] = server;
    out["db"] = voc::kDatabase;
    out["dbvw"] = voc::kViewTodayInspections;
    out["checkitems"] = std::move(items);
    return out;
}

json Service::inspectionChecks(const Call &call)
{
    Fields f(call.params);
    std::string server;
    checkLocation(f, voc::kViewInspectionChecks, server);
    const std::string key = f.text("key", kShortText);
    const std::string department = f.text("qzDept", kShortText);
    if (!f.ok()) return invalid(f.error());

    json items = json::array();
    // A qzDept other than the account's yields an empty, successful list rather than an error.
    const auto own = department == departmentOf(*call.account) ? store_.checksOfInspection(key, department)
                                                               : std::vector<CheckSummary>();
    for (const auto &c : own) {
        items.push_back({{"checkdate", c.checkdate},
                         {"checkname", c.checkname},
                         {"checkpeople", c.checkpeople},
                         {"frmno", c.frmno},
                         {"id", c.id}});
    }
    json out = reply(1, "查询成功");
    out["server"] = server;
    out["db"] = voc::kDatabase;
    out["dbVw"] = voc::kViewInspectionChecks;
    out["checkitems"] = std::move(items);
    return out;
}

json Service::checkByNumber(const Call &call)
{
    Fields f(call.params);
    std::string server;
    checkLocation(f, voc::kViewCheckByNumber, server);
    const std::string frmno = f.text("frmno", kShortText);
    if (!f.ok()) return invalid(f.error());

    // Check numbers are easy to guess: one of another department is as good as unknown. An
    // inspection's check belongs to the inspection's department, a hazard to its reporter's.
    const auto record = store_.checkByFrmno(frmno);
    // A check that belongs to an inspection takes the inspection's department. A record without
    // inspectionKey uses its own ou1 and ou2, so ou1 "A" and ou2 "B" give "A/B". An unknown number
    // and a number from another department get the same refusal.
    const auto inspection = record && record->inspectionKey ? store_.inspectionByKey(*record->inspectionKey)
                                                            : std::optional<Inspection>();
    const std::string recordDepartment =
        !record ? std::string() : inspection ? inspection->departmentPath() : record->ou1 + "/" + record->ou2;
    if (!record || recordDepartment != departmentOf(*call.account)) return refused("未找到该检查单");
    json items = json::array();
    for (const auto &item : record->items) {
        json entry = json::object();
        // Only members that are present are copied, so absent optional fields are left out of the
        // entry instead of being sent as null.
        addIfPresent(entry, "distription", item.distription);
        addIfPresent(entry, "id", item.id);
        addIfPresent(entry, "isapprove", item.isapprove);
        addIfPresent(entry, "projectitem", item.projectitem);
        addIfPresent(entry, "yhlevel", item.yhlevel);
        addIfPresent(entry, "yhtype", item.yhtype);
        addIfPresent(entry, "yhtypes", item.yhtypes);
        items.push_back(std::move(entry));
    }
    json out = reply(1, "查询成功");
    out["checkdept"] = record->checkdept;
    out["frmno"] = record->frmno;
    // Place photographs first, then those of the items: every picture of the check.
    out["image"] = publicPhotoList({record->openimageurl, record->image}, call.context);
    // rowcount is sent here as a decimal string, counted from the stored items.
    out["rowcount"] = std::to_string(record->items.size());
    out["checkitems"] = std::move(items);
    return out;
}

json Service::inspectionItems(const Call &call)
{
    Fields f(call.params);
    std::string server;
    checkLocation(f, voc::kViewInspectionItems, server);
    const std::string key = f.text("key", kShortText);
    if (!f.ok()) return invalid(f.error());

    const auto inspection = store_.inspectionByKey(key);
    // Unknown keys and inspections of other departments get the same refusal.
    if (!inspection || inspection->departmentPath() != departmentOf(*call.account)) return refused("未找到该检查项目");
    json items = json::array();
    for (const auto &item : inspection->items) {
        items.push_back({{"id", item.id},
                         {"projectitem", item.projectitem},
                         {"yhtype", item.yhtype},
                         {"yhtypes", item.yhtypes},
                         {"yhlevel", item.yhlevel}});
    }
    json out = reply(1, "查询成功");
    out["key"] = inspection->key;
    out["checkname"] = inspection->checkname;
    out["checkdept"] = inspection->departmentPath();
    out["checkpl"] = inspection->checkpl;
    out["place"] = inspection->place;
    out["yhfrom"] = inspection->yhfrom;
    out["rowcount"] = static_cast<std::int64_t>(inspection->items.size());
    out["checkitems"] = std::move(items);
    return out;
}

json Service::createCheck(const Call &call)
{
    // Every field is read before any check, so when several are wrong, the order of the reads
    // decides which single error the client sees.
    Fields f(call.params);
    std::string server;
    checkLocation(f, {}, server);
    CheckRecord record;
    record.kind = CheckKind::Inspection;
    record.allapprove = f.text("allapprove", 8);
    record.checkdept = f.text("checkdept", kShortText);
    record.checkname = f.text("checkname", kShortText);
    record.checkpl = f.text("checkpl", kShortText);
    const std::string key = f.text("key", kShortText);
    record.openimageurl = f.text("openimageurl", kUrlListText);
    record.image = f.text("image", kUrlListText);
    // ou1, ou2, username and checkdept must be present and be text, but the stored values are
    // replaced further down from the account and the inspection.
    record.ou1 = f.text("ou1", kShortText);
    record.ou2 = f.text("ou2", kShortText);
    record.place = f.text("place", kShortText);
    record.username = f.text("username", kShortText);
    // rowcount is only range-checked; it is not compared with the number of checkitems.
    record.rowcount = f.integer("rowcount", 0, 100000);
    record.weather = f.text("weather", kShortText);
    record.yhfrom = f.text("yhfrom", kShortText);
    const json *items = f.array("checkitems");
    // Testing f.ok() first means items is non-null here, because array returns nullptr only
    // together with an error.
    if (f.ok() && items->size() > kMaxCheckItems) f.fail("检查项过多");
    if (f.ok()) {
        // The loop stops at the first bad item, and that item's error, carrying its
        // "checkitems[i]" prefix, is copied into f. A non-object item fails already in its Fields
        // constructor.
        for (std::size_t i = 0; i < items->size() && f.ok(); ++i) {
            const std::string prefix = "checkitems[" + std::to_string(i) + "]";
            Fields item((*items)[i], prefix);
            CheckItem c;
            c.id = item.text("id", kShortText);
            c.projectitem = item.optionalText("projectitem", kLongText);
            c.yhlevel = item.optionalText("yhlevel", kShortText);
            c.yhtype = item.optionalText("yhtype", kShortText);
            c.yhtypes = item.optionalText("yhtypes", kShortText);
            c.isapprove = item.text("isapprove", 8);
            c.distription = item.optionalText("distription", kLongText, Fields::Lines::Multi);
            // isapprove is dereferenced only after item.ok() confirms text() produced a real
            // value. An item whose isapprove is "1" counts as unqualified below, while "0" counts
            // as passed.
            if (item.ok() && *c.isapprove != "0" && *c.isapprove != "1") {
                item.fail("参数错误：" + prefix + ".isapprove 应为\"0\"或\"1\"");
            }
            if (!item.ok()) f.fail(item.error());
            record.items.push_back(std::move(c));
        }
    }
    if (f.ok() && record.allapprove != "0" && record.allapprove != "1") {
        f.fail("参数错误：allapprove 应为\"0\"或\"1\"");
    }
    if (f.ok() && (!isUrlList(record.openimageurl) || !isUrlList(record.image))) {
        f.fail("参数错误：图片地址无效");
    }
    if (!f.ok()) return invalid(f.error());

    // From here on the structure is valid. The remaining checks compare the submission with the
    // stored inspection and report through early returns instead of through f.
    const auto inspection = store_.inspectionByKey(key);
    if (!inspection || inspection->departmentPath() != departmentOf(*call.account)) return refused("未找到该检查项目");
    std::set<std::string> known;
    for (const auto &item : inspection->items) known.insert(item.id);
    std::set<std::string> seen;
    bool anyUnqualified = false;
    // Each submitted item id must belong to the inspection and appear only once, but not every
    // inspection item has to be submitted. For inspection items {1,2,3}: submitting 1 and 3 is
    // accepted, 1 twice is a duplicate, and 4 does not belong.
    for (const auto &item : record.items) {
        if (!known.contains(*item.id)) return invalid("检查项不属于该检查项目：" + *item.id);
        if (!seen.insert(*item.id).second) return invalid("检查项重复：" + *item.id);
        anyUnqualified = anyUnqualified || *item.isapprove == "1";
    }
    // allapprove "1" together with any item at "1" is contradictory. allapprove "0" with every
    // item at "0" is still accepted.
    if (anyUnqualified && record.allapprove == "1") return invalid("参数错误：allapprove 与检查结果不一致");
    // A place photo in openimageurl is always required; item photos in image are required only
    // when some item is unqualified.
    if (splitUrls(record.openimageurl).empty()) return refused("请拍照上传隐患位置照片");
    if (anyUnqualified && splitUrls(record.image).empty()) return refused("有不合格的项目请上传照片");

    // The stored owner, people and organisation units come from the signed-in account and the
    // inspection, so the client's username, ou1, ou2 and checkdept have no effect on what is
    // stored.
    record.inspectionKey = inspection->key;
    // Stored as the server knows it: the inspection's department, which is the account's.
    record.checkdept = inspection->departmentPath();
    record.accountId = call.account->id;
    record.checkpeople = call.account->username;
    record.username = call.account->username;
    record.ou1 = call.account->ou1;
    record.ou2 = call.account->ou2;
    record.server = server;
    // The store returns the stored record, and frmno and docid for the log and the reply are read
    // from it. clock_() gives the time handed to the store.
    const CheckRecord stored = store_.createCheck(std::move(record), clock_());
    logLine("check " + stored.frmno + " stored for inspection " + inspection->key);

    json out = reply(1, "提交成功");
    out["server"] = server;
    out["db"] = voc::kDatabase;
    out["docid"] = stored.docid;
    out["frmno"] = stored.frmno;
    out["checkdept"] = stored.checkdept;
    out["checkname"] = stored.checkname;
    return out;
}

json Service::standardPlaces(const Call &call)
{
    Fields f(call.params);
    std::string server;
    // standardPlaces still requires db, db_vw and server, although the list itself depends on no
    // parameter.
    checkLocation(f, voc::kViewStandardPlaces, server);
    if (!f.ok()) return invalid(f.error());
    json items = json::array();
    for (const auto &place : store_.standardPlaces()) {
        items.push_back({{"place", place}});
    }
    json out = reply(1, "查询成功");
    out["server"] = server;
    out["db"] = voc::kDatabase;
    out["dbVw"] = voc::kViewStandardPlaces;
    out["checkitems"] = std::move(items);
    return out;
}

json Service::createHazard(const Call &call)
{
    Fields f(call.params);
    std::string server;
    checkLocation(f, {}, server);
    CheckRecord record;
    record.kind = CheckKind::Hazard;
    // As in createCheck, ou1, ou2, checkdept and username must be present but are replaced from
    // the account before storing.
    record.ou1 = f.text("ou1", kShortText);
    record.ou2 = f.text("ou2", kShortText);
    record.allapprove = f.text("allapprove", 8);
    record.checkdept = f.text("checkdept", kShortText);
    record.checkname = f.text("checkname", kShortText);
    record.image = f.text("image", kUrlListText);
    record.openimageurl = f.text("openimageurl", kUrlListText);
    record.place = f.text("place", kShortText);
    // Here rowcount is read as text rather than as a number, and it must be exactly "1".
    const std::string rowcount = f.text("rowcount", 8);
    record.username = f.text("username", kShortText);
    record.yhfrom = f.text("yhfrom", kShortText);
    record.weather = f.text("weather", kShortText);
    const json *items = f.array("checkitems");
    // A hazard report carries exactly one item, and this size check is what guarantees that
    // (*items)[0] exists below.
    if (f.ok() && items->size() != 1) f.fail("参数错误：checkitems 应只有一项");
    if (f.ok()) {
        Fields item((*items)[0], "checkitems[0]");
        CheckItem c;
        c.id = item.text("id", kShortText);
        // Unlike an inspection item, every member is required, and projectitem may span several
        // lines since it holds the hazard description.
        c.projectitem = item.text("projectitem", kLongText, Fields::Lines::Multi);
        c.yhlevel = item.text("yhlevel", kShortText);
        c.yhtype = item.text("yhtype", kShortText);
        c.yhtypes = item.text("yhtypes", kShortText);
        c.isapprove = item.text("isapprove", 8);
        c.distription = item.text("distription", kLongText, Fields::Lines::Multi);
        if (!item.ok()) {
            f.fail(item.error());
        } else if (*c.isapprove != "1" || *c.id != "1") {
            f.fail("参数错误：隐患检查项应为 id \"1\"、isapprove \"1\"");
        } else if (!c.yhlevel->empty() && !voc::contains(voc::kHazardLevels, *c.yhlevel)) {
            f.fail("参数错误：隐患等级无效");
        } else if (!c.yhtype->empty() && !voc::contains(voc::kHazardTypes, *c.yhtype)) {
            f.fail("参数错误：一级隐患类型无效");
        } else if (!c.yhtypes->empty() && !voc::contains(voc::kHazardSubtypes, *c.yhtypes)) {
            f.fail("参数错误：二级隐患类型无效");
        }
        record.items.push_back(std::move(c));
    }
    if (f.ok() && (rowcount != "1" || record.allapprove != "0")) {
        f.fail("参数错误：rowcount 应为\"1\"，allapprove 应为\"0\"");
    }
    if (f.ok() && (!isUrlList(record.image) || !isUrlList(record.openimageurl))) {
        f.fail("参数错误：图片地址无效");
    }
    if (!f.ok()) return invalid(f.error());

    // For a hazard the place photo comes in image, not in openimageurl as in createCheck, so
    // openimageurl may be empty.
    if (splitUrls(record.image).empty()) return refused("请拍照上传隐患位置照片");
    // front() always has an element here: passing f.ok() means the single item was read and
    // pushed, with projectitem filled by text().
    if (record.items.front().projectitem->empty()) return refused("请填写隐患描述信息");
    // Source, place and weather are checked here rather than through f, so each missing choice
    // gets its own prompt instead of a parameter error.
    if (!voc::contains(voc::kHazardSources, record.yhfrom)) return refused("请选择隐患来源");
    if (record.place.empty()) return refused("请选择地点");
    // The place must equal one of the standard places exactly, byte for byte.
    const auto places = store_.standardPlaces();
    if (std::find(places.begin(), places.end(), record.place) == places.end()) {
        return refused("隐患地点不在标准地点中");
    }
    if (!voc::contains(voc::kWeathers, record.weather)) return refused("请选择天气");

    record.accountId = call.account->id;
    record.checkpeople = call.account->username;
    record.username = call.account->username;
    record.ou1 = call.account->ou1;
    record.ou2 = call.account->ou2;
    // The department stored is the account's; the client's checkdept is not kept.
    record.checkdept = departmentOf(*call.account);
    record.server = server;
    record.rowcount = 1;
    const CheckRecord stored = store_.createCheck(std::move(record), clock_());
    logLine("hazard " + stored.frmno + " stored");

    json out = reply(1, "提交成功");
    out["server"] = server;
    out["db"] = voc::kDatabase;
    out["docid"] = stored.docid;
    out["frmno"] = stored.frmno;
    return out;
}

} // namespace demo

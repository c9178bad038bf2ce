#pragma once

// What both halves of the service share: reply shapes and the department of an account.

#include "service.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace demo::service_detail {

constexpr std::size_t kShortText = 200;

inline nlohmann::json reply(int code, std::string_view msg)
{
    return nlohmann::json{{"code", code}, {"msg", msg}};
}

inline nlohmann::json invalid(const std::string &msg)
{
    return reply(reply_code::kInvalidRequest, msg);
}

inline nlohmann::json refused(std::string_view msg)
{
    return reply(reply_code::kRefused, msg);
}

inline std::string departmentOf(const Account &account)
{
    return account.ou1 + "/" + account.ou2;
}

} // namespace demo::service_detail

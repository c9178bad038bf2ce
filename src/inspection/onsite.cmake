# The on-site inspection: the sheet where an inspection is judged and submitted, and the list
# that opens it after photographing the place. Apart from veltrane_inspection, which the other
# inspection screens use without photos or uploads.
add_library(veltrane_onsite STATIC
  ${CMAKE_CURRENT_LIST_DIR}/detailedonspectionlistviewmodel.h
  ${CMAKE_CURRENT_LIST_DIR}/detailedonspectionlistviewmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onsiteinspectionitems.h
  ${CMAKE_CURRENT_LIST_DIR}/onsiteinspectionitems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/oninspectionlistviewmodel.h
  ${CMAKE_CURRENT_LIST_DIR}/oninspectionlistviewmodel.cpp
)
set_target_properties(veltrane_onsite PROPERTIES AUTOMOC ON)
target_include_directories(veltrane_onsite PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(veltrane_onsite PUBLIC
  veltrane_inspection veltrane_hazard veltrane_drafts veltrane_capture veltrane_shellkit
  veltrane_service)

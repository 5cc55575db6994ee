# Machine page, network status page and the pie gauge they share.
# tv_machinepages_core holds what the pages compute (no QtWidgets);
# tv_machinepages the page widgets.
add_library(tv_machinepages_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/GaugeText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MachineInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MachineRow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetworkStatus.cpp
)
target_include_directories(tv_machinepages_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tv_machinepages_core PUBLIC tv_db tv_appbase Qt6::Core Qt6::Sql)

add_library(tv_machinepages STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TGaugePanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TMachinePage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TPieGauge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TStatusPage.cpp
)
target_include_directories(tv_machinepages PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tv_machinepages PUBLIC tv_machinepages_core Qt6::Widgets)

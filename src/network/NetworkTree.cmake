# Network tree and group page. tv_networktree_core holds the rows of table
# Machine as the tree changes them (no QtWidgets); tv_networktree the widgets.
add_library(tv_networktree_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MachineConnectionTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetworkStore.cpp
)
target_include_directories(tv_networktree_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tv_networktree_core PUBLIC tv_db tv_appbase Qt6::Core Qt6::Sql)

add_library(tv_networktree STATIC
  ${CMAKE_CURRENT_LIST_DIR}/GuardedSelectionModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TGroupPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TTreeViewMain.cpp
)
target_include_directories(tv_networktree PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tv_networktree PUBLIC tv_networktree_core tv_appbase tv_uikit Qt6::Widgets)

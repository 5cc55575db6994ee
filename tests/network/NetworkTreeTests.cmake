tv_add_test(NAME test_network_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetworkStoreTest.cpp LIBS tv_networktree_core)
tv_add_test(NAME test_network_tree SOURCES ${CMAKE_CURRENT_LIST_DIR}/TreeViewMainTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/TreeTestFrame.h LIBS tv_networktree)
tv_add_test(NAME test_network_grouppage SOURCES ${CMAKE_CURRENT_LIST_DIR}/GroupPageTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/TreeTestFrame.h LIBS tv_networktree)

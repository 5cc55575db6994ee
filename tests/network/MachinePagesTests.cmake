# Tests of the machine page, the network status page and the pie gauge.
tv_add_test(NAME test_machinepages_gauge SOURCES GaugeTextTest.cpp LIBS tv_machinepages)
tv_add_test(NAME test_machinepages_status SOURCES NetworkStatusTest.cpp LIBS tv_machinepages)
tv_add_test(NAME test_machinepages_machine SOURCES MachinePageTest.cpp LIBS tv_machinepages)

if(TARGET korvane_sim)
  korvane_bench(update_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_bench.cpp
    DEPS korvane_protocol korvane_sim)
endif()
if(TARGET korvane_sim AND TARGET korvane_update)
  korvane_bench(parallel_docks_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/parallel_docks_bench.cpp
    DEPS korvane_update korvane_protocol korvane_sim)
endif()
